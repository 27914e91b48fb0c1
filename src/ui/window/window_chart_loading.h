#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <QList>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "core/json_text.h"
#include "feeds/dp_feed_types.h"
#include "storage/candle_store_records.h"
#include "ui/window/window_feature.h"

class QLabel;
class QTimer;
class QWidget;

namespace orvanta {

class SyncDataWorker;

class ChartPanel;
class ChartFallbackFeed;
struct BarGuardContext;

// Chart loading: the chart workspace and its panels, the start-up chart
// initialisation, the handlers of the data-proxy feed and the control
// session, and the loading state. No chart loads before the window is first
// shown; 120 ms after that every open panel reloads with a reset view.
// `reload_chart_data` is the one entry to the load coordinator; a panel
// without its chart body goes through the attach queue first, which creates
// one body at a time. Without a
// coordinator the window's own fallback loader and receive path load the
// charts (window_chart_loading_fallback.cpp, window_chart_loading_cache.cpp).
class WindowChartLoading : public WindowFeature {
 public:
  // One request to create a panel's chart body.
  struct PanelBodyAttachJob {
    int seq = 0;
    int idx = 0;
    bool reset_view = true;
    bool clear_existing = true;
    QString reason = QStringLiteral("load");
  };
  // Runs `callback` once after `delay_ms` on the GUI thread.
  using SingleShot = std::function<void(int delay_ms, std::function<void()> callback)>;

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
  ~WindowChartLoading() override;

  // Sources and diagnostics (step 19).
  ChartSourceDecision _chart_source_decision;
  Json _chart_diag = Json::object();

  // Loading state (step 20). Pairs are (full or display symbol, timeframe),
  // upper case.
  using PairKey = std::pair<QString, QString>;
  // The latest live bar the fallback path applied to a pair.
  struct LiveBarState {
    std::int64_t time = 0;
    double open = 0.0, high = 0.0, low = 0.0, close = 0.0;
  };
  // The live retry of a slot while its snapshot brought no bars.
  struct LiveRetryState {
    int token = 0;
    int attempts = 0;
    QString full_symbol;
    QString timeframe;
    QString chart_id;
  };
  // A retry record of the other-feed stream path; only ever cleared here.
  struct StreamLoadState {
    int attempt = 0;
    QPointer<QTimer> timer;
  };
  std::map<PairKey, double> _chart_reload_started;  // monotonic seconds
  std::map<PairKey, Json> _poll_snapshot_state;
  std::map<QString, StreamLoadState> _stream_load_state;
  std::map<PairKey, LiveBarState> _live_bar_state;  // (display symbol, timeframe)
  std::map<PairKey, double> _live_reconfirm_last_ts;
  std::map<int, LiveRetryState> _vexapp_live_retry_by_panel;
  std::map<int, int> _panel_history_expand_tokens, _panel_history_expand_targets;
  std::map<int, bool> _panel_history_expand_remote_exhausted;
  std::map<int, int> _startup_view_restore_tokens, _panel_startup_repair_tokens;
  double _last_handled_preload_completed_ms = 0.0;
  // Older-history requests are WindowChartHistory's.
  // Stream load retries.
  int _stream_max_attempts = 5;
  int _stream_timeout_ms = 2500;
  int _stream_tick_ms = 250;
  int _vexapp_live_retry_base_delay_ms = 1200;
  int _vexapp_live_retry_max_delay_ms = 6000;
  int _vexapp_live_retry_max_attempts = 8;

  // Symbol-change reload state (step 22), by slot.
  std::map<int, std::pair<QString, QString>> _panel_symbol_change_pairs;
  std::map<int, int> _symbol_change_reload_generation, _symbol_change_reload_fired;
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
  // One fallback init load of a slot.
  struct ChartInitJob {
    int seq = 0;
    int idx = 0;
    bool reset_view = true;
    bool clear_existing = true;
    QString full_symbol;  // set when the job starts, upper case
    QString timeframe;
  };
  // Fallback init queue: slots, newest first, each at most once.
  QList<int> _vexapp_init_queue;
  std::map<int, ChartInitJob> _vexapp_init_pending_by_panel, _vexapp_init_active_by_panel;
  // Chart body attach queue: slots first in first out, each at most once.
  QList<int> _panel_body_attach_queue;
  std::map<int, PanelBodyAttachJob> _panel_body_attach_pending_by_panel, _panel_body_attach_active_by_panel;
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

