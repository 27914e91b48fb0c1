/*
 * Runs a real main window through workspace activation, panel changes and startup, then checks the
 * widgets, the stored state and the calls sent out through the workspace links. A test usually
 * seeds the store, takes the window, activates a plan or a single chart and reads the result back
 * through the fixture. State that an activation reads must be stored before it runs. Where
 * record_links stands matters too: before an activation the log holds the activation's own calls,
 * after it only those of the later changes. Both the store and the log are shared fixture state,
 * so table loops reset the log on each pass.
 */
#include <functional>
#include <stdexcept>

#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "support/qt_printers.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_workspace.h"
#include "ui/window/workspace_fixture.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

using WorkspaceActivationTest = WorkspaceTest;

// One window goes through all the layouts in turn, so every row also checks that the previous
// arrangement was fully replaced. The unknown code "bogus" must fall back to one panel in a
// horizontal splitter.
TEST_F(WorkspaceActivationTest, PlanPanelsAreArrangedInSplittersByTheirGrid) {
  struct Case {
    const char* code;
    // One entry per splitter in layout order, with the positions of its panels in the workspace's
    // panel list. GRID3X2 gives two horizontal splitters, the first holding panels 0 to 2 and the
    // second 3 to 5.
    std::vector<SplitterShape> shape;
    int spacing;
  };
  const Case cases[] = {
      {"GRID3X2", {{Qt::Horizontal, {0, 1, 2}}, {Qt::Horizontal, {3, 4, 5}}}, 10},
      {"GRID4X2", {{Qt::Horizontal, {0, 1, 2, 3}}, {Qt::Horizontal, {4, 5, 6, 7}}}, 10},
      {"GRID2X2", {{Qt::Horizontal, {0, 1}}, {Qt::Horizontal, {2, 3}}}, 10},
      {"HC4", {{Qt::Horizontal, {0, 1, 2, 3}}}, 10},
      {"VC3", {{Qt::Vertical, {0, 1, 2}}}, 10},
      {"bogus", {{Qt::Horizontal, {0}}}, 10},
  };
  MainWindow& w = window();
  // Each activation restyles every widget of the program, seconds under the
  // sanitizers; the look is not what this table checks.
  w.workspace().links.apply_theme = [] {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const std::int64_t id = add_plan(QString::fromLatin1(c.code), QString::fromLatin1(c.code));
    w.workspace()._activate_plan(id);
    EXPECT_EQ(splitter_shape(w), c.shape);
    auto* layout = qobject_cast<QVBoxLayout*>(w.workspace()._container->layout());
    // A failed ASSERT leaves the whole test, not just this row, which is needed because the
    // pointer is used right below.
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->spacing(), c.spacing);
    EXPECT_EQ(layout->contentsMargins(), QMargins());
    for (int i = 0; i < layout->count(); ++i) {
      // splitter_shape skips layout items that are not splitters, so a stray widget between the
      // rows would only be noticed here.
      auto* splitter = qobject_cast<QSplitter*>(layout->itemAt(i)->widget());
      ASSERT_NE(splitter, nullptr);
      EXPECT_FALSE(splitter->childrenCollapsible());
      EXPECT_EQ(layout->stretch(i), 1);
    }
    // Slot numbering: panel id = slot, chart id = slot + 1.
    for (int slot = 0; slot < panels(w).size(); ++slot) {
      EXPECT_EQ(panels(w)[slot]->panel_id(), slot);
      EXPECT_EQ(panels(w)[slot]->chart_id, slot + 1);
    }
    // The replaced panels go as they would between two activations in the
    // program; left waiting, each later activation restyles them again.
    run_deferred_deletes();
  }
}

