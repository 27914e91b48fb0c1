#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <QString>

#include "feeds/dp_feed_types.h"
#include "feeds/dp_load_coordinator_interfaces.h"

namespace orvanta {

class ChartCacheStoreV2;
class ChartCacheWriterV2;
class DpChartFeed;
class DpControlSession;
class PairSession;
struct LazyRequest;

// Zero or absent values take the default; then the lower bound applies.
struct DpLoadCoordinatorOptions {
  int seed_count = 0;              // 300, at least 60: smallest preload, first seed of a session
  int min_local_usable_bars = 0;   // 60, at least 1: contiguous newest bars a usable cache needs
  int bootstrap_limit = 0;         // 2, at least 1: pairs loading from the server at once
  int lazy_limit = 0;              // 1, at least 1: older-history pages in flight window-wide
  int bootstrap_timeout_ms = 0;    // 12000, at least 2000
  int bootstrap_max_attempts = 0;  // 2, at least 1
  int lazy_timeout_ms = 0;         // 12000, at least 2000
  int lazy_page_size = 0;          // 300, at least 50

  // Null: Qt single-shot timers.
  std::shared_ptr<DpLoadTimers> timers;
  // Wall clock in UTC epoch seconds; empty: the system clock.
  std::function<std::int64_t()> wall_clock_seconds;
  // The demo broker's quote intake; may be empty.
  DpDemoPushLiveBar demo_push_live_bar;
};

// Decides how every chart panel gets its bars while the data-proxy feed is
// the chart feed: one PairSession per pair, panels bound to the session of
// the pair they show, at most `bootstrap_limit` pairs loading from the
// server and `lazy_limit` older-history pages in flight at once, feed
// replies and live tails routed to the session of their pair (the routers
// never create a session). Owns the chart cache reader and writer that the
// sessions share.
//
// GUI thread only; needs no lock.
class DpLoadCoordinator {
 public:
  static constexpr int DEFAULT_SEED_COUNT = 300;
  static constexpr int DEFAULT_MIN_LOCAL_USABLE_BARS = 60;
  static constexpr int DEFAULT_BOOTSTRAP_LIMIT = 2;
  static constexpr int DEFAULT_LAZY_LIMIT = 1;
  static constexpr int DEFAULT_BOOTSTRAP_TIMEOUT_MS = 12000;
  static constexpr int DEFAULT_BOOTSTRAP_MAX_ATTEMPTS = 2;
  static constexpr int DEFAULT_LAZY_TIMEOUT_MS = 12000;
  static constexpr int DEFAULT_LAZY_PAGE_SIZE = 300;

  // Opens the chart cache on the database file and starts the writer.
  // Throws orvanta::StoreError when the cache cannot be opened; the window
  // then keeps no coordinator. Host, feed and clock are not owned and must
  // outlive the coordinator.
  DpLoadCoordinator(DpLoadHost& host, DpLoadFeed& feed, DpStorageClock& control, const QString& db_path,
                    DpLoadCoordinatorOptions options = {});
  // Over the program's feed and control session (the links to them are
  // owned; feed and session must outlive the coordinator).
  DpLoadCoordinator(DpLoadHost& host, DpChartFeed& feed, DpControlSession& control, const QString& db_path,
                    DpLoadCoordinatorOptions options = {});
  ~DpLoadCoordinator();
  DpLoadCoordinator(const DpLoadCoordinator&) = delete;
  DpLoadCoordinator& operator=(const DpLoadCoordinator&) = delete;

  // Loads one panel. False when the load failed part-way (a cache read that
  // failed); the window then hides the panel's loading overlay.
  bool load_panel(int idx, bool reset_view = true, bool clear_existing = true,
                  const QString& reason = QStringLiteral("load"));
  // True when taken; false when the index lies outside the panel list, the
  // panel has no pair or the local read failed (the window then serves the
  // request itself). `symbol` and `tf` are ignored: the panel's pair counts.
  bool handle_lazy_request(int idx, const QString& symbol, const QString& tf, std::int64_t before_t,
                           std::int64_t count, const QString& req_id);

  // Feed messages; dropped when no session exists for the pair.
  void handle_history_batch(const QString& full_symbol, const QString& timeframe,
                            const HistoryBatchPayload& payload);
  void handle_history_before(const QString& full_symbol, const QString& timeframe,
                             const HistoryBatchPayload& payload);
  void handle_history_reset_required(const QString& full_symbol, const QString& timeframe,
                                     const HistoryResetPayload& payload);
  void handle_live_tail(const QString& full_symbol, const QString& timeframe, const BarList& bars);
  void handle_bars_snapshot(const QString& full_symbol, const QString& timeframe, const BarList& bars);
  void handle_last_bar(const QString&, const QString&, const BarRecord&) {}

  // Initial-load slots.
  void request_bootstrap(const std::shared_ptr<PairSession>& session);
  void requeue_bootstrap(const std::shared_ptr<PairSession>& session);
  void release_bootstrap(const std::shared_ptr<PairSession>& session);
  // Older-history slots; the request is already in the session's pending list.
  void request_lazy(const std::shared_ptr<PairSession>& session, const LazyRequest& lazy);
  void release_lazy(const std::shared_ptr<PairSession>& session);