  // ---- reload and stream targets ----
  // The one route of a panel's load: the attach queue when it has no chart
  // body, else the load coordinator (or, without one, the fallback loader).
  void reload_chart_data(int idx, bool reset_view = true, bool clear_existing = true,
                         const QString& reason = QStringLiteral("reload"));
  void _load_panel_data(int idx, const QString& reason = QStringLiteral("load"));
  void _schedule_reset_view(ChartPanel* panel, int delay_ms = 180, bool force = false);
  // ":EURUSD" from " eurusd "; a symbol with a colon is only trimmed and
  // upper-cased; empty for empty input.
  static QString _full_symbol(const QString& symbol);
  // The stored metadata row when it may be trusted for the current data
  // server; none otherwise.
  std::optional<ChartSymbolMetadata> _chart_symbol_metadata_for(const QString& full_symbol);
  // (price digits, minimum price move)
  std::pair<int, double> _precision_for(const QString& full_symbol, double last_close);
  // One "chart-N" target per open panel with a symbol.
  LiveChartTargets _live_chart_targets();
  // Hands the feed the targets; it keeps sockets for exactly their pairs.
  void _update_stream_targets();
  // The panel's "chart-N" name, made on first use and kept for its life.
  static QString _vexapp_chart_id(ChartPanel* panel);
  // The saved view state text of a pair; empty when none.
  QString _get_saved_view_state(const QString& symbol, const QString& timeframe);
  bool _dp_loader_active() const;

  // ---- chart body attach queue and reload guards ----
  void _queue_panel_body_attach(int idx, bool reset_view = true, bool clear_existing = true,
                                const QString& reason = QStringLiteral("load"));
  void _pump_panel_body_attach_queue();
  void _execute_panel_body_attach(int idx);
  // The panel's Reload Data button; a slot that is not a number is slot 0.
  void _on_load_data(const QVariant& slot);
  bool _panel_reload_guard_busy(int idx) const;
  void _sync_panel_reload_guard_state(int idx);
  void _remember_panel_symbol_pair(int idx, const QString& symbol = QString(), const QString& timeframe = QString());
  static int _panel_rendered_candle_count(ChartPanel* panel);
  void _schedule_symbol_change_reload_guard(int idx, const QString& symbol, const QString& timeframe);
  void _maybe_symbol_change_reload_guard(int idx, const QString& symbol, const QString& timeframe, int generation,
                                         int attempt);
  // Forgets the remembered pairs, generations and fired marks (a new
  // workspace).
  void clear_symbol_change_memory();

  // Brings a new chart body up to the window's state before its first load;
  // set by the panel wiring. When empty, a window operation of that name is
  // called if one is registered.
  std::function<void(int slot, ChartPanel* panel)> _apply_panel_runtime_after_body_attach;
  // Sees every load handed to the coordinator or the fallback loader (tests
  // and diagnostics); empty by default.
  std::function<void(int idx, bool reset_view, bool clear_existing, const QString& reason)> _load_trace;
  // Delayed timers of the reload guards and view resets; empty: Qt timers on
  // the window. Zero-delay steps of the attach queue always use Qt timers.
  SingleShot _single_shot;

  PanelWriteContext panel_write_context(int panel_idx) const;

  // Feed and control-session handlers. While the coordinator is active they
  // hand the signal to it; otherwise the fallback receive path runs.
  void on_live_tail_batch(const QString& full_symbol, const QString& timeframe, const BarList& bars);
  void on_bars_snapshot(const QString& full_symbol, const QString& timeframe, const BarList& bars);
  void on_last_bar(const QString& full_symbol, const QString& timeframe, const BarRecord& bar);
  void on_history_synced(const QString& full_symbol, const QString& timeframe);
  void _on_vexapp_snapshot_failed(const QString& full_symbol, const QString& timeframe, const QString& message);
  // Never reached: the data-proxy feed does not emit provider states.
  void _on_chart_provider_state(const QVariant& state);
  void _render_all();
  QTimer* _render_timer = nullptr;
  void on_history_before(const QString& full_symbol, const QString& timeframe, const HistoryBatchPayload& payload);
  void on_vexapp_history_batch(const QString& full_symbol, const QString& timeframe,
                               const HistoryBatchPayload& payload);
  void on_vexapp_history_reset_required(const QString& full_symbol, const QString& timeframe,
                                        const HistoryResetPayload& payload);
  // Merges a control-session snapshot into the window's copy record by
  // record, mirrors the storage clock into the diagnostics and hands it to
  // every panel's countdown.
  void _on_dp_control_snapshot(const Json& payload);
  // The fallback live path of live tails and single last bars.
  void _apply_live_tail_bars(const QString& full_symbol, const QString& timeframe, const BarList& bars);

