#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "core/json_text.h"
#include "feeds/drop_oldest_queue.h"
#include "feeds/dp_feed_types.h"
#include "feeds/feed_stop_event.h"
#include "feeds/live_feed_bar.h"
#include "feeds/market_socket_handle.h"

namespace orvanta {

class CandleStore;
class PollJob;
class PollPool;
struct CurrentBarRow;

// Where the engine's signals go (the LiveFeed QObject).
class LiveFeedSignals {
 public:
  virtual ~LiveFeedSignals() = default;
  virtual void emit_history_synced(const QString& full_symbol, const QString& timeframe) = 0;
  virtual void emit_last_bar(const QString& full_symbol, const QString& timeframe, const BarRecord& bar) = 0;
  virtual void emit_bars_snapshot(const QString& full_symbol, const QString& timeframe, const BarList& bars) = 0;
  virtual void emit_history_before(const QString& full_symbol, const QString& timeframe, const Json& page) = 0;
  virtual void emit_provider_state_changed(const Json& payload) = 0;
};

// Wall time (epoch seconds with fraction), a monotonic time and a sleep;
// tests replace them.
struct LiveFeedClocks {
  std::function<double()> wall;
  std::function<double()> monotonic;
  std::function<void(double)> sleep;  // empty: wait on the stop flag
};

// The retry record of one pair's catch-up request.
struct PendingChartSync {
  std::int64_t from_t = 0;
  std::int64_t limit = 0;
  QString tag;
  bool resubscribe = true;
  int attempt = 0;
  std::optional<int> max;
  double last_sent_ts = 0.0;
  double next_ts = 0.0;
  std::optional<std::int64_t> min_bars;
  std::optional<std::int64_t> baseline_t;
};

struct ChartSyncOptions {
  std::int64_t limit = 600;
  QString tag;
  bool resubscribe = true;
  std::optional<QString> sync_id;
  bool track_pending = true;
  bool force = false;
  std::optional<std::int64_t> min_bars;
  std::optional<std::int64_t> baseline_t;
};

// What the state loop keeps from one pass to the next.
struct StateLoopMemory {
  double last_provider_request = 0.0;
  std::optional<bool> seen_provider_online;
};

// The state of the market socket feed and everything its threads run. The
// threads own it jointly with the LiveFeed object, so the object can go
// while a thread is still ending.
class LiveFeedEngine : public std::enable_shared_from_this<LiveFeedEngine> {
 public:
  using Pair = DpPairKey;
  using MessageHandler = std::function<void(const Json&)>;

  LiveFeedEngine(CandleStore* store, const QString& ws_url);
  ~LiveFeedEngine();
  LiveFeedEngine(const LiveFeedEngine&) = delete;
  LiveFeedEngine& operator=(const LiveFeedEngine&) = delete;

  void set_signals(LiveFeedSignals* sink);
  void set_clocks(LiveFeedClocks clocks);

  // Host operations.
  void start();
  void stop();
  void set_ws_url(const QString& url);
  QString ws_url() const;
  void set_push_coalesce_ms(const Json& value_ms);
  void set_poll_targets(const FeedPairList& pairs, const Json& count = Json(100), const Json& interval_ms = Json(100));
  void set_stream_targets(const FeedPairList& pairs, const Json& count = Json(1500));
  void send_chart_handshake(const QString& full_symbol, const QString& timeframe,
                            const std::optional<Json>& count = std::nullopt);
  void mark_stream_ready(const QString& full_symbol, const QString& timeframe);
  void seed_chart_anchor(const QString& full_symbol, const QString& timeframe, const Json& last_bar);
  void request_bars(const QString& symbol, const QString& timeframe, const Json& count = Json(100),
                    const QString& tag = QStringLiteral("poll"));
  void request_history_before(const QString& full_symbol, const QString& timeframe, const Json& before_t,
                              const Json& count = Json(2000), const QString& req_id = QString(),
                              const QString& tag = QStringLiteral("lazy"));
  void subscribe(const QString& symbol, const QString& timeframe, const Json& days = Json(3));
  void request_sync(const QString& symbol, const QString& timeframe, const Json& from_open_time);
  void request_chart_sync(const QString& symbol, const QString& timeframe, const Json& from_t,
                          const ChartSyncOptions& options = {});
  Json get_stats();

  // Used by the connection side and the intake.
  void _force_sync_all(const QString& tag = QStringLiteral("provider_back"), std::int64_t limit = 600);
  void _send(const Json& message);
  void _queue_coalesced_chart_update_locked(const QString& symbol, const QString& timeframe, const Json& message);
  static QString _normalize_full_symbol(const QString& symbol);