// A single chart uses no splitter and no spacing, while the plan layouts above use splitters with
// a spacing of 10.
TEST_F(WorkspaceActivationTest, SingleChartIsOnePanelInAPlainColumn) {
  MainWindow& w = window();
  record_links(w);
  // The padding and lower case are deliberate: " eurusd " and "h4" must reach the panel, the store
  // and the links as EURUSD and H4.
  w.workspace()._activate_single(QStringLiteral(" eurusd "), QStringLiteral("h4"));
  ASSERT_EQ(panels(w).size(), 1);
  // The only layout item is the panel itself, so splitter_shape finds no splitter and returns an
  // empty list.
  EXPECT_TRUE(splitter_shape(w).empty());
  auto* layout = qobject_cast<QVBoxLayout*>(w.workspace()._container->layout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->spacing(), 0);
  EXPECT_EQ(layout->itemAt(0)->widget(), panels(w).front());
  EXPECT_EQ(panel_pairs(w).front(), std::make_pair(QStringLiteral("EURUSD"), QStringLiteral("H4")));
  EXPECT_EQ(store_->get_state(QStringLiteral("mode")), QStringLiteral("single"));
  EXPECT_EQ(store_->get_state(QStringLiteral("single_symbol")), QStringLiteral("EURUSD"));
  EXPECT_EQ(store_->get_state(QStringLiteral("single_tf")), QStringLiteral("H4"));
  // Slot 0 is stored under chart id 1. The last field is the tool sync setting, which is on when
  // nothing has been stored for it.
  EXPECT_EQ(chart_row(1), (ChartRow{"EURUSD", "H4", true}));
  EXPECT_EQ(w.menus().single_symbol_combo->currentText(), QStringLiteral("EURUSD"));
  EXPECT_TRUE(w.menus().single_symbol_combo->isHidden());
  EXPECT_EQ(log_.remembered, (std::vector<LinkLog::Pair>{{0, "EURUSD", "H4"}}));
  EXPECT_EQ(log_.dock_selections, QStringList{"EURUSD"});
  // The container replaced the placeholder after the message bar.
  EXPECT_TRUE(w.workspace()._placeholder->isHidden());
  EXPECT_EQ(w._root_layout->indexOf(w.workspace()._container.data()), 1);
}

// Covers a plan with a gap: slots 0 and 2 have saved pairs, and slot 1 must be filled with the
// first active symbol on M1.
TEST_F(WorkspaceActivationTest, PlanActivationStoresModeRowsAndPerSlotState) {
  // The two keys count differently: sync_tools_enabled:1 ends in the slot, trade_ui:2 in the chart
  // id. Both therefore land on panel 1, which is checked below together with chart row 2.
  store_->set_state(QStringLiteral("sync_tools_enabled:1"), QStringLiteral("off"));
  store_->set_state(QStringLiteral("trade_ui:2"), QStringLiteral("{\"open\": false, \"trade_type\": \" Limit \"}"));
  const std::int64_t id =
      add_plan(QStringLiteral("Three"), QStringLiteral("HC3"), {{0, {"EURUSD", "M5"}}, {2, {"XAUUSD", "H1"}}});
  MainWindow& w = window();
  record_links(w);
  w.workspace()._activate_plan(id);
  const QString first = first_active_symbol(w);

  EXPECT_EQ(store_->get_state(QStringLiteral("mode")), QStringLiteral("plan"));
  EXPECT_EQ(store_->get_state(QStringLiteral("last_plan_id")), QString::number(id));
  EXPECT_EQ(chart_row(1), (ChartRow{"EURUSD", "M5", true}));
  EXPECT_EQ(chart_row(2), (ChartRow{first, "M1", false}));
  EXPECT_EQ(chart_row(3), (ChartRow{"XAUUSD", "H1", true}));
  EXPECT_TRUE(panels(w)[0]->sync_tools_enabled());
  EXPECT_FALSE(panels(w)[1]->sync_tools_enabled());
  // The fallback true is the opposite of the expected value, so a missing "open" key fails the
  // check instead of passing by accident.
  EXPECT_EQ(panels(w)[1]->trade_ui_state().value("open", true), false);
  // The stored " Limit " has to come back trimmed and in lower case.
  EXPECT_EQ(panels(w)[1]->trade_ui_state().value("trade_type", std::string()), "limit");
  EXPECT_EQ(log_.remembered,
            (std::vector<LinkLog::Pair>{{0, "EURUSD", "M5"}, {1, first, "M1"}, {2, "XAUUSD", "H1"}}));
  EXPECT_EQ(w.menus().single_symbol_combo->currentText(), QStringLiteral("EURUSD"));
  EXPECT_EQ(log_.dock_selections, QStringList{"EURUSD"});
  // Gate closed: nothing loads, no panel has a body.
  EXPECT_TRUE(log_.loads.empty());
  for (ChartPanel* panel : panels(w)) EXPECT_FALSE(panel->has_chart_body());
}

