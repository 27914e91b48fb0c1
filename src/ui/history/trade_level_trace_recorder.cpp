#include "ui/history/trade_level_trace_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include <QDateTime>
#include <QStringList>

#include "core/state_store.h"
#include "ui/history/history_values.h"

namespace orvanta {

namespace {

using history::json_int;
using history::json_int_value;

constexpr char STATE_KEY_TRADE_LEVEL_TRACES[] = "trade_history.level_traces.v1";

std::string kind_key(const QString& kind, const char* suffix) {
  return kind.toStdString() + suffix;
}

Json level_json(std::optional<double> v) { return v ? Json(*v) : Json(nullptr); }

std::string lower_text(const Json& object, const char* key) {
  return history::json_text_member(object, key).toLower().toStdString();
}

QString value_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return QString::fromLatin1(buf);
}

std::string ticket_text(std::int64_t ticket) { return std::to_string(ticket); }

void erase_pending(Json& trace, const QString& kind, bool* changed) {
  for (const char* suffix : {"_value", "_removed", "_until_ms"}) {
    const std::string key = "pending_" + kind.toStdString() + suffix;
    if (trace.contains(key)) {
      trace.erase(key);
      if (changed) *changed = true;
    }
  }
}

}  // namespace

TradeLevelTraceRecorder::TradeLevelTraceRecorder(StateStore* store, Clock clock, QTimeZone zone)
    : store_(store), clock_(std::move(clock)), zone_(std::move(zone)) {}

QString TradeLevelTraceRecorder::_trade_level_trace_state_key() {
  return QString::fromLatin1(STATE_KEY_TRADE_LEVEL_TRACES);
}

std::int64_t TradeLevelTraceRecorder::now_ms() const {
  return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

std::optional<double> TradeLevelTraceRecorder::_normalize_trade_trace_level(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || *value <= 0.0) return std::nullopt;
  return value;
}

std::optional<double> TradeLevelTraceRecorder::_normalize_trade_trace_level(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const double v = history::json_double_value(value, 0.0);
  return _normalize_trade_trace_level(std::optional<double>(v));
}

bool TradeLevelTraceRecorder::_trade_trace_levels_match(std::optional<double> a, std::optional<double> b) {
  a = _normalize_trade_trace_level(a);
  b = _normalize_trade_trace_level(b);
  if (!a || !b) return !a && !b;
  const double tol = std::max(1e-9, std::max({std::fabs(*a), std::fabs(*b), 1.0}) * 1e-8);
  return std::fabs(*a - *b) <= tol;
}

QString TradeLevelTraceRecorder::_trade_level_change_direction(const QString&, const QString& side,
                                                               std::optional<double> previous,
                                                               std::optional<double> current) {
  previous = _normalize_trade_trace_level(previous);
  current = _normalize_trade_trace_level(current);
  if (!previous || !current) return QStringLiteral("set");
  if (_trade_trace_levels_match(previous, current)) return QStringLiteral("same");
  const bool higher = *current > *previous;
  const bool better = side.trimmed().toLower() == QLatin1String("sell") ? !higher : higher;
  return better ? QStringLiteral("better") : QStringLiteral("worse");
}

void TradeLevelTraceRecorder::write(const Json& object) {
  if (!store_) return;
  try {
    store_->set_state(_trade_level_trace_state_key(), QString::fromStdString(json_ordinary(object, false)));
  } catch (...) {
    // A failed write keeps the object in memory; the next change retries.
  }
}

Json& TradeLevelTraceRecorder::_load_trade_level_traces() {
  if (_trade_level_traces_cache) return *_trade_level_traces_cache;
  QString text = QStringLiteral("{}");
  if (store_) {
    try {
      text = store_->get_state(_trade_level_trace_state_key(), QStringLiteral("{}"));
    } catch (...) {
      text = QStringLiteral("{}");
    }
  }
  Json root = json_parse(text).value_or(Json::object());
  if (!root.is_object()) root = Json::object();
  if (!root.contains("accounts") || !root["accounts"].is_object()) {
    // Older files kept the accounts map at the top level.
    const bool all_objects =
        std::all_of(root.begin(), root.end(), [](const Json& v) { return v.is_object(); });
    Json accounts = all_objects ? root : Json::object();
    root = Json::object();
    root["accounts"] = std::move(accounts);
  }
  bool changed = false;
  for (auto& [account, traces] : root["accounts"].items()) {
    (void)account;
    if (!traces.is_object()) {
      traces = Json::object();
      changed = true;
      continue;
    }
    for (auto it = traces.begin(); it != traces.end();) {
      if (!it->is_object()) {
        it = traces.erase(it);
        changed = true;
      } else {
        if (_trade_level_trace_sync_summary(*it)) changed = true;
        ++it;
      }
    }
  }
  _trade_level_traces_cache = std::move(root);
  if (changed) write(*_trade_level_traces_cache);
  return *_trade_level_traces_cache;
}

