/*
 * Holds the starting values of chart loading, the one-time start-up reload, the timer helpers and
 * the intake of control-session snapshots. The init functions put the shared maps, flags and
 * limits into a known state, and arming the start-up then leads through one delayed callback to a
 * reload of each open panel. A control snapshot is merged with the stored one first, and only the
 * merged result feeds the diagnostics and the panel countdowns. Named operations registered at the
 * end unpack loosely typed argument lists into the typed handlers.
 */
#include "ui/window/window_chart_loading.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "feeds/dp_load_coordinator.h"
#include "ui/window/chart_fallback_feed.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_load_host.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowChartLoading::WindowChartLoading(MainWindow& window) : WindowFeature(window) {}

WindowChartLoading::~WindowChartLoading() = default;

void WindowChartLoading::init_source_state() {
  _chart_source_decision = {QString::fromLatin1(CHART_SOURCE_ORVANTA), QStringLiteral("VUZO"),
                            QStringLiteral("history on-demand via fx_data_proxy"), false};
  // Replaces the whole object, so the storage entries that _on_dp_control_snapshot adds are gone
  // until the next control snapshot arrives.
  _chart_diag = Json{{"source_key", "orvanta_server"},
                     {"source_display", "Orvanta"},
                     {"source_reason", "startup default"},
                     {"source_switches", 0},
                     {"last_switch_at", 0.0},
                     {"last_snapshot_ms", 0.0},
                     {"last_live_gap_ms", 0.0},
                     {"last_live_at", 0.0},
                     {"last_reload_started_at", 0.0},
                     {"last_snapshot_symbol", ""},
                     {"last_snapshot_tf", ""},
                     {"last_live_symbol", ""},
                     {"last_live_tf", ""},
                     {"last_snapshot_count", 0}};
}

void WindowChartLoading::init_loading_state() {
  _chart_reload_started.clear();
  _poll_snapshot_state.clear();
  _stream_load_state.clear();
  _live_bar_state.clear();
  _live_reconfirm_last_ts.clear();
  _vexapp_live_retry_by_panel.clear();
  _panel_history_expand_tokens.clear();
  _panel_history_expand_targets.clear();
  _panel_history_expand_remote_exhausted.clear();
  _startup_view_restore_tokens.clear();
  _panel_startup_repair_tokens.clear();
  _stream_max_attempts = 5;
  _stream_timeout_ms = 2500;
  _stream_tick_ms = 250;
  _vexapp_live_retry_base_delay_ms = 1200;
  _vexapp_live_retry_max_delay_ms = 6000;
  _vexapp_live_retry_max_attempts = 8;
  // The maps and limits may be reset repeatedly, but the timer is made once: a second one would
  // add a second connection and run _render_all twice. The window is its parent and deletes it.
  if (_render_timer == nullptr) {
    _render_timer = new QTimer(&w);
    _render_timer->setSingleShot(true);
    QObject::connect(_render_timer, &QTimer::timeout, &w, [this] { guarded([this] { _render_all(); }); });
  }
}

void WindowChartLoading::init_symbol_change_state() {
  _panel_symbol_change_pairs.clear();
  _symbol_change_reload_generation.clear();
  _symbol_change_reload_fired.clear();
  _symbol_change_reload_delay_ms = 1400;
  _symbol_change_reload_retry_ms = 650;
  _symbol_change_reload_max_wait_attempts = 5;
}

void WindowChartLoading::init_replay_state() {
  _replay_master_panel_idx = -1;
  _replay_active = false;
}

// Reopens both one-time latches, armed and done. It does not cancel a start-up timer that is
// already pending, so it belongs before _arm_startup_chart_init.
void WindowChartLoading::init_startup_chart_state() {
  _startup_reset_done = false;
  _ui_ready_for_chart_init = false;
  _ui_ready_for_chart_body_attach = false;
  _startup_chart_init_armed = false;
  _vexapp_init_queue.clear();
  _panel_body_attach_queue.clear();
  _vexapp_init_pending_by_panel.clear();
  _vexapp_init_active_by_panel.clear();
  _panel_body_attach_pending_by_panel.clear();
  _panel_body_attach_active_by_panel.clear();
  _vexapp_init_sequence = 0;
  _panel_body_attach_sequence = 0;
  _vexapp_init_concurrency = 2;
  _vexapp_init_timeout_ms = 12000;
  _panel_body_attach_concurrency = 1;
}

