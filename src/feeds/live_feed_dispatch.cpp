/*
 * Sorts parsed server messages by type and does the provider, history-page and catch-up work
 * itself. _process_msg reads type, symbol and timeframe once, then passes bars to the snapshot,
 * delta, tick or bar handlers. A chart snapshot is followed by a short catch-up request, and a
 * chart delta settles or reschedules the pair's record in _sync_pending. Shared state is read and
 * written under _lock, which is not recursive, so it is released before a signal is emitted or a
 * request is sent.
 */
#include <algorithm>
#include <cmath>

#include "feeds/live_feed_coercion.h"
#include "feeds/live_feed_engine.h"

namespace orvanta {

using namespace ws_feed;

namespace {

// The member's text: a string as it is, another non-null value in compact
// form, nothing for a missing or null member.
std::optional<QString> text_member(const Json& msg, const char* name) {
  auto it = msg.find(name);
  if (it == msg.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(json_compact(*it));
}

// The first member that is present and not null wins, even with empty text: {"symbol": "", "sym":
// "X"} gives "".
QString first_text(const Json& msg, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (auto v = text_member(msg, name)) return *v;
  }
  return {};
}

std::int64_t whole_member(const Json& msg, const char* name) {
  auto it = msg.find(name);
  if (it == msg.end() || it->is_null() || it->is_boolean()) return 0;
  return json_whole_value(*it);
}

bool has(const Json& msg, const char* name) { return msg.contains(name); }

// An empty list counts as absent, but an empty object or an empty string does not.
bool usable(const Json* v) { return v != nullptr && !v->is_null() && !(v->is_array() && v->empty()); }

// The first of the members that is present, not null and not an empty list.
const Json* pick(const Json& obj, std::initializer_list<const char*> names) {
  // An empty `bars` therefore does not hide a filled `candles`. The pointer leads into obj and is
  // valid only as long as obj is.
  for (const char* name : names) {
    auto it = obj.find(name);
    if (it != obj.end() && usable(&*it)) return &*it;
  }
  return nullptr;
}

// The bar list of a snapshot: `bars`, `candles`, `data`, and inside an
// object its `bars` or `candles`.
const Json* snapshot_bars(const Json& msg) {
  const Json* v = pick(msg, {"bars", "candles", "data"});
  if (v != nullptr && v->is_object()) v = pick(*v, {"bars", "candles"});
  return v;
}

QString tag_or(const Json& msg, const QString& fallback) {
  auto v = text_member(msg, "tag");
  if (!v || v->isEmpty()) return fallback;
  return *v;
}

}  // namespace

// The order of the branches matters: the exact types come first, because the later tests go by
// shape. A `bar_batch` or `history_before` message also has `bars` and would otherwise be taken
// for a plain snapshot.
void LiveFeedEngine::_process_msg(const Json& msg) {
  if (!msg.is_object()) return;  // a list, or anything else that is no object
  // `event` is consulted only when `type` is missing; a null `type` gives an empty type, which
  // leaves the shape tests to decide.
  QString type = (has(msg, "type") ? text_member(msg, "type") : text_member(msg, "event")).value_or(QString());
  type = type.trimmed();
  const QString symbol = first_text(msg, {"symbol", "sym", "s"}).trimmed().toUpper();
  QString tf = first_text(msg, {"timeframe", "tf"}).trimmed().toUpper();
  if (tf.isEmpty()) tf = QStringLiteral("M1");
  const QString full = _normalize_full_symbol(symbol);

  auto list_of = [](const Json* v) { return (v != nullptr && v->is_array()) ? v : nullptr; };

  if (type == QLatin1String("provider_state")) {
    _handle_provider_state(msg);
  } else if (type == QLatin1String("preload_done")) {
    _handle_preload_done(msg);
  } else if (type == QLatin1String("bar_batch")) {
    if (const Json* bars = list_of(pick(msg, {"bars"})))
      _handle_snapshot(symbol, tf, *bars, tag_or(msg, QStringLiteral("history")), true);
  } else if (type == QLatin1String("chart_update")) {
    auto bar = msg.find("bar");
    // The single bar is wrapped in a list so that it can take the snapshot path; the last argument
    // is false here and true for the real snapshots.
    if (bar != msg.end() && bar->is_object()) {
      _handle_snapshot(symbol, tf, Json::array({*bar}), QStringLiteral("push"), false);
    }
  } else if (type == QLatin1String("chart_update_batch")) {
    if (const Json* bars = list_of(pick(msg, {"bars"}))) _handle_delta(symbol, tf, *bars, QStringLiteral("push_batch"));
  } else if (type == QLatin1String("history_before")) {
    _handle_history_before_page(msg, full, tf);
  } else if (type == QLatin1String("chart_snapshot")) {
    const Json* bars = list_of(snapshot_bars(msg));
    if (bars == nullptr) return;
    _handle_snapshot(symbol, tf, *bars, QStringLiteral("handshake"), true);
    _post_snapshot_catch_up(*bars, full, tf);
  } else if (type == QLatin1String("chart_delta")) {
    // No usable list at all means an empty delta, which still reaches the bookkeeping because it
    // may call for a retry. A value of another kind drops the message.
    const Json* chosen = pick(msg, {"bars", "delta_bars", "delta"});
    if (chosen != nullptr && !chosen->is_array()) return;
    // Static, so that the reference below stays bound to a living object when nothing was chosen.
    static const Json no_bars = Json::array();
    const Json& bars = chosen != nullptr ? *chosen : no_bars;
    if (!bars.empty()) _handle_delta(symbol, tf, bars, tag_or(msg, QStringLiteral("sync")));
    _delta_bookkeeping(msg, bars, full, tf);
  } else if (type == QLatin1String("history") || type == QLatin1String("candles") ||
             type == QLatin1String("snapshot") || type == QLatin1String("init") || has(msg, "bars") ||
             has(msg, "candles")) {
    if (const Json* bars = list_of(snapshot_bars(msg)))
      _handle_snapshot(symbol, tf, *bars, tag_or(msg, QStringLiteral("history")), true);
  } else if (type == QLatin1String("bar") || type == QLatin1String("tick") || type == QLatin1String("update") ||
             (has(msg, "o") && has(msg, "c") && (has(msg, "open_time") || has(msg, "time")))) {
    // An `update`, or a message known by its shape alone, is a tick if it has a bid or an ask;
    // type `bar` stays a bar even with those members.
    const bool tick = type != QLatin1String("bar") &&
                      (type == QLatin1String("tick") || has(msg, "bid") || has(msg, "ask"));
    if (tick) {
      _handle_live_tick(msg, full);
    } else {
      _handle_live_bar(msg, full);
    }
  }
}

void LiveFeedEngine::_handle_provider_state(const Json& msg) {
  auto online_it = msg.find("online");
  const bool online = online_it != msg.end() && json_truthy(*online_it);
  const std::int64_t last_seen = whole_member(msg, "last_seen_ms");
  const std::int64_t preload = whole_member(msg, "preload_completed_at_ms");
  std::optional<bool> previous;
  std::int64_t previous_preload = 0;
  bool awaiting = false;
  {
    // The old values are taken and the new ones stored under one lock, so two reports cannot both
    // see the same change from offline to online.
    std::lock_guard<std::mutex> guard(_lock);
    previous = _provider_online;
    previous_preload = _provider_preload_completed_ms;
    _provider_online = online;
    _provider_last_seen_ms = last_seen;
    // Stored as reported, also when it went back.
    _provider_preload_completed_ms = preload;
    _provider_state_ts = _wall();
    awaiting = _await_provider_back_sync;
  }
  // An empty previous state does not equal false, so the first report after the start triggers a
  // sync only if one is awaited.
  if (online && (awaiting || previous == false)) {
    bool fire = false;
    {
      std::lock_guard<std::mutex> guard(_lock);
      const double now = _wall();
      // At most one forced sync a second. When this test fails, the awaiting flag stays set and a
      // later online report can still fire.
      if (now - _provider_back_force_ts >= 1.0) {
        _provider_back_force_ts = now;
        _await_provider_back_sync = false;
        fire = true;
      }
    }
    // Called with _lock free, since _force_sync_all takes it again.
    if (fire) _force_sync_all(QStringLiteral("provider_back"), 600);
  }
  // The comparison is with the last report, not with the highest: after 5000 and then 4000,
  // another 5000 counts as an advance and is signalled.
  if (online && preload > 0 && preload > previous_preload) {
    const Json payload{{"type", "provider_state"},
                       {"online", true},
                       {"last_seen_ms", last_seen},
                       {"preload_completed_at_ms", preload},
                       {"preload_advanced", true}};
    _emitting([&](LiveFeedSignals& s) { s.emit_provider_state_changed(payload); });
  }
}

void LiveFeedEngine::_handle_preload_done(const Json& msg) {
  const auto now_ms = static_cast<std::int64_t>(std::floor(_wall() * 1000.0));
  std::int64_t completed = 0;
  // Zero moves on to the next name, while an unreadable value or a boolean ends the search. With 0
  // in the first member and 7000 in `completed_ms`, the result is 7000; if nothing is found, the
  // present time is used.
  for (const char* name : {"preload_completed_at_ms", "completed_at_ms", "completed_ms"}) {
    auto it = msg.find(name);
    if (it == msg.end() || it->is_null()) continue;
    bool ok = false;
    const std::int64_t v = it->is_boolean() ? 0 : json_whole_value(*it, &ok);
    if (!ok || it->is_boolean()) break;
    if (v != 0) {
      completed = v;
      break;
    }
  }
  if (completed == 0) completed = now_ms;
  const std::int64_t processed = whole_member(msg, "processed_bars");
  const std::int64_t session = whole_member(msg, "session_id");
  bool advanced = false;
  bool online = true;
  std::int64_t last_seen = 0;
  std::int64_t stored = 0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    // Here the stored time only moves forward, unlike in _handle_provider_state. The signal below
    // carries the stored time, which can be later than the one in this message.
    if (completed > _provider_preload_completed_ms) {
      _provider_preload_completed_ms = completed;
      advanced = true;
    }
    // A provider that has not reported yet counts as online.
    online = _provider_online.value_or(true);
    last_seen = _provider_last_seen_ms;
    stored = _provider_preload_completed_ms;
  }
  const Json payload{{"type", "preload_done"},         {"online", online},
                     {"last_seen_ms", last_seen},      {"preload_completed_at_ms", stored},
                     {"processed_bars", processed},    {"session_id", session},
                     {"preload_advanced", advanced}};
  _emitting([&](LiveFeedSignals& s) { s.emit_provider_state_changed(payload); });
}

