#include <algorithm>
#include <cmath>

#include "core/symbol_text.h"
#include "feeds/live_feed_coercion.h"
#include "feeds/live_feed_engine.h"
#include "storage/candle_store.h"

namespace orvanta {

using namespace ws_feed;

namespace {

QString upper_tf(const QString& tf) {
  QString out = tf.trimmed().toUpper();
  return out.isEmpty() ? QStringLiteral("M1") : out;
}

LiveFeedBar bar_of_row(const CurrentBarRow& row) {
  LiveFeedBar bar;
  bar.time = row.time;
  bar.open = row.open;
  bar.high = row.high;
  bar.low = row.low;
  bar.close = row.close;
  bar.volume = row.volume;
  return bar;
}

const Json* present(const Json& obj, const char* name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  return (it == obj.end() || it->is_null()) ? nullptr : &*it;
}

double number_or_zero(const Json* v) {
  if (v == nullptr || !v->is_number()) return 0.0;
  const double d = v->get<double>();
  return std::isfinite(d) ? d : 0.0;
}

// The latest of the newest open time.
const LiveFeedBar& newest_bar(const std::vector<LiveFeedBar>& bars) {
  const LiveFeedBar* best = &bars.front();
  for (const auto& b : bars) {
    if (b.time >= best->time) best = &b;
  }
  return *best;
}

}  // namespace

bool LiveFeedEngine::_is_live_source(const QString& lowered) {
  return lowered == QLatin1String("push") || lowered == QLatin1String("push_batch");
}

// ---- store access -----------------------------------------------------------

std::optional<std::int64_t> LiveFeedEngine::_store_last_bar_time(const QString& full_sym, const QString& tf) {
  if (_store == nullptr) return std::nullopt;
  try {
    return _store->get_last_bar_time(full_sym, tf);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<CurrentBarRow> LiveFeedEngine::_store_current_bar(const QString& full_sym, const QString& tf,
                                                                bool rethrow) {
  if (_store == nullptr) return std::nullopt;
  try {
    return _store->get_current_bar(full_sym, tf);
  } catch (...) {
    if (rethrow) throw;
    return std::nullopt;
  }
}

std::int64_t LiveFeedEngine::_store_utc_offset(const QString& full_sym, const QString& tf) {
  if (_store == nullptr) return 0;
  try {
    return _store->get_utc_offset(full_sym, tf);
  } catch (...) {
    return 0;
  }
}

// ---- coercion against the pair ----------------------------------------------

std::int64_t LiveFeedEngine::_known_chart_anchor_t(const QString& full_symbol, const QString& timeframe) {
  const QString tf = upper_tf(timeframe);
  const Pair pair{full_symbol, tf};
  const std::int64_t span = tf_seconds(tf);
  const std::int64_t limit = _now_sec() + std::max<std::int64_t>(10, 2 * span);
  auto accepted = [&](std::int64_t t) { return t > 0 && t <= limit; };
  std::int64_t t = 0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _chart_last_t.find(pair);
    if (it != _chart_last_t.end()) t = it->second;
  }
  if (accepted(t)) return t;
  if (auto last = _store_last_bar_time(full_symbol, tf); last && accepted(*last)) return *last;
  if (auto row = _store_current_bar(full_symbol, tf); row && accepted(row->time)) return row->time;
  return 0;
}

std::int64_t LiveFeedEngine::_coerce_payload_bar_time_utc(const Json& raw, const QString& full_symbol,
                                                          const QString& timeframe, const QString& source) {
  BarTimeContext ctx;
  ctx.timeframe = upper_tf(timeframe);
  ctx.source = source;
  ctx.has_symbol = !full_symbol.isEmpty();
  ctx.store_offset = [&] { return _store_utc_offset(full_symbol, ctx.timeframe); };
  ctx.known_anchor = [&] { return _known_chart_anchor_t(full_symbol, ctx.timeframe); };
  return resolve_payload_bar_time(raw, ctx);
}

std::optional<LiveFeedBar> LiveFeedEngine::_coerce_bar(const Json& raw, const QString& full_symbol,
                                                       const QString& timeframe, const QString& source) {
  if (!raw.is_object()) return std::nullopt;
  return coerce_bar_at(raw, _coerce_payload_bar_time_utc(raw, full_symbol, timeframe, source));
}

std::optional<LiveFeedBar> LiveFeedEngine::_coerce_bar_partial(const Json& raw, const QString& full_symbol,
                                                               const QString& timeframe) {
  if (!raw.is_object()) return std::nullopt;
  const QString tf = upper_tf(timeframe);
  const std::int64_t t = _coerce_payload_bar_time_utc(raw, full_symbol, tf, QStringLiteral("push"));
  if (t <= 0) return std::nullopt;
  std::optional<LiveFeedBar> previous;
  {
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _chart_last_bar_cache.find({full_symbol, tf});
    if (it != _chart_last_bar_cache.end()) previous = it->second;
  }
  if (!previous) {
    if (auto row = _store_current_bar(full_symbol, tf)) previous = bar_of_row(*row);
  }
  return coerce_bar_partial_at(raw, t, previous ? &*previous : nullptr,
                               [&] { return _store_utc_offset(full_symbol, tf); });
}

std::vector<LiveFeedBar> LiveFeedEngine::_coerce_list(const QString& full_sym, const QString& tf, const Json& bars,
                                                      const QString& source, bool allow_partial) {
  std::vector<LiveFeedBar> out;
  out.reserve(bars.size());
  for (const Json& raw : bars) {
    auto bar = _coerce_bar(raw, full_sym, tf, source);
    if (!bar && allow_partial) bar = _coerce_bar_partial(raw, full_sym, tf);
    if (bar) out.push_back(*bar);
  }
  return out;
}

// ---- filters ----------------------------------------------------------------

std::vector<LiveFeedBar> LiveFeedEngine::_filter_stale_live_bars(const QString& full_sym, const QString& tf,
                                                                 std::vector<LiveFeedBar> bars,
                                                                 const QString& source) {
  if (!_is_live_source(source.trimmed().toLower()) || bars.empty()) return bars;
  const QString tf_up = upper_tf(tf);
  const std::int64_t span = tf_seconds(tf_up);
  const std::int64_t now = _now_sec();
  const std::int64_t grace = std::max<std::int64_t>(10, 2 * span);
  std::int64_t anchor = 0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _chart_last_t.find({full_sym, tf_up});
    if (it != _chart_last_t.end()) anchor = it->second;
  }
  if (anchor == 0) anchor = _store_last_bar_time(full_sym, tf_up).value_or(0);
  if (anchor > now + grace) anchor = 0;
  if (anchor == 0) {
    if (auto row = _store_current_bar(full_sym, tf_up)) anchor = row->time;
    if (anchor > now + grace) anchor = 0;
  }
  if (anchor <= 0) return bars;
  const std::int64_t lo = std::max<std::int64_t>(0, anchor - 2 * span);
  const std::int64_t hi = anchor + 2 * span;
  std::vector<LiveFeedBar> kept;
  kept.reserve(bars.size());
  for (auto& bar : bars) {
    if (bar.time <= 0) continue;
    if (bar.time >= lo && bar.time <= hi) {
      kept.push_back(bar);
    } else if (bar.time > hi && bar.time >= now - 4 * span && bar.time <= now + grace) {
      kept.push_back(bar);
    }
  }
  return kept;
}

std::vector<LiveFeedBar> LiveFeedEngine::_canonicalize_live_bar0_bars(const QString& full_sym, const QString& tf,
                                                                      std::vector<LiveFeedBar> bars,
                                                                      const QString& source) {
  const QString src = source.trimmed().toLower();
  if (!_is_live_source(src) || bars.empty()) return bars;
  const bool push = src == QLatin1String("push");
  const Pair pair{full_sym, upper_tf(tf)};
  auto current_bar0 = [&]() -> std::optional<LiveFeedBar> {
    auto it = _chart_last_bar_cache.find(pair);
    if (it == _chart_last_bar_cache.end()) return std::nullopt;
    return it->second;
  };
  std::int64_t start_t = 0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    if (auto b0 = current_bar0()) start_t = std::max<std::int64_t>(0, b0->time);
  }
  std::vector<LiveFeedBar> out;
  out.reserve(bars.size());
  for (const auto& bar : bars) {
    if (bar.time <= 0) continue;
    if (push && start_t > bar.time) continue;
    std::optional<LiveFeedBar> first;
    {
      std::lock_guard<std::mutex> guard(_lock);
      const auto b0 = current_bar0();
      first = _canonical_live_bar0_update(b0 ? &*b0 : nullptr, &bar);
    }
    if (!first) {
      out.push_back(bar);
      continue;
    }
    std::lock_guard<std::mutex> guard(_lock);
    const auto b0 = current_bar0();
    auto second = _canonical_live_bar0_update(b0 ? &*b0 : nullptr, &*first);
    if (!second && b0 && b0->time > first->time) {
      if (!push) out.push_back(bar);
      continue;
    }
    const LiveFeedBar& result = second ? *second : *first;
    _chart_last_bar_cache[pair] = result;
    out.push_back(result);
  }
  if (start_t > 0 && std::all_of(out.begin(), out.end(), [&](const LiveFeedBar& b) { return b.time < start_t; })) {
    return {};
  }
  return out;
}

