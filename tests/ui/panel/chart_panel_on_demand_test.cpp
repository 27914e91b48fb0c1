// Chart panel parts made only when first needed. Made then, after any theme
// switches, each must look and act like one that existed from the panel's
// construction and lived through them.

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "support/qt_printers.h"
#include "theming/theme_apply.h"

namespace orvanta::test {
namespace {

QImage pixels_of(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

class ChartPanelOnDemandTest : public ChartPanelTest {
 protected:
  void TearDown() override {
    qApp->setStyleSheet(QString());
    ChartPanelTest::TearDown();
  }

  std::unique_ptr<ChartPanel> make_panel() {
    auto p = std::make_unique<ChartPanel>(QStringList{QStringLiteral("EURUSD"), QStringLiteral("XAUUSD")},
                                          ChartPanel::ChangeCallback(), nullptr, true);
    p->resize(820, 520);
    p->show();
    settle();
    return p;
  }

  static void switch_theme(const QString& mode, std::initializer_list<ChartPanel*> panels) {
    apply_theme(qApp, mode);
    for (ChartPanel* p : panels) p->apply_theme(mode);
    settle();
  }

  // Shows `text` and waits for the fade-in to end.
  static void show_toast(ChartPanel& p, const QString& text, const QString& kind) {
    p.show_status_toast(text, 8000, kind);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p._status_toast_anim.isNull(); }, 4000));
    settle();
  }
};

TEST_F(ChartPanelOnDemandTest, AToastNeverShownIsNotMadeThroughSwitches) {
  auto p = make_panel();
  switch_theme(QStringLiteral("light"), {p.get()});
  switch_theme(QStringLiteral("dark"), {p.get()});
  p->hide_status_toast(true);
  p->resize(700, 480);
  settle();
  EXPECT_EQ(p->_status_toast, nullptr);
  EXPECT_EQ(p->findChild<QWidget*>(QStringLiteral("chartStatusToast")), nullptr);
  EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("chartStatusToastLabel")), nullptr);

  p->show_status_toast(QStringLiteral("   "), 3000);
  EXPECT_EQ(p->_status_toast, nullptr) << "an empty message shows nothing";

  p->show_status_toast(QStringLiteral("Saved"), 3000, QStringLiteral("success"));
  ASSERT_NE(p->_status_toast, nullptr);
  EXPECT_EQ(p->_status_toast->parentWidget(), p->_overlay);
  EXPECT_TRUE(p->_status_toast->isVisible());
}

// One toast made at construction (shown and hidden at once) goes through the
// switches; the other is made by the first message after them. Both then show
// the same messages: pixels, geometry, sheet and stacking must be equal.
TEST_F(ChartPanelOnDemandTest, AToastMadeLateEqualsOneThatLivedThroughSwitches) {
  struct Case {
    const char* name;
    QStringList switches;
    const char* kind;
  };
  const QList<Case> cases = {
      {"no switch", {}, "error"},
      {"to light", {"light"}, "success"},
      {"to light and back", {"light", "dark"}, "error"},
      {"dark light dark light", {"dark", "light", "dark", "light"}, "success"},
      {"light twice", {"light", "light"}, "error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qApp->setStyleSheet(QString());
    auto early = make_panel();
    early->show_status_toast(QStringLiteral("first"), 3000, QStringLiteral("error"));
    early->hide_status_toast(false);
    ASSERT_NE(early->_status_toast, nullptr);
    auto late = make_panel();
    for (const QString& mode : c.switches) switch_theme(mode, {early.get(), late.get()});
    ASSERT_EQ(late->_status_toast, nullptr);

    for (const QString& text : {QStringLiteral("Order rejected by the broker"),
                                QStringLiteral("A much longer message that wraps over more than one line of the "
                                               "toast, so that its label measures its height again")}) {
      SCOPED_TRACE(text.toStdString());
      show_toast(*early, text, QString::fromLatin1(c.kind));
      show_toast(*late, text, QString::fromLatin1(c.kind));
      ASSERT_NE(late->_status_toast, nullptr);
      EXPECT_EQ(late->_status_toast->geometry(), early->_status_toast->geometry());
      EXPECT_EQ(late->_status_toast_label->geometry(), early->_status_toast_label->geometry());
      EXPECT_EQ(late->_status_toast_close->geometry(), early->_status_toast_close->geometry());
      EXPECT_EQ(late->_status_toast->styleSheet(), early->_status_toast->styleSheet());
      for (ChartPanel* p : {early.get(), late.get()}) {
        QWidget* top = p->_overlay->childAt(p->_status_toast->geometry().center());
        EXPECT_TRUE(top == p->_status_toast || p->_status_toast->isAncestorOf(top)) << "the toast lies on top";
      }
      const QImage a = pixels_of(*early);
      const QImage b = pixels_of(*late);
      ASSERT_FALSE(a.isNull());
      EXPECT_TRUE(a == b) << "panel pixels differ";
      EXPECT_TRUE(pixels_of(*early->_status_toast) == pixels_of(*late->_status_toast)) << "toast pixels differ";
    }
    // The late toast's close button is a real one: a click fades it out.
    QTest::mouseClick(late->_status_toast_close, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !late->_status_toast->isVisible(); }, 4000));
    EXPECT_FALSE(late->_status_toast_timer->isActive());
  }
}

}  // namespace
}  // namespace orvanta::test
