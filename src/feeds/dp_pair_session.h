#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "feeds/dp_feed_types.h"
#include "feeds/dp_load_coordinator_interfaces.h"
#include "feeds/dp_value_signature.h"
#include "storage/chart_cache_store_v2.h"

namespace orvanta {

class DpLoadCoordinator;
class ChartCacheWriterV2;

// A chart panel bound to a session.
struct Subscriber {
  int idx = 0;
  DpPanelRef panel;
  // Full renders of this panel reset its view to the default zoom.
  bool reset_view = true;
  QString last_reason;
};

// An older-history page waiting for the server.
struct LazyRequest {
  QString req_id;
  int panel_idx = 0;
  std::int64_t before_t = 0;  // UTC epoch seconds: the page ends before this bar open
  std::int64_t count = 0;
  std::int64_t before_broker_open_ts = 0;  // the same boundary on the broker clock; 0 when unknown
  BarList fallback_bars;                   // a local page held in reserve
  bool fallback_has_more = false;
};

// Old provisional bars found in a bar list.
struct UnconfirmedWindow {
  std::int64_t first_t = 0;
  std::int64_t last_t = 0;
  std::int64_t first_broker_open_ts = 0;
  std::int64_t count = 0;
};

enum class DpSessionState {
  idle,
  render_local,
  preload_needed,
  stale_local,
  recover_needed,
  preloading,
  recovering,
  live,
  preload_render_failed,
};

// "idle", "render_local", ... as the state is named.
QString dp_session_state_name(DpSessionState state);
// "Idle", "Local render", "Preload", "Recovery", "Live" or "Loading".
QString dp_session_state_label(DpSessionState state);

// Loads one pair (full symbol, timeframe) for every chart panel that shows
// it: judges the local chart cache, renders usable cached bars at once,
// decides from the storage clock between going live, recovering and a fresh
// preload, runs the server request under the coordinator's slots with a
// time-out and a second attempt, accepts only the reply it waits for, keeps
// the live window and serves older-history pages.
//
// GUI thread only. Held by shared pointer: the coordinator's map and every
// armed time-out keep it alive, so a dropped session still sees its
// time-outs (which then act on the coordinator by key).
class PairSession : public std::enable_shared_from_this<PairSession> {
 public:
  static constexpr int LIVE_WINDOW_LIMIT = 11;

  PairSession(DpLoadCoordinator& coordinator, const QString& full_symbol, const QString& timeframe);
  PairSession(const PairSession&) = delete;
  PairSession& operator=(const PairSession&) = delete;

  DpPairKey key() const { return {full_symbol, timeframe}; }

  // Load state machine.
  void request_load(const QString& reason);
  bool attach_existing_panel(int idx);
  void on_bootstrap_queued(int position);
  void start_bootstrap();
  void on_bootstrap_timeout(std::int64_t expected_token);
  void on_preload_response(const HistoryBatchPayload& payload);
  void on_preload_snapshot(const BarList& bars);
  void on_recover_batch(const HistoryBatchPayload& payload);
  void on_reset_required();

  // Panels, rendering and the live path.
  void bind_panel(int idx, DpLoadPanel* panel, bool reset_view = true, const QString& reason = QString());
  void remove_panel(int idx);
  bool has_subscribers() const { return !subscribers.empty(); }
  void sync_stream_binding();
  void on_live_tail(const BarList& bars, bool authoritative_tail = true);
  void on_last_bar(const BarRecord&) {}

  // Older-history pages.
  void request_lazy(int panel_idx, std::int64_t before_t, std::int64_t count, const QString& req_id);
  void start_lazy(const LazyRequest& lazy);
  void on_lazy_timeout(const QString& req_id, std::int64_t expected_token);
  void on_history_before(const HistoryBatchPayload& payload);
  bool has_pending_lazy() const { return !pending_lazy.empty(); }

  // Fields.
  DpLoadCoordinator* coordinator;
  QString full_symbol;
  QString timeframe;
  QString display_symbol;
  std::vector<Subscriber> subscribers;  // binding order
  DpSessionState state = DpSessionState::idle;
  CacheHealth health;
  BarList base_snapshot;
  BarList live_window;
  DpValueSignature _last_live_apply_signature;
  DpValueSignature _last_trade_quote_signature;
  bool base_ready = false;
  bool live_ready = false;
  bool replace_on_preload = false;
  QString pending_remote_mode;
  std::int64_t pending_remote_baseline_t = 0;
  std::int64_t pending_remote_baseline_broker_open_ts = 0;
  QString pending_remote_message;
  std::int64_t pending_dirty_repair_t = 0;
  std::int64_t pending_dirty_repair_broker_open_ts = 0;
  std::int64_t pending_dirty_repair_count = 0;
  std::int64_t remote_token = 0;
  int remote_attempts = 0;
  QString expected_remote_request_id;
  QString expected_remote_mode;
  std::int64_t lazy_token = 0;
  std::vector<LazyRequest> pending_lazy;  // insertion order
  int bootstrap_seed_count;

  // Helpers, public for tests.
  std::int64_t _tf_seconds();
  bool _bar_is_mature(const BarRecord& bar);
  bool _is_mature_unconfirmed(const BarRecord& bar);
  std::optional<UnconfirmedWindow> _unconfirmed_window(const BarList& bars);
  BarList _latest_contiguous_tail(const BarList& bars);
  std::int64_t _gap_bars_from_control();
  bool _matches_remote_payload(const HistoryBatchPayload& payload, const QString& mode) const;
  std::int64_t _lookup_broker_before(std::int64_t t) const;
  bool _remote_page_reaches_fallback(const BarList& page, const BarList& fallback);
  bool _remote_has_bars_after_fallback(const BarList& page, const BarList& fallback);

 private:
  DpLoadHost& _host();
  DpLoadFeed& _feed();
  ChartCacheStoreV2& _cache();
  ChartCacheWriterV2& _writer();

  BarList _guard_bars(const BarList& bars);
  BarList _local_seed();
  bool _bootstrap_pending();
  void _reset_for_load();
  void _clear_pending_remote();
  void _to_preload_needed(bool replace);
  void _after_local_render();
  void _join_existing_bootstrap();
  void _accept_preload(const HistoryBatchPayload& payload);
  void _give_up_bootstrap();
  void _release_bootstrap();
  void _arm_bootstrap_timeout(std::int64_t token);
  void _arm_lazy_timeout(const QString& req_id, std::int64_t token);
  void _enqueue_upsert(const BarList& bars);
  void _enqueue_replace(const BarList& bars);

  // Panel outputs.
  bool _render_snapshot_to_all(const BarList& bars);
  bool _render_snapshot_to_panel(DpLoadPanel* panel, const BarList& bars, bool reset_view,
                                 std::optional<int> panel_idx);
  void _set_overlay(bool loading, const QString& message);
  void _set_live_status(const QString& message, bool accept_live);
  void _accept_live_status(const QString& message);
  void _set_reload_guard(bool busy);
  void _mark_stream_pending();
  void _mark_stream_ready();
  void _promote_live_ready(const QString& message);
  DpLoadPanel* _panel_for_idx(int idx);
  Subscriber* _subscriber_for_idx(int idx);
  std::vector<std::pair<int, DpLoadPanel*>> _live_panels();

  // Live path.
  void _merge_live_into_base_snapshot(const BarList& bars);
  BarList _merge_live_window(const BarList& bars);
  void _apply_live_tail(const BarList& window);

  // Older pages.
  LazyRequest* _pending_lazy_for(const QString& req_id);
  void _erase_pending_lazy(const QString& req_id);
};

}  // namespace orvanta