void LiveFeedEngine::_handle_history_before_page(const Json& msg, const QString& full_sym, const QString& tf) {
  if (full_sym.isEmpty()) return;
  const QString source = QStringLiteral("history_before");
  std::vector<LiveFeedBar> bars;
  auto list = msg.find("bars");
  if (list != msg.end() && list->is_array()) {
    for (const Json& raw : *list) {
      if (auto bar = _coerce_bar(raw, full_sym, tf, source)) bars.push_back(*bar);
    }
  }
  // Servers may list bars in any order; the store and the page both get them by ascending time,
  // and bars of equal time keep their order of arrival.
  std::stable_sort(bars.begin(), bars.end(), [](const LiveFeedBar& a, const LiveFeedBar& b) { return a.time < b.time; });
  _persist_server_history(full_sym, tf, bars, false, true, source);
  Json page_bars = Json::array();
  for (const auto& bar : bars) page_bars.push_back(bar.to_json());
  auto more = msg.find("has_more");
  // The page is signalled even with no bars, so the asker gets its req_id back. A missing
  // `has_more` is reported as true.
  const Json page{{"bars", std::move(page_bars)},
                  {"req_id", text_member(msg, "req_id").value_or(QString()).toStdString()},
                  {"before_t", whole_member(msg, "before_t")},
                  {"has_more", more == msg.end() ? true : json_truthy(*more)}};
  _emitting([&](LiveFeedSignals& s) { s.emit_history_before(full_sym, tf, page); });
}