void TradeLevelTraceRecorder::_save_trade_level_traces() {
  Json& root = _load_trade_level_traces();
  for (auto& [account, traces] : root["accounts"].items()) {
    (void)account;
    if (!traces.is_object()) continue;
    for (auto& trace : traces) {
      if (trace.is_object()) _trade_level_trace_sync_summary(trace);
    }
  }
  write(root);
}

const Json* TradeLevelTraceRecorder::find_trace(const QString& account_key, std::int64_t ticket) {
  if (account_key.isEmpty() || ticket <= 0) return nullptr;
  const Json& accounts = _load_trade_level_traces()["accounts"];
  const auto acc = accounts.find(account_key.toStdString());
  if (acc == accounts.end() || !acc->is_object()) return nullptr;
  const auto it = acc->find(ticket_text(ticket));
  return it == acc->end() || !it->is_object() ? nullptr : &*it;
}

Json* TradeLevelTraceRecorder::_ensure_trade_level_trace(const QString& account_key, std::int64_t ticket,
                                                          const QString& symbol, const QString& side,
                                                          std::int64_t open_time, std::int64_t open_time_msc) {
  if (account_key.trimmed().isEmpty() || ticket <= 0) return nullptr;
  Json& accounts = _load_trade_level_traces()["accounts"];
  Json& traces = accounts[account_key.toStdString()];
  if (!traces.is_object()) traces = Json::object();
  Json& trace = traces[ticket_text(ticket)];
  // Summaries follow every change of events or side, and were brought in line
  // at load; a poll that changes nothing here renders none of them again.
  bool changed = false;
  if (!trace.is_object()) {
    changed = true;
    trace = Json::object();
    trace["id"] = ticket;
    trace["symbol"] = "";
    trace["side"] = "";
    trace["open_time"] = 0;
    trace["open_time_msc"] = 0;
    trace["updated_ms"] = 0;
    trace["last_seen_ms"] = 0;
    trace["last_live_sl"] = nullptr;
    trace["last_live_tp"] = nullptr;
    trace["sl_events"] = Json::array();
    trace["tp_events"] = Json::array();
  }
  const QString sym = symbol.trimmed().toUpper();
  if (history::json_text_member(trace, "symbol").isEmpty() && !sym.isEmpty()) {
    trace["symbol"] = sym.toStdString();
    changed = true;
  }
  const QString sd = side.trimmed().toLower();
  if (history::json_text_member(trace, "side").isEmpty() && !sd.isEmpty()) {
    trace["side"] = sd.toStdString();
    changed = true;
  }
  if (json_int(trace, "open_time") == 0 && open_time > 0) {
    trace["open_time"] = open_time;
    changed = true;
  }
  if (json_int(trace, "open_time_msc") == 0 && open_time_msc > 0) {
    trace["open_time_msc"] = open_time_msc;
    changed = true;
  }
  if (changed) _trade_level_trace_sync_summary(trace);
  return &trace;
}