// ---- store writes -----------------------------------------------------------

void LiveFeedEngine::_persist_server_history(const QString& full_symbol, const QString& timeframe,
                                             const std::vector<LiveFeedBar>& bars, bool update_current,
                                             bool confirmed, const QString& source) {
  if (full_symbol.isEmpty() || timeframe.isEmpty() || bars.empty() || _store == nullptr) return;
  QString src = source.trimmed();
  if (src.isEmpty()) src = QStringLiteral("history");
  const std::string src_text = src.toStdString();
  Json copies = Json::array();
  for (const auto& bar : bars) {
    Json row = bar.to_json();
    row["confirmed"] = confirmed;
    row["source"] = src_text;
    copies.push_back(std::move(row));
  }
  try {
    _store->upsert_bars(full_symbol, timeframe, copies);
    if (update_current) _store->upsert_current_bar(full_symbol, timeframe, copies.back());
  } catch (...) {
  }
}

void LiveFeedEngine::_promote_closed_current_bar(const QString& full_sym, const QString& tf,
                                                 std::int64_t next_bar_time) {
  if (next_bar_time <= 0 || _store == nullptr) return;
  try {
    const auto row = _store->get_current_bar(full_sym, tf);
    if (!row || row->time <= 0 || row->time >= next_bar_time) return;
    Json bar = row->to_json();
    bar["confirmed"] = false;
    bar["source"] = "live_promoted";
    _store->upsert_bar(full_sym, tf, bar);
  } catch (...) {
  }
}

