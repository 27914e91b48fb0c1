// The connections between a chart panel (and, once it has one, its chart
// view) and the window. Every connection captures the panel's slot, and the
// trade bar's its chart id, at wiring time: panels never move between slots,
// a new layout makes new panels.

#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Runs one target; a target that is empty or fails does nothing.
template <class F, class... Args>
void call_target(const F& target, Args&&... args) noexcept {
  // The function is noexcept, so an exception that got past this block would end the program. The
  // target is tested when the signal arrives, not when it is connected, so one assigned after the
  // wiring is still found.
  try {
    if (target) target(std::forward<Args>(args)...);
  } catch (...) {
  }
}

template <class Connect>
void guarded_connect(Connect&& connect) noexcept {
  // Each connection gets its own block, so one that throws does not keep the following ones from
  // being made.
  try {
    connect();
  } catch (...) {
  }
}

}  // namespace

// Connects the signals that exist from the panel's creation, before it has a chart body. No flag
// guards this method: calling it twice for one panel would run each target twice per signal, so it
// belongs once after the panel is made.
void WindowWorkspace::_wire_panel_signals(ChartPanel* panel, int slot, int chart_id) {
  if (panel == nullptr) return;
  // The connections copy these values, since they outlive this call. A panel in slot 0 with chart
  // id 1 reports trade changes as _on_trade_ui_changed(1, state), but asks for data as
  // _on_load_data(0).
  const int i = slot;
  const int c = chart_id;
  guarded_connect([&] {
    QObject::connect(panel, &ChartPanel::trade_ui_changed, &w,
                     [this, c](const Json& state) { call_target(targets._on_trade_ui_changed, c, state); });
  });
  guarded_connect([&] {
    QObject::connect(panel, &ChartPanel::trade_action_requested, &w, [this, c](const Json& payload) {
      call_target(targets._on_trade_action_requested, c, payload);
    });
  });
  guarded_connect([&] {
    QObject::connect(panel, &ChartPanel::load_data_requested, &w, [this, i] { call_target(targets._on_load_data, i); });
  });
  guarded_connect([&] {
    QObject::connect(panel, &ChartPanel::replay_requested, &w,
                     [this, i] { call_target(targets._on_chart_panel_replay_requested, i); });
  });
  guarded_connect([&] {
    QObject::connect(panel, &ChartPanel::sync_tools_toggled, &w,
                     [this, i](bool enabled) { call_target(targets._on_sync_tools_toggled, i, enabled); });
  });
  guarded_connect([&] {
    QObject::connect(panel, &ChartPanel::properties_requested, &w,
                     [this, i] { call_target(targets._on_chart_properties, i); });
  });
  guarded_connect([&] {
    QObject::connect(panel, &ChartPanel::alerts_requested, &w, [this, i] { call_target(targets._on_price_alerts, i); });
  });
  guarded_connect([&] {
    // Carries neither slot nor chart id, so the target cannot tell which panel sent the times.
    QObject::connect(panel, &ChartPanel::session_times_updated, &w,
                     [this](const Json& times) { call_target(targets._on_panel_session_times_updated, times); });
  });
}