bool TradeLevelTraceRecorder::_append_trade_level_trace_event(Json& trace, const QString& kind,
                                                              std::optional<double> value, std::int64_t event_ms,
                                                              const QString& side, const QString& source,
                                                              const QString& direction_override) {
  if (kind != QLatin1String("sl") && kind != QLatin1String("tp")) return false;
  const std::string live_key = kind_key(kind, "").insert(0, "last_live_");
  const std::string events_key = kind_key(kind, "_events");
  const auto level = _normalize_trade_trace_level(value);
  const auto previous = trace.contains(live_key) ? _normalize_trade_trace_level(trace[live_key]) : std::nullopt;
  if (!trace[events_key].is_array()) trace[events_key] = Json::array();
  Json& events = trace[events_key];
  auto push = [&](Json event) {
    events.push_back(std::move(event));
    if (events.size() > MAX_EVENTS) events.erase(events.begin(), events.begin() + (events.size() - MAX_EVENTS));
  };
  if (!level && direction_override.trimmed().toLower() == QLatin1String("removed")) {
    const bool any_level = std::any_of(events.begin(), events.end(), [](const Json& e) {
      return e.is_object() && e.contains("value") && _normalize_trade_trace_level(e["value"]).has_value();
    });
    if (!previous && !any_level) return false;
    if (!events.empty() && events.back().is_object() && lower_text(events.back(), "direction") == "removed") {
      return false;
    }
    Json event = Json::object();
    event["time_msc"] = event_ms;
    event["value"] = nullptr;
    event["direction"] = "removed";
    event["source"] = source.toStdString();
    push(std::move(event));
    trace[live_key] = nullptr;
    trace["updated_ms"] = event_ms;
    _trade_level_trace_sync_summary(trace);
    return true;
  }
  if (!level) {
    if (!previous) return false;
    trace[live_key] = nullptr;
    trace["updated_ms"] = event_ms;
    return true;
  }
  if (previous && _trade_trace_levels_match(previous, level)) return false;
  Json event = Json::object();
  event["time_msc"] = event_ms;
  event["value"] = *level;
  event["direction"] = _trade_level_change_direction(kind, side, previous, level).toStdString();
  event["source"] = source.toStdString();
  push(std::move(event));
  trace[live_key] = *level;
  trace["updated_ms"] = event_ms;
  _trade_level_trace_sync_summary(trace);
  return true;
}

TradeLevelTraceRecorder::GuardResult TradeLevelTraceRecorder::_trade_level_trace_live_value_guard(
    Json* trace, const QString& kind, std::optional<double> polled, std::int64_t now) {
  polled = _normalize_trade_trace_level(polled);
  GuardResult track{true, polled, false};
  if (!trace) return track;
  const std::string value_key = "pending_" + kind.toStdString() + "_value";
  const std::string removed_key = "pending_" + kind.toStdString() + "_removed";
  const std::string until_key = "pending_" + kind.toStdString() + "_until_ms";
  const bool has_value = trace->contains(value_key);
  const bool has_removed = trace->contains(removed_key) && json_truthy((*trace)[removed_key]);
  const std::int64_t until = json_int(*trace, until_key.c_str());
  if (!has_value && !has_removed && until <= 0 && !trace->contains(removed_key) && !trace->contains(until_key)) {
    return track;
  }
  if (until > 0 && now <= until && (has_value || has_removed)) {
    if (has_removed) {
      if (polled) return {false, polled, false};
      erase_pending(*trace, kind, nullptr);
      return {true, std::nullopt, true};
    }
    const auto pending = _normalize_trade_trace_level((*trace)[value_key]);
    if (polled && _trade_trace_levels_match(pending, polled)) {
      erase_pending(*trace, kind, nullptr);
      return {true, polled, true};
    }
    return {false, polled, false};
  }
  bool removed_any = false;
  erase_pending(*trace, kind, &removed_any);
  return {true, polled, removed_any};
}

void TradeLevelTraceRecorder::_track_trade_level_histories_from_positions(const QString& account_key,
                                                                          const Json& positions) {
  if (account_key.trimmed().isEmpty() || !positions.is_array()) return;
  const std::int64_t now = now_ms();
  bool changed = false;
  for (const auto& pos : positions) {
    if (!pos.is_object()) continue;
    std::int64_t ticket = json_int(pos, "ticket");
    if (ticket <= 0) ticket = json_int(pos, "position");
    if (ticket <= 0) continue;
    const std::int64_t type = json_int(pos, "type", -1);
    const QString side = type == 0 ? QStringLiteral("buy") : type == 1 ? QStringLiteral("sell") : QString();
    Json* trace = _ensure_trade_level_trace(account_key, ticket, history::json_text_member(pos, "symbol"), side,
                                            json_int(pos, "time"), json_int(pos, "time_msc"));
    if (!trace) continue;
    (*trace)["last_seen_ms"] = now;
    for (const char* kind_c : {"sl", "tp"}) {
      const QString kind = QString::fromLatin1(kind_c);
      const double raw = history::json_double(pos, kind_c);
      const std::optional<double> polled = raw > 0 ? std::optional<double>(raw) : std::nullopt;
      const GuardResult g = _trade_level_trace_live_value_guard(trace, kind, polled, now);
      if (g.pending_changed) changed = true;
      if (g.track && _append_trade_level_trace_event(*trace, kind, g.value, now, side, QStringLiteral("live"))) {
        changed = true;
      }
    }
  }
  if (changed) _save_trade_level_traces();
}

