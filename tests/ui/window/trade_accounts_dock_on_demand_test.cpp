/*
 * Runs the same steps on two windows, one whose accounts dock gets its body before the steps and
 * one whose body is first made by the opening click, and requires both docks to look and behave
 * alike. Readings are taken once the steps have settled, copied into a DockLook for each run and
 * compared after both windows are gone. A second test checks that theme changes, a refresh and a
 * pick leave an unopened dock without a tree, and that a tree made later still shows the pick.
 */
#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_theme.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/edge_tab_bar.h"

namespace orvanta::test {
namespace {

using TradeAccountsDockOnDemandTest = MainWindowTest;

// Position of the accounts tab in the left edge bar; if the tabs there change order, the clicks
// below open another dock.
constexpr int ACCOUNTS_TAB = 1;

// Numbers start at 7000, so n = 2 gives 7000 "Demo 0" and 7001 "Demo 1"; the step that selects
// orvanta:demo:7001 needs at least two. n = 0 gives an empty array rather than null.
Json demo_accounts(int n) {
  Json list = Json::array();
  for (int i = 0; i < n; ++i) {
    list.push_back(Json{{"account_no", std::to_string(7000 + i)}, {"display_name", "Demo " + std::to_string(i)}});
  }
  return list;
}

// What the open dock shows and how it sits.
struct DockLook {
  QStringList rows;  // text | foreground | background | bold | italic
  QString current;
  QString hint;
  // In the order tree, hint, dock.
  QStringList sheets;
  QStringList tree_colours;
  QSize dock_size;
  QRect tree_geometry;
  QStringList tab_chain;
  // The drawn pixels, for differences that none of the other readings show.
  QImage dock;
  QString stored_after_click;
  QString title_after_click;
};

// Colours carry their alpha, so a transparent and an opaque background of the same RGB differ. An
// item without a brush reads as black, the colour of a default QBrush.
QString item_text(QTreeWidgetItem* item) {
  const QFont f = item->font(0);
  // The arguments go in with one arg() call, so a "%1" inside an account name is not replaced by a
  // later one.
  return QStringLiteral("%1|%2|%3|%4|%5")
      .arg(item->text(0), item->foreground(0).color().name(QColor::HexArgb),
           item->background(0).color().name(QColor::HexArgb), QString::number(f.bold()), QString::number(f.italic()));
}

// Two levels are walked, groups and their children. The indent makes a row that moved from a group
// to the top level count as a difference.
QStringList rows_of(QTreeWidget* tree) {
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* group = tree->topLevelItem(i);
    out << item_text(group);
    for (int j = 0; j < group->childCount(); ++j) out << QStringLiteral("  ") + item_text(group->child(j));
  }
  return out;
}

// Focusable widgets from the window round its chain, named by class, name
// and parent's name (widgets of two windows cannot be compared directly).
QStringList tab_chain(QWidget* window) {
  QStringList out;
  // The focus chain is a ring, so the walk ends when it comes back to the window.
  for (QWidget* x = window->nextInFocusChain(); x != nullptr && x != window; x = x->nextInFocusChain()) {
    // Leaves out widgets that take focus by click alone. Visibility is not checked, so hidden
    // widgets count too.
    if (!(x->focusPolicy() & Qt::TabFocus)) continue;
    const QWidget* parent = x->parentWidget();
    out << QStringLiteral("%1#%2<%3").arg(QString::fromLatin1(x->metaObject()->className()), x->objectName(),
                                          parent ? parent->objectName() : QString());
  }
  return out;
}

void click_tab(EdgeTabBar* bar, int index) { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center()); }