void LiveFeedEngine::_write_forming_bar(const QString& full_sym, const QString& tf, const LiveFeedBar& bar) {
  if (_store != nullptr) _store->upsert_current_bar(full_sym, tf, bar.to_json());
}

// ---- bookkeeping ------------------------------------------------------------

std::int64_t LiveFeedEngine::_tail_bookkeeping_locked(const Pair& pair, std::int64_t new_t) {
  auto it = _chart_last_t.find(pair);
  const std::int64_t prev = it == _chart_last_t.end() ? 0 : it->second;
  _chart_last_recv[pair] = _wall();
  if (new_t != 0) _chart_last_t[pair] = std::max(prev, new_t);
  return prev;
}

void LiveFeedEngine::_apply_gap_rule(const QString& full_sym, const QString& tf, std::int64_t prev_t,
                                     std::int64_t new_t) {
  try {
    const QString tf_up = upper_tf(tf);
    const std::int64_t span = tf_seconds(tf_up);
    if (prev_t <= 0 || new_t <= 0) return;
    if (static_cast<double>(new_t - prev_t) <= 1.1 * static_cast<double>(span)) return;
    const std::int64_t missing = std::max<std::int64_t>(0, (new_t - prev_t) / span - 1);
    if (missing < 1) return;
    ChartSyncOptions opts;
    opts.tag = QStringLiteral("gap");
    opts.force = true;
    opts.min_bars = std::min<std::int64_t>(std::max<std::int64_t>(3, missing + 2), 25);
    opts.baseline_t = prev_t;
    request_chart_sync(full_sym, tf_up, Json(std::max<std::int64_t>(0, prev_t - 2 * span)), opts);
  } catch (...) {
  }
}

