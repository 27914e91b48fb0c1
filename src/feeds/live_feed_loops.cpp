/*
 * Collapses repeated chart updates while they wait, hands messages to the registered handler, and
 * keeps charts current by asking for syncs. A worker round takes at most one message from the
 * queue, then drains the parked raw texts and the merged updates, in that order. The state loop
 * works from copies of the shared state to poll the provider, ask again for bars after an outage
 * or a silence, and retry pending syncs. The shared lists and maps are guarded by _lock, which is
 * released before the handler runs or a request is sent.
 */
#include <algorithm>
#include <cmath>

#include <QString>

#include "core/symbol_text.h"
#include "feeds/live_feed_coercion.h"
#include "feeds/live_feed_engine.h"

namespace orvanta {

using namespace ws_feed;

namespace {

// UTF-8 text with invalid sequences left out.
std::string clean_utf8(const std::string& raw) {
  QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  text.remove(QChar::ReplacementCharacter);
  return text.toStdString();
}

}  // namespace

// ---- parking and queueing ---------------------------------------------------

void LiveFeedEngine::_queue_coalesced_chart_update_locked(const QString& symbol, const QString& timeframe,
                                                          const Json& message) {
  // The caller must already hold _lock, since the list is changed here without locking.
  const QString sym = symbol.trimmed().toUpper();
  QString tf = timeframe.trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  if (sym.isEmpty() || !message.is_object()) return;
  auto bar = message.find("bar");
  if (bar == message.end() || !bar->is_object()) return;
  // A bar time that cannot be read becomes 0, so such updates still park, sharing one slot per
  // symbol and timeframe.
  std::int64_t bar_time = 0;
  try {
    bar_time = _payload_bar_time_utc(*bar);
  } catch (...) {
    bar_time = 0;
  }
  const PushKey key{sym, tf, bar_time};
  auto it = std::find_if(_push_pending.begin(), _push_pending.end(), [&](const auto& e) { return e.first == key; });
  if (it == _push_pending.end()) {
    _push_pending.emplace_back(key, _aggregate_chart_update_message(nullptr, &message));
  } else {
    // Merging into the existing entry keeps its place, so bars leave in the order in which they
    // first arrived.
    it->second = _aggregate_chart_update_message(&it->second, &message);
  }
}

void LiveFeedEngine::_park_chart_update(const QString& symbol, const QString& timeframe, const Json& message) {
  std::lock_guard<std::mutex> guard(_lock);
  _queue_coalesced_chart_update_locked(symbol, timeframe, message);
}

// Only the newest raw text is kept per pair, because unparsed text cannot be merged; the worker
// parses it when it drains the list.
void LiveFeedEngine::_park_raw_chart_update(const QString& symbol, const QString& timeframe, std::string raw) {
  const Pair key = _pair(symbol, timeframe);
  std::lock_guard<std::mutex> guard(_lock);
  auto it = std::find_if(_push_pending_raw.begin(), _push_pending_raw.end(),
                         [&](const auto& e) { return e.first == key; });
  if (it == _push_pending_raw.end()) {
    _push_pending_raw.emplace_back(key, std::move(raw));
  } else {
    it->second = std::move(raw);
  }
}

void LiveFeedEngine::_enqueue_message(Json message) { _msg_q.put_drop_oldest(std::move(message)); }

// ---- processing worker ------------------------------------------------------

void LiveFeedEngine::_process_loop() {
  while (!_stop_event.is_set()) _process_once();
}

void LiveFeedEngine::_process_once() {
  int window = 0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    window = std::max(0, _push_coalesce_ms);
  }
  // The wait follows the coalescing window, so parked updates go out even when the queue is empty:
  // 250 ms gives 0.25 s, 5 ms is raised to 0.02 s and 3000 ms is cut to 1 s. With no window, an
  // idle worker looks at the stop flag every 0.5 s.
  const double wait = window == 0 ? 0.5 : std::clamp(window / 1000.0, 0.02, 1.0);
  std::optional<Json> msg = _msg_q.get(wait);
  MessageHandler handler;
  {
    std::lock_guard<std::mutex> guard(_lock);
    handler = _process_fn;
  }
  // Without a handler the message is handed back to the queue and the parked updates stay where
  // they are. The short sleep keeps the loop from spinning on that same message.
  if (!handler) {
    if (msg) _msg_q.put_nowait(std::move(*msg));
    _sleep(0.05);
    return;
  }
  if (msg) {
    try {
      handler(*msg);
    } catch (...) {
    }
  }
  if (window <= 0) return;
  std::vector<std::pair<Pair, std::string>> raw;
  std::vector<std::pair<PushKey, Json>> merged;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // Swapping empties both lists in one short hold of the lock, so new updates can be parked
    // while these are being handled.
    raw.swap(_push_pending_raw);
    merged.swap(_push_pending);
  }
  for (auto& [key, text] : raw) {
    try {
      if (auto parsed = json_parse(clean_utf8(text))) handler(*parsed);
    } catch (...) {
    }
  }
  for (auto& [key, message] : merged) {
    try {
      handler(message);
    } catch (...) {
    }
  }
}