// May be called at any time and as often as needed. Until the panel has both a body and a view it
// returns without setting the flag, so a later call can still do the wiring; once the flag is set,
// further calls return at once.
void WindowWorkspace::_wire_panel_view_signals(ChartPanel* panel, int slot) {
  if (panel == nullptr || panel->_main_window_view_signals_wired) return;
  // Starts as false, so a query that fails counts as having no body.
  bool has_body = false;
  guarded([&] { has_body = panel->has_chart_body(); });
  NativeChartView* view = panel->view;
  if (!has_body || view == nullptr) return;
  guarded([&] { panel->set_panel_id(slot); });

  const int i = slot;
  // The bridge may be missing. Its connections are then skipped, while those made on the view
  // itself still go ahead.
  NativeChartBridge* hub = nullptr;
  guarded([&] { hub = view->chart_bridge(); });
  // With the window as context object, Qt drops the connections when the window is destroyed, so
  // the captured this is not reached through them afterwards.
  QObject* ctx = &w;
  if (hub != nullptr) {
    guarded_connect([&] {
      // A new alert has no id yet, so symbol, timeframe and price describe it. The update, delete
      // and edit signals below carry the id instead.
      QObject::connect(hub, &NativeChartBridge::price_alert_add_requested, ctx,
                       [this, i](const QString& symbol, const QString& tf, double price) {
                         call_target(targets._on_price_alert_add_from_chart, i, symbol, tf, price);
                       });
    });
    guarded_connect([&] {
      QObject::connect(hub, &NativeChartBridge::price_alert_update_requested, ctx, [this, i](int id, double price) {
        call_target(targets._on_price_alert_update_from_chart, i, id, price);
      });
    });
    guarded_connect([&] {
      QObject::connect(hub, &NativeChartBridge::price_alert_delete_requested, ctx,
                       [this, i](int id) { call_target(targets._on_price_alert_delete_from_chart, i, id); });
    });
    guarded_connect([&] {
      QObject::connect(hub, &NativeChartBridge::price_alert_edit_requested, ctx,
                       [this, i](int id) { call_target(targets._on_price_alert_edit_from_chart, i, id); });
    });
    guarded_connect([&] {
      // The arguments go on unchanged and in the signal's order, with the slot in front. A lambda
      // may take fewer arguments than the signal has, but it cannot reorder them.
      QObject::connect(hub, &NativeChartBridge::history_before_requested, ctx,
                       [this, i](const QString& symbol, const QString& tf, qint64 before, int count,
                                 const QString& request_id) {
                         call_target(targets._on_lazy_load_requested, i, symbol, tf, before, count, request_id);
                       });
    });
    guarded_connect([&] {
      QObject::connect(hub, &NativeChartBridge::crosshair_moved, ctx,
                       [this, i](const QString& symbol, const QString& tf, qint64 time, double price, bool visible) {
                         call_target(targets._on_panel_crosshair, i, symbol, tf, time, price, visible);
                       });
    });
    guarded_connect([&] {
      QObject::connect(hub, &NativeChartBridge::replay_event, ctx,
                       [this, i](const QString& symbol, const QString& tf, const QString& event, qint64 time) {
                         call_target(targets._on_chart_replay_event, i, symbol, tf, event, time);
                       });
    });
    guarded_connect([&] {
      // Symbol and timeframe come with the signal and are not read from the panel, so the target
      // gets the pair that the chart sent along with this JSON.
      QObject::connect(hub, &NativeChartBridge::drawings_changed, ctx,
                       [this, i](const QString& symbol, const QString& tf, const QString& json) {
                         call_target(targets._on_panel_drawings, i, symbol, tf, json);
                       });
    });
    guarded_connect([&] {
      QObject::connect(hub, &NativeChartBridge::pending_order_set_requested, ctx,
                       [this, i](const QString& tag, double price) {
                         call_target(targets._on_pending_order_set_requested, i, tag, price);
                       });
    });
  }
  // These signals come from the view and not from the bridge, so they stand outside the test for a
  // bridge.
  guarded_connect([&] {
    QObject::connect(view, &NativeChartView::pending_order_cancel_requested, ctx,
                     [this, i](const QString& tag, qint64 ticket, const QString& symbol) {
                       call_target(targets._on_pending_order_cancel_requested, i, tag, ticket, symbol);
                     });
  });
  guarded_connect([&] {
    QObject::connect(view, &NativeChartView::pending_order_line_action_requested, ctx,
                     [this, i](const QString& tag, qint64 ticket, const QString& symbol, const QString& action) {
                       call_target(targets._on_pending_order_line_action, i, tag, ticket, symbol, action);
                     });
  });
  guarded_connect([&] {
    QObject::connect(view, &NativeChartView::trade_line_action_requested, ctx,
                     [this, i](qint64 ticket, const QString& symbol, const QString& action) {
                       call_target(targets._on_trade_line_action, i, ticket, symbol, action);
                     });
  });
  guarded_connect([&] {
    QObject::connect(view, &NativeChartView::trade_positions_changed, ctx,
                     [this, i](const QString& symbol, const QString& json) {
                       call_target(targets._on_panel_trade_positions, i, symbol, json);
                     });
  });
  // Tested again because the view's connections in between are made with or without a bridge.
  if (hub != nullptr) {
    guarded_connect([&] {
      QObject::connect(hub, &NativeChartBridge::magic_trade_requested, ctx,
                       [this, i](double entry, double stop, const QString& order_type) {
                         call_target(targets._on_magic_trade_requested, i, entry, stop, order_type);
                       });
    });
    guarded_connect([&] {
      QObject::connect(hub, &NativeChartBridge::parallel_trade_requested, ctx,
                       [this, i](double stop) { call_target(targets._on_parallel_trade_requested, i, stop); });
    });
    guarded_connect([&] {
      QObject::connect(hub, &NativeChartBridge::trade_tool_mode_changed, ctx,
                       [this, i](const QString& tool, bool active) {
                         call_target(targets._on_chart_trade_tool_mode_changed, i, tool, active);
                       });
    });
    guarded_connect([&] {
      QObject::connect(hub, &NativeChartBridge::undo_requested, ctx,
                       [this, i] { call_target(targets._on_undo_requested, i); });
    });
    guarded_connect([&] {
      QObject::connect(hub, &NativeChartBridge::redo_requested, ctx,
                       [this, i] { call_target(targets._on_redo_requested, i); });
    });
    guarded_connect([&] {
      // Has the same form as the drawings signal: slot, symbol, timeframe and the state as JSON
      // text.
      QObject::connect(hub, &NativeChartBridge::view_state_changed, ctx,
                       [this, i](const QString& symbol, const QString& tf, const QString& json) {
                         call_target(targets._on_panel_view_state, i, symbol, tf, json);
                       });
    });
  }
  // Set after the last attempt, also when some failed: never wired twice.
  panel->_main_window_view_signals_wired = true;
}