void WindowChartLoading::_arm_startup_chart_init() {
  if (_startup_chart_init_armed) return;
  _startup_chart_init_armed = true;
  // Both readiness flags go up before the reloads begin and outside the guarded call, so nothing
  // that happens in a reload can leave them down.
  auto fire = [this] {
    _ui_ready_for_chart_body_attach = true;
    _ui_ready_for_chart_init = true;
    guarded([this] { _startup_reset_open_charts(); });
  };
  // If the timer cannot be set up, the start-up runs at once instead of not at all. The timer gets
  // a copy of the callback, which keeps it usable in the catch branch.
  try {
    QTimer::singleShot(STARTUP_CHART_INIT_DELAY_MS, &w, fire);
  } catch (...) {
    fire();
  }
}

void WindowChartLoading::_startup_reset_open_charts() {
  if (_startup_reset_done) return;
  // Set before the loop, so a call that comes back here during a reload returns at once.
  _startup_reset_done = true;
  ++_startup_reset_count;
  const int count = static_cast<int>(w.workspace()._panels.size());
  for (int idx = 0; idx < count; ++idx) {
    guarded([&] { reload_chart_data(idx, true, true, QStringLiteral("reload")); });
  }
}

// A slot without a panel yields the defaults: an empty timeframe and tools_sync true.
WindowChartLoading::PanelWriteContext WindowChartLoading::panel_write_context(int panel_idx) const {
  PanelWriteContext context;
  if (ChartPanel* panel = _panel_at(panel_idx)) {
    guarded([&] { context.timeframe = panel->timeframe(); });
    guarded([&] { context.tools_sync = panel->sync_tools_enabled(); });
  }
  return context;
}

// With four panels, slots 0 to 3 are looked up and -1 or 4 gives nullptr, so callers have to test
// the result. The -1 that marks "no replay master" falls under the same rule.
ChartPanel* WindowChartLoading::_panel_at(int idx) const {
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  if (idx < 0 || idx >= panels.size()) return nullptr;
  return panels.at(idx);
}

void WindowChartLoading::_after(int delay_ms, std::function<void()> callback) {
  // Wrapped before the route is chosen, so the callback runs guarded under the test seam as well
  // as under Qt.
  auto safe = [callback = std::move(callback)] { guarded([&] { callback(); }); };
  if (_single_shot) {
    _single_shot(delay_ms, std::move(safe));
    return;
  }
  // The window is the context object: if it is destroyed before the delay ends, Qt drops the
  // callback.
  QTimer::singleShot(delay_ms, &w, std::move(safe));
}

// When the timer cannot be set up, the callback runs before this function returns, so callers must
// have their state complete before the call.
void WindowChartLoading::_zero_delay(std::function<void()> callback) {
  auto safe = [callback] { guarded([&] { callback(); }); };
  try {
    QTimer::singleShot(0, &w, safe);
  } catch (...) {
    safe();
  }
}

bool WindowChartLoading::_dp_loader_active() const { return w.feeds()._dp_loader_active(); }

void WindowChartLoading::on_history_synced(const QString&, const QString&) {
  // Signals that arrive while the timer is pending neither restart nor delay it: ten in quick
  // succession lead to one timeout. The null test covers a signal that comes before
  // init_loading_state.
  if (_render_timer != nullptr && !_render_timer->isActive()) _render_timer->start(1);
}

// Nothing to do while the chart feed is the data-proxy feed, which it always is.
void WindowChartLoading::_render_all() {}

