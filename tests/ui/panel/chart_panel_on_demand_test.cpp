// Chart panel parts made only when first needed. Made then, after any theme
// switches, each must look and act like one that existed from the panel's
// construction and lived through them.

#include <functional>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "support/qt_printers.h"
#include "theming/theme_apply.h"
#include "ui/panel/panel_sessions.h"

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

// The hidden header toggles. A panel asked for them at once (as they were all
// made with the panel) and one asked for them only at the end go through the
// same steps: theme switches both ways, the application's alone, real clicks
// on the bottom bar and the window's silent sets. Then each late toggle must
// equal its early twin, and act the same when toggled.
TEST_F(ChartPanelOnDemandTest, HiddenTogglesMadeLateEqualOnesMadeAtTheStart) {
  ScopedSessionHoursDeps no_network({{}, [](const HttpRequest&) {
                                       HttpResponse r;
                                       r.error = HttpErrorKind::Other;
                                       r.error_text = QStringLiteral("refused");
                                       return r;
                                     }});
  struct Step {
    const char* name;
    std::function<void(ChartPanel&)> run;
  };
  auto click = [](QToolButton* ChartPanel::*button) {
    return [button](ChartPanel& p) {
      QToolButton* b = p.*button;
      QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    };
  };
  auto set_silently = [](int kind, bool on) { return [=](ChartPanel& p) { p.set_hidden_toggle_checked(kind, on); }; };
  auto theme = [](const char* mode, bool panel_too) {
    return [=](ChartPanel& p) {
      apply_theme(qApp, QString::fromLatin1(mode));
      if (panel_too) p.apply_theme(QString::fromLatin1(mode));
    };
  };
  const QList<QList<Step>> runs = {
      {},
      {{"to light", theme("light", true)}, {"click D", click(&ChartPanel::_btn_D)}},
      {{"click S", click(&ChartPanel::_btn_S)},
       {"month on", set_silently(ChartPanel::HIDDEN_MONTH_SEP, true)},
       {"to light", theme("light", true)},
       {"application dark alone", theme("dark", false)},
       {"click W", click(&ChartPanel::_btn_W)},
       {"click S again", click(&ChartPanel::_btn_S)}},
      {{"week on", set_silently(ChartPanel::HIDDEN_WEEK_SEP, true)},
       {"to light", theme("light", true)},
       {"to dark", theme("dark", true)},
       {"day on", set_silently(ChartPanel::HIDDEN_DAY_SEP, true)},
       {"click D", click(&ChartPanel::_btn_D)}},
  };
  for (qsizetype r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE(r);
    apply_theme(qApp, QStringLiteral("dark"));
    auto early = make_panel();
    for (int k = 0; k < 4; ++k) ASSERT_NE(early->hidden_toggle(k), nullptr);
    auto late = make_panel();
    for (const Step& step : runs[r]) {
      SCOPED_TRACE(step.name);
      for (ChartPanel* p : {early.get(), late.get()}) step.run(*p);
      settle();
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(late->_hidden_toggles[k], nullptr) << "made before it was asked for";
        EXPECT_EQ(late->hidden_toggle_checked(k), early->hidden_toggle_checked(k)) << k;
      }
    }
    EXPECT_TRUE(pixels_of(*late) == pixels_of(*early));
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      QToolButton* a = early->hidden_toggle(k);
      QToolButton* b = late->hidden_toggle(k);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(late->hidden_toggle(k), b) << "made once";
      EXPECT_EQ(b->isChecked(), a->isChecked());
      EXPECT_EQ(b->text(), a->text());
      EXPECT_EQ(b->toolTip(), a->toolTip());
      EXPECT_EQ(b->styleSheet(), a->styleSheet());
      EXPECT_EQ(b->size(), a->size());
      EXPECT_EQ(b->iconSize(), a->iconSize());
      EXPECT_EQ(b->isCheckable(), a->isCheckable());
      EXPECT_EQ(b->autoRaise(), a->autoRaise());
      EXPECT_EQ(b->focusPolicy(), a->focusPolicy());
      EXPECT_EQ(b->cursor().shape(), a->cursor().shape());
      EXPECT_EQ(b->parent(), nullptr);
      EXPECT_TRUE(b->isHidden());
      EXPECT_TRUE(pixels_of(*b) == pixels_of(*a));
    }
    // Toggled with its signal, each runs the panel's handler, moves its
    // bottom twin silently and is relayed, on both panels alike.
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      QList<QList<QVariant>> relayed;
      for (ChartPanel* p : {early.get(), late.get()}) {
        QSignalSpy spy(p, &ChartPanel::hidden_toggle_toggled);
        QToolButton* b = p->hidden_toggle(k);
        b->setChecked(!b->isChecked());
        ASSERT_EQ(spy.count(), 1);
        relayed << spy.takeFirst();
      }
      EXPECT_EQ(relayed[0], relayed[1]);
      EXPECT_EQ(relayed[1][0].toInt(), k);
      EXPECT_EQ(late->_sessions_cfg["enabled"], early->_sessions_cfg["enabled"]);
      EXPECT_EQ(late->_sessions_cfg["separators"], early->_sessions_cfg["separators"]);
      for (auto twin : {&ChartPanel::_btn_S, &ChartPanel::_btn_D, &ChartPanel::_btn_W}) {
        EXPECT_EQ((late.get()->*twin)->isChecked(), (early.get()->*twin)->isChecked());
      }
    }
  }
}

}  // namespace
}  // namespace orvanta::test
