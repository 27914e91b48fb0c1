/*
 * Checks two input widgets without showing them: a spin box that steps once per wheel event and
 * stops at its ends, and a combo box that picks items from typed text. Wheel events are built by
 * hand and sent straight to the widget, and the end of typing is imitated by emitting the line
 * edit's signal.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "widgets/non_wrapping_double_spin_box.h"
#include "widgets/search_combo_box.h"

namespace orvanta {
namespace {

// Sends one wheel event at the widget's centre. If accepted is given, it receives whether the
// widget consumed the event or left it for its parent.
void wheel(QWidget* w, QPoint delta, Qt::KeyboardModifiers mods = Qt::NoModifier, bool* accepted = nullptr) {
  const QPointF pos(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), delta, Qt::NoButton, mods, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
  if (accepted) *accepted = event.isAccepted();
}

TEST(NonWrappingDoubleSpinBox, StepsStopAtTheEnds) {
  NonWrappingDoubleSpinBox spin;
  spin.setRange(0.0, 1.0);
  spin.setSingleStep(0.05);
  spin.setDecimals(2);
  spin.setWrapping(true);  // even asked to, it never wraps
  spin.setValue(1.0);
  QSignalSpy changed(&spin, &QDoubleSpinBox::valueChanged);
  bool accepted = false;
  wheel(&spin, QPoint(0, 120), Qt::NoModifier, &accepted);
  // The event is consumed even though the value cannot rise, so a scrolling parent does not move
  // when the box is at its end.
  EXPECT_TRUE(accepted);
  EXPECT_DOUBLE_EQ(spin.value(), 1.0);

  struct Case {
    const char* name;
    double start;
    QPoint delta;
    Qt::KeyboardModifiers mods;
    double want;
  } cases[] = {
      {"a huge notch is one step", 0.5, QPoint(0, 960), Qt::NoModifier, 0.55},
      {"a tiny delta is one step", 0.5, QPoint(0, 1), Qt::NoModifier, 0.55},
      {"down", 0.5, QPoint(0, -120), Qt::NoModifier, 0.45},
      {"modifiers change nothing", 0.5, QPoint(0, 120), Qt::ControlModifier, 0.55},
      {"at the minimum", 0.0, QPoint(0, -120), Qt::NoModifier, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets its own start, so the cases do not depend on their order.
    spin.setValue(c.start);
    wheel(&spin, c.delta, c.mods);
    EXPECT_NEAR(spin.value(), c.want, 1e-9);
  }

  spin.setValue(0.5);
  // A purely horizontal delta has no vertical part to step by.
  wheel(&spin, QPoint(120, 0), Qt::NoModifier, &accepted);
  EXPECT_FALSE(accepted);  // left for the parent
  EXPECT_DOUBLE_EQ(spin.value(), 0.5);

  spin.setValue(0.9);
  // Ten steps of 0.05 from 0.9 would reach 1.4; the value is held at 1.0. Below, 0.1 - 0.5 is held
  // at 0.0.
  spin.stepBy(10);
  EXPECT_DOUBLE_EQ(spin.value(), 1.0);
  spin.setValue(0.1);
  spin.stepBy(-10);
  EXPECT_DOUBLE_EQ(spin.value(), 0.0);
}

TEST(SearchComboBox, PicksItemsCaseInsensitiveAndKeepsTheOldOneOnNoMatch) {
  SearchComboBox combo;
  combo.addItems({"Arial", "DejaVu Sans", "Noto Serif"});
  combo.setCurrentIndex(0);
  EXPECT_EQ(combo.lineEdit()->placeholderText(), "Search...");
  EXPECT_EQ(combo.insertPolicy(), QComboBox::NoInsert);
  ASSERT_NE(combo.completer(), nullptr);
  EXPECT_EQ(combo.completer()->filterMode(), Qt::MatchContains);
  EXPECT_EQ(combo.completer()->caseSensitivity(), Qt::CaseInsensitive);

  combo.lineEdit()->setText("  dejavu SANS ");
  // Stands for Enter or leaving the field. Setting the text from code does not emit this signal.
  emit combo.lineEdit()->editingFinished();
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(combo.currentText(), "DejaVu Sans");

  combo.lineEdit()->setText("Comic");
  emit combo.lineEdit()->editingFinished();
  // With no match the index stays on the old item while the field keeps the typed text. The item's
  // name is therefore read through currentData() and not from the field.
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(combo.currentData(Qt::DisplayRole).toString(), "DejaVu Sans");
  EXPECT_EQ(combo.lineEdit()->text(), "Comic");
  EXPECT_EQ(combo.count(), 3);

  // The completer offers items containing the text anywhere.
  combo.completer()->setCompletionPrefix("serif");
  EXPECT_EQ(combo.completer()->completionCount(), 1);
  EXPECT_EQ(combo.completer()->currentCompletion(), "Noto Serif");
}

}  // namespace
}  // namespace orvanta
