/*
 * Checks that signals of a chart panel, its view and its bridge arrive at the workspace's handlers
 * exactly once and with the right slot or chart id. TargetLog replaces the handlers with recorders
 * that turn a call into text; a test then opens a plan, emits a signal and compares the recorded
 * list. Panel signals work as soon as the plan is open, while view and bridge signals need a chart
 * body and a run of _apply_panel_runtime_after_body_attach first. Tests that use the log build it
 * before they open the plan, so that the recorders are in place when the panels are wired.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "support/qt_printers.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_workspace.h"
#include "ui/window/workspace_fixture.h"

namespace orvanta::test {
namespace {

// Every target the wiring can reach, recorded as "name(args)".
class TargetLog {
 public:
  // The recorders copy rec, and rec holds a pointer to this object, so the log must stay at one
  // address and stay alive while signals can still fire.
  explicit TargetLog(PanelSignalTargets& t) {
    auto rec = [this](std::string text) { calls.push_back(std::move(text)); };
    // QString::number prints a double with six significant digits and no trailing zeros, so 1.0
    // becomes "1" and 1.25 stays "1.25". Prices used in the cases have to be short enough to
    // survive that. Integer times such as 1700000000 are printed in full.
    auto n = [](auto v) { return QString::number(v).toStdString(); };
    auto q = [](const QString& s) { return s.toStdString(); };
    // The two trade handlers take a chart id (c), while the handlers with a parameter i take the
    // slot. With the third panel the id is 3 and the slot is 2, so a mix-up shows in the recorded
    // text.
    t._on_trade_ui_changed = [=](int c, const Json& s) { rec("trade_ui(" + n(c) + "," + s.dump() + ")"); };
    t._on_trade_action_requested = [=](int c, const Json& p) { rec("trade_action(" + n(c) + "," + p.dump() + ")"); };
    t._on_load_data = [=](int i) { rec("load_data(" + n(i) + ")"); };
    t._on_chart_panel_replay_requested = [=](int i) { rec("replay(" + n(i) + ")"); };
    t._on_sync_tools_toggled = [=](int i, bool on) { rec("sync_tools(" + n(i) + "," + n(int(on)) + ")"); };
    t._on_chart_properties = [=](int i) { rec("properties(" + n(i) + ")"); };
    t._on_price_alerts = [=](int i) { rec("alerts(" + n(i) + ")"); };
    // Session times arrive without a slot or chart id, so the record cannot tell which panel sent
    // them.
    t._on_panel_session_times_updated = [=](const Json& times) { rec("session_times(" + times.dump() + ")"); };
    t._on_price_alert_add_from_chart = [=](int i, const QString& s, const QString& tf, double p) {
      rec("alert_add(" + n(i) + "," + q(s) + "," + q(tf) + "," + n(p) + ")");
    };
    t._on_price_alert_update_from_chart = [=](int i, int id, double p) {
      rec("alert_update(" + n(i) + "," + n(id) + "," + n(p) + ")");
    };
    t._on_price_alert_delete_from_chart = [=](int i, int id) { rec("alert_delete(" + n(i) + "," + n(id) + ")"); };
    t._on_price_alert_edit_from_chart = [=](int i, int id) { rec("alert_edit(" + n(i) + "," + n(id) + ")"); };
    t._on_lazy_load_requested = [=](int i, const QString& s, const QString& tf, qint64 before, int count,
                                    const QString& req) {
      rec("lazy(" + n(i) + "," + q(s) + "," + q(tf) + "," + n(before) + "," + n(count) + "," + q(req) + ")");
    };
    t._on_panel_crosshair = [=](int i, const QString& s, const QString& tf, qint64 time, double p, bool v) {
      rec("crosshair(" + n(i) + "," + q(s) + "," + q(tf) + "," + n(time) + "," + n(p) + "," + n(int(v)) + ")");
    };
    t._on_chart_replay_event = [=](int i, const QString& s, const QString& tf, const QString& ev, qint64 time) {
      rec("replay_event(" + n(i) + "," + q(s) + "," + q(tf) + "," + q(ev) + "," + n(time) + ")");
    };
    t._on_panel_drawings = [=](int i, const QString& s, const QString& tf, const QString& j) {
      rec("drawings(" + n(i) + "," + q(s) + "," + q(tf) + "," + q(j) + ")");
    };
    t._on_pending_order_set_requested = [=](int i, const QString& tag, double p) {
      rec("pending_set(" + n(i) + "," + q(tag) + "," + n(p) + ")");
    };
    t._on_pending_order_cancel_requested = [=](int i, const QString& tag, qint64 ticket, const QString& s) {
      rec("pending_cancel(" + n(i) + "," + q(tag) + "," + n(ticket) + "," + q(s) + ")");
    };
    t._on_pending_order_line_action = [=](int i, const QString& tag, qint64 ticket, const QString& s,
                                          const QString& a) {
      rec("pending_line(" + n(i) + "," + q(tag) + "," + n(ticket) + "," + q(s) + "," + q(a) + ")");
    };
    t._on_trade_line_action = [=](int i, qint64 ticket, const QString& s, const QString& a) {
      rec("trade_line(" + n(i) + "," + n(ticket) + "," + q(s) + "," + q(a) + ")");
    };
    t._on_panel_trade_positions = [=](int i, const QString& s, const QString& j) {
      rec("positions(" + n(i) + "," + q(s) + "," + q(j) + ")");
    };
    t._on_magic_trade_requested = [=](int i, double e, double st, const QString& type) {
      rec("magic(" + n(i) + "," + n(e) + "," + n(st) + "," + q(type) + ")");
    };
    t._on_parallel_trade_requested = [=](int i, double st) { rec("parallel(" + n(i) + "," + n(st) + ")"); };
    t._on_chart_trade_tool_mode_changed = [=](int i, const QString& tool, bool a) {
      rec("tool_mode(" + n(i) + "," + q(tool) + "," + n(int(a)) + ")");
    };
    t._on_undo_requested = [=](int i) { rec("undo(" + n(i) + ")"); };
    t._on_redo_requested = [=](int i) { rec("redo(" + n(i) + ")"); };
    t._on_panel_view_state = [=](int i, const QString& s, const QString& tf, const QString& j) {
      rec("view_state(" + n(i) + "," + q(s) + "," + q(tf) + "," + q(j) + ")");
    };
  }
  std::vector<std::string> calls;
};

class WorkspaceWiringTest : public WorkspaceTest {
 protected:
  // A three-panel plan; its panels are wired to `log`.
  void open_plan(MainWindow& w) {
    // The plan has no saved pairs, so tests that depend on a symbol or timeframe set it themselves
    // or pass it in the signal.
    const std::int64_t id = add_plan(QStringLiteral("Three"), QStringLiteral("HC3"));
    w.workspace()._activate_plan(id);
  }
};

// The last panel is used because its slot (2) and its chart id (3) differ from each other and from
// zero, so a default value or the wrong one of the two cannot pass.
TEST_F(WorkspaceWiringTest, PanelSignalsReachTheirHandlersWithSlotAndChartId) {
  MainWindow& w = window();
  TargetLog log(w.workspace().targets);
  open_plan(w);
  ChartPanel* panel = panels(w)[2];
  struct Case {
    const char* name;
    std::function<void()> fire;
    std::string call;
  };
  const Case cases[] = {
      {"trade_ui_changed", [&] { emit panel->trade_ui_changed(Json{{"open", false}}); },
       "trade_ui(3,{\"open\":false})"},
      {"trade_action_requested", [&] { emit panel->trade_action_requested(Json{{"side", "buy"}}); },
       "trade_action(3,{\"side\":\"buy\"})"},
      {"load_data_requested", [&] { emit panel->load_data_requested(); }, "load_data(2)"},
      {"replay_requested", [&] { emit panel->replay_requested(); }, "replay(2)"},
      {"sync_tools_toggled", [&] { emit panel->sync_tools_toggled(false); }, "sync_tools(2,0)"},
      {"properties_requested", [&] { emit panel->properties_requested(); }, "properties(2)"},
      {"alerts_requested", [&] { emit panel->alerts_requested(); }, "alerts(2)"},
      {"session_times_updated", [&] { emit panel->session_times_updated(Json{{"asia", "1"}}); },
       "session_times({\"asia\":\"1\"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.calls.clear();
    c.fire();
    // The whole list is compared, not just its last entry: a signal that is connected twice, or
    // that also reaches a second handler, fails here.
    EXPECT_EQ(log.calls, std::vector<std::string>{c.call});
  }
}

TEST_F(WorkspaceWiringTest, ViewSignalsReachTheirHandlersWithTheSlot) {
  MainWindow& w = window();
  TargetLog log(w.workspace().targets);
  open_plan(w);
  ChartPanel* panel = panels(w)[1];
  // The view and its bridge are taken from the panel after the body exists, and the callback is
  // run by hand because the window is not shown in this test.
  ASSERT_TRUE(panel->ensure_chart_body());
  w.workspace()._apply_panel_runtime_after_body_attach(1, panel);
  NativeChartView* view = panel->view;
  NativeChartBridge* hub = view->chart_bridge();
  struct Case {
    const char* name;
    std::function<void()> fire;
    std::string call;
  };
  // Symbol and timeframe travel as arguments of the signals. The test never selects them on the
  // panel, so the handlers must receive what was emitted, with the slot put in front.
  const QString s = QStringLiteral("EURUSD");
  const QString tf = QStringLiteral("M5");
  // The source matters as much as the name: the cancel, line-action and positions cases are
  // emitted by the view, the others by the bridge. The end of the test emits the bridge's own
  // cancel and trade-line signals and expects silence.
  const Case cases[] = {
      {"price_alert_add", [&] { emit hub->price_alert_add_requested(s, tf, 1.5); }, "alert_add(1,EURUSD,M5,1.5)"},
      {"price_alert_update", [&] { emit hub->price_alert_update_requested(7, 2.5); }, "alert_update(1,7,2.5)"},
      {"price_alert_delete", [&] { emit hub->price_alert_delete_requested(7); }, "alert_delete(1,7)"},
      {"price_alert_edit", [&] { emit hub->price_alert_edit_requested(8); }, "alert_edit(1,8)"},
      {"history_before", [&] { emit hub->history_before_requested(s, tf, 1700000000, 300, "r1"); },
       "lazy(1,EURUSD,M5,1700000000,300,r1)"},
      {"crosshair", [&] { emit hub->crosshair_moved(s, tf, 1700000060, 1.25, true); },
       "crosshair(1,EURUSD,M5,1700000060,1.25,1)"},
      {"replay_event", [&] { emit hub->replay_event(s, tf, "tick", 1700000120); },
       "replay_event(1,EURUSD,M5,tick,1700000120)"},
      {"drawings", [&] { emit hub->drawings_changed(s, tf, "{}"); }, "drawings(1,EURUSD,M5,{})"},
      {"pending_set", [&] { emit hub->pending_order_set_requested("tag", 1.1); }, "pending_set(1,tag,1.1)"},
      {"pending_cancel", [&] { emit view->pending_order_cancel_requested("tag", 42, s); },
       "pending_cancel(1,tag,42,EURUSD)"},
      {"pending_line", [&] { emit view->pending_order_line_action_requested("tag", 42, s, "close"); },
       "pending_line(1,tag,42,EURUSD,close)"},
      {"trade_line", [&] { emit view->trade_line_action_requested(43, s, "remove_sl"); },
       "trade_line(1,43,EURUSD,remove_sl)"},
      {"positions", [&] { emit view->trade_positions_changed(s, "{\"v\":1}"); }, "positions(1,EURUSD,{\"v\":1})"},
      {"magic", [&] { emit hub->magic_trade_requested(1.2, 1.1, "limit"); }, "magic(1,1.2,1.1,limit)"},
      {"parallel", [&] { emit hub->parallel_trade_requested(1.05); }, "parallel(1,1.05)"},
      {"tool_mode", [&] { emit hub->trade_tool_mode_changed("magic", true); }, "tool_mode(1,magic,1)"},
      {"undo", [&] { emit hub->undo_requested(); }, "undo(1)"},
      {"redo", [&] { emit hub->redo_requested(); }, "redo(1)"},
      {"view_state", [&] { emit hub->view_state_changed(s, tf, "{\"x\":[]}"); }, "view_state(1,EURUSD,M5,{\"x\":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.calls.clear();
    c.fire();
    EXPECT_EQ(log.calls, std::vector<std::string>{c.call});
  }
  // Signals the window leaves to others reach none of its handlers.
  log.calls.clear();
  // Two of these share their name with view signals that are handled above. Connecting the
  // bridge's versions as well would record calls here.
  emit hub->pending_order_cancel_requested("tag", 1, s);
  emit hub->trade_line_action_requested(1, s, "x");
  emit hub->line_action_menu_requested("x");
  emit view->line_action_menu_requested("x");
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(WorkspaceWiringTest, APanelIsWiredOnceAndOnlyWithABody) {
  MainWindow& w = window();
  TargetLog log(w.workspace().targets);
  open_plan(w);
  ChartPanel* panel = panels(w)[0];

  // No body yet: neither wired nor marked.
  w.workspace()._wire_panel_view_signals(panel, 0);
  // Both ways into the wiring are tried without a body. The mark must stay unset, because a panel
  // marked too early would be skipped when its body does arrive.
  w.workspace()._apply_panel_runtime_after_body_attach(0, panel);
  EXPECT_FALSE(panel->_main_window_view_signals_wired);

  ASSERT_TRUE(panel->ensure_chart_body());
  // Three rounds with two calls give six chances to connect the signals again. One crosshair
  // signal must still give one record; further connections would repeat it.
  for (int round = 0; round < 3; ++round) {
    w.workspace()._apply_panel_runtime_after_body_attach(0, panel);
    w.workspace()._wire_panel_view_signals(panel, 0);
  }
  EXPECT_TRUE(panel->_main_window_view_signals_wired);
  // The expected text ends in 1,1,0: time 1, price 1.0 printed as "1", and false printed as 0.
  emit panel->view->chart_bridge()->crosshair_moved("EURUSD", "M1", 1, 1.0, false);
  EXPECT_EQ(log.calls, std::vector<std::string>{"crosshair(0,EURUSD,M1,1,1,0)"});
}

TEST_F(WorkspaceWiringTest, ActivatingTwiceGivesNewPanelsWiredOnce) {
  MainWindow& w = window();
  TargetLog log(w.workspace().targets);
  const std::int64_t id = add_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
  w.workspace()._activate_plan(id);
  w.workspace()._activate_plan(id);
  // The replaced panels are deleted later through the event loop. Without this step the search of
  // the window's children could still find the first two panels beside the new ones.
  run_deferred_deletes();
  ASSERT_EQ(panels(w).size(), 2);
  EXPECT_EQ(w.findChildren<ChartPanel*>().size(), 2);
  // The second panel has slot 1 and chart id 2, which gives load_data(1) but trade_ui(2,{}). One
  // record for each signal shows that the second activation did not double the connections.
  emit panels(w)[1]->load_data_requested();
  emit panels(w)[1]->trade_ui_changed(Json::object());
  EXPECT_EQ(log.calls, (std::vector<std::string>{"load_data(1)", "trade_ui(2,{})"}));
}

TEST_F(WorkspaceWiringTest, RuntimeAfterBodyAttachBringsTheViewUpToTheWindow) {
  MainWindow& w = window();
  open_plan(w);
  ChartPanel* panel = panels(w)[2];
  // The selection is made before the body exists, so the new view has to pick it up during the
  // callback; the context checks below rely on this order.
  panel->set_selection(QStringLiteral("XAUUSD"), QStringLiteral("H1"));
  panel->chart_id = 0;  // none: the slot's own id is used
  int refreshed = 0;
  // Adds one for a call with this panel and nothing for a call with another, so the final count of
  // 1 means a single refresh of the right panel.
  w.workspace().links.refresh_panel_session_time_context = [&](ChartPanel* p) { refreshed += p == panel; };
  ASSERT_TRUE(panel->ensure_chart_body());
  w.workspace()._apply_panel_runtime_after_body_attach(2, panel);
  EXPECT_TRUE(panel->_main_window_view_signals_wired);
  EXPECT_EQ(panel->panel_id(), 2);
  // The id was set to 0 above. For slot 2 the callback has to restore 3, the id that the trade
  // handlers would be given.
  EXPECT_EQ(panel->chart_id, 3);
  EXPECT_EQ(panel->view->_ctx_symbol, QStringLiteral("XAUUSD"));
  EXPECT_EQ(panel->view->_ctx_tf, QStringLiteral("H1"));
  EXPECT_EQ(refreshed, 1);
}

}  // namespace
}  // namespace orvanta::test
