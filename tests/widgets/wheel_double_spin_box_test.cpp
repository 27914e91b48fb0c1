/*
 * Checks that a wheel turn over a WheelDoubleSpinBox gives it the keyboard focus and steps the
 * value within its range. Real focus needs an active window, so each test shows and activates one
 * before sending wheel events straight to the box.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "widgets/wheel_double_spin_box.h"

namespace orvanta {
namespace {

// Sends one wheel notch to the box, as the pointer resting over it would.
void send_wheel(QWidget* target, int notches) {
  const QPointF pos = QPointF(target->rect().center());
  // One event carries all the notches at 120 units each, so -3 notches make a single delta of
  // -360.
  QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized);
  QApplication::sendEvent(target, &event);
}

TEST(WheelDoubleSpinBoxTest, WheelOverAnUnfocusedBoxTakesFocusAndSteps) {
  struct Case {
    const char* name;
    Qt::FocusPolicy policy;
    double start;
    int notches;
    double expected;
  };
  const Case cases[] = {
      {"click and tab focus, up", Qt::StrongFocus, 0.01, 1, 0.02},
      {"click and tab focus, down", Qt::StrongFocus, 0.05, -1, 0.04},
      {"click focus only", Qt::ClickFocus, 1.00, 2, 1.02},
      {"held at the top of the range", Qt::StrongFocus, 100000.0, 1, 100000.0},
      {"held at the bottom of the range", Qt::StrongFocus, 0.01, -1, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    // Holds the focus at first, so the box has to take it from another widget.
    auto* other = new QLineEdit(&window);
    auto* box = new WheelDoubleSpinBox(&window);
    box->move(0, 40);
    box->setDecimals(2);
    box->setSingleStep(0.01);
    // Decimals and range are set before the value, since setValue() rounds to the one and clamps
    // to the other.
    box->setRange(0.01, 100000.0);
    box->setFocusPolicy(c.policy);
    box->setValue(c.start);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    // Without this the later focus check could pass although the wheel changed nothing.
    ASSERT_TRUE(other->hasFocus());

    send_wheel(box, c.notches);

    EXPECT_TRUE(box->hasFocus());
    // Two notches move 1.00 to 1.02, while a step past either end leaves the value on the limit.
    EXPECT_DOUBLE_EQ(box->value(), c.expected);
  }
}

TEST(WheelDoubleSpinBoxTest, WheelOnAFocusedBoxStepsOncePerNotch) {
  QWidget window;
  auto* box = new WheelDoubleSpinBox(&window);
  box->setDecimals(2);
  box->setSingleStep(0.01);
  box->setRange(0.01, 10.0);
  box->setValue(0.10);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  box->setFocus();
  send_wheel(box, 1);
  send_wheel(box, 1);
  send_wheel(box, -3);
  // 0.10 goes up to 0.11 and 0.12, then three steps down in one event give 0.09.
  EXPECT_DOUBLE_EQ(box->value(), 0.09);
}

}  // namespace
}  // namespace orvanta
