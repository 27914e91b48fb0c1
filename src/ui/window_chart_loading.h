#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "core/json_text.h"
#include "feeds/dp_feed_types.h"
#include "ui/window_feature.h"

class QLabel;
class QWidget;

namespace orvanta {

// Chart loading: the chart workspace and its panels, the start-up chart
// initialisation, the handlers of the data-proxy feed and the control
// session, and the loading state. No chart loads before the window is first
// shown; 120 ms after that every open panel reloads with a reset view. The
// per-panel loading itself is not built yet. Maps and queues of the loading
// state are generic containers until their users give them types.
class WindowChartLoading : public WindowFeature {
 public:
  struct ChartSourceDecision {
    QString key;
    QString display;
    QString reason;
    bool fallback = false;
  };
  // What the drawings writer records for a panel's snapshot.
  struct PanelWriteContext {
    QString timeframe;  // empty when unknown
    bool tools_sync = true;
  };

  explicit WindowChartLoading(MainWindow& window);

  // Sources and diagnostics (step 19).
  ChartSourceDecision _chart_source_decision;
  Json _chart_diag = Json::object();

  // Loading state (step 20).
  QVariantMap _chart_reload_started, _poll_snapshot_state, _stream_load_state, _live_bar_state,
      _live_reconfirm_last_ts, _lazy_req_to_panel, _lazy_pending, _vexapp_lazy_request_meta,
      _vexapp_live_retry_by_panel, _panel_history_expand_tokens, _panel_history_expand_targets,
      _panel_history_expand_remote_exhausted, _startup_view_restore_tokens, _panel_startup_repair_tokens;
  double _lazy_pending_timeout_s = 4.0;
  QVariantList _vexapp_lazy_queue;
  QString _vexapp_lazy_active_req_id;
  int _vexapp_lazy_request_timeout_ms = 12000;
  int _vexapp_live_retry_base_delay_ms = 1200;
  int _vexapp_live_retry_max_delay_ms = 6000;
  int _vexapp_live_retry_max_attempts = 8;

  // Symbol-change reload state (step 22).
  QVariantMap _panel_symbol_change_pairs, _symbol_change_reload_generation, _symbol_change_reload_fired;
  int _symbol_change_reload_delay_ms = 1400;
  int _symbol_change_reload_retry_ms = 650;
  int _symbol_change_reload_max_wait_attempts = 5;

  // Replay across panels (step 29; the workspace itself is WindowWorkspace).
  int _replay_master_panel_idx = -1;
  bool _replay_active = false;

  // Start-up chart initialisation (step 31).
  bool _startup_reset_done = false;
  bool _ui_ready_for_chart_init = false;
  bool _ui_ready_for_chart_body_attach = false;
  bool _startup_chart_init_armed = false;
  QVariantList _vexapp_init_queue, _panel_body_attach_queue;
  QVariantMap _vexapp_init_pending_by_panel, _vexapp_init_active_by_panel, _panel_body_attach_pending_by_panel,
      _panel_body_attach_active_by_panel;
  int _vexapp_init_sequence = 0;
  int _panel_body_attach_sequence = 0;
  int _vexapp_init_concurrency = 2;
  int _vexapp_init_timeout_ms = 12000;
  int _panel_body_attach_concurrency = 1;

  void init_source_state();
  void init_loading_state();
  void init_symbol_change_state();
  // Step 29: the replay state of the new workspace.
  void init_replay_state();
  void init_startup_chart_state();

  // Arms the first chart initialisation; acts on its first call only.
  void _arm_startup_chart_init();
  // Once per window: reloads every open panel in order with a reset view.
  void _startup_reset_open_charts();
  int startup_reset_count() const { return _startup_reset_count; }

  PanelWriteContext panel_write_context(int panel_idx) const;

  // Feed and control-session handlers.
  void on_live_tail_batch(const QString& full_symbol, const QString& timeframe, const BarList& bars);
  void on_bars_snapshot(const QString& full_symbol, const QString& timeframe, const BarList& bars);
  void on_history_before(const QString& full_symbol, const QString& timeframe, const HistoryBatchPayload& payload);
  void on_vexapp_history_batch(const QString& full_symbol, const QString& timeframe,
                               const HistoryBatchPayload& payload);
  void on_vexapp_history_reset_required(const QString& full_symbol, const QString& timeframe,
                                        const HistoryResetPayload& payload);
  void _on_dp_control_snapshot(const Json& payload);

  // Entries of menus, the corner bar and timers.
  void _on_reset_storage_cache();
  void _on_reply_placeholder_clicked();
  void _on_single_symbol_changed(int index);
  void _on_vexapp_init_timeout(int idx, int seq, const QString& full_symbol, const QString& timeframe);
  void _run_vexapp_live_retry(int idx, int token);
  void _refresh_chart_diag_labels();

  void register_operations(SafeDispatch& dispatch) override;

 private:
  void _reload_panel_reset_view(int panel_idx, const QString& reason);

  int _startup_reset_count = 0;
};

}  // namespace orvanta