void LiveFeedEngine::_emit_last_bar(const QString& full_sym, const QString& tf, const LiveFeedBar& bar) {
  const BarRecord record = bar.to_json();
  _emitting([&](LiveFeedSignals& s) { s.emit_last_bar(full_sym, tf, record); });
}

// ---- handlers ---------------------------------------------------------------

bool LiveFeedEngine::_snapshot_prefix(const QString& sym, const QString& tf, const Json& bars,
                                      const QString& source, bool allow_partial, QString& full_sym, QString& tf_up,
                                      std::vector<LiveFeedBar>& out) {
  if (!bars.is_array() || bars.empty()) return false;
  full_sym = _normalize_full_symbol(sym);
  if (full_sym.isEmpty()) return false;
  tf_up = upper_tf(tf);
  out = _coerce_list(full_sym, tf_up, bars, source, allow_partial);
  if (out.empty()) return false;
  std::stable_sort(out.begin(), out.end(), [](const LiveFeedBar& a, const LiveFeedBar& b) { return a.time < b.time; });
  out = _filter_stale_live_bars(full_sym, tf_up, std::move(out), source);
  if (out.empty()) return false;
  out = _canonicalize_live_bar0_bars(full_sym, tf_up, std::move(out), source);
  if (out.empty()) return false;
  std::lock_guard<std::mutex> guard(_lock);
  _chart_last_bar_cache[{full_sym, tf_up}] = newest_bar(out);
  return true;
}

void LiveFeedEngine::_handle_snapshot(const QString& sym, const QString& tf, const Json& bars, const QString& source,
                                      bool force_bulk) {
  const QString src = source.trimmed().toLower();
  const bool push = src == QLatin1String("push");
  const bool poll = src == QLatin1String("poll");
  QString full_sym;
  QString tf_up;
  std::vector<LiveFeedBar> list;
  if (!_snapshot_prefix(sym, tf, bars, source, push, full_sym, tf_up, list)) return;
  const LiveFeedBar newest = newest_bar(list);
  const Pair pair{full_sym, tf_up};

  if (push) {
    _promote_closed_current_bar(full_sym, tf_up, newest.time);
    try {
      _write_forming_bar(full_sym, tf_up, newest);
    } catch (...) {
    }
  } else if (!poll) {
    _persist_server_history(full_sym, tf_up, list, true, true, source);
  }
  std::int64_t prev = 0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    prev = _tail_bookkeeping_locked(pair, newest.time);
  }
  if (push) _apply_gap_rule(full_sym, tf_up, prev, newest.time);

  const QString init_key = full_sym + QLatin1Char('|') + tf_up;
  auto mark_initialized = [&] {
    std::lock_guard<std::mutex> guard(_lock);
    auto [it, inserted] = _initialized.emplace(init_key, true);
    if (!inserted && it->second) return false;
    it->second = true;
    return true;
  };
  auto all_bars = [&] {
    BarList out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const auto& b : list) out.push_back(b.to_json());
    return out;
  };
  if (poll) {
    {
      std::lock_guard<std::mutex> guard(_lock);
      _poll_inflight.erase(pair);
    }
    const BarList snapshot = all_bars();
    _emitting([&](LiveFeedSignals& s) { s.emit_bars_snapshot(full_sym, tf_up, snapshot); });
    if (mark_initialized()) _emitting([&](LiveFeedSignals& s) { s.emit_history_synced(full_sym, tf_up); });
    _emit_last_bar(full_sym, tf_up, newest);
    return;
  }
  bool marked = false;
  {
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _initialized.find(init_key);
    marked = it != _initialized.end() && it->second;
  }
  if (force_bulk || !marked) {
    if (!marked && mark_initialized()) {
      _emitting([&](LiveFeedSignals& s) { s.emit_history_synced(full_sym, tf_up); });
    }
    if (!push) {
      const BarList snapshot = all_bars();
      _emitting([&](LiveFeedSignals& s) { s.emit_bars_snapshot(full_sym, tf_up, snapshot); });
    }
  }
  _emit_last_bar(full_sym, tf_up, newest);
}

