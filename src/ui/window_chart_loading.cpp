#include "ui/window_chart_loading.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/main_window.h"
#include "ui/main_window_constants.h"
#include "ui/safe_dispatch.h"
#include "ui/window_workspace.h"

namespace orvanta {

WindowChartLoading::WindowChartLoading(MainWindow& window) : WindowFeature(window) {}

void WindowChartLoading::init_source_state() {
  _chart_source_decision = {QString::fromLatin1(CHART_SOURCE_ORVANTA), QStringLiteral("VUZO"),
                            QStringLiteral("history on-demand via fx_data_proxy"), false};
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
  for (QVariantMap* map : {&_chart_reload_started, &_poll_snapshot_state, &_stream_load_state, &_live_bar_state,
                           &_live_reconfirm_last_ts, &_lazy_req_to_panel, &_lazy_pending, &_vexapp_lazy_request_meta,
                           &_vexapp_live_retry_by_panel, &_panel_history_expand_tokens, &_panel_history_expand_targets,
                           &_panel_history_expand_remote_exhausted, &_startup_view_restore_tokens,
                           &_panel_startup_repair_tokens}) {
    map->clear();
  }
  _lazy_pending_timeout_s = 4.0;
  _vexapp_lazy_queue.clear();
  _vexapp_lazy_active_req_id.clear();
  _vexapp_lazy_request_timeout_ms = 12000;
  _vexapp_live_retry_base_delay_ms = 1200;
  _vexapp_live_retry_max_delay_ms = 6000;
  _vexapp_live_retry_max_attempts = 8;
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
  auto fire = [this] {
    _ui_ready_for_chart_body_attach = true;
    _ui_ready_for_chart_init = true;
    guarded([this] { _startup_reset_open_charts(); });
  };
  try {
    QTimer::singleShot(STARTUP_CHART_INIT_DELAY_MS, &w, fire);
  } catch (...) {
    fire();
  }
}

void WindowChartLoading::_startup_reset_open_charts() {
  if (_startup_reset_done) return;
  _startup_reset_done = true;
  ++_startup_reset_count;
  const int count = static_cast<int>(w.workspace()._panels.size());
  for (int idx = 0; idx < count; ++idx) {
    guarded([&] { _reload_panel_reset_view(idx, QStringLiteral("reload")); });
  }
}

void WindowChartLoading::_reload_panel_reset_view(int, const QString&) {}

WindowChartLoading::PanelWriteContext WindowChartLoading::panel_write_context(int) const { return {}; }

void WindowChartLoading::on_live_tail_batch(const QString&, const QString&, const BarList&) {}
void WindowChartLoading::on_bars_snapshot(const QString&, const QString&, const BarList&) {}
void WindowChartLoading::on_history_before(const QString&, const QString&, const HistoryBatchPayload&) {}
void WindowChartLoading::on_vexapp_history_batch(const QString&, const QString&, const HistoryBatchPayload&) {}
void WindowChartLoading::on_vexapp_history_reset_required(const QString&, const QString&,
                                                          const HistoryResetPayload&) {}
void WindowChartLoading::_on_dp_control_snapshot(const Json&) {}

void WindowChartLoading::_on_reset_storage_cache() {}
void WindowChartLoading::_on_reply_placeholder_clicked() {}
void WindowChartLoading::_on_single_symbol_changed(int) {}
void WindowChartLoading::_on_vexapp_init_timeout(int, int, const QString&, const QString&) {}
void WindowChartLoading::_run_vexapp_live_retry(int, int) {}
void WindowChartLoading::_refresh_chart_diag_labels() {}

void WindowChartLoading::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_on_reset_storage_cache"), [this] { _on_reset_storage_cache(); });
  dispatch.add_simple(QStringLiteral("_on_reply_placeholder_clicked"), [this] { _on_reply_placeholder_clicked(); });
  dispatch.add(QStringLiteral("_on_vexapp_init_timeout"), [this](const QVariantList& a) {
    _on_vexapp_init_timeout(a.value(0).toInt(), a.value(1).toInt(), a.value(2).toString(), a.value(3).toString());
  });
  dispatch.add(QStringLiteral("_run_vexapp_live_retry"),
               [this](const QVariantList& a) { _run_vexapp_live_retry(a.value(0).toInt(), a.value(1).toInt()); });
}

}  // namespace orvanta