  // ---- fallback chart loader ----
  void _queue_vexapp_init_load(int idx, bool reset_view = true, bool clear_existing = true);
  void _pump_vexapp_init_queue();
  void _load_init_300(int idx, bool reset_view = true, bool clear_existing = true);
  void _complete_vexapp_init_jobs_for(const QString& full_symbol, const QString& timeframe);
  void _fail_vexapp_init_jobs_for(const QString& full_symbol, const QString& timeframe,
                                  const QString& error = QString());
  void _schedule_vexapp_live_attach(ChartPanel* panel, int delay_ms = 0);
  void _clear_vexapp_live_retry(ChartPanel* panel);
  void _schedule_vexapp_live_retry(ChartPanel* panel, const QString& full_symbol, const QString& timeframe,
                                   const QString& message = QStringLiteral("live unavailable"));

  // ---- cached-bar pruning and repair requests ----
  bool _is_reasonable_current_bar_time(const QString& full_symbol, const QString& timeframe, std::int64_t bar_t,
                                       std::int64_t last_history_t = 0);
  bool _prune_invalid_cached_current_bar(const QString& full_symbol, const QString& timeframe);
  void _prune_invalid_cached_history_tail(const QString& full_symbol, const QString& timeframe,
                                          int sample_limit = 1024);
  // The provisional bars old enough to have closed long ago.
  struct DirtyWindow {
    std::int64_t first_t = 0;
    std::int64_t first_broker_open_ts = 0;
    int count = 0;
    bool empty() const { return count == 0; }
  };
  bool _cached_bar_is_mature_unconfirmed(const QString& timeframe, const Json& bar);
  std::pair<Json, DirtyWindow> _split_mature_unconfirmed_cached_bars(const QString& timeframe, const Json& bars);
  // (bars oldest first, has more)
  std::pair<Json, bool> _get_cached_history_before(const QString& full_symbol, const QString& timeframe,
                                                   std::int64_t before_t, int count);
  void _request_unconfirmed_cached_repair(const QString& full_symbol, const QString& timeframe,
                                          const DirtyWindow& window, int limit = 600);
  void _request_chart_tail_sync(const QString& full_symbol, const QString& timeframe, int limit = 600,
                                std::optional<std::int64_t> baseline_t = std::nullopt);
  void _schedule_panel_startup_repair(ChartPanel* panel, int desired);
  void _run_panel_startup_repair(ChartPanel* panel, int token, int desired);

  // ---- cached chart load and startup view restore ----
  bool _load_cached_chart_into_panel(ChartPanel* panel, const QString& full_symbol, const QString& timeframe,
                                     int count, bool reset_view);
  void _clear_panel_startup_view_restore(ChartPanel* panel);
  // The restore a load that keeps the saved view would defer; none while
  // every caller resets the view.
  std::optional<Json> _plan_panel_startup_view_restore(ChartPanel* panel, const QString& full_symbol,
                                                       const QString& timeframe, int available, bool reset_view);
  static int _estimate_saved_view_target_bars(const QString& timeframe, const QString& view_state);

  // ---- live attach and history expansion ----
  int _desired_chart_history_depth();
  std::optional<Json> _panel_last_visible_bar(ChartPanel* panel);
  bool _panel_has_visible_chart_data(ChartPanel* panel);
  bool _panel_has_cached_chart_data(ChartPanel* panel);
  bool _attach_live_feed_to_loaded_panel(ChartPanel* panel, bool request_sync = true);
  void _schedule_panel_history_expand(ChartPanel* panel, int desired);
  void _run_panel_history_expand(ChartPanel* panel, int token, int desired);

