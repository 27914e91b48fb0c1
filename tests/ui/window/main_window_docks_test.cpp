/*
 * Checks the docks around the main window: the edge tabs that open and close them, the width a
 * sidebar may take, the repair of a floating bottom dock and the look of the edge strips after a
 * theme switch. The tests click real tabs or call the dock code on a shown window, let the posted
 * zero-delay steps run, and then read the widgets' state. They reach into the window's own fields,
 * so a renamed field or a step moved to a longer delay shows up here.
 */
#include <QImage>
#include <QMenuBar>
#include <QToolBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui/window/main_window_fixture.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_sidebars.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_theme.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/edge_tab_bar.h"

namespace orvanta::test {
namespace {

using DocksTest = MainWindowTest;

QStringList tab_texts(const QTabBar* bar) {
  QStringList texts;
  for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
  return texts;
}

// Sends a press and release at the tab's centre, so the click takes the same way through the event
// code as a user's. The bar needs a layout for tabRect to be of use, hence the shown windows.
void click_tab(EdgeTabBar* bar, int index) { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center()); }

TEST_F(DocksTest, LeftEdgeTabsToggleOneSidebarAtATime) {
  MainWindow& w = shown_window();
  WindowDocks& docks = w.docks();
  EdgeTabBar* left = docks._left_edge_tabbar;
  ASSERT_NE(left, nullptr);
  ASSERT_NE(docks._bottom_edge_tabbar, nullptr);
  QDockWidget* symbols = w.symbols()._symbol_list_dialog;
  QDockWidget* accounts = w.trade_accounts()._trade_accounts_dock;
  ASSERT_NE(symbols, nullptr);
  ASSERT_NE(accounts, nullptr);

  // After start-up: both strips, no current tab, every dock hidden.
  EXPECT_EQ(tab_texts(left), (QStringList{"Symbols", "Accounts"}));
  EXPECT_EQ(tab_texts(docks._bottom_edge_tabbar), (QStringList{"Live Trades", "Pendings", "Trade History"}));
  EXPECT_EQ(left->edge_current_index(), -1);
  EXPECT_EQ(docks._bottom_edge_tabbar->edge_current_index(), -1);
  EXPECT_FALSE(symbols->isVisible());
  EXPECT_FALSE(accounts->isVisible());

  struct Step {
    const char* name;
    int tab;
    bool symbols_visible;
    bool accounts_visible;
    int current;
  };
  // The steps build on each other and cannot be reordered. The third one opens Symbols again so
  // that the click on tab 1 has something to replace: Symbols hides, Accounts shows and the
  // current tab goes from 0 to 1. A second click on tab 1 leaves no dock and index -1.
  const Step steps[] = {
      {"Symbols opens the symbol dock", 0, true, false, 0},
      {"Symbols again closes it", 0, false, false, -1},
      {"Symbols opens it again", 0, true, false, 0},
      {"Accounts replaces it", 1, false, true, 1},
      {"Accounts again closes it", 1, false, false, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    click_tab(left, s.tab);
    run_deferred_steps();
    EXPECT_EQ(symbols->isVisible(), s.symbols_visible);
    EXPECT_EQ(accounts->isVisible(), s.accounts_visible);
    EXPECT_EQ(left->edge_current_index(), s.current);
  }
}

TEST_F(DocksTest, SidebarWidthFollowsTheWindowWidth) {
  struct Case {
    int window_width;
    int max_width;
  };
  // The expected values fit 45 % of the window width held between 280 and 540: 1000 gives 450, 700
  // gives 315, 600 would give 270 and is raised to 280, 1400 would give 630 and is cut to 540. A
  // width of zero or less gives the upper limit.
  const Case cases[] = {{1400, 540}, {1000, 450}, {700, 315}, {600, 280}, {0, 540}, {-5, 540}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window_width);
    EXPECT_EQ(WindowSidebars::max_width_for_window(c.window_width), c.max_width);
  }

  // Shared width 360 in a window 700 px wide: shown at 315, remembered as 315.
  MainWindow& w = shown_window(700, 600);
  ASSERT_EQ(w.width(), 700);
  WindowSidebars& sidebars = w.sidebars();
  EXPECT_EQ(sidebars._sidebar_shared_width, 360);
  QDockWidget* symbols = w.symbols()._symbol_list_dialog;
  ASSERT_NE(symbols, nullptr);
  // Asking for the default width trims the answer to the window but is not yet a show; the shared
  // width is checked for its change after the click.
  EXPECT_EQ(sidebars._sidebar_default_width(symbols), 315);

  click_tab(w.docks()._left_edge_tabbar, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return symbols->isVisible() && symbols->width() == 315; }, 5000))
      << "width " << symbols->width();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sidebars._sidebar_shared_width == 315; }, 5000))
      << "shared width " << sidebars._sidebar_shared_width;
  // The maximum comes from the window's width, while the minimum stays at the lower limit of 280.
  EXPECT_EQ(symbols->maximumWidth(), 315);
  EXPECT_EQ(symbols->minimumWidth(), 280);
  EXPECT_TRUE(sidebars._sidebar_show_in_progress.isNull());
}