void LiveFeedEngine::_handle_delta(const QString& sym, const QString& tf, const Json& bars, const QString& source) {
  const QString src = source.trimmed().toLower();
  QString full_sym;
  QString tf_up;
  std::vector<LiveFeedBar> list;
  if (!_snapshot_prefix(sym, tf, bars, source, false, full_sym, tf_up, list)) return;
  const LiveFeedBar newest = newest_bar(list);
  _persist_server_history(full_sym, tf_up, list, true, src != QLatin1String("push_batch"), source);
  std::int64_t prev = 0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    prev = _tail_bookkeeping_locked({full_sym, tf_up}, newest.time);
  }
  if (src.startsWith(QLatin1String("push"))) _apply_gap_rule(full_sym, tf_up, prev, newest.time);
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(_lock);
    first = _initialized.emplace(full_sym + QLatin1Char('|') + tf_up, true).second;
  }
  if (first) _emitting([&](LiveFeedSignals& s) { s.emit_history_synced(full_sym, tf_up); });
  for (const auto& bar : list) _emit_last_bar(full_sym, tf_up, bar);
}

void LiveFeedEngine::_handle_live_bar(const Json& message, const QString& full_symbol) {
  const QString full_sym = _normalize_full_symbol(full_symbol);
  if (full_sym.isEmpty() || !message.is_object()) return;
  QString tf;
  if (const Json* v = present(message, "timeframe"); v && v->is_string()) {
    tf = QString::fromStdString(v->get<std::string>());
  } else if (const Json* w = present(message, "tf"); w && w->is_string()) {
    tf = QString::fromStdString(w->get<std::string>());
  }
  tf = upper_tf(tf);
  const QString push = QStringLiteral("push");
  auto bar = _coerce_bar(message, full_sym, tf, push);
  if (!bar) return;
  std::vector<LiveFeedBar> list{*bar};
  try {
    list = _filter_stale_live_bars(full_sym, tf, std::move(list), push);
  } catch (...) {
    list = {*bar};
  }
  list = _canonicalize_live_bar0_bars(full_sym, tf, std::move(list), push);
  if (list.empty()) return;
  const LiveFeedBar b = list.back();
  _promote_closed_current_bar(full_sym, tf, b.time);
  std::int64_t prev = 0;
  {
    std::lock_guard<std::mutex> guard(_lock);
    prev = _tail_bookkeeping_locked({full_sym, tf}, b.time);
    _chart_last_bar_cache[{full_sym, tf}] = b;
  }
  _write_forming_bar(full_sym, tf, b);
  _apply_gap_rule(full_sym, tf, prev, b.time);
  _emit_last_bar(full_sym, tf, b);
}