  // Preload size in bars from the default zoom and right margin.
  int zoom_aware_seed_count();
  // Older-history page size in bars.
  int lazy_request_count(std::int64_t requested = 0);

  // Waits up to 2.0 s for the writer to drain, then forgets every session,
  // panel pair, queue and slot. The forgotten sessions are told nothing.
  void reset_runtime_state();
  // Stops the writer (at most 2.0 s; queued jobs are not written) and closes
  // the cache reader.
  void close();

  // Parameters after defaults and bounds.
  int seed_count() const { return _seed_count; }
  int min_local_usable_bars() const { return _min_local_usable_bars; }
  int bootstrap_limit() const { return _bootstrap_limit; }
  int lazy_limit() const { return _lazy_limit; }
  int bootstrap_timeout_ms() const { return _bootstrap_timeout_ms; }
  int bootstrap_max_attempts() const { return _bootstrap_max_attempts; }
  int lazy_timeout_ms() const { return _lazy_timeout_ms; }
  int lazy_page_size() const { return _lazy_page_size; }

  // Collaborators, for the sessions.
  DpLoadHost& host() { return _host; }
  DpLoadFeed& feed() { return *_feed; }
  DpStorageClock& control() { return *_control; }
  ChartCacheStoreV2& cache() { return *_cache; }
  ChartCacheWriterV2& writer() { return *_writer; }
  std::int64_t wall_clock_seconds();
  const DpDemoPushLiveBar& demo_push_live_bar() const { return _demo_push_live_bar; }
  // A chart-cache read that failed (a malformed page, an I/O error): the
  // first one is told on stderr and to the host as a chart toast; the
  // caller goes on as with an empty cache, so the chart loads from the feed.
  void cache_read_failed(const std::exception& error);
  bool cache_read_failure_reported() const { return _cache_read_failure_reported; }

  // Runs `callback` after `delay_ms` on the GUI thread unless the
  // coordinator is gone by then; a failure of the callback is swallowed.
  void single_shot(int delay_ms, std::function<void()> callback);

  // Inspection.
  std::shared_ptr<PairSession> session(const QString& full_symbol, const QString& timeframe) const;
  std::size_t session_count() const { return _sessions.size(); }
  std::optional<DpPairKey> panel_pair(int idx) const;
  // The key holds or waits for an initial-load slot.
  bool bootstrap_pending_for(const DpPairKey& key) const;
  const std::deque<DpPairKey>& bootstrap_queue() const { return _bootstrap_queue; }
  const std::set<DpPairKey>& bootstrap_active() const { return _bootstrap_active; }
  const std::deque<DpPairKey>& lazy_queue() const { return _lazy_queue; }
  const std::set<DpPairKey>& lazy_active() const { return _lazy_active; }

 private:
  DpLoadCoordinator(DpLoadHost& host, std::unique_ptr<DpLoadFeed> owned_feed,
                    std::unique_ptr<DpStorageClock> owned_control, const QString& db_path,
                    DpLoadCoordinatorOptions options);
  void _init(const QString& db_path, DpLoadCoordinatorOptions& options);

  DpLoadPanel* _panel_at(int idx);
  std::optional<DpPairKey> _panel_pair(DpLoadPanel* panel);
  std::shared_ptr<PairSession> _session_for(const DpPairKey& key);
  void _drop_session(const DpPairKey& key);
  void _pump_bootstrap();
  void _pump_lazy();

  DpLoadHost& _host;
  std::unique_ptr<DpLoadFeed> _owned_feed;
  std::unique_ptr<DpStorageClock> _owned_control;
  DpLoadFeed* _feed = nullptr;
  DpStorageClock* _control = nullptr;
  std::unique_ptr<ChartCacheStoreV2> _cache;
  std::unique_ptr<ChartCacheWriterV2> _writer;
  std::shared_ptr<DpLoadTimers> _timers;
  std::function<std::int64_t()> _wall_clock_seconds;
  DpDemoPushLiveBar _demo_push_live_bar;
  // Timer callbacks hold it weakly: none acts after the coordinator is gone.
  std::shared_ptr<int> _life = std::make_shared<int>(0);

  int _seed_count = DEFAULT_SEED_COUNT;
  int _min_local_usable_bars = DEFAULT_MIN_LOCAL_USABLE_BARS;
  int _bootstrap_limit = DEFAULT_BOOTSTRAP_LIMIT;
  int _lazy_limit = DEFAULT_LAZY_LIMIT;
  int _bootstrap_timeout_ms = DEFAULT_BOOTSTRAP_TIMEOUT_MS;
  int _bootstrap_max_attempts = DEFAULT_BOOTSTRAP_MAX_ATTEMPTS;
  int _lazy_timeout_ms = DEFAULT_LAZY_TIMEOUT_MS;
  int _lazy_page_size = DEFAULT_LAZY_PAGE_SIZE;

  bool _cache_read_failure_reported = false;
  std::map<DpPairKey, std::shared_ptr<PairSession>> _sessions;
  std::map<int, DpPairKey> _panel_pairs;
  std::deque<DpPairKey> _bootstrap_queue;
  std::set<DpPairKey> _bootstrap_active;
  std::deque<DpPairKey> _lazy_queue;
  std::set<DpPairKey> _lazy_active;
};

}  // namespace orvanta