// ---- state loop -------------------------------------------------------------

void LiveFeedEngine::_state_loop() {
  StateLoopMemory memory;
  while (!_stop_event.is_set()) {
    try {
      _state_pass(memory);
    } catch (...) {
    }
    _sleep(0.25);
  }
}

void LiveFeedEngine::_state_pass(StateLoopMemory& memory) {
  bool connected = false;
  std::optional<bool> online;
  double provider_interval = 2.0;
  double cooldown = 8.0;
  std::set<Pair> targets;
  std::map<Pair, double> last_recv;
  std::map<Pair, std::int64_t> last_t;
  std::map<QString, double> last_tick;
  std::map<Pair, double> last_sync;
  {
    std::lock_guard<std::mutex> guard(_lock);
    connected = _connected && _ws != nullptr;
    online = _provider_online;
    provider_interval = _provider_poll_interval == 0.0 ? 2.0 : _provider_poll_interval;
    cooldown = _sync_cooldown == 0.0 ? 8.0 : _sync_cooldown;
    targets = _stream_targets;
    last_recv = _chart_last_recv;
    last_t = _chart_last_t;
    last_tick = _symbol_last_tick_recv;
    last_sync = _chart_last_sync_req;
  }
  // A missing key reads as zero, so a pair never synced has no cooldown to wait out, and one with
  // no known bar is skipped by the t <= 0 tests.
  auto value_of = [](const auto& map, const auto& key) {
    auto it = map.find(key);
    return it == map.end() ? decltype(it->second){} : it->second;
  };
  auto key_of = [](const Pair& target) {
    QString tf = target.second.trimmed().toUpper();
    if (tf.isEmpty()) tf = QStringLiteral("M1");
    return Pair{_normalize_full_symbol(target.first), tf};
  };

  double now = _wall();
  if (connected && now - memory.last_provider_request >= provider_interval) {
    _send(Json{{"type", "provider_state"}});
    memory.last_provider_request = now;
  }

  // Fires on the change from known offline to online. A first report of online does not count,
  // because the remembered value is then empty rather than false.
  if (connected && memory.seen_provider_online == false && online == true) {
    for (const auto& target : targets) {
      try {
        const Pair key = key_of(target);
        const std::int64_t t = value_of(last_t, key);
        if (t <= 0 || now - value_of(last_sync, key) < cooldown) continue;
        ChartSyncOptions opts;
        opts.tag = QStringLiteral("provider_back");
        // Starts two bars before the last known one so the request overlaps it: with 60-second
        // bars, a last bar at 6000 asks from 5880.
        request_chart_sync(display_symbol_from_full(key.first), key.second,
                           Json(std::max<std::int64_t>(0, t - 2 * tf_seconds(key.second))), opts);
      } catch (...) {
      }
    }
  }

  if (connected && online == true) {
    for (const auto& target : targets) {
      try {
        const Pair key = key_of(target);
        const double recv = value_of(last_recv, key);
        if (recv <= 0.0) continue;
        auto tick = last_tick.find(key.first);
        const bool ticking = tick != last_tick.end() && tick->second > 0.0 &&
                             now - tick->second <= _RECENT_SYMBOL_TICK_WINDOW_SEC;
        const double threshold = _stream_chart_sync_stale_threshold_sec(key.second, ticking);
        const std::int64_t t = value_of(last_t, key);
        if (now - recv < threshold || now - value_of(last_sync, key) < cooldown || t <= 0) continue;
        ChartSyncOptions opts;
        opts.tag = QStringLiteral("stale");
        request_chart_sync(display_symbol_from_full(key.first), key.second,
                           Json(std::max<std::int64_t>(0, t - 2 * tf_seconds(target.second))), opts);
      } catch (...) {
      }
    }
  }

  if (connected) {
    std::map<Pair, PendingChartSync> pending;
    int stream_count = 2000;
    double base = 2.0;
    int default_max = 6;
    {
      std::lock_guard<std::mutex> guard(_lock);
      // Read afresh, because the requests above ran without this lock and the tables may have
      // changed since the first copy.
      pending = _sync_pending;
      targets = _stream_targets;
      stream_count = _stream_count == 0 ? 2000 : _stream_count;
      base = _sync_retry_delay == 0.0 ? 2.0 : _sync_retry_delay;
      default_max = _sync_max_retries == 0 ? 6 : _sync_max_retries;
    }
    std::set<Pair> target_keys;
    for (const auto& target : targets) target_keys.insert(key_of(target));
    now = _wall();
    for (const auto& [raw_key, rec] : pending) {
      try {
        const Pair key = key_of(raw_key);
        // Records whose pair is no longer a target stay in the table but are not retried.
        if (!target_keys.count(key) || now < rec.next_ts) continue;
        const int max = rec.max.value_or(default_max);
        // Once the attempts are used up, a handshake with the configured bar count replaces the
        // sync and the record is dropped.
        if (rec.attempt >= max) {
          send_chart_handshake(key.first, key.second, Json(stream_count));
          std::lock_guard<std::mutex> guard(_lock);
          _sync_pending.erase(raw_key);
          continue;
        }
        ChartSyncOptions opts;
        opts.limit = rec.limit == 0 ? 600 : rec.limit;
        opts.tag = (rec.tag.isEmpty() ? QStringLiteral("sync") : rec.tag) + QStringLiteral("_retry") +
                   QString::number(rec.attempt + 1);
        opts.resubscribe = rec.resubscribe;
        opts.track_pending = false;
        opts.force = true;
        request_chart_sync(key.first, key.second, Json(rec.from_t), opts);
        // Doubles per attempt within 1 to 15 seconds: a base of 2 gives 2, 4, 8 and then 15 in
        // place of 16.
        const double delay = std::clamp(base * std::pow(2.0, rec.attempt), 1.0, 15.0);
        std::lock_guard<std::mutex> guard(_lock);
        auto it = _sync_pending.find(raw_key);
        PendingChartSync updated = it != _sync_pending.end() ? it->second : rec;
        updated.attempt = updated.attempt + 1;
        updated.next_ts = now + delay;
        updated.last_sent_ts = now;
        _sync_pending[raw_key] = updated;
        _chart_last_sync_req[key] = now;
      } catch (...) {
      }
    }
  }

  // Tests for a known state, not for online. An unknown state leaves the memory alone, so the
  // sequence offline, unknown, online still triggers the catch-up.
  if (online) memory.seen_provider_online = online;
}

}  // namespace orvanta