void TradeLevelTraceRecorder::_mark_trade_level_histories_closed(const QString& account_key,
                                                                 const std::vector<std::int64_t>& tickets) {
  if (account_key.trimmed().isEmpty()) return;
  std::set<std::int64_t> ordered;
  for (auto t : tickets) {
    if (t > 0) ordered.insert(t);
  }
  if (ordered.empty()) return;
  Json& accounts = _load_trade_level_traces()["accounts"];
  const auto acc = accounts.find(account_key.toStdString());
  if (acc == accounts.end() || !acc->is_object()) return;
  const std::int64_t now = now_ms();
  bool marked = false;
  for (auto t : ordered) {
    const auto it = acc->find(ticket_text(t));
    if (it == acc->end() || !it->is_object()) continue;
    Json& trace = *it;
    trace["closed_seen_ms"] = now;
    trace["last_live_sl"] = nullptr;
    trace["last_live_tp"] = nullptr;
    erase_pending(trace, QStringLiteral("sl"), nullptr);
    erase_pending(trace, QStringLiteral("tp"), nullptr);
    trace["updated_ms"] = now;
    _trade_level_trace_sync_summary(trace);
    marked = true;
  }
  if (marked) _save_trade_level_traces();
}

void TradeLevelTraceRecorder::_record_trade_level_modify_result(const QString& account_key,
                                                                const Json& live_positions, std::int64_t ticket,
                                                                std::optional<double> sl, std::optional<double> tp) {
  if (account_key.trimmed().isEmpty() || ticket <= 0) return;
  QString side;
  QString symbol;
  std::int64_t open_time = 0;
  std::int64_t open_time_msc = 0;
  if (live_positions.is_array()) {
    for (const auto& pos : live_positions) {
      if (!pos.is_object()) continue;
      std::int64_t t = json_int(pos, "ticket");
      if (t <= 0) t = json_int(pos, "position");
      if (t != ticket) continue;
      const std::int64_t type = json_int(pos, "type", -1);
      side = type == 0 ? QStringLiteral("buy") : type == 1 ? QStringLiteral("sell") : QString();
      symbol = history::json_text_member(pos, "symbol");
      open_time = json_int(pos, "time");
      open_time_msc = json_int(pos, "time_msc");
      break;
    }
  }
  Json* trace = _ensure_trade_level_trace(account_key, ticket, symbol, side, open_time, open_time_msc);
  if (!trace) return;
  const std::int64_t now = now_ms();
  bool changed = false;
  for (const auto& [kind_c, given] : {std::pair{"sl", sl}, std::pair{"tp", tp}}) {
    if (!given) continue;
    const QString kind = QString::fromLatin1(kind_c);
    const std::string base = std::string("pending_") + kind_c;
    const auto level = _normalize_trade_trace_level(given);
    if (level) {
      (*trace)[base + "_value"] = *level;
      trace->erase(base + "_removed");
    } else {
      trace->erase(base + "_value");
      (*trace)[base + "_removed"] = true;
    }
    (*trace)[base + "_until_ms"] = now + CONFIRM_WINDOW_MS;
    if (_append_trade_level_trace_event(*trace, kind, level, now, side, QStringLiteral("modify"),
                                        level ? QString() : QStringLiteral("removed"))) {
      changed = true;
    }
  }
  if (changed) _save_trade_level_traces();
}

TradeLevelTraceRecorder::Summary TradeLevelTraceRecorder::_trade_level_trace_render_summary(
    const Json& trace, const QString& kind) const {
  return render_summary(trace, kind, zone_);
}