// Toggle texts are read loosely: "yes" and " On " both count as on, "0" as off. The month
// separator has no stored value here and must stay off.
TEST_F(WorkspaceActivationTest, NewPanelsShowTheStoredOverlayToggles) {
  store_->set_state(QStringLiteral("tog.sessions"), QStringLiteral("0"));
  store_->set_state(QStringLiteral("tog.day_sep"), QStringLiteral("yes"));
  store_->set_state(QStringLiteral("tog.week_sep"), QStringLiteral(" On "));
  const std::int64_t id = add_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
  MainWindow& w = window();
  w.workspace()._activate_plan(id);
  for (ChartPanel* panel : panels(w)) {
    SCOPED_TRACE(panel->panel_id());
    EXPECT_FALSE(panel->session_btn()->isChecked());
    EXPECT_TRUE(panel->day_sep_btn()->isChecked());
    EXPECT_TRUE(panel->week_sep_btn()->isChecked());
    EXPECT_FALSE(panel->month_sep_btn()->isChecked());
    // The panel's own handlers ran: the bottom bar follows.
    EXPECT_TRUE(panel->_btn_D->isChecked());
    EXPECT_TRUE(panel->_btn_W->isChecked());
    EXPECT_FALSE(panel->_btn_S->isChecked());
  }
}

// With no active symbols, slot 0 has no saved pair and takes the first default symbol on M1, while
// slot 1 keeps its saved EURUSD on H1.
TEST_F(WorkspaceActivationTest, EmptyActiveListGivesTheDefaultSymbols) {
  const std::int64_t id = add_plan(QStringLiteral("Two"), QStringLiteral("HC2"), {{1, {"EURUSD", "H1"}}});
  MainWindow& w = window();
  w.workspace().links.active_symbols = [] { return QStringList(); };
  w.workspace()._activate_plan(id);
  const QStringList defaults = config::default_symbols();
  EXPECT_EQ(panel_pairs(w), (std::vector<std::pair<QString, QString>>{{defaults.front(), "M1"}, {"EURUSD", "H1"}}));
  // The selector must offer the defaults in their own order, so the entries are collected by index
  // and compared as a list.
  QStringList offered;
  for (int i = 0; i < panels(w)[0]->symbol_combo->count(); ++i) offered << panels(w)[0]->symbol_combo->itemText(i);
  EXPECT_EQ(offered, defaults);
}

TEST_F(WorkspaceActivationTest, WithTheGateOpenEverySlotLoadsInOrder) {
  const std::int64_t id = add_plan(QStringLiteral("Four"), QStringLiteral("HC4"));
  MainWindow& w = window();
  record_links(w);
  // The gate is asked during activation, so it has to be replaced before the plan is activated.
  // record_links leaves this link alone.
  w.workspace().links.chart_bodies_allowed = [] { return true; };
  w.workspace()._activate_plan(id);
  // Comparing the whole list checks the slot order and also that no slot is loaded twice.
  EXPECT_EQ(log_.loads, (std::vector<LinkLog::Load>{{0, "load"}, {1, "load"}, {2, "load"}, {3, "load"}}));
  // Without this the four plan loads would still be in the log, and the check for the single
  // chart's one load would fail.
  log_.loads.clear();
  w.workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("M1"));
  EXPECT_EQ(log_.loads, (std::vector<LinkLog::Load>{{0, "load"}}));
}

TEST_F(WorkspaceActivationTest, SwitchingFromEightPanelsToOneDeletesTheStaleOnes) {
  const std::int64_t id = add_plan(QStringLiteral("Eight"), QStringLiteral("GRID4X2"));
  MainWindow& w = window();
  w.workspace()._activate_plan(id);
  ASSERT_EQ(panels(w).size(), 8);
  // A QPointer turns null when its object is destroyed, so the old panels can be watched without
  // touching freed memory.
  QList<QPointer<ChartPanel>> old;
  for (ChartPanel* panel : panels(w)) old << panel;
  QPointer<QWidget> old_container = w.workspace()._container.data();

  w.workspace()._activate_single(QStringLiteral("GBPUSD"), QStringLiteral("M15"));
  ASSERT_EQ(panels(w).size(), 1);
  EXPECT_FALSE(old.contains(panels(w).front()));
  // The replaced widgets wait for a deferred delete, and the test runs no event loop that would
  // carry it out.
  run_deferred_deletes();
  EXPECT_TRUE(old_container.isNull());
  for (const QPointer<ChartPanel>& panel : old) EXPECT_TRUE(panel.isNull());
  // The search goes through the whole window tree, so it would also find an old panel that left
  // the panel list but kept a parent in the window.
  EXPECT_EQ(w.findChildren<ChartPanel*>().size(), 1);
  EXPECT_EQ(w._root_layout->count(), 2);
}