  // What the connection callbacks do with the socket handle.
  void _attach_socket(std::shared_ptr<MarketSocketHandle> socket);
  void _detach_socket();
  void _set_process_fn(MessageHandler handler);
  // Queues a parsed message for the processing worker, dropping the oldest
  // when full.
  void _enqueue_message(Json message);
  void _park_raw_chart_update(const QString& symbol, const QString& timeframe, std::string raw);
  void _park_chart_update(const QString& symbol, const QString& timeframe, const Json& message);

  // The socket side: the connection loop on the socket thread and the four
  // callbacks it calls there. A frame is its bytes as received; `binary`
  // tells a binary frame (counted in bytes, bad UTF-8 ignored) from a text
  // frame (counted in characters).
  void _run();
  void on_open(const std::shared_ptr<MarketSocketHandle>& ws);
  void on_message(const std::shared_ptr<MarketSocketHandle>& ws, const std::string& frame, bool binary);
  void on_close(const std::shared_ptr<MarketSocketHandle>& ws);
  void on_error(const std::shared_ptr<MarketSocketHandle>& ws, const QString& error);
  // Applies one parsed message on the processing worker.
  void _process_msg(const Json& msg);

  // Thread bodies and one step of each.
  void _process_loop();
  void _process_once();
  void _poll_worker(const Pair& pair, const std::shared_ptr<FeedStopEvent>& job_stop);
  void _state_loop();
  void _state_pass(StateLoopMemory& memory);

  // Bar coercion against the pair's known bars.
  std::int64_t _known_chart_anchor_t(const QString& full_symbol, const QString& timeframe);
  std::int64_t _coerce_payload_bar_time_utc(const Json& raw, const QString& full_symbol = QString(),
                                            const QString& timeframe = QStringLiteral("M1"),
                                            const QString& source = QString());
  std::optional<LiveFeedBar> _coerce_bar(const Json& raw, const QString& full_symbol, const QString& timeframe,
                                         const QString& source);
  std::optional<LiveFeedBar> _coerce_bar_partial(const Json& raw, const QString& full_symbol,
                                                 const QString& timeframe);

  // Bar intake. The handlers throw LiveFeedBarError for a bar whose price
  // is not a number, before anything of the message is applied.
  void _handle_snapshot(const QString& sym, const QString& tf, const Json& bars,
                        const QString& source = QStringLiteral("history"), bool force_bulk = false);
  void _handle_delta(const QString& sym, const QString& tf, const Json& bars,
                     const QString& source = QStringLiteral("sync"));
  void _handle_live_bar(const Json& message, const QString& full_symbol);
  void _handle_live_tick(const Json& message, const QString& full_symbol);
  std::vector<LiveFeedBar> _filter_stale_live_bars(const QString& full_sym, const QString& tf,
                                                   std::vector<LiveFeedBar> bars, const QString& source);
  std::vector<LiveFeedBar> _canonicalize_live_bar0_bars(const QString& full_sym, const QString& tf,
                                                        std::vector<LiveFeedBar> bars, const QString& source);
  void _persist_server_history(const QString& full_symbol, const QString& timeframe,
                               const std::vector<LiveFeedBar>& bars, bool update_current = true,
                               bool confirmed = true, const QString& source = QStringLiteral("history"));
  void _promote_closed_current_bar(const QString& full_sym, const QString& tf, std::int64_t next_bar_time);

  // Read-outs for the host and tests (under the lock).
  bool is_connected() const;
  int stream_count() const;
  int push_coalesce_ms() const;
  std::optional<PendingChartSync> pending_chart_sync(const Pair& pair) const;
  std::optional<double> last_chart_sync_time(const Pair& pair) const;
  std::int64_t chart_last_t(const Pair& pair) const;
  std::optional<LiveFeedBar> chart_bar0(const Pair& pair) const;
  std::size_t poll_job_count() const;
  bool poll_pool_shut_down() const;
  std::size_t queued_message_count() const;
  bool is_running() const;

