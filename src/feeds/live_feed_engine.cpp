/*
 * Runs the client side of the market socket feed: it starts and stops the worker threads, keeps
 * the polled and streamed pairs, and builds the requests sent to the server. Requests pass through
 * _send, which drops them when no socket is attached. Catch-up requests can also leave a record in
 * _sync_pending, which the delta handling later clears or reschedules. _lock guards the shared
 * maps and counters and is not recursive, so code holding it must not call _send, a request method
 * or a signal. Signals have their own recursive mutex, and socket writes a third one.
 */
#include "feeds/live_feed_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/symbol_text.h"
#include "feeds/live_feed_coercion.h"
#include "feeds/poll_pool.h"
#include "storage/candle_store.h"

namespace orvanta {

using namespace ws_feed;

namespace {

// An integer of a host value; `fallback` when it is not a number.
std::int64_t int_or(const Json& value, std::int64_t fallback) {
  // Booleans are refused before the conversion, so true does not pass for a count of 1.
  if (value.is_boolean() || value.is_null()) return fallback;
  bool ok = false;
  const std::int64_t v = json_whole_value(value, &ok);
  return ok ? v : fallback;
}

std::optional<double> number_of(const Json& value) {
  if (value.is_number()) {
    const double d = value.get<double>();
    // Infinity and NaN are refused, as they would pass through the interval arithmetic of
    // set_poll_targets.
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  if (value.is_string()) return parse_decimal_text(QString::fromStdString(value.get<std::string>()));
  return std::nullopt;
}

std::string text_of(const QString& s) { return s.toStdString(); }

}  // namespace

LiveFeedEngine::LiveFeedEngine(CandleStore* store, const QString& ws_url) : _store(store) {
  _ws_url = ws_url.trimmed();
  // Settings that cannot be read must not keep the feed from being built: the count falls back to
  // 1500 and the push delay to 0. Without a store the delay is 0 as well.
  try {
    _stream_count = get_initial_chart_load_candles();
  } catch (...) {
    _stream_count = 1500;
  }
  try {
    _push_coalesce_ms = store != nullptr ? std::clamp(get_update_flush_ms(*store), 0, 1000) : 0;
  } catch (...) {
    _push_coalesce_ms = 0;
  }
  _poll_pool = std::make_shared<PollPool>(8, "nexo_poll");
  // Starting point of the first rate interval in get_stats.
  _stats_last_ts = _mono();
}

// The threads made by start() hold a shared pointer to the engine, so they have ended or are
// letting go of it when this runs.
LiveFeedEngine::~LiveFeedEngine() {
  if (_poll_pool) _poll_pool->shutdown();
}

// Waits for a signal in progress on another thread, so the old sink is no longer in use there once
// this returns. The caller keeps ownership of the sink and must set null before destroying it.
void LiveFeedEngine::set_signals(LiveFeedSignals* sink) {
  std::lock_guard<std::recursive_mutex> guard(_emit_mutex);
  _sink = sink;
}

void LiveFeedEngine::set_clocks(LiveFeedClocks clocks) {
  _clocks = std::move(clocks);
  std::lock_guard<std::mutex> guard(_lock);
  // The new clock may count from another zero point, so the rate interval starts afresh.
  _stats_last_ts = _mono();
}

double LiveFeedEngine::_wall() const {
  if (_clocks.wall) return _clocks.wall();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Used for durations such as rates and poll gaps, because a change of the system time does not
// move it. Sync times use _wall instead.
double LiveFeedEngine::_mono() const {
  if (_clocks.monotonic) return _clocks.monotonic();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void LiveFeedEngine::_sleep(double seconds) {
  if (_clocks.sleep) {
    _clocks.sleep(seconds);
  } else {
    _stop_event.wait_for(seconds);
  }
}

std::int64_t LiveFeedEngine::_now_sec() const { return static_cast<std::int64_t>(std::floor(_wall())); }

// Makes the key used by the pair maps: " eurusd" with an empty timeframe becomes {"EURUSD", "M1"}.
// No exchange prefix is added, so the timeframe can't come out empty but the symbol can.
LiveFeedEngine::Pair LiveFeedEngine::_pair(const QString& symbol, const QString& timeframe) {
  QString tf = timeframe.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  return {symbol.trimmed().toUpper(), tf};
}

// A symbol that already has a colon keeps its prefix, and an empty one stays empty so that callers
// can still test for it.
QString LiveFeedEngine::_normalize_full_symbol(const QString& symbol) {
  const QString s = symbol.trimmed().toUpper();
  if (s.isEmpty() || s.contains(QLatin1Char(':'))) return s;
  return QString::fromLatin1(config::DEFAULT_EXCHANGE) + QLatin1Char(':') + s;
}

// Runs fn with the sink while the sink cannot be replaced by another thread. The mutex is
// recursive, so a sink may cause further signals from inside one. Callers must not hold _lock,
// since the sink may call engine methods that take it. The result tells whether there was a sink,
// not whether fn succeeded.
bool LiveFeedEngine::_emitting(const std::function<void(LiveFeedSignals&)>& fn) {
  std::lock_guard<std::recursive_mutex> guard(_emit_mutex);
  if (_sink == nullptr) return false;
  try {
    fn(*_sink);
  } catch (...) {
  }
  return true;
}

// ---- lifecycle --------------------------------------------------------------

void LiveFeedEngine::start() {
  // A socket thread of an earlier run that is still ending keeps the stop
  // flag set: it must not start connecting again.
  if (_socket_alive.load()) return;
  // Cleared before the threads start, as their loops would otherwise see the old stop. The engine
  // must be owned by a shared_ptr, or shared_from_this throws.
  _stop_event.clear();
  auto self = shared_from_this();
  // The exchange lets one caller start the thread and leaves a loop that is still running alone.
  // The detached thread keeps the engine alive through self; exceptions are caught because one
  // leaving a thread would end the process, and the flag is reset either way.
  if (!_process_alive.exchange(true)) {
    std::thread([self] {
      try {
        self->_process_loop();
      } catch (...) {
      }
      self->_process_alive.store(false);
    }).detach();
  }
  _socket_alive.store(true);
  std::thread([self] {
    try {
      self->_run();
    } catch (...) {
    }
    self->_socket_alive.store(false);
  }).detach();
  if (!_state_alive.exchange(true)) {
    std::thread([self] {
      try {
        self->_state_loop();
      } catch (...) {
      }
      self->_state_alive.store(false);
    }).detach();
  }
}

void LiveFeedEngine::stop() {
  // Set first, so that loops testing it end while the rest is taken down. Nothing is joined here:
  // is_running stays true until the threads have left their loops.
  _stop_event.set();
  std::map<Pair, PollJobEntry> jobs;
  std::shared_ptr<MarketSocketHandle> ws;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // Jobs and socket are taken out under the lock but stopped outside it, because cancel and
    // close could lead back into methods that take _lock.
    jobs.swap(_poll_jobs);
    ws = _ws;
  }
  for (auto& [pair, entry] : jobs) {
    if (entry.stop) entry.stop->set();
    if (entry.job) entry.job->cancel();
  }
  if (ws) {
    try {
      ws->close();
    } catch (...) {
    }
  }
  if (_poll_pool) _poll_pool->shutdown();
}

// True while at least one of the three threads has not finished, also after stop().
bool LiveFeedEngine::is_running() const {
  return _process_alive.load() || _state_alive.load() || _socket_alive.load();
}

// An empty or unchanged address does nothing. A new one is stored before the current socket is
// closed, so whoever connects next reads the new address; no connection is made here.
void LiveFeedEngine::set_ws_url(const QString& url) {
  const QString cleaned = url.trimmed();
  if (cleaned.isEmpty()) return;
  std::shared_ptr<MarketSocketHandle> ws;
  {
    std::lock_guard<std::mutex> guard(_lock);
    if (cleaned == _ws_url) return;
    _ws_url = cleaned;
    ws = _ws;
  }
  if (ws) {
    try {
      ws->close();
    } catch (...) {
    }
  }
}

QString LiveFeedEngine::ws_url() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _ws_url;
}

void LiveFeedEngine::set_push_coalesce_ms(const Json& value_ms) {
  // Limited as a 64-bit value before it is narrowed to int: 5000000000 becomes 1000 rather than an
  // overflowed number.
  const int v = static_cast<int>(std::clamp<std::int64_t>(int_or(value_ms, 0), 0, 1000));
  std::lock_guard<std::mutex> guard(_lock);
  _push_coalesce_ms = v;
}

// The handle and the connected flag change together under the lock; a null handle counts as not
// connected.
void LiveFeedEngine::_attach_socket(std::shared_ptr<MarketSocketHandle> socket) {
  std::lock_guard<std::mutex> guard(_lock);
  _ws = std::move(socket);
  _connected = _ws != nullptr;
}

void LiveFeedEngine::_detach_socket() {
  std::lock_guard<std::mutex> guard(_lock);
  _ws.reset();
  _connected = false;
}

void LiveFeedEngine::_set_process_fn(MessageHandler handler) {
  std::lock_guard<std::mutex> guard(_lock);
  _process_fn = std::move(handler);
}

// ---- sending ----------------------------------------------------------------

void LiveFeedEngine::_send(const Json& message) {
  // Sends one message at once or drops it: there is no queue, and a failure is not reported to the
  // caller. Requests that must survive a lost connection need a record elsewhere, such as
  // _sync_pending.
  std::string text;
  try {
    text = json_compact(message);
  } catch (...) {
    return;
  }
  std::shared_ptr<MarketSocketHandle> ws;
  {
    std::lock_guard<std::mutex> guard(_lock);
    _bytes_up += static_cast<std::int64_t>(text.size());
    ws = _ws;
  }
  if (!ws) return;
  // A mutex of its own keeps messages from being written at the same time, while a slow write does
  // not block readers of _lock. The local shared pointer keeps the socket object alive even if it
  // is detached meanwhile.
  std::lock_guard<std::mutex> send_guard(_send_mutex);
  try {
    ws->send_text(text);
  } catch (...) {
  }
}

// ---- polling ----------------------------------------------------------------

void LiveFeedEngine::set_poll_targets(const FeedPairList& pairs, const Json& count, const Json& interval_ms) {
  // Replaces the whole set of polled pairs. Only the difference from the old set is acted on, so
  // pairs in both keep their running job and pick up the new count and interval from the shared
  // fields.
  std::set<Pair> cleaned;
  for (const auto& raw : pairs) {
    const Pair p = _pair(raw.first, raw.second);
    if (p.first.isEmpty() || p.second.isEmpty()) continue;
    cleaned.insert(p);
  }
  const int n = static_cast<int>(std::clamp<std::int64_t>(int_or(count, 100), 1, 1'000'000'000));
  const auto ms = number_of(interval_ms);
  // Milliseconds become seconds with a floor of 0.05: 250 gives 0.25, 20 gives 0.05, and an
  // unreadable value gives 0.1.
  const double interval = ms ? std::max(0.05, *ms / 1000.0) : 0.1;
  std::set<Pair> previous;
  {
    std::lock_guard<std::mutex> guard(_lock);
    previous.swap(_poll_targets);
    _poll_targets = cleaned;
    _poll_count = n;
    _poll_interval = interval;
  }
  for (const auto& p : previous) {
    // Done after the lock is released, since stopping and starting a job each take it.
    if (!cleaned.count(p)) _stop_poll_job(p);
  }
  for (const auto& p : cleaned) {
    if (!previous.count(p)) _start_poll_job(p);
  }
}

void LiveFeedEngine::_start_poll_job(const Pair& pair) {
  std::lock_guard<std::mutex> guard(_lock);
  // The lock covers the test, the submit and the insert, so two callers cannot start two jobs for
  // one pair.
  if (_poll_jobs.count(pair)) return;
  auto stop = std::make_shared<FeedStopEvent>();
  // A job still waiting in the pool must not keep the engine alive. Once it runs, it holds a
  // shared pointer until _poll_worker returns.
  std::weak_ptr<LiveFeedEngine> weak = weak_from_this();
  auto job = _poll_pool->submit([weak, pair, stop] {
    if (auto self = weak.lock()) self->_poll_worker(pair, stop);
  });
  if (!job) return;
  _poll_jobs[pair] = PollJobEntry{stop, job};
}

void LiveFeedEngine::_stop_poll_job(const Pair& pair) {
  PollJobEntry entry;
  {
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _poll_jobs.find(pair);
    if (it == _poll_jobs.end()) return;
    // Copied out before the erase, so that the stop event and the job can be used without the
    // lock.
    entry = it->second;
    _poll_jobs.erase(it);
  }
  if (entry.stop) entry.stop->set();
  if (entry.job) entry.job->cancel();
}

// Asks for a pair's bars again and again until the engine or this job is stopped. Connection
// state, interval and count are read anew in each round, so changes need no restart.
void LiveFeedEngine::_poll_worker(const Pair& pair, const std::shared_ptr<FeedStopEvent>& job_stop) {
  while (!_stop_event.is_set() && !job_stop->is_set()) {
    bool connected = false;
    double interval = 0.1;
    int count = 100;
    {
      std::lock_guard<std::mutex> guard(_lock);
      connected = _connected;
      interval = _poll_interval;
      count = _poll_count;
    }
    if (connected) {
      const double now = _mono();
      bool send = false;
      {
        std::lock_guard<std::mutex> guard(_lock);
        auto it = _poll_inflight.find(pair);
        // While an earlier request is marked as open, the next one waits for three intervals, but
        // at least half a second: 0.5 s at an interval of 0.1, 3 s at 1.0. The time limit keeps a
        // lost answer from blocking the pair for good.
        if (it == _poll_inflight.end() || now - it->second >= std::max(0.5, 3.0 * interval)) {
          _poll_inflight[pair] = now;
          send = true;
        }
      }
      if (send) request_bars(pair.first, pair.second, Json(count), QStringLiteral("poll"));
    }
    // Waits on the job's own stop event, which stop() sets along with the engine's. The floor of
    // 0.05 keeps the loop from spinning.
    job_stop->wait_for(std::max(0.05, interval));
  }
}

std::size_t LiveFeedEngine::poll_job_count() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _poll_jobs.size();
}

bool LiveFeedEngine::poll_pool_shut_down() const { return _poll_pool->is_shut_down(); }

// ---- streaming --------------------------------------------------------------

void LiveFeedEngine::set_stream_targets(const FeedPairList& pairs, const Json& count) {
  // Replaces the set of streamed pairs and unsubscribes the dropped ones. New pairs are only
  // recorded: their messages come from send_chart_handshake and mark_stream_ready.
  std::set<Pair> cleaned;
  for (const auto& raw : pairs) {
    const Pair p = _pair(raw.first, raw.second);
    if (p.first.isEmpty() || p.second.isEmpty()) continue;
    cleaned.insert(p);
  }
  std::int64_t n = int_or(count, 0);
  // Zero, a negative or an unreadable count means the configured initial chart size.
  if (n <= 0) n = get_initial_chart_load_candles();
  n = std::clamp<std::int64_t>(n, 1, 60000);
  std::set<Pair> previous;
  {
    std::lock_guard<std::mutex> guard(_lock);
    previous.swap(_stream_targets);
    _stream_targets = cleaned;
    _stream_count = static_cast<int>(n);
  }
  for (const auto& p : previous) {
    if (cleaned.count(p)) continue;
    bool has_job = false;
    {
      std::lock_guard<std::mutex> guard(_lock);
      has_job = _poll_jobs.count(p) != 0;
    }
    if (has_job) _stop_poll_job(p);
    _send(Json{{"type", "chart_unsubscribe"},
               {"symbol", text_of(display_symbol_from_full(p.first))},
               {"timeframe", text_of(p.second)}});
    // With both marks gone, a pair that is added again later has to load and subscribe anew.
    std::lock_guard<std::mutex> guard(_lock);
    _stream_loaded.erase(p);
    _stream_subscribed.erase(p);
  }
  // New pairs start without marks, even if mark_stream_ready ran for them before. It must
  // therefore be called after the pair has become a target, or load_complete is not sent.
  std::lock_guard<std::mutex> guard(_lock);
  for (const auto& p : cleaned) {
    if (previous.count(p)) continue;
    _stream_loaded.erase(p);
    _stream_subscribed.erase(p);
  }
}

void LiveFeedEngine::send_chart_handshake(const QString& full_symbol, const QString& timeframe,
                                          const std::optional<Json>& count) {
  const Pair p = _pair(full_symbol, timeframe);
  if (p.first.isEmpty()) return;
  std::int64_t n = 0;
  // No count means the configured size, while a count that is given but unreadable means the
  // current stream size.
  if (!count) {
    n = get_initial_chart_load_candles();
  } else {
    int current = 1500;
    {
      std::lock_guard<std::mutex> guard(_lock);
      current = _stream_count > 0 ? _stream_count : 1500;
    }
    n = int_or(*count, current);
  }
  n = std::clamp<std::int64_t>(n, 1, 60000);
  {
    // Forgets the pair's earlier catch-up state before sending, so the answer meets a clean start:
    // the post-snapshot request may run again and the cooldown is lifted. The key gets no exchange
    // prefix here, so the symbol must carry it to match the keys of request_chart_sync.
    std::lock_guard<std::mutex> guard(_lock);
    _stream_count = static_cast<int>(n);
    _post_snapshot_done.erase(p);
    _sync_pending.erase(p);
    _chart_last_sync_req.erase(p);
  }
  _send(Json{{"type", "chart_handshake"},
             {"symbol", text_of(display_symbol_from_full(p.first))},
             {"timeframe", text_of(p.second)},
             {"count", n}});
}

void LiveFeedEngine::mark_stream_ready(const QString& full_symbol, const QString& timeframe) {
  const Pair p = _pair(full_symbol, timeframe);
  if (p.first.isEmpty()) return;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // The loaded mark is set even when the pair is no target. The subscribed mark goes in under
    // the same lock, so repeated or simultaneous calls send load_complete once.
    _stream_loaded.insert(p);
    if (_stream_subscribed.count(p) || !_stream_targets.count(p)) return;
    _stream_subscribed.insert(p);
  }
  _send(Json{{"type", "load_complete"},
             {"symbol", text_of(display_symbol_from_full(p.first))},
             {"timeframe", text_of(p.second)}});
}

void LiveFeedEngine::seed_chart_anchor(const QString& full_symbol, const QString& timeframe, const Json& last_bar) {
  if (!last_bar.is_object()) return;
  auto it = last_bar.find("time");
  // Only a true integer is accepted as time; a real number or text leaves the anchor as it was.
  if (it == last_bar.end() || !it->is_number_integer()) return;
  const std::int64_t t = it->get<std::int64_t>();
  if (t <= 0) return;
  const Pair p = _pair(full_symbol, timeframe);
  auto bar = LiveFeedBar::from_json(last_bar);
  if (!bar) return;
  std::lock_guard<std::mutex> guard(_lock);
  auto known = _chart_last_t.find(p);
  // An older bar cannot move the anchor back, but one of equal time replaces the cached bar: with
  // 6000 known, 5940 is ignored and 6000 is taken. Time and bar are written together so that they
  // stay in step.
  if (t < (known == _chart_last_t.end() ? 0 : known->second)) return;
  _chart_last_t[p] = t;
  _chart_last_bar_cache[p] = *bar;
}

// ---- simple requests --------------------------------------------------------

void LiveFeedEngine::request_bars(const QString& symbol, const QString& timeframe, const Json& count,
                                  const QString& tag) {
  const Pair p = _pair(symbol, timeframe);
  // An unreadable count becomes 100, and zero or less becomes 1.
  const std::int64_t n = std::max<std::int64_t>(1, int_or(count, 100));
  _send(Json{{"type", "get"},
             {"symbol", text_of(display_symbol_from_full(p.first))},
             {"timeframe", text_of(p.second)},
             {"count", n},
             {"tag", text_of(tag)}});
}

void LiveFeedEngine::request_history_before(const QString& full_symbol, const QString& timeframe,
                                            const Json& before_t, const Json& count, const QString& req_id,
                                            const QString& tag) {
  const Pair p = _pair(full_symbol, timeframe);
  const std::int64_t before = int_or(before_t, 0);
  // Without a positive time there is no point to page back from, so nothing is sent and no page
  // will follow.
  if (before <= 0) return;
  std::int64_t n = int_or(count, 0);
  // Zero or unreadable means 2000, while a negative count ends up as 1.
  if (n == 0) n = 2000;
  n = std::max<std::int64_t>(1, n);
  _send(Json{{"type", "history_before"},
             {"symbol", text_of(display_symbol_from_full(p.first))},
             {"timeframe", text_of(p.second)},
             {"before_t", before},
             {"count", n},
             {"tag", text_of(tag)},
             {"req_id", text_of(req_id.trimmed())}});
}

void LiveFeedEngine::subscribe(const QString& symbol, const QString& timeframe, const Json& days) {
  const Pair p = _pair(symbol, timeframe);
  {
    std::lock_guard<std::mutex> guard(_lock);
    // Remembered before sending, so the pair is kept even if there is no socket to take the
    // message.
    _subs.insert(p);
  }
  _send(Json{{"type", "subscribe"},
             {"symbol", text_of(display_symbol_from_full(p.first))},
             {"timeframe", text_of(p.second)},
             {"days", int_or(days, config::DEFAULT_HISTORY_DAYS)}});
}

// Plain request without the cooldown or the pending record of request_chart_sync; an unreadable
// start becomes 0.
void LiveFeedEngine::request_sync(const QString& symbol, const QString& timeframe, const Json& from_open_time) {
  const Pair p = _pair(symbol, timeframe);
  _send(Json{{"type", "sync"},
             {"symbol", text_of(display_symbol_from_full(p.first))},
             {"timeframe", text_of(p.second)},
             {"from_open_time", int_or(from_open_time, 0)}});
}

// ---- catch-up ---------------------------------------------------------------

void LiveFeedEngine::request_chart_sync(const QString& symbol, const QString& timeframe, const Json& from_t,
                                        const ChartSyncOptions& options) {
  const Pair raw = _pair(symbol, timeframe);
  if (raw.first.isEmpty() || raw.second.isEmpty()) return;
  // The state is kept under the prefixed symbol, so a request with the bare symbol and one with
  // the default exchange share one cooldown and one record.
  const Pair key{_normalize_full_symbol(raw.first), raw.second};
  const double now = _wall();
  // Force skips the cooldown test, but the request still restarts the cooldown for later callers.
  if (!options.force) {
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _chart_last_sync_req.find(key);
    if (it != _chart_last_sync_req.end() && now - it->second < _sync_cooldown) return;
  }
  const std::int64_t from = int_or(from_t, 0);
  std::int64_t limit = options.limit == 0 ? 600 : options.limit;
  limit = std::clamp<std::int64_t>(limit, 1, 60000);
  Json msg{{"type", "chart_sync"},
           {"symbol", text_of(display_symbol_from_full(raw.first))},
           {"timeframe", text_of(raw.second)},
           {"from_t", from},
           {"limit", limit},
           {"tag", text_of(options.tag)},
           {"resubscribe", options.resubscribe}};
  if (options.sync_id && !options.sync_id->isEmpty()) msg["sync_id"] = text_of(*options.sync_id);
  // Sent before the lock is taken, because _send needs it.
  _send(msg);
  std::lock_guard<std::mutex> guard(_lock);
  _chart_last_sync_req[key] = now;
  // An untracked request leaves an existing pending record as it is.
  if (!options.track_pending) return;
  const double base = std::clamp(_sync_retry_delay, 0.5, 10.0);
  const int max_default = std::clamp(_sync_max_retries, 1, 20);
  PendingChartSync rec;
  auto it = _sync_pending.find(key);
  // The same start and limit mean a repeat, so the old record is kept with its attempt count and
  // its unset options. Another range starts a fresh record, and so does a start of 0, which is not
  // matched.
  if (it != _sync_pending.end() && it->second.from_t != 0 && it->second.limit != 0 && it->second.from_t == from &&
      it->second.limit == limit) {
    rec = it->second;
  }
  if (!rec.max) rec.max = max_default;
  rec.from_t = from;
  rec.limit = limit;
  rec.tag = options.tag;
  rec.resubscribe = options.resubscribe;
  rec.last_sent_ts = now;
  // The first wait is kept between 0.5 and 10 seconds, so a configured delay of 0.2 gives 0.5.
  rec.next_ts = now + base;
  // Values not given in the options stay as the record had them, so a plain repeat does not lose
  // min_bars or baseline_t.
  if (options.min_bars) rec.min_bars = *options.min_bars;
  if (options.baseline_t) rec.baseline_t = *options.baseline_t;
  _sync_pending[key] = rec;
}

void LiveFeedEngine::_force_sync_all(const QString& tag, std::int64_t limit) {
  std::set<Pair> targets;
  std::map<Pair, std::int64_t> last_t;
  {
    // Works on copies, as request_chart_sync takes the lock for each pair.
    std::lock_guard<std::mutex> guard(_lock);
    targets = _stream_targets;
    last_t = _chart_last_t;
  }
  for (const auto& target : targets) {
    try {
      const QString full = _normalize_full_symbol(target.first);
      QString tf = target.second.trimmed().toUpper();
      if (tf.isEmpty()) tf = QStringLiteral("M1");
      const std::int64_t span = tf_seconds(tf);
      auto it = last_t.find({full, tf});
      const std::int64_t t = it == last_t.end() ? 0 : it->second;
      // Without a known last bar there is no time to catch up from, so the pair is skipped.
      if (t <= 0) continue;
      ChartSyncOptions opts;
      opts.limit = limit == 0 ? 600 : limit;
      opts.tag = tag.isEmpty() ? QStringLiteral("provider_back") : tag;
      // Otherwise a pair synced shortly before would be held back by its cooldown.
      opts.force = true;
      // Goes back two bars from the last known one: for M5 and 9000 it asks from 8400. An
      // exception skips this pair and the loop goes on.
      request_chart_sync(full, tf, Json(std::max<std::int64_t>(0, t - 2 * span)), opts);
    } catch (...) {
    }
  }
}

// ---- statistics and read-outs -----------------------------------------------

Json LiveFeedEngine::get_stats() {
  // The rates cover the time since the previous call, and each call starts a new interval, so two
  // regular callers shorten each other's. 5000 bytes in 2 seconds give 2500.
  std::lock_guard<std::mutex> guard(_lock);
  const double now = _mono();
  // The floor avoids a division by zero when two calls fall on the same clock reading.
  const double dt = std::max(0.001, now - _stats_last_ts);
  _bps_down = static_cast<double>(_bytes_down - _stats_last_down) / dt;
  _bps_up = static_cast<double>(_bytes_up - _stats_last_up) / dt;
  _stats_last_ts = now;
  _stats_last_down = _bytes_down;
  _stats_last_up = _bytes_up;
  // Flags and counts are given as real numbers; provider_online is -1 until a state is known, then
  // 0 or 1.
  return Json{{"connected", _connected ? 1.0 : 0.0},
              {"bps_down", _bps_down},
              {"bps_up", _bps_up},
              {"source", text_of(_source_name)},
              {"mode", "websocket"},
              {"provider_online", !_provider_online ? -1.0 : (*_provider_online ? 1.0 : 0.0)},
              {"provider_last_seen_ms", static_cast<double>(_provider_last_seen_ms)},
              {"stream_targets", static_cast<double>(_stream_targets.size())},
              {"poll_targets", static_cast<double>(_poll_targets.size())}};
}

bool LiveFeedEngine::is_connected() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _connected;
}

int LiveFeedEngine::stream_count() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _stream_count;
}