// The window is destroyed while the replaced panels still wait for their deferred delete. They
// must be gone with it at once, before any such event is delivered.
TEST_F(WorkspaceActivationTest, ReplacedPanelsGoWithTheWindowWhenItClosesFirst) {
  const std::int64_t id = add_plan(QStringLiteral("Four"), QStringLiteral("HC4"));
  MainWindow& w = window();
  w.workspace()._activate_plan(id);
  QList<QPointer<ChartPanel>> old;
  for (ChartPanel* panel : panels(w)) old << panel;
  w.workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("M1"));
  destroy_window();
  for (const QPointer<ChartPanel>& panel : old) EXPECT_TRUE(panel.isNull());
  // Runs after the panels are gone to show that no delete is left pending for them; Qt drops the
  // events posted to an object when the object is destroyed.
  run_deferred_deletes();
}

TEST_F(WorkspaceActivationTest, ActivationEmptiesTheSymbolChangeMemory) {
  MainWindow& w = window();
  WindowChartLoading& loading = w.chart_loading();
  w.workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("M1"));
  // Slot 5 exists neither in the single layout (slot 0) nor in HC2 (slots 0 and 1), so these
  // entries can only disappear if activation clears the maps, not by being overwritten.
  loading._panel_symbol_change_pairs[5] = {QStringLiteral("XAUUSD"), QStringLiteral("M1")};
  loading._symbol_change_reload_generation[5] = 3;
  loading._symbol_change_reload_fired[5] = 3;
  const std::int64_t id = add_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
  w.workspace()._activate_plan(id);
  EXPECT_EQ(loading._panel_symbol_change_pairs.count(5), 0u);
  EXPECT_TRUE(loading._symbol_change_reload_generation.empty());
  EXPECT_TRUE(loading._symbol_change_reload_fired.empty());
  EXPECT_EQ(loading._panel_symbol_change_pairs.size(), 2u);  // the new slots
}

// Needs a shown window, because isVisible() is true only when all parents are visible too.
TEST_F(WorkspaceActivationTest, OverlayIsUpWhileTheWorkspaceIsRebuilt) {
  const std::int64_t id = add_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
  MainWindow& w = shown_window();
  std::vector<bool> shown_during;
  auto remember = w.workspace().links.remember_panel_symbol_pair;
  // This link is called once per slot while the panels are being set up, which gives a look at the
  // overlay in the middle of the activation. The earlier callback is still called, so its own
  // bookkeeping goes on.
  w.workspace().links.remember_panel_symbol_pair = [&](int slot, const QString& s, const QString& tf) {
    QWidget* overlay = w.workspace()._nexo_plan_loading_overlay.data();
    shown_during.push_back(overlay != nullptr && overlay->isVisible());
    remember(slot, s, tf);
  };
  w.workspace()._activate_plan(id);
  // Two entries for the two slots of HC2, both taken with the overlay up.
  EXPECT_EQ(shown_during, (std::vector<bool>{true, true}));
  // After activation the overlay is hidden but kept, and the checks below rely on the same widget
  // being shown again.
  QWidget* overlay = w.workspace()._nexo_plan_loading_overlay.data();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->objectName(), QStringLiteral("nexoPlanLoadingOverlay"));
  EXPECT_EQ(overlay->parentWidget(), w.centralWidget());
  EXPECT_FALSE(overlay->isVisible());
  ASSERT_FALSE(w.workspace()._nexo_plan_loading_label.isNull());
  EXPECT_EQ(w.workspace()._nexo_plan_loading_label->objectName(), QStringLiteral("nexoPlanLoadingLabel"));

  struct Case {
    QString message;
    QString shown;
  };
  // The second row passes an empty message, for which the label must show its default text.
  const Case cases[] = {{QStringLiteral("Preparing layout"), QStringLiteral("Preparing layout")},
                        {QString(), QStringLiteral("Preparing NEXO plan ...")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    w.workspace()._show_nexo_plan_loading(c.message);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), w.centralWidget()->rect());
    EXPECT_EQ(w.workspace()._nexo_plan_loading_label->text(), c.shown);
    w.workspace()._hide_nexo_plan_loading();
    EXPECT_FALSE(overlay->isVisible());
  }
  // Asking for the overlay again must return the existing widget and not create a second one.
  EXPECT_EQ(w.workspace()._ensure_nexo_plan_loading_overlay(), overlay);
}