TradeLevelTraceRecorder::Summary TradeLevelTraceRecorder::render_summary(const Json& trace, const QString& kind,
                                                                         const QTimeZone& zone) {
  struct Event {
    std::int64_t time = 0;
    std::optional<double> value;
    std::string direction;
    std::string source;
  };
  Summary empty;
  empty.tooltip = QStringLiteral("No recorded levels.");
  if (!trace.is_object()) return empty;
  const std::string events_key = kind.trimmed().toLower().toStdString() + "_events";
  const auto list_it = trace.find(events_key);
  if (list_it == trace.end() || !list_it->is_array()) return empty;

  std::vector<Event> events;
  for (const auto& raw : *list_it) {
    if (!raw.is_object()) continue;
    Event e;
    e.time = json_int(raw, "time_msc");
    e.direction = lower_text(raw, "direction");
    e.source = lower_text(raw, "source");
    if (e.source.empty()) e.source = "live";
    if (e.direction == "removed") {
      events.push_back(e);
      continue;
    }
    e.value = raw.contains("value") ? _normalize_trade_trace_level(raw["value"]) : std::nullopt;
    if (e.value) events.push_back(e);
  }
  if (events.empty()) return empty;

  // A modify seen back by a poll that was already under way with the old
  // level, then the new level again, is one change.
  std::vector<Event> collapsed;
  for (std::size_t i = 0; i < events.size();) {
    if (i + 2 < events.size()) {
      const Event& e0 = events[i];
      const Event& e1 = events[i + 1];
      const Event& e2 = events[i + 2];
      if (e0.source == "modify" && e1.source == "live" && _trade_trace_levels_match(e0.value, e2.value) &&
          !_trade_trace_levels_match(e0.value, e1.value) && std::llabs(e1.time - e0.time) <= ECHO_WINDOW_MS &&
          std::llabs(e2.time - e1.time) <= ECHO_WINDOW_MS) {
        collapsed.push_back(e0);
        i += 3;
        continue;
      }
    }
    collapsed.push_back(events[i]);
    ++i;
  }

  const QString side = history::json_text_member(trace, "side");
  std::vector<Event> canonical;
  std::optional<double> previous;
  for (Event e : collapsed) {
    if (e.direction == "removed") {
      if (!previous) continue;
      e.value.reset();
      canonical.push_back(e);
      previous.reset();
      continue;
    }
    if (previous && _trade_trace_levels_match(previous, e.value)) continue;
    e.direction = previous ? _trade_level_change_direction(kind, side, previous, e.value).toStdString() : "set";
    previous = e.value;
    canonical.push_back(e);
  }
  if (canonical.empty()) return empty;

  Summary out;
  QStringList marks;
  QStringList lines;
  int n = 0;
  for (const Event& e : canonical) {
    Json j = Json::object();
    j["time_msc"] = e.time;
    j["value"] = level_json(e.value);
    j["direction"] = e.direction;
    j["source"] = e.source;
    out.events.push_back(std::move(j));
    QString mark = QString(QChar(0x2013));
    QString label = QStringLiteral("Set");
    if (e.direction == "better") {
      mark = QString(QChar(0x2191));
      label = QStringLiteral("Better");
    } else if (e.direction == "worse") {
      mark = QString(QChar(0x2193));
      label = QStringLiteral("Worse");
    } else if (e.direction == "removed") {
      mark = QStringLiteral("*");
      label = QStringLiteral("Removed");
    }
    marks << mark;
    const QString when = e.time > 0
                             ? QDateTime::fromMSecsSinceEpoch(e.time, zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             : QStringLiteral("unknown time");
    QString line = QString::number(++n) + QStringLiteral(". ") + label + QLatin1Char(' ') + when;
    if (e.value) line += QStringLiteral(" -> ") + value_text(*e.value);
    lines << line;
  }
  out.change_count = std::max(0, static_cast<int>(canonical.size()) - 1);
  out.text = marks.join(QLatin1Char(' ')) + QStringLiteral(" (") + QString::number(out.change_count) +
             QLatin1Char(')');
  out.tooltip = lines.join(QLatin1Char('\n'));
  return out;
}

bool TradeLevelTraceRecorder::_trade_level_trace_sync_summary(Json& trace) const {
  if (!trace.is_object()) return false;
  bool changed = false;
  for (const char* kind_c : {"sl", "tp"}) {
    const QString kind = QString::fromLatin1(kind_c);
    const Summary s = render_summary(trace, kind, zone_);
    const std::string k = kind_c;
    auto set_if = [&](const std::string& key, Json value) {
      const auto it = trace.find(key);
      if (it != trace.end() && *it == value) return;
      trace[key] = std::move(value);
      changed = true;
    };
    set_if(k + "_events", s.events);
    set_if(k + "_histogram_text", s.text.toStdString());
    set_if(k + "_change_count", s.change_count);
    set_if(k + "_histogram_tooltip", s.tooltip.toStdString());
  }
  return changed;
}

}  // namespace orvanta