int LiveFeedEngine::push_coalesce_ms() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _push_coalesce_ms;
}

// Gives a copy, so later changes to the record do not show in it. The pair must be in the prefixed
// upper-case form that request_chart_sync stores.
std::optional<PendingChartSync> LiveFeedEngine::pending_chart_sync(const Pair& pair) const {
  std::lock_guard<std::mutex> guard(_lock);
  auto it = _sync_pending.find(pair);
  if (it == _sync_pending.end()) return std::nullopt;
  return it->second;
}

// Wall-clock seconds of the last request sent; nothing if there was none or a handshake has
// cleared it.
std::optional<double> LiveFeedEngine::last_chart_sync_time(const Pair& pair) const {
  std::lock_guard<std::mutex> guard(_lock);
  auto it = _chart_last_sync_req.find(pair);
  if (it == _chart_last_sync_req.end()) return std::nullopt;
  return it->second;
}

// Zero stands for an unknown pair, which fits since seed_chart_anchor accepts only times above 0.
std::int64_t LiveFeedEngine::chart_last_t(const Pair& pair) const {
  std::lock_guard<std::mutex> guard(_lock);
  auto it = _chart_last_t.find(pair);
  return it == _chart_last_t.end() ? 0 : it->second;
}

std::optional<LiveFeedBar> LiveFeedEngine::chart_bar0(const Pair& pair) const {
  std::lock_guard<std::mutex> guard(_lock);
  auto it = _chart_last_bar_cache.find(pair);
  if (it == _chart_last_bar_cache.end()) return std::nullopt;
  return it->second;
}

std::size_t LiveFeedEngine::queued_message_count() const { return _msg_q.size(); }

}  // namespace orvanta