TEST_F(WorkspaceActivationTest, AnActivationThatFailsLateStillTakesTheOverlayDown) {
  const std::int64_t id = add_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
  MainWindow& w = shown_window();
  // The body only throws, so its return type would be deduced as void; the explicit bool lets it
  // stand in for the gate.
  w.workspace().links.chart_bodies_allowed = []() -> bool { throw std::runtime_error("gate"); };
  struct Case {
    const char* name;
    std::function<void()> activate;
    // Panels left after the failure. The gate is asked only once the new layout stands, so the
    // plan leaves 2 and the single chart 1.
    int panels;
  };
  const Case cases[] = {
      {"plan", [&] { w.workspace()._activate_plan(id); }, 2},
      {"single", [&] { w.workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("M1")); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error must still reach the caller; taking the overlay down may not swallow it.
    EXPECT_THROW(c.activate(), std::runtime_error);
    QWidget* overlay = w.workspace()._nexo_plan_loading_overlay.data();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(panels(w).size(), c.panels);
  }
}

// The change callback of a panel, as the user's pick in its selectors drives it.
TEST_F(WorkspaceActivationTest, PanelChangeInAPlanStoresTheSlotAndReloadsIt) {
  // Only slots 0 and 3 have saved rows. Slot 1 stays unsaved, so the last check can tell whether a
  // change wrote more than its own slot.
  const std::int64_t id = add_plan(QStringLiteral("Four"), QStringLiteral("GRID2X2"),
                                   {{0, {"EURUSD", "M1"}}, {3, {"XAUUSD", "M5"}}});
  MainWindow& w = window();
  w.workspace()._activate_plan(id);
  // Installed after the activation, so the log never holds the calls made while the plan was
  // built.
  record_links(w);
  const QString selector_before = w.menus().single_symbol_combo->currentText();

  struct Case {
    const char* name;
    int slot;
    const char* symbol;
    const char* tf;
    // Whether the symbol-change reload is armed, which must happen only when the symbol differs
    // from the one the panel has.
    bool guard;
    // Only slot 0 drives the window's symbol selector and the dock; the other slots must leave
    // both as they were.
    bool selector_and_dock;
  };
  // The rows build on each other. The first turns slot 3 into GBPUSD on H1, so the second, with
  // the same symbol and H4, changes only the timeframe. The third passes an empty timeframe, which
  // is stored as M1.
  const Case cases[] = {
      {"slot 3 symbol", 3, " gbpusd ", "h1", true, false},
      {"slot 3 timeframe only", 3, "GBPUSD", "H4", false, false},
      {"slot 0 symbol", 0, "USDJPY", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_ = LinkLog{};
    ChartPanel* panel = panels(w)[c.slot];
    // An earlier row on the same panel leaves this set, so it is cleared to prove that the current
    // change sets it.
    panel->_force_reset_view_once = false;
    // Builds the expected values with the same normalization the workspace must apply: " gbpusd "
    // becomes GBPUSD and "h1" becomes H1.
    const QString symbol = QString::fromLatin1(c.symbol).trimmed().toUpper();
    QString tf = QString::fromLatin1(c.tf).trimmed().toUpper();
    if (tf.isEmpty()) tf = QStringLiteral("M1");
    w.workspace()._on_panel_changed(c.slot, QString::fromLatin1(c.symbol), QString::fromLatin1(c.tf));

    const auto saved = store_->get_plan_charts(id);
    // Checked first because at() throws when the slot has no row.
    ASSERT_EQ(saved.count(c.slot), 1u);
    EXPECT_EQ(saved.at(c.slot), (PlanChart{symbol, tf}));
    EXPECT_EQ(chart_row(c.slot + 1), (ChartRow{symbol, tf, true}));
    EXPECT_EQ(log_.loads, (std::vector<LinkLog::Load>{{c.slot, "context-change"}}));
    EXPECT_EQ(log_.remembered, (std::vector<LinkLog::Pair>{{c.slot, symbol, tf}}));
    EXPECT_EQ(log_.guards.size(), c.guard ? 1u : 0u);
    EXPECT_TRUE(panel->_force_reset_view_once);
    EXPECT_EQ(log_.alert_refreshes, QStringList{symbol});
    // Flushes go by chart id and loads by slot, so a change in slot 3 flushes chart 4.
    EXPECT_EQ(log_.chart_flushes, std::vector<int>{c.slot + 1});
    if (c.selector_and_dock) {
      EXPECT_EQ(w.menus().single_symbol_combo->currentText(), symbol);
      EXPECT_EQ(log_.dock_selections, QStringList{symbol});
    } else {
      EXPECT_EQ(w.menus().single_symbol_combo->currentText(), selector_before);
      EXPECT_TRUE(log_.dock_selections.isEmpty());
    }
  }
  // Other slots' rows are untouched.
  EXPECT_EQ(store_->get_plan_charts(id).count(1), 0u);
}

TEST_F(WorkspaceActivationTest, PanelChangeInSingleModeStoresTheSingleChart) {
  MainWindow& w = window();
  w.workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("M1"));
  record_links(w);
  struct Case {
    const char* symbol;
    const char* tf;
    bool guard;
  };
  // The rows run in order from EURUSD on M1: first only the timeframe changes, then only the
  // symbol, which arms the guard, and last an empty symbol arrives.
  const Case cases[] = {{"EURUSD", "H1", false}, {"xauusd", "H1", true}, {"", "M5", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    log_ = LinkLog{};
    const QString symbol = QString::fromLatin1(c.symbol).toUpper();
    w.workspace()._on_panel_changed(0, QString::fromLatin1(c.symbol), QString::fromLatin1(c.tf));
    if (symbol.isEmpty()) {
      // An empty symbol is no change at all.
      EXPECT_TRUE(log_.loads.empty());
      // H1 is left from the row before. The M5 that came with the empty symbol must not be stored.
      EXPECT_EQ(store_->get_state(QStringLiteral("single_tf")), QStringLiteral("H1"));
      continue;
    }
    EXPECT_EQ(store_->get_state(QStringLiteral("single_symbol")), symbol);
    EXPECT_EQ(store_->get_state(QStringLiteral("single_tf")), QString::fromLatin1(c.tf));
    EXPECT_EQ(chart_row(1), (ChartRow{symbol, QString::fromLatin1(c.tf), true}));
    EXPECT_EQ(log_.loads, (std::vector<LinkLog::Load>{{0, "context-change"}}));
    EXPECT_EQ(log_.guards.size(), c.guard ? 1u : 0u);
    EXPECT_EQ(w.menus().single_symbol_combo->currentText(), symbol);
    // Unlike slot 3 of a plan, the single chart updates the dock on every accepted change, even
    // when only the timeframe is new.
    EXPECT_EQ(log_.dock_selections, QStringList{symbol});
  }
}

TEST_F(WorkspaceActivationTest, DockChangeOfPanelZeroByNameResetsItsViewAndReloadsIt) {
  MainWindow& w = window();
  w.workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("M5"));
  record_links(w);
  ChartPanel* panel = panels(w).front();
  struct Case {
    QVariant slot;
    const char* symbol;
  };
  // The second slot value is text that is no number and must be taken as panel 0, just like the
  // plain 0 in the first row.
  const Case cases[] = {{0, "GBPUSD"}, {QStringLiteral("x"), "USDJPY"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    log_ = LinkLog{};
    panel->_force_reset_view_once = false;
    // The call goes by method name with variant arguments, so this covers the name lookup and the
    // argument conversion as well as the change itself. M5 is already open, so each row changes
    // only the symbol.
    w._safe_call(QStringLiteral("_on_panel_changed"), {c.slot, QString::fromLatin1(c.symbol), QStringLiteral("M5")});
    EXPECT_TRUE(panel->_force_reset_view_once);
    EXPECT_EQ(log_.loads, (std::vector<LinkLog::Load>{{0, "context-change"}}));
    EXPECT_EQ(store_->get_state(QStringLiteral("single_symbol")), QString::fromLatin1(c.symbol));
    EXPECT_EQ(chart_row(1), (ChartRow{QString::fromLatin1(c.symbol), "M5", true}));
  }
}

TEST_F(WorkspaceActivationTest, SingleSymbolSelectorSwitchesTheSingleChartOnly) {
  MainWindow& w = window();
  w.workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("H1"));
  record_links(w);
  BetterComboBox* combo = w.menus().single_symbol_combo;
  // Signals are blocked so that setting the text cannot run the handler; the direct call below is
  // then the only one, and exactly one load is expected.
  combo->blockSignals(true);
  combo->setCurrentText(QStringLiteral("xauusd"));
  combo->blockSignals(false);
  w.workspace()._on_single_symbol_changed(combo->currentIndex());
  // The selector carries only a symbol, so the timeframe must be the H1 the panel already had.
  EXPECT_EQ(panel_pairs(w).front(), std::make_pair(QStringLiteral("XAUUSD"), QStringLiteral("H1")));
  EXPECT_EQ(store_->get_state(QStringLiteral("single_symbol")), QStringLiteral("XAUUSD"));
  EXPECT_EQ(log_.loads, (std::vector<LinkLog::Load>{{0, "context-change"}}));
  EXPECT_EQ(log_.guards, (std::vector<LinkLog::Pair>{{0, "XAUUSD", "H1"}}));

  // In a plan it does nothing.
  const std::int64_t id = add_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
  w.workspace()._activate_plan(id);
  // Drops what the plan activation logged, so that any load found below comes from the selector.
  log_ = LinkLog{};
  const auto before = panel_pairs(w);
  combo->blockSignals(true);
  combo->setCurrentText(QStringLiteral("BTCUSD"));
  combo->blockSignals(false);
  w.workspace()._on_single_symbol_changed(combo->currentIndex());
  EXPECT_EQ(panel_pairs(w), before);
  EXPECT_TRUE(log_.loads.empty());
}

TEST_F(WorkspaceActivationTest, SelectionSetByTheWindowDoesNotForceAViewReset) {
  MainWindow& w = window();
  w.workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("M1"));
  ChartPanel* panel = panels(w).front();
  EXPECT_FALSE(panel->_force_reset_view_once);
  record_links(w);
  // The flag is raised around the call and lowered again by the caller. While it is up, the change
  // still loads the chart but must not request a view reset.
  w.workspace()._suppress_force_reset = true;
  w.workspace()._on_panel_changed(0, QStringLiteral("GBPUSD"), QStringLiteral("M1"));
  w.workspace()._suppress_force_reset = false;
  EXPECT_FALSE(panel->_force_reset_view_once);
  EXPECT_EQ(log_.loads.size(), 1u);
}