 private:
  double _wall() const;
  double _mono() const;
  void _sleep(double seconds);
  std::int64_t _now_sec() const;
  void _start_poll_job(const Pair& pair);
  void _stop_poll_job(const Pair& pair);
  bool _emitting(const std::function<void(LiveFeedSignals&)>& fn);
  static Pair _pair(const QString& symbol, const QString& timeframe);
  static bool _is_live_source(const QString& lowered);
  std::int64_t _tail_bookkeeping_locked(const Pair& pair, std::int64_t new_t);
  void _apply_gap_rule(const QString& full_sym, const QString& tf, std::int64_t prev_t, std::int64_t new_t);
  void _write_forming_bar(const QString& full_sym, const QString& tf, const LiveFeedBar& bar);
  std::optional<std::int64_t> _store_last_bar_time(const QString& full_sym, const QString& tf);
  std::optional<CurrentBarRow> _store_current_bar(const QString& full_sym, const QString& tf, bool rethrow = false);
  std::int64_t _store_utc_offset(const QString& full_sym, const QString& tf);
  std::vector<LiveFeedBar> _coerce_list(const QString& full_sym, const QString& tf, const Json& bars,
                                        const QString& source, bool allow_partial);
  bool _snapshot_prefix(const QString& sym, const QString& tf, const Json& bars, const QString& source,
                        bool allow_partial, QString& full_sym, QString& tf_up, std::vector<LiveFeedBar>& out);
  void _emit_last_bar(const QString& full_sym, const QString& tf, const LiveFeedBar& bar);
  void _run_connection(const QString& url);
  bool _fast_path(const std::string& frame, bool binary);
  void _handle_provider_state(const Json& msg);
  void _handle_preload_done(const Json& msg);
  void _handle_history_before_page(const Json& msg, const QString& full_sym, const QString& tf);
  void _post_snapshot_catch_up(const Json& bars, const QString& full_sym, const QString& tf);
  void _delta_bookkeeping(const Json& msg, const Json& bars, const QString& full_sym, const QString& tf);

  CandleStore* const _store;
  LiveFeedClocks _clocks;
  std::recursive_mutex _emit_mutex;
  LiveFeedSignals* _sink = nullptr;

  mutable std::mutex _lock;
  std::mutex _send_mutex;
  FeedStopEvent _stop_event;
  std::atomic<bool> _process_alive{false};
  std::atomic<bool> _state_alive{false};
  std::atomic<bool> _socket_alive{false};

 public:
  // Fields, guarded by _lock where more than one thread touches them.
  QString _ws_url;
  std::shared_ptr<MarketSocketHandle> _ws;
  bool _connected = false;
  std::set<Pair> _subs;
  std::set<Pair> _poll_targets;
  int _poll_count = 100;
  double _poll_interval = 0.1;
  std::shared_ptr<PollPool> _poll_pool;
  struct PollJobEntry {
    std::shared_ptr<FeedStopEvent> stop;
    std::shared_ptr<PollJob> job;
  };
  std::map<Pair, PollJobEntry> _poll_jobs;
  std::map<Pair, double> _poll_inflight;
  std::set<Pair> _stream_targets;
  int _stream_count = 300;
  std::set<Pair> _stream_loaded;
  std::set<Pair> _stream_subscribed;
  std::map<QString, bool> _initialized;
  std::optional<bool> _provider_online;
  std::int64_t _provider_last_seen_ms = 0;
  std::int64_t _provider_preload_completed_ms = 0;
  double _provider_state_ts = 0.0;
  double _provider_poll_interval = 2.0;
  bool _has_connected_once = false;
  bool _await_provider_back_sync = false;
  double _provider_back_force_ts = 0.0;
  std::map<Pair, double> _chart_last_recv;
  std::map<Pair, std::int64_t> _chart_last_t;
  std::map<Pair, LiveFeedBar> _chart_last_bar_cache;
  std::map<QString, double> _symbol_last_tick_recv;
  std::int64_t _live_tick_seq = 0;
  std::map<Pair, double> _chart_last_sync_req;
  double _sync_cooldown = 8.0;
  std::map<Pair, PendingChartSync> _sync_pending;
  double _sync_retry_delay = 2.0;
  int _sync_max_retries = 6;
  std::set<Pair> _post_snapshot_done;
  std::int64_t _bytes_up = 0;
  std::int64_t _bytes_down = 0;
  double _stats_last_ts = 0.0;
  std::int64_t _stats_last_up = 0;
  std::int64_t _stats_last_down = 0;
  double _bps_up = 0.0;
  double _bps_down = 0.0;
  DropOldestQueue<Json> _msg_q{5000};
  MessageHandler _process_fn;
  int _push_coalesce_ms = 0;
  struct PushKey {
    QString symbol;
    QString timeframe;
    std::int64_t bar_time = 0;
    bool operator==(const PushKey&) const = default;
  };
  // Both kept in first-parked order.
  std::vector<std::pair<PushKey, Json>> _push_pending;
  std::vector<std::pair<Pair, std::string>> _push_pending_raw;
  QString _source_name = QStringLiteral("orvanta_server");
  // Connection timing; tests shorten the ping and pong times.
  double _ping_interval_s = 25.0;
  double _pong_timeout_s = 10.0;
  double _reconnect_delay_s = 1.0;
};

// The largest incoming market socket frame accepted. A 60,000-bar snapshot
// (the largest count the feed asks for) runs to about 15 MB of JSON; a frame
// past this bound closes the connection, which the loop then reopens.
inline constexpr qint64 MARKET_SOCKET_MAX_MESSAGE_BYTES = 32LL * 1024 * 1024;

}  // namespace orvanta