void LiveFeedEngine::_handle_live_tick(const Json& message, const QString& full_symbol) {
  const QString full_sym = _normalize_full_symbol(full_symbol);
  if (full_sym.isEmpty() || !message.is_object()) return;
  const double now = _wall();
  {
    std::lock_guard<std::mutex> guard(_lock);
    _symbol_last_tick_recv[full_sym] = now;
  }
  std::int64_t tick_us = 0;
  for (const char* name : {"tick_time", "time", "t", "open_time"}) {
    if (const Json* v = present(message, name)) {
      tick_us = _epoch_number_to_microseconds(*v);
      break;
    }
  }
  const std::int64_t tick_sec = tick_us / 1'000'000;
  std::int64_t seq = 0;
  if (tick_us > 0) {
    std::lock_guard<std::mutex> guard(_lock);
    seq = ++_live_tick_seq;
  }
  std::int64_t offset = 0;
  for (const char* name : {"utc_offset_sec", "utc_offset", "u"}) {
    const Json* v = present(message, name);
    if (v == nullptr || v->is_boolean()) continue;
    const std::int64_t o = json_whole_value(*v);
    if (o != 0) {
      offset = (o >= -720 && o <= 720) ? o * 60 : o;
      break;
    }
  }
  if (offset == 0) offset = _store_utc_offset(full_sym, QStringLiteral("M1"));
  const double bid = number_or_zero(present(message, "bid"));
  const double ask = number_or_zero(present(message, "ask"));
  double price = 0.0;
  if (const Json* c = present(message, "c")) {
    price = number_or_zero(c);
  } else {
    price = bid != 0.0 ? bid : ask;
  }

  std::set<Pair> subs;
  std::set<Pair> streamed;
  std::set<Pair> loaded;
  std::map<Pair, double> last_recv;
  {
    std::lock_guard<std::mutex> guard(_lock);
    subs = _subs;
    streamed = _stream_targets;
    streamed.insert(_stream_subscribed.begin(), _stream_subscribed.end());
    loaded = _stream_loaded;
    last_recv = _chart_last_recv;
  }
  const QString push = QStringLiteral("push");
  for (const auto& sub : subs) {
    if (_normalize_full_symbol(sub.first) != full_sym) continue;
    const QString tf = upper_tf(sub.second);
    const Pair pair{full_sym, tf};
    if (streamed.count(pair)) {
      auto it = last_recv.find(pair);
      if (!_stream_chart_needs_tick_fallback(loaded.count(pair) != 0, it == last_recv.end() ? 0.0 : it->second,
                                             now)) {
        continue;
      }
    }
    const std::int64_t span = tf_seconds(tf);
    const auto forming = _store_current_bar(full_sym, tf, true);
    std::int64_t anchor = (forming && forming->time > 0) ? forming->time : 0;
    if (anchor == 0) anchor = _store_last_bar_time(full_sym, tf).value_or(0);
    const std::int64_t open_t = _resolve_tick_bucket_open_time(tick_sec, span, anchor, offset);
    LiveFeedBar bar;
    bar.time = open_t;
    const bool continues = forming && forming->time == open_t;
    if (continues) {
      bar.open = forming->open;
      bar.high = std::max(forming->high, price);
      bar.low = std::min(forming->low == 0.0 ? price : forming->low, price);
    } else {
      bar.open = bar.high = bar.low = price;
    }
    bar.close = price;
    bar.volume = number_or_zero(present(message, "v"));
    bar.bid = bid;
    bar.ask = ask;
    bar.set_flag(LiveFeedBar::HAS_BID);
    bar.set_flag(LiveFeedBar::HAS_ASK);
    if (tick_us > 0) {
      bar.tick_time_us = bar.close_tick_us = tick_us;
      bar.set_flag(LiveFeedBar::HAS_TICK_TIME_US);
      bar.set_flag(LiveFeedBar::HAS_CLOSE_TICK_US);
      if (!continues) {
        bar.open_tick_us = tick_us;
        bar.set_flag(LiveFeedBar::HAS_OPEN_TICK_US);
      }
    }
    if (seq > 0) {
      bar.tick_seq = bar.close_tick_seq = seq;
      bar.set_flag(LiveFeedBar::HAS_TICK_SEQ);
      bar.set_flag(LiveFeedBar::HAS_CLOSE_TICK_SEQ);
      if (!continues) {
        bar.open_tick_seq = seq;
        bar.set_flag(LiveFeedBar::HAS_OPEN_TICK_SEQ);
      }
    }
    std::vector<LiveFeedBar> list{bar};
    try {
      list = _filter_stale_live_bars(full_sym, tf, std::move(list), push);
    } catch (...) {
      list = {bar};
    }
    list = _canonicalize_live_bar0_bars(full_sym, tf, std::move(list), push);
    if (list.empty()) continue;
    const LiveFeedBar b = list.back();
    _promote_closed_current_bar(full_sym, tf, b.time);
    std::int64_t prev = 0;
    {
      std::lock_guard<std::mutex> guard(_lock);
      prev = _tail_bookkeeping_locked(pair, b.time);
      _chart_last_bar_cache[pair] = b;
    }
    _write_forming_bar(full_sym, tf, b);
    _apply_gap_rule(full_sym, tf, prev, b.time);
    _emit_last_bar(full_sym, tf, b);
  }
}

}  // namespace orvanta