TEST_F(DocksTest, FloatingBottomDockIsRepairedWhenTooSmall) {
  struct Case {
    QSize floated;
    bool repaired;
  };
  // 200 is under the least width of 320, so that dock has to grow. 400x150 is wide enough and
  // keeps its exact size, although its height is under the 300 expected of a repaired dock.
  const Case cases[] = {{{200, 300}, true}, {{400, 150}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.floated.width()).arg(c.floated.height()).toStdString());
    MainWindow& w = shown_window();
    QDockWidget* dock = add_stand_in_pendings_dock(w);
    w.docks()._show_dock(dock);
    run_deferred_steps();

    // The dock is shown and settled first, so the small size is given to a floating dock and not
    // to one still being placed in the window.
    dock->setFloating(true);
    dock->resize(c.floated);
    run_deferred_steps();

    ASSERT_TRUE(dock->isFloating());
    EXPECT_TRUE(dock->isVisible());
    if (c.repaired) {
      const QSize hint = dock->sizeHint();
      EXPECT_GE(dock->width(), 320);
      EXPECT_GE(dock->width(), hint.width());
      EXPECT_GE(dock->height(), 300);
      EXPECT_GE(dock->height(), hint.height());
    } else {
      EXPECT_EQ(dock->size(), c.floated);
    }
    // Each case starts from a new window, so no size or floating state carries over.
    destroy_window();
  }
}

// What the edge strips show and how they sit.
struct StripLook {
  QList<QImage> grabs;
  QList<QRect> geometries;
  QList<QSize> hints;
  QStringList sheets;
  // Compares every member, pixels included, so one differing pixel, size or sheet makes two looks
  // unequal.
  bool operator==(const StripLook&) const = default;
};

StripLook strip_look(WindowDocks& docks) {
  StripLook look;
  // The list's type is spelled out because toolbars and tab bars are different pointer types and
  // would not deduce to one.
  for (QWidget* x : std::initializer_list<QWidget*>{docks._left_edge_toolbar, docks._bottom_edge_toolbar,
                                                    docks._left_edge_tabbar, docks._bottom_edge_tabbar}) {
    look.grabs << x->grab().toImage();
    look.geometries << x->geometry();
    look.hints << x->sizeHint();
    look.sheets << x->styleSheet();
  }
  return look;
}

TEST_F(DocksTest, EdgeStripsLookTheSameWithoutTheirSheetSetAgain) {
  MainWindow& w = shown_window();
  WindowDocks& docks = w.docks();
  ASSERT_NE(docks._left_edge_toolbar, nullptr);
  ASSERT_NE(docks._bottom_edge_toolbar, nullptr);
  // A tab current in each strip, so the selected rules are drawn too.
  click_tab(docks._left_edge_tabbar, 0);
  run_deferred_steps();
  // The order covers a switch in both directions and a repeat of the theme already in use.
  for (const char* mode : {"light", "dark", "dark", "light", "dark"}) {
    SCOPED_TRACE(mode);
    w._theme = QString::fromLatin1(mode);
    w.theme().apply_theme(w._theme);
    run_deferred_steps();
    // Taken before the sheets are set again, so it holds what apply_theme alone produced.
    const StripLook switched = strip_look(docks);
    // The plain path: each strip given its sheet again, re-polished with
    // everything under it.
    for (QToolBar* toolbar : {docks._left_edge_toolbar, docks._bottom_edge_toolbar}) {
      // Makes sure there is a sheet to set again; with an empty one the comparison would say
      // nothing about the strips' rules.
      EXPECT_TRUE(toolbar->styleSheet().startsWith(QStringLiteral("QToolBar{background:transparent;")));
      toolbar->setStyleSheet(toolbar->styleSheet());
    }
    run_deferred_steps();
    EXPECT_TRUE(switched == strip_look(docks));
  }
}

}  // namespace
}  // namespace orvanta::test