// Brings a panel whose chart body has just been attached up to the window's current state:
// signals, ids, symbol, theme, settings and sessions. Wiring goes first, so signals raised by the
// later steps already reach the window. Each step is guarded separately, so one that fails does
// not hold up the rest. A repeated call applies the values again but does not wire twice.
void WindowWorkspace::_apply_panel_runtime_after_body_attach(int slot, ChartPanel* panel) {
  if (panel == nullptr) return;
  bool has_body = false;
  guarded([&] { has_body = panel->has_chart_body(); });
  if (!has_body) return;
  guarded([&] { _wire_panel_view_signals(panel, slot); });
  // Repeated here because the wiring returns before its own set_panel_id when the panel is already
  // wired.
  guarded([&] { panel->set_panel_id(slot); });
  // Chart ids start at 1. A positive id is kept; otherwise the slot supplies one, so slot 0 gets 1
  // and slot 3 gets 4.
  guarded([&] { panel->set_chart_id(panel->chart_id > 0 ? panel->chart_id : slot + 1); });
  guarded([&] {
    // The view is tested in this step and again for the theme, so a missing view skips just those
    // two and the panel still gets its settings.
    if (panel->view != nullptr) panel->view->set_context(panel->symbol(), panel->timeframe());
  });
  // An empty theme falls back to dark. The one value is used for the view, the panel and the
  // settings, so the three cannot disagree.
  const QString theme = w._theme.isEmpty() ? QStringLiteral("dark") : w._theme;
  guarded([&] {
    if (panel->view != nullptr) panel->view->set_theme(theme);
  });
  guarded([&] { panel->apply_theme(theme); });
  guarded([&] {
    Json settings = links.chart_panel_settings();
    // Anything that is not an object is replaced by an empty one, so the panel is always handed an
    // object to read keys from.
    if (!settings.is_object()) settings = Json::object();
    panel->apply_chart_panel_settings(settings, theme);
  });
  // Follows the general settings, so where both touch the same value the tuning has the last word.
  guarded([&] { links.apply_perf_tuning_to_panel(panel); });
  guarded([&] {
    Json sessions = links.sessions_settings();
    if (!sessions.is_object()) sessions = Json::object();
    panel->apply_sessions_settings(sessions);
  });
  // Runs last, after the steps that set the symbol, the timeframe and the session settings.
  guarded([&] { links.refresh_panel_session_time_context(panel); });
}

}  // namespace orvanta