  // ---- chart source and diagnostics ----
  void _mark_chart_reload_started(const QString& full_symbol, const QString& timeframe);
  void _mark_chart_snapshot_arrived(const QString& full_symbol, const QString& timeframe, const BarList& bars);
  void _mark_chart_live_update(const QString& full_symbol, const QString& timeframe);
  bool _chart_feed_connected();
  // Uncalled: the router's decision for the stored trade account selection.
  ChartSourceDecision _resolve_chart_source_decision();
  bool _chart_feed_should_use_proxy();
  void _refresh_active_chart_feed(bool reload_charts = false);

  // ---- storage cache reset ----
  CandleCacheCounts _reset_storage_cache_records();
  void _reset_chart_cache_runtime_state();
  void _reload_charts_after_storage_reset();
  // 1234567 -> "1,234,567", whatever the locale.
  static QString _grouped_count(std::int64_t value);

  // Routed to the price alert controller.
  void _refresh_price_alerts_for_symbol(const QString& symbol);
  // After bars went into a panel: its new index needs the history records
  // while "Show history on chart" is checked.
  void _rebuild_trade_history_overlays_if_shown();
  void _maybe_check_price_alerts(const QString& symbol, double close, std::int64_t time, double high, double low);

  // Seams. The feed the fallback paths talk to (empty: the data-proxy feed);
  // the wall clock of the bar guard and the monotonic clock of the
  // diagnostics, in seconds (empty: the system clocks).
  std::shared_ptr<ChartFallbackFeed> _fallback_feed_override;
  std::function<std::int64_t()> _wall_clock_seconds;
  std::function<double()> _monotonic_seconds;
  ChartFallbackFeed* _fallback_feed();
  BarGuardContext _bar_guard_context() const;
  std::int64_t _trusted_now(const Json* bar = nullptr) const;
  double _monotonic_now() const;

  // Entries of menus, the corner bar and timers.
  void _on_reset_storage_cache();
  void _on_reply_placeholder_clicked();

  // Replay across panels: the master replays, the other charts follow by time.
  void _on_chart_panel_replay_requested(int panel_idx);
  void _start_chart_replay(std::optional<int> requesting_idx);
  int _resolve_replay_master_panel_idx(std::optional<int> preferred) const;
  void _on_chart_replay_event(int panel_idx, const QString& symbol, const QString& timeframe, const QString& event,
                              qint64 time);
  void _sync_replay_followers(qint64 time, bool started);
  void _stop_replay_followers(bool restore_full_view = true);

  // Manual history sync of one panel's pair into the cache; nothing calls it
  // yet. The worker and its progress dialog while it runs.
  QPointer<SyncDataWorker> _sync_worker;
  QPointer<QProgressDialog> _sync_progress;
  // Seam for tests: adjusts the worker before it starts.
  std::function<void(SyncDataWorker&)> _sync_worker_setup;
  void _on_sync_data(int panel_idx);
  void _on_vexapp_init_timeout(int idx, int seq, const QString& full_symbol, const QString& timeframe);
  void _run_vexapp_live_retry(int idx, int token);
  void _refresh_chart_diag_labels();

  void register_operations(SafeDispatch& dispatch) override;

 private:
  ChartPanel* _panel_at(int idx) const;
  void _after(int delay_ms, std::function<void()> callback);
  void _zero_delay(std::function<void()> callback);
  void _push_demo_live_bar(const QString& full_symbol, const QString& timeframe, const BarRecord& bar);
  int _panel_index(ChartPanel* panel) const;
  // A panel's pair: (full symbol, timeframe), upper case, "M1" when empty.
  PairKey _panel_pair(ChartPanel* panel) const;
  BarList _guard_series(const QString& full_symbol, const QString& timeframe, const BarList& bars) const;
  Json _guard_series_json(const QString& full_symbol, const QString& timeframe, const Json& bars) const;
  void _apply_drawings(int idx);
  void _stage_saved_view(ChartPanel* panel);
  void _set_status(ChartPanel* panel, const QString& message, bool accept_live = false);
  std::unique_ptr<ChartFallbackFeed> _dp_fallback_feed;

  int _startup_reset_count = 0;
};

}  // namespace orvanta