TEST_F(WorkspaceActivationTest, NothingIsBuiltBeforeTheFirstShowAndItsGate) {
  const std::int64_t id = add_plan(QStringLiteral("Three"), QStringLiteral("HC3"), {{1, {"EURUSD", "M5"}}});
  // Mode and plan id are stored before the window is first asked for, and the window comes up with
  // the plan's three panels without any activation by the test.
  store_->set_state(QStringLiteral("mode"), QStringLiteral("plan"));
  store_->set_state(QStringLiteral("last_plan_id"), QString::number(id));
  MainWindow& w = window();
  ASSERT_EQ(panels(w).size(), 3);
  EXPECT_FALSE(w.chart_loading()._ui_ready_for_chart_body_attach);
  // An activation before the show builds panels and loads nothing either.
  w.workspace()._activate_plan(id);
  // Lets queued steps run, so a body attached late, and not only one attached during the
  // activation, would be caught.
  run_deferred_steps();
  for (ChartPanel* panel : panels(w)) EXPECT_FALSE(panel->has_chart_body());

  shown_window();
  // The gate opens some time after the show, so the test waits for it, and then waits separately
  // for the bodies, which may take longer.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.chart_loading()._ui_ready_for_chart_body_attach; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (ChartPanel* panel : panels(w)) {
          if (!panel->has_chart_body()) return false;
        }
        return true;
      },
      20000));
  EXPECT_EQ(w.chart_loading().startup_reset_count(), 1);
  // Each body came up to the window's state and is wired once.
  for (int slot = 0; slot < panels(w).size(); ++slot) {
    EXPECT_TRUE(panels(w)[slot]->_main_window_view_signals_wired);
    EXPECT_EQ(panels(w)[slot]->panel_id(), slot);
  }
  // Hiding and showing again must not count as a first show: the startup reset count stays at 1.
  w.hide();
  w.show();
  run_deferred_steps();
  EXPECT_EQ(w.chart_loading().startup_reset_count(), 1);
}

}  // namespace
}  // namespace orvanta::test