// Each record is taken whole from the payload if it is an object there, else from the previous
// snapshot, else as an empty object. A payload with only storage_time thus keeps the earlier
// catalog, and a null record counts as absent. Keys outside the list are dropped.
void WindowChartLoading::_on_dp_control_snapshot(const Json& payload) {
  static constexpr const char* RECORDS[] = {"storage_state", "storage_time", "catalog"};
  const Json& previous = w.feeds()._dp_control_snapshot;
  Json merged = Json::object();
  for (const char* key : RECORDS) {
    const Json* from = nullptr;
    if (payload.is_object()) {
      const auto it = payload.find(key);
      if (it != payload.end() && it->is_object()) from = &*it;
    }
    if (from == nullptr && previous.is_object()) {
      const auto it = previous.find(key);
      if (it != previous.end() && it->is_object()) from = &*it;
    }
    merged[key] = from != nullptr ? *from : Json::object();
  }
  // Assigned only after the loop, because the loop reads the previous snapshot through a reference
  // to this same object.
  w.feeds()._dp_control_snapshot = merged;

  // A missing or null field gives an empty text. Strings come without quotes and other values as
  // their JSON text, so the number 5 becomes "5".
  auto text_at = [&merged](const char* record, const char* field) -> std::string {
    const Json& r = merged[record];
    const auto it = r.find(field);
    if (it == r.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  guarded([&] {
    if (!_chart_diag.is_object()) _chart_diag = Json::object();
    _chart_diag["storage_phase"] = text_at("storage_state", "phase");
    _chart_diag["storage_control_mode"] = text_at("storage_state", "control_mode");
    _chart_diag["storage_now_broker"] = text_at("storage_time", "broker_time_text");
    _chart_diag["storage_now_utc"] = text_at("storage_time", "utc_time");
  });

  const Json& clock = merged["storage_time"];
  // Since the merge carries the old clock over, a payload without storage_time still passes the
  // last known clock to the panels. Only when none has ever come do they keep what they have.
  if (clock.empty()) return;  // no clock known yet
  for (ChartPanel* panel : w.workspace()._panels) {
    guarded([&] {
      if (panel != nullptr) panel->update_candle_countdown_clock(clock);
    });
  }
}

void WindowChartLoading::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_on_reset_storage_cache"), [this] { _on_reset_storage_cache(); });
  dispatch.add_simple(QStringLiteral("_on_reply_placeholder_clicked"), [this] { _on_reply_placeholder_clicked(); });
  // QVariantList::value gives an invalid variant past the end, which converts to 0, so a call
  // without arguments means slot 0.
  dispatch.add(QStringLiteral("_on_chart_panel_replay_requested"),
               [this](const QVariantList& a) { _on_chart_panel_replay_requested(a.value(0).toInt()); });
  dispatch.add(QStringLiteral("_on_chart_replay_event"), [this](const QVariantList& a) {
    _on_chart_replay_event(a.value(0).toInt(), a.value(1).toString(), a.value(2).toString(), a.value(3).toString(),
                           a.value(4).toLongLong());
  });
  dispatch.add(QStringLiteral("_on_vexapp_init_timeout"), [this](const QVariantList& a) {
    _on_vexapp_init_timeout(a.value(0).toInt(), a.value(1).toInt(), a.value(2).toString(), a.value(3).toString());
  });
  dispatch.add(QStringLiteral("_on_load_data"), [this](const QVariantList& a) { _on_load_data(a.value(0)); });
  // The size tests keep the defaults of reload_chart_data: a missing flag would otherwise convert
  // to false. A call with just 2 reloads slot 2 with true, true and "reload".
  dispatch.add(QStringLiteral("reload_chart_data"), [this](const QVariantList& a) {
    reload_chart_data(a.value(0).toInt(), a.size() > 1 ? a.at(1).toBool() : true,
                      a.size() > 2 ? a.at(2).toBool() : true,
                      a.size() > 3 ? a.at(3).toString() : QStringLiteral("reload"));
  });
  dispatch.add(QStringLiteral("_run_vexapp_live_retry"),
               [this](const QVariantList& a) { _run_vexapp_live_retry(a.value(0).toInt(), a.value(1).toInt()); });
}

}  // namespace orvanta