// Asks once per pair for the newest bars after a snapshot; send_chart_handshake removes the mark
// and so allows it again.
void LiveFeedEngine::_post_snapshot_catch_up(const Json& bars, const QString& full_sym, const QString& tf) {
  if (full_sym.isEmpty()) return;
  const Pair pair{full_sym, tf};
  {
    std::lock_guard<std::mutex> guard(_lock);
    if (_post_snapshot_done.count(pair)) return;
  }
  std::int64_t last = 0;
  // Only the last ten bars are looked at: with 25 bars the loop starts at index 15. A bar whose
  // time cannot be read is passed over.
  const std::size_t first = bars.size() > 10 ? bars.size() - 10 : 0;
  for (std::size_t i = first; i < bars.size(); ++i) {
    try {
      if (bars[i].is_object()) last = std::max(last, _payload_bar_time_utc(bars[i]));
    } catch (...) {
    }
  }
  if (last <= 0) return;
  ChartSyncOptions opts;
  opts.limit = 10;
  opts.tag = QStringLiteral("post_snapshot");
  // Starts two bar lengths early so that the latest bars are sent again: an H1 snapshot ending at
  // 36000 asks from 28800. The mark is set after the request, so a snapshot without a usable time
  // does not use up the pair's turn.
  request_chart_sync(full_sym, tf, Json(std::max<std::int64_t>(0, last - 2 * tf_seconds(tf))), opts);
  std::lock_guard<std::mutex> guard(_lock);
  _post_snapshot_done.insert(pair);
}

