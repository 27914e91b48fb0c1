// After any run of theme switches, a chart panel's header, selectors, header
// buttons, bottom-bar toggles and trade bar look exactly like those of a panel
// made fresh in the last theme: through the window's order (application look,
// then the panel), through the panel's theme alone, and when only the
// application's theme changes.

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "charting/view/native_chart_view.h"
#include "support/qt_printers.h"
#include "theming/theme_apply.h"
#include "ui/panel/trade_bar.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

QImage pixels_of(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

class ChartPanelThemeSwitchTest : public ChartPanelTest {
 protected:
  void SetUp() override {
    ChartPanelTest::SetUp();
    apply_theme(qApp, QStringLiteral("dark"));
  }
  void TearDown() override {
    qApp->setStyleSheet(QString());
    ChartPanelTest::TearDown();
  }

  // A panel in `mode` with some toggles on, so that checked and unchecked
  // looks both show; `collapsed` folds the trade bar.
  // Made in the stored theme, so it never switches.
  std::unique_ptr<ChartPanel> make_panel(const QString& mode, bool collapsed) {
    store_theme_mode(mode);
    auto p = std::make_unique<ChartPanel>(QStringList{QStringLiteral("EURUSD"), QStringLiteral("XAUUSD")},
                                          ChartPanel::ChangeCallback(), nullptr, true);
    EXPECT_EQ(p->_theme_mode, mode);
    p->_btn_D->setChecked(true);
    if (collapsed) p->_set_trade_collapsed(true, false);
    p->resize(860, 520);
    p->show();
    settle();
    return p;
  }

  static void expect_same_look(ChartPanel& switched, ChartPanel& fresh) {
    for (auto part : {&ChartPanel::_header, &ChartPanel::_bottom_bar}) {
      EXPECT_TRUE(pixels_of(*(switched.*part)) == pixels_of(*(fresh.*part))) << (switched.*part)->objectName().toStdString();
    }
    EXPECT_TRUE(pixels_of(*switched._trade_panel) == pixels_of(*fresh._trade_panel)) << "trade bar";
    EXPECT_EQ(switched._trade_panel->geometry(), fresh._trade_panel->geometry());
    EXPECT_EQ(switched.sync_btn->geometry(), fresh.sync_btn->geometry());
    EXPECT_EQ(switched.tf_combo->geometry(), fresh.tf_combo->geometry());
    EXPECT_TRUE(pixels_of(switched) == pixels_of(fresh)) << "whole panel";
  }
};

struct Case {
  const char* name;
  QStringList modes;
  bool collapsed;
};

const QList<Case>& cases() {
  static const QList<Case> all = {
      {"to light", {"light"}, false},
      {"to light and back", {"light", "dark"}, false},
      {"back and forth twice", {"light", "dark", "light"}, true},
      {"the same theme again", {"dark", "dark"}, false},
      {"light twice, then dark", {"light", "light", "dark"}, true},
  };
  return all;
}

TEST_F(ChartPanelThemeSwitchTest, WindowOrderLooksLikeAFreshPanel) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    apply_theme(qApp, QStringLiteral("dark"));
    auto switched = make_panel(QStringLiteral("dark"), c.collapsed);
    for (const QString& mode : c.modes) {
      store_theme_mode(mode);
      apply_theme(qApp, mode);
      switched->apply_theme(mode);
      settle();
    }
    auto fresh = make_panel(c.modes.last(), c.collapsed);
    expect_same_look(*switched, *fresh);
  }
}

// The header takes its look during the application's re-polish, before the
// view has the new theme: nothing of it may hang on the view's. Its pixels
// stay the same through the view's theme, whichever theme the view is given;
// after the panel's step (which sets its icons) they equal a fresh panel's,
// even with the view left in the other theme.
TEST_F(ChartPanelThemeSwitchTest, TheHeaderLookDoesNotHangOnTheViewsTheme) {
  struct ViewCase {
    const char* name;
    QStringList modes;
    bool view_opposite;  // the view is given the other theme
  };
  const ViewCase view_cases[] = {
      {"to light", {"light"}, false},
      {"to light and back", {"light", "dark"}, false},
      {"view in the other theme", {"light", "dark", "light"}, true},
  };
  for (const ViewCase& c : view_cases) {
    SCOPED_TRACE(c.name);
    apply_theme(qApp, QStringLiteral("dark"));
    auto switched = make_panel(QStringLiteral("dark"), false);
    ASSERT_TRUE(switched->ensure_chart_body());
    settle();
    for (const QString& mode : c.modes) {
      SCOPED_TRACE(mode.toStdString());
      store_theme_mode(mode);
      apply_theme(qApp, mode);
      const QImage after_loop = pixels_of(*switched->_header);
      const QString other = mode == QLatin1String("light") ? QStringLiteral("dark") : QStringLiteral("light");
      switched->view->set_theme(c.view_opposite ? other : mode);
      EXPECT_TRUE(pixels_of(*switched->_header) == after_loop) << "after the view's theme";
      switched->apply_theme(mode);
      settle();
    }
    auto fresh = make_panel(c.modes.last(), false);
    ASSERT_TRUE(fresh->ensure_chart_body());
    settle();
    EXPECT_TRUE(pixels_of(*switched->_header) == pixels_of(*fresh->_header));
    EXPECT_EQ(switched->sync_btn->geometry(), fresh->sync_btn->geometry());
    EXPECT_EQ(switched->tf_combo->geometry(), fresh->tf_combo->geometry());
    EXPECT_EQ(switched->symbol_combo->geometry(), fresh->symbol_combo->geometry());
  }
}

TEST_F(ChartPanelThemeSwitchTest, PanelThemeAloneLooksLikeAFreshPanel) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto switched = make_panel(QStringLiteral("dark"), c.collapsed);
    for (const QString& mode : c.modes) {
      store_theme_mode(mode);
      switched->apply_theme(mode);
      settle();
    }
    auto fresh = make_panel(c.modes.last(), c.collapsed);
    expect_same_look(*switched, *fresh);
  }
}

// The application's look changes and no theme is given to the panel: it keeps
// its own, as a panel made in it under the new application look.
TEST_F(ChartPanelThemeSwitchTest, ApplicationThemeAloneKeepsThePanelsOwn) {
  for (const char* own : {"dark", "light"}) {
    SCOPED_TRACE(own);
    apply_theme(qApp, QStringLiteral("dark"));
    auto p = make_panel(QString::fromLatin1(own), false);
    for (const QString& app : {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("light")}) {
      SCOPED_TRACE(app.toStdString());
      apply_theme(qApp, app);
      settle();
      auto fresh = make_panel(QString::fromLatin1(own), false);
      expect_same_look(*p, *fresh);
    }
  }
}

}  // namespace
}  // namespace orvanta::test