TEST_F(TradeAccountsDockOnDemandTest, ADockMadeWhenOpenedEqualsOneMadeAtTheStart) {
  struct Step {
    char kind;  // 't' a theme, 'd' that many demo accounts listed, 'x' stored only, 's' a selection key
    // By kind: a theme name, a number of accounts in digits, or a selection key.
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The last case leaves the store ahead of the list: two accounts are listed, then four stored
  // without a refresh. A body made at opening has to agree with the early one on which of them it
  // shows.
  const Case cases[] = {
      {"nothing", {}},
      {"switches", {{'t', "light"}, {'t', "dark"}, {'t', "light"}}},
      {"accounts and picks between switches",
       {{'d', "3"}, {'t', "light"}, {'s', "tarsel:not-implemented"}, {'t', "dark"}, {'d', "1"}}},
      {"a store change not yet listed, dark at the end",
       {{'d', "2"}, {'s', "orvanta:demo:7001"}, {'t', "light"}, {'x', "4"}, {'t', "dark"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DockLook got[2];
    for (const bool early : {true, false}) {
      SCOPED_TRACE(early ? "made at the start" : "made when opened");
      // All runs of this test use one store, so accounts and selection are reset before the window
      // is made; otherwise the second run would start from what the first one left.
      ASSERT_GE(store_->replace_demo_accounts_cache(demo_accounts(0)), 0);
      store_->set_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED), QString());
      MainWindow& w = shown_window(1400, 900);
      WindowTradeAccounts& a = w.trade_accounts();
      ASSERT_NE(a._trade_accounts_dock, nullptr);
      a._select_trade_account_orvanta();
      // From here on the steps act on an existing tree; in the other run they have only the dock
      // to act on.
      if (early) ASSERT_TRUE(a._make_trade_accounts_dock_body());
      for (const Step& step : c.steps) {
        const QString text = QString::fromLatin1(step.text);
        if (step.kind == 't') {
          w._theme = text;
          w.theme().apply_theme(w._theme);
        } else if (step.kind == 'd' || step.kind == 'x') {
          ASSERT_GE(store_->replace_demo_accounts_cache(demo_accounts(text.toInt())), 0);
          // 'x' stops at the store, so the window is not told of the new accounts.
          if (step.kind == 'd') a._refresh_trade_accounts_menu(false);
        } else {
          a._select_trade_account_by_key(text);
        }
        // Finishes what a step put off before the next one starts, so that two theme switches
        // cannot run into one.
        run_deferred_steps();
      }
      // If a step had built the body as a side effect, both runs would test the same thing. The
      // search through all widgets also finds a tree that the member does not point to.
      if (!early) {
        EXPECT_EQ(a._trade_accounts_dock_list, nullptr);
        EXPECT_EQ(a._trade_accounts_dock_hint, nullptr);
        const QWidgetList all = QApplication::allWidgets();
        EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](QWidget* x) {
          return x->objectName() == QLatin1String("tradeAccountsDockTree");
        }));
      }
      click_tab(w.docks()._left_edge_tabbar, ACCOUNTS_TAB);
      run_deferred_steps();
      QDockWidget* dock = a._trade_accounts_dock;
      ASSERT_TRUE(dock->isVisible());
      QTreeWidget* tree = a._trade_accounts_dock_list;
      ASSERT_NE(tree, nullptr);
      ASSERT_TRUE(tree->isVisible());
      DockLook& look = got[early ? 0 : 1];
      look.rows = rows_of(tree);
      look.current = tree->currentItem() ? tree->currentItem()->text(0) : QStringLiteral("(none)");
      look.hint = a._trade_accounts_dock_hint->text();
      look.sheets = {tree->styleSheet(), a._trade_accounts_dock_hint->styleSheet(), dock->styleSheet()};
      for (const char* name : {"tradeAccountsSelectedBg", "tradeAccountsSelectedBorder", "tradeAccountsSelectedText"}) {
        look.tree_colours << tree->property(name).toString();
      }
      look.dock_size = dock->size();
      look.tree_geometry = tree->geometry();
      look.tab_chain = tab_chain(&w);
      look.dock = dock->grab().toImage();
      // A real click on a row chooses it as before.
      QTreeWidgetItem* row = tree->findItems(QStringLiteral("TARSEL-Finance-Account"),
                                             Qt::MatchExactly | Qt::MatchRecursive)
                                 .value(0);
      // value(0) is null when nothing matched, so a missing row stops the test here.
      ASSERT_NE(row, nullptr);
      // visualItemRect is in viewport coordinates, so a click on a row scrolled out of view would
      // miss.
      tree->scrollToItem(row);
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(row).center());
      run_deferred_steps();
      look.stored_after_click = store_->get_state(QString::fromLatin1(STATE_KEY_TRADE_ACCOUNT_SELECTED));
      look.title_after_click = w.windowTitle();
      // A second click on the same tab closes the dock again.
      click_tab(w.docks()._left_edge_tabbar, ACCOUNTS_TAB);
      run_deferred_steps();
      EXPECT_FALSE(dock->isVisible());
      // The next run needs a new window. DockLook holds values and no widget pointers, so it
      // outlives this one.
      destroy_window();
    }
    EXPECT_EQ(got[0].rows, got[1].rows);
    EXPECT_EQ(got[0].current, got[1].current);
    EXPECT_EQ(got[0].hint, got[1].hint);
    EXPECT_EQ(got[0].sheets, got[1].sheets);
    EXPECT_EQ(got[0].tree_colours, got[1].tree_colours);
    EXPECT_EQ(got[0].dock_size, got[1].dock_size);
    EXPECT_EQ(got[0].tree_geometry, got[1].tree_geometry);
    EXPECT_EQ(got[0].tab_chain, got[1].tab_chain);
    EXPECT_TRUE(got[0].dock == got[1].dock);
    EXPECT_EQ(got[0].stored_after_click, got[1].stored_after_click);
    // Equality alone would also hold if neither click had done anything, so the stored key itself
    // is checked.
    EXPECT_EQ(got[0].stored_after_click, QStringLiteral("tarsel:not-implemented"));
    EXPECT_EQ(got[0].title_after_click, got[1].title_after_click);
  }
}

TEST_F(TradeAccountsDockOnDemandTest, ADockNeverOpenedHasNoTree) {
  MainWindow& w = shown_window();
  WindowTradeAccounts& a = w.trade_accounts();
  for (const char* mode : {"light", "dark"}) {
    w._theme = QString::fromLatin1(mode);
    w.theme().apply_theme(w._theme);
  }
  a._refresh_trade_accounts_menu(false);
  a._select_trade_account_tarsel_placeholder();
  run_deferred_steps();
  ASSERT_NE(a._trade_accounts_dock, nullptr);
  // The body widget exists from the start; only the tree inside it waits.
  EXPECT_NE(a._trade_accounts_dock_body, nullptr);
  EXPECT_EQ(a._trade_accounts_dock_list, nullptr);
  // Asked for, it shows the last pick.
  ASSERT_TRUE(a._make_trade_accounts_dock_body());
  // The pick was made before this tree existed, so building it has to restore the current row from
  // the selection.
  ASSERT_NE(a._trade_accounts_dock_list->currentItem(), nullptr);
  EXPECT_EQ(a._trade_accounts_dock_list->currentItem()->text(0), QStringLiteral("TARSEL-Finance-Account"));
}

}  // namespace
}  // namespace orvanta::test