// Decides whether a delta answers the pair's pending sync, ends it without a full answer, or must
// be asked for again.
void LiveFeedEngine::_delta_bookkeeping(const Json& msg, const Json& bars, const QString& full_sym,
                                        const QString& tf) {
  if (full_sym.isEmpty()) return;
  const Pair pair{full_sym, tf};
  const std::int64_t sec = tf_seconds(tf);
  const std::int64_t server_last_t = whole_member(msg, "server_last_t");
  const std::int64_t from_t = whole_member(msg, "from_t");
  std::optional<PendingChartSync> copy;
  {
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _sync_pending.find(pair);
    if (it != _sync_pending.end()) copy = it->second;
  }
  // Without a record both values are 0, and then any delta that has bars is enough.
  const std::int64_t min_bars = copy ? copy->min_bars.value_or(0) : 0;
  const std::int64_t baseline_t = copy ? copy->baseline_t.value_or(0) : 0;
  const auto n = static_cast<std::int64_t>(bars.size());

  bool satisfied = false;
  if (n > 0) {
    // A server at most one bar past the baseline has little more to give, so fewer than min_bars
    // will do. For M1 with baseline 6000, a server_last_t of 6060 satisfies the sync and 6120 does
    // not.
    if (baseline_t > 0 && server_last_t > 0 && server_last_t <= baseline_t + sec) {
      satisfied = true;
    } else if (min_bars > 0 && n >= min_bars) {
      satisfied = true;
    } else if (min_bars <= 0) {
      satisfied = true;
    }
  }
  if (satisfied) {
    std::lock_guard<std::mutex> guard(_lock);
    _sync_pending.erase(pair);
    return;
  }
  // An empty answer is retried when the server's newest time is unknown or more than one bar past
  // from_t: for M1 from 6000, 6060 ends the sync and 6120 retries it. A list shorter than min_bars
  // is retried too.
  const bool retry = (n == 0 && (server_last_t <= 0 || (from_t > 0 && server_last_t > from_t + sec))) ||
                     (n > 0 && min_bars > 0 && n < min_bars);
  std::lock_guard<std::mutex> guard(_lock);
  if (!retry) {
    _sync_pending.erase(pair);
    return;
  }
  PendingChartSync rec;
  // Looked up again because the lock was free in between: a newer record wins, and the copy serves
  // if the record has gone.
  auto it = _sync_pending.find(pair);
  if (it != _sync_pending.end()) {
    rec = it->second;
  } else if (copy) {
    rec = *copy;
  } else {
    rec.from_t = from_t;
    const std::int64_t limit = whole_member(msg, "limit");
    // A missing or null limit becomes 600, but a 0 that was sent stays 0.
    rec.limit = has(msg, "limit") && !msg["limit"].is_null() ? limit : 600;
    rec.tag = tag_or(msg, QStringLiteral("sync"));
    rec.resubscribe = true;
    rec.attempt = 0;
    rec.max = _sync_max_retries;
  }
  if (!rec.min_bars) rec.min_bars = min_bars;
  if (!rec.baseline_t) rec.baseline_t = baseline_t;
  // Nothing is sent here; the record only gets the time at which its next try is due.
  rec.next_ts = _wall() + _sync_retry_delay;
  _sync_pending[pair] = rec;
}

}  // namespace orvanta
