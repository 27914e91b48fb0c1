/*
 * Checks how a layout code becomes a grid of panels and how the plan combo, the stored state and
 * the workspace stay in step. The restore tests write plans and state to the store first and only
 * then call window(), because the window reads them while it is built. Later steps drive the combo
 * or call the window's parts directly, then compare the panels, the active mode and plan, and what
 * was written back to the store. Lists of panel pointers taken before a step show whether it
 * rebuilt the workspace or left it alone.
 */
#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "ui/panel/chart_panel.h"
#include "ui/symbols/favourite_symbols.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_workspace.h"
#include "ui/window/workspace_fixture.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

// The pair is rows, then columns, while a GRID code names its columns first: GRID3X2 is two rows
// of three, so (2, 3). Case and outer blanks do not count, but a blank inside does. The codes are
// a fixed set and not a pattern, so GRID2X3 and HC5 fall back to one slot like an empty code.
TEST(LayoutSlotsTest, GridOfEveryCodeAndFallbacks) {
  struct Case {
    const char* code;
    int rows;
    int columns;
  };
  const Case cases[] = {
      {" hc3 ", 1, 3},  {"HC2", 1, 2},       {"hc4", 1, 4},     {"VC2", 2, 1},   {"vc3", 3, 1},
      {"GRID2X2", 2, 2}, {"GRID3X2", 2, 3},  {"grid4x2", 2, 4}, {"", 1, 1},      {"   ", 1, 1},
      {"GRID2X3", 1, 1}, {"HC 3", 1, 1},     {"HC5", 1, 1},     {"single", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(_layout_slots(QString::fromLatin1(c.code)), std::make_pair(c.rows, c.columns));
  }
}

// The order is part of the contract: the first entry is also the one preselected when a plan with
// an unknown code is edited.
TEST(LayoutSlotsTest, LayoutsAreOfferedInTableOrderWithTheirCaptions) {
  const QList<QPair<QString, QString>> expected = {
      {"HC2", QString::fromUtf8("دو چارت کنار هم")},
      {"HC3", QString::fromUtf8("سه چارت کنار هم")},
      {"HC4", QString::fromUtf8("چهار چارت کنار هم")},
      {"VC2", QString::fromUtf8("دو چارت روی هم")},
      {"VC3", QString::fromUtf8("سه چارت روی هم")},
      {"GRID2X2", QString::fromUtf8("دو چارت بالا و 2 چارت پایین")},
      {"GRID3X2", QString::fromUtf8("سه چارت بالا و سه چارت پایین")},
      {"GRID4X2", QString::fromUtf8("چهار چارت بالا و چهار چارت پایین")},
  };
  EXPECT_EQ(LAYOUTS, expected);
}

using PlansTest = WorkspaceTest;

QStringList combo_texts(QComboBox* combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
  return out;
}

TEST_F(PlansTest, ComboListsSingleChartThenThePlansInStoreOrder) {
  const std::int64_t a = add_plan(QStringLiteral("Alpha"), QStringLiteral("HC2"));
  const std::int64_t b = add_plan(QStringLiteral("Beta"), QStringLiteral("VC2"));
  const std::int64_t c = add_plan(QStringLiteral("Gamma"), QStringLiteral("HC3"));
  const std::int64_t d = add_plan(QStringLiteral("Delta"), QStringLiteral("HC4"));
  // Moves Gamma up one place, so the order is Alpha, Gamma, Beta, Delta before the priorities are
  // overwritten.
  store_->move_plan(c, -1);  // Gamma before Beta
  // Equal priorities: by id.
  write_raw_plan_priority(d, 1);
  // Alpha now ties with Delta, and the lower id comes first. Delta was written before Alpha, so
  // the order of the writes cannot explain the result.
  write_raw_plan_priority(a, 1);
  MainWindow& w = window();
  BetterComboBox* combo = w.menus().plan_combo;
  EXPECT_EQ(combo_texts(combo), (QStringList{"Single-Chart", "Alpha", "Delta", "Gamma", "Beta"}));
  // The first entry carries the text "single" as its data, the others their plan id; the handler
  // tells them apart by this.
  EXPECT_EQ(combo->itemData(0).toString(), QStringLiteral("single"));
  EXPECT_EQ(combo->itemData(1).toLongLong(), a);
  EXPECT_EQ(combo->itemData(2).toLongLong(), d);
  EXPECT_EQ(combo->itemData(3).toLongLong(), c);
  EXPECT_EQ(combo->itemData(4).toLongLong(), b);
  // isHidden() and not isVisible(): a child of a window that was never shown is not visible in any
  // case. The combo is filled although it stays hidden.
  EXPECT_TRUE(w.menus().single_symbol_combo->isHidden());
  EXPECT_GT(w.menus().single_symbol_combo->count(), 0);

  // A refill runs no handler: the workspace stays as it is.
  record_links(w);
  QList<ChartPanel*> before = panels(w);
  // Created directly in the store, so the combo learns of it only through the reload: five entries
  // become six.
  store_->create_plan(QStringLiteral("Epsilon"), QStringLiteral("HC4"));
  w.plans()._reload_plan_combo();
  EXPECT_EQ(combo->count(), 6);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(panels(w), before);
  EXPECT_TRUE(log_.remembered.empty());
}

// The start-up restore, from the stored state.
TEST_F(PlansTest, RestoreAtStartFollowsTheStoredLayout) {
  struct Case {
    const char* name;
    const char* mode;          // nullptr: not stored
    const char* single_symbol;
    const char* single_tf;
    int last_plan;             // -1 none, 0 first, 1 second, 2 a deleted plan, 3 "abc"
    bool with_plans;
    // Expected
    const char* symbol;        // nullptr: the first active symbol
    const char* tf;
    int plan;                  // -1 single chart, else index of the plan
  };
  const Case cases[] = {
      {"fresh store", nullptr, nullptr, nullptr, -1, false, nullptr, "M1", -1},
      {"single without symbol keeps its timeframe", "single", "", "H1", -1, true, nullptr, "H1", -1},
      {"single with symbol", "single", "eurusd", "h4", -1, true, "EURUSD", "H4", -1},
      {"single with empty timeframe", "single", "GBPUSD", "", -1, true, "GBPUSD", "M1", -1},
      {"plan by id", "plan", nullptr, nullptr, 1, true, nullptr, nullptr, 1},
      {"plan id not a number", "plan", nullptr, nullptr, 3, true, nullptr, nullptr, 0},
      {"plan id of a deleted plan", "plan", nullptr, nullptr, 2, true, nullptr, nullptr, 0},
      {"unknown mode counts as plan", "grid", nullptr, nullptr, 1, true, nullptr, nullptr, 1},
      {"plan mode without plans ignores the stored timeframe", "plan", "USDJPY", "H1", -1, false, nullptr, "M1",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_store();
    // Positions match last_plan and plan in the table: 0 is Two, 1 is Six, 2 the id of the deleted
    // plan.
    std::vector<std::int64_t> ids;
    if (c.with_plans) {
      ids.push_back(add_plan(QStringLiteral("Two"), QStringLiteral("HC2"), {{0, {"EURUSD", "M5"}}, {1, {"XAUUSD", "H1"}}}));
      ids.push_back(add_plan(QStringLiteral("Six"), QStringLiteral("GRID3X2"), {{4, {"BTCUSD", "D1"}}}));
      const std::int64_t gone = add_plan(QStringLiteral("Gone"), QStringLiteral("HC4"));
      store_->delete_plan(gone);
      ids.push_back(gone);
    }
    // A null pointer leaves the key unset, while "" stores an empty value; the table tells the two
    // apart.
    if (c.mode) store_->set_state(QStringLiteral("mode"), QString::fromLatin1(c.mode));
    if (c.single_symbol) store_->set_state(QStringLiteral("single_symbol"), QString::fromLatin1(c.single_symbol));
    if (c.single_tf) store_->set_state(QStringLiteral("single_tf"), QString::fromLatin1(c.single_tf));
    // Has to come before the lookup in ids: 3 stands for the text "abc" and would be past the end
    // of the three ids.
    if (c.last_plan == 3) store_->set_state(QStringLiteral("last_plan_id"), QStringLiteral("abc"));
    else if (c.last_plan >= 0) store_->set_state(QStringLiteral("last_plan_id"), QString::number(ids[c.last_plan]));

    MainWindow& w = window();
    BetterComboBox* combo = w.menus().plan_combo;
    if (c.plan < 0) {
      const QString symbol = c.symbol ? QString::fromLatin1(c.symbol) : first_active_symbol(w);
      EXPECT_EQ(w.plans()._active_mode, QStringLiteral("single"));
      EXPECT_EQ(combo->currentIndex(), 0);
      ASSERT_EQ(panels(w).size(), 1);
      EXPECT_EQ(panel_pairs(w).front(), std::make_pair(symbol, QString::fromLatin1(c.tf)));
      EXPECT_EQ(w.menus().single_symbol_combo->currentText(), symbol);
      // Written back even where the store held no mode, or "plan" without any plan to open.
      EXPECT_EQ(store_->get_state(QStringLiteral("mode")), QStringLiteral("single"));
    } else {
      const std::int64_t id = ids[c.plan];
      EXPECT_EQ(w.plans()._active_mode, QStringLiteral("plan"));
      EXPECT_EQ(w.plans()._active_plan_id, std::optional<std::int64_t>(id));
      // Row 0 is the single chart, so the plan at index 1 sits in row 2.
      EXPECT_EQ(combo->currentIndex(), c.plan + 1);
      EXPECT_EQ(combo->currentData().toLongLong(), id);
      // HC2 has two slots, GRID3X2 has six, whether or not a chart was saved for them.
      EXPECT_EQ(panels(w).size(), c.plan == 0 ? 2 : 6);
      EXPECT_EQ(store_->get_state(QStringLiteral("last_plan_id")), QString::number(id));
    }
    // Built once, before any show: no stale panels wait for deletion and no
    // panel has a chart body.
    run_deferred_deletes();
    // The search covers the whole window, so a replaced panel that was left as a child would make
    // this count larger than the workspace's own list.
    EXPECT_EQ(w.findChildren<ChartPanel*>().size(), panels(w).size());
    for (ChartPanel* panel : panels(w)) EXPECT_FALSE(panel->has_chart_body());
  }
}

TEST_F(PlansTest, FreshStartOpensTheFirstFavouriteAndOffersTheFavourites) {
  // Saved in lower case on purpose: the symbol must come back as GBPUSD both in the panel and in
  // the combo.
  FavouriteSymbols::save_favorites(*store_, {QStringLiteral("gbpusd"), QStringLiteral("XAUUSD")});
  MainWindow& w = window();
  ASSERT_EQ(panels(w).size(), 1);
  EXPECT_EQ(panel_pairs(w).front(), std::make_pair(QStringLiteral("GBPUSD"), QStringLiteral("M1")));
  QStringList hidden;
  for (int i = 0; i < w.menus().single_symbol_combo->count(); ++i) hidden << w.menus().single_symbol_combo->itemText(i);
  EXPECT_EQ(hidden, (QStringList{"GBPUSD", "XAUUSD"}));
}

// Symbol and timeframe fall back separately. Slot 4 has a blank symbol and keeps D1, slot 5 has no
// timeframe and keeps XAUUSD, and slots 0, 2 and 3 have nothing saved and get both defaults.
TEST_F(PlansTest, RestoredPlanGetsItsSavedSlotsAndTheFirstSymbolElsewhere) {
  const std::int64_t id = add_plan(QStringLiteral("Six"), QStringLiteral("GRID3X2"), {{1, {"eurusd", "h1"}}});
  write_raw_plan_chart(id, 4, QStringLiteral(" "), QStringLiteral("d1"));
  write_raw_plan_chart(id, 5, QStringLiteral("xauusd"), QString());
  store_->set_state(QStringLiteral("mode"), QStringLiteral("plan"));
  store_->set_state(QStringLiteral("last_plan_id"), QString::number(id));
  MainWindow& w = window();
  const QString first = first_active_symbol(w);
  const std::vector<std::pair<QString, QString>> expected = {
      {first, "M1"}, {"EURUSD", "H1"}, {first, "M1"}, {first, "M1"}, {first, "D1"}, {"XAUUSD", "M1"}};
  EXPECT_EQ(panel_pairs(w), expected);
  EXPECT_EQ(w.menus().single_symbol_combo->currentText(), first);
}

TEST_F(PlansTest, PickingInTheComboActivatesThePickedLayout) {
  const std::int64_t two = add_plan(QStringLiteral("Two"), QStringLiteral("HC2"), {{0, {"EURUSD", "M5"}}});
  const std::int64_t four = add_plan(QStringLiteral("Four"), QStringLiteral("GRID2X2"), {{0, {"USDJPY", "H4"}}});
  store_->set_state(QStringLiteral("mode"), QStringLiteral("single"));
  store_->set_state(QStringLiteral("single_symbol"), QStringLiteral("GBPUSD"));
  store_->set_state(QStringLiteral("single_tf"), QStringLiteral("H1"));
  MainWindow& w = window();
  BetterComboBox* combo = w.menus().plan_combo;
  record_links(w);
  ASSERT_EQ(combo->currentIndex(), 0);

  // A change of index emits the combo's signal at once, so the handler has run when this returns.
  // Row 2 is Four, after the single chart and Two.
  combo->setCurrentIndex(2);
  EXPECT_EQ(w.plans()._active_plan_id, std::optional<std::int64_t>(four));
  EXPECT_EQ(panels(w).size(), 4);
  EXPECT_EQ(store_->get_state(QStringLiteral("mode")), QStringLiteral("plan"));

  // The entry that is already current changes nothing.
  QList<ChartPanel*> before = panels(w);
  // Qt reports an index only when it changes, so the panels must be the same objects as before.
  combo->setCurrentIndex(2);
  EXPECT_EQ(panels(w), before);

  combo->setCurrentIndex(1);
  EXPECT_EQ(w.plans()._active_plan_id, std::optional<std::int64_t>(two));
  EXPECT_EQ(panel_pairs(w).front(), std::make_pair(QStringLiteral("EURUSD"), QStringLiteral("M5")));

  // Back to the single chart: the stored single chart, not the plan's first panel.
  combo->setCurrentIndex(0);
  EXPECT_EQ(w.plans()._active_mode, QStringLiteral("single"));
  EXPECT_FALSE(w.plans()._active_plan_id.has_value());
  ASSERT_EQ(panels(w).size(), 1);
  // Neither plan may overwrite the stored single chart: USDJPY H4 and EURUSD M5 were first panels
  // in between, yet GBPUSD H1 returns.
  EXPECT_EQ(panel_pairs(w).front(), std::make_pair(QStringLiteral("GBPUSD"), QStringLiteral("H1")));
  EXPECT_EQ(w.menus().single_symbol_combo->currentText(), QStringLiteral("GBPUSD"));
}

TEST_F(PlansTest, EntriesWithoutAPlanIdAreIgnored) {
  add_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
  MainWindow& w = window();
  BetterComboBox* combo = w.menus().plan_combo;
  const QList<ChartPanel*> before = panels(w);
  const QString mode = w.plans()._active_mode;
  struct Case {
    const char* name;
    QVariant data;
  };
  // The real number has its own case because QVariant rounds 2.5 to a whole number without
  // reporting a failure, so a plain conversion would yield an id.
  const Case cases[] = {{"text", QStringLiteral("abc")}, {"real", 2.5}, {"none", QVariant()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Signals are blocked while the row is added, so the direct call below is the only one that
    // reaches the handler. The odd rows pile up, and the last row is always the new one.
    combo->blockSignals(true);
    combo->addItem(QStringLiteral("odd"), c.data);
    combo->blockSignals(false);
    w.plans()._on_plan_changed(combo->count() - 1);
    EXPECT_EQ(panels(w), before);
    EXPECT_EQ(w.plans()._active_mode, mode);
  }
}

TEST_F(PlansTest, MissingPlanShowsNoPlansAndKeepsTheWorkspace) {
  const std::int64_t keep = add_plan(QStringLiteral("Keep"), QStringLiteral("HC3"));
  const std::int64_t gone = add_plan(QStringLiteral("Gone"), QStringLiteral("HC2"));
  store_->set_state(QStringLiteral("mode"), QStringLiteral("plan"));
  store_->set_state(QStringLiteral("last_plan_id"), QString::number(keep));
  MainWindow& w = window();
  const QList<ChartPanel*> before = panels(w);
  ASSERT_EQ(before.size(), 3);
  // Deleted once the window is up, so the id passed below is one the window could still hold from
  // its last reload.
  store_->delete_plan(gone);

  w.workspace()._activate_plan(gone);
  EXPECT_EQ(w.workspace()._placeholder->text(), QStringLiteral("No plans."));
  // The placeholder is out of the layout now: shown, it would float over the
  // panels, so the text goes to the status bar.
  EXPECT_TRUE(w.workspace()._placeholder->isHidden());
  EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("No plans."));
  EXPECT_EQ(panels(w), before);
  // The failed activation must not touch the active plan or the stored one, or the next start
  // would look for a plan that is gone.
  EXPECT_EQ(w.plans()._active_plan_id, std::optional<std::int64_t>(keep));
  EXPECT_EQ(store_->get_state(QStringLiteral("mode")), QStringLiteral("plan"));
  EXPECT_EQ(store_->get_state(QStringLiteral("last_plan_id")), QString::number(keep));
  // Equal pointers do not show that the panels live on, as a deletion could still be queued. A
  // QPointer turns null when its object is deleted, so the deferred deletes are run first and the
  // guards are checked after them.
  QList<QPointer<ChartPanel>> guards;
  for (ChartPanel* panel : before) guards << panel;
  run_deferred_deletes();
  for (const QPointer<ChartPanel>& panel : guards) EXPECT_FALSE(panel.isNull());
  // The loading overlay may never have been created; what counts is that none is left covering the
  // panels.
  EXPECT_TRUE(w.workspace()._nexo_plan_loading_overlay.isNull() || w.workspace()._nexo_plan_loading_overlay->isHidden());
}

}  // namespace
}  // namespace orvanta::test
