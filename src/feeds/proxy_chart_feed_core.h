/*
 * Declares the shared state behind the polling feed and the steps its threads run. Public calls
 * clean their input, then change the set of poll jobs or start a single request; both kinds of
 * thread end in the _emit_ methods, which fetch, store and signal. The core must be held by a
 * shared_ptr, because each thread keeps it alive through one.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <QString>

#include "core/json_text.h"
#include "feeds/dp_feed_types.h"
#include "feeds/feed_stop_event.h"
#include "feeds/proxy_chart_feed.h"

namespace orvanta {

class CandleStore;

// The state of the polling feed and everything its threads run.
class ProxyChartFeedCore : public std::enable_shared_from_this<ProxyChartFeedCore> {
 public:
  using Pair = DpPairKey;
  using BarSig = std::tuple<std::int64_t, double, double, double, double>;

  // The store is not owned and may be null. Otherwise it must outlive every thread, including
  // those still running after stop.
  ProxyChartFeedCore(CandleStore* store, ProxyConnectionProvider provider);
  ProxyChartFeedCore(const ProxyChartFeedCore&) = delete;
  ProxyChartFeedCore& operator=(const ProxyChartFeedCore&) = delete;

  // The QObject that emits; null once it is gone.
  void set_owner(ProxyChartFeed* owner);

  // Only clears the stop flag. Polling begins with set_stream_targets, and stop empties the
  // targets, so they must be given again after a restart.
  void start();
  void stop();
  void set_stream_targets(const FeedPairList& pairs, const Json& count);
  void send_chart_handshake(const QString& full_symbol, const QString& timeframe, std::optional<Json> count);
  void request_bars(const QString& symbol, const QString& timeframe, const Json& count);
  void request_history_before(const QString& full_symbol, const QString& timeframe, const Json& before_t,
                              const Json& count, const QString& req_id);
  void request_sync(const QString& symbol, const QString& timeframe);
  Json get_stats();

  // Conversions.
  static std::int64_t _tf_seconds(const QString& timeframe);
  static QString _to_proxy_symbol(const QString& full_symbol);
  // Epoch seconds as the computer's local wall-clock time.
  static QString _unix_to_proxy_dt(std::int64_t epoch_s);
  static std::optional<Pair> _pair(const QString& symbol, const QString& timeframe);

  ProxyChartConnection _get_connection();
  static bool _ready(const ProxyChartConnection& c);
  // The request line: the payload's keys, then `id` and `session` when
  // missing, ordinary separators and "\n".
  static std::string _request_line(const Json& payload, const QString& session);
  ProxyJsonCallResult _json_call(const Json& payload);
  Json _normalize_bars(const Pair& pair, const Json& reply);
  std::optional<Json> _call_candles_latest(const Pair& pair, std::int64_t count);
  void _emit_snapshot(const Pair& pair, std::int64_t count);
  void _emit_recent_sync(const Pair& pair);
  void _emit_history_before(const Pair& pair, std::int64_t before_t, std::int64_t count, const QString& req_id);
  void _emit_last_bar(const Pair& pair);
  void _poll_worker(const Pair& pair, const std::shared_ptr<FeedStopEvent>& job_stop);
  void _count_error(const QString& text);

  // Connect and read time-outs and the polling rhythm; tests shorten them.
  double _connect_timeout_s = 5.0;
  double _read_timeout_s = 25.0;
  double _poll_interval_s = 0.8;
  // Seconds between full snapshots of one pair; the rounds in between fetch three bars.
  double _full_refresh_s = 45.0;

  std::set<Pair> stream_targets() const;
  std::size_t job_count() const;
  QString last_error() const;

 private:
  // The stopping side sets stop and the thread sets done. Both are shared because either side may
  // let go of the job first.
  struct Job {
    std::shared_ptr<FeedStopEvent> stop;
    std::shared_ptr<FeedStopEvent> done;
  };
  void _start_job(const Pair& pair);
  void _stop_job(const Pair& pair);
  void _spawn_request(std::function<void(ProxyChartFeedCore&)> fn);
  template <typename Fn>
  void _emitting(Fn&& fn);
  static double _mono();

  CandleStore* const _store;
  ProxyConnectionProvider _connection_provider;
  // Separate from _lock so that a slot running inside an emission can still call get_stats or
  // change the targets.
  std::recursive_mutex _emit_mutex;
  ProxyChartFeed* _owner = nullptr;

  // Guards the jobs, targets, counters and maps below. It is not held during network calls, store
  // writes, signals or waits; keep it so, or a slow proxy would block every caller.
  mutable std::mutex _lock;
  // Ends all poll workers at once; single requests don't look at it.
  FeedStopEvent _stop_event;
  std::map<Pair, Job> _jobs;
  std::set<Pair> _stream_targets;
  std::int64_t _stream_count = 2000;
  std::int64_t _bytes_up = 0;
  std::int64_t _bytes_down = 0;
  std::int64_t _request_count = 0;
  std::int64_t _error_count = 0;
  QString _last_error;
  double _last_latency_ms = 0.0;
  double _max_latency_ms = 0.0;
  std::map<Pair, BarSig> _last_bar_sig;
  // Steady-clock seconds, comparable only with _mono().
  std::map<Pair, double> _last_full_refresh_at;
  QString _source_name = QStringLiteral("remote_terminal");
  QString _mode_name = QStringLiteral("proxy-jsonl");
};

}  // namespace orvanta
