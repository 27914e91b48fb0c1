/*
 * Keeps, by account and ticket, a history of stop-loss and take-profit changes in one JSON object
 * that is cached in memory and written to the state store. Polled positions and successful
 * modifies both end in append_event, which compares a new level with the last live one and logs a
 * change. A modify also leaves pending members on its trace, and live_value_guard reads them to
 * hold back polls that still show the old level. The summary sync then renders the events to text,
 * count and tooltip, and replaces the stored events with the cleaned list. Adding a trace can move
 * the others in memory, so the poll looks its trace up anew for each position.
 */
#include "ui/history/trade_level_trace_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <QDateTime>
#include <QStringList>

#include "core/state_store.h"
#include "trading/json_member.h"
#include "ui/history/history_values.h"

namespace orvanta {

namespace {

using history::json_int_value;

// history::json_int and its kin over the length-first member lookup: the
// poll reads a handful of members of every position and trace.
std::int64_t json_int(const Json& object, std::string_view key, std::int64_t fallback = 0) {
  const Json* v = json_member(object, key);
  return v != nullptr ? json_int_value(*v, fallback) : fallback;
}

// Where init_trace puts a trace's members. Traces read back from the store
// keep that order, so the poll tries these places first.
constexpr std::size_t PLACE_SYMBOL = 1;
constexpr std::size_t PLACE_SIDE = 2;
constexpr std::size_t PLACE_OPEN_TIME = 3;
constexpr std::size_t PLACE_OPEN_TIME_MSC = 4;
constexpr std::size_t PLACE_LAST_SEEN = 6;

// Reads 0 for a missing member, which fill_trace_identity takes as "open time not known yet".
std::int64_t trace_int(const Json& trace, std::string_view key, std::size_t place) {
  const Json* v = json_member(trace, key, place);
  return v != nullptr ? json_int_value(*v, 0) : 0;
}

double json_double(const Json& object, std::string_view key, double fallback = 0.0) {
  const Json* v = json_member(object, key);
  return v != nullptr ? history::json_double_value(*v, fallback) : fallback;
}

// The string test has to come before get_ref, which throws on another type. Missing, non-string
// and blank members all come back as empty text, so callers test for one case only.
QString json_text_member(const Json& object, std::string_view key) {
  const Json* v = json_member(object, key);
  if (v == nullptr || !v->is_string()) return {};
  return QString::fromStdString(v->get_ref<const std::string&>()).trimmed();
}

constexpr char STATE_KEY_TRADE_LEVEL_TRACES[] = "trade_history.level_traces.v1";

// A removed level is stored as JSON null, not as 0, so it stays distinct from a number.
Json level_json(std::optional<double> v) { return v ? Json(*v) : Json(nullptr); }

std::string lower_text(const Json& object, std::string_view key) {
  return json_text_member(object, key).toLower().toStdString();
}

// %g keeps six significant digits and drops trailing zeros: 1.10500 becomes "1.105". Only the
// tooltip uses this text; the stored event keeps the full double.
QString value_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return QString::fromLatin1(buf);
}

std::string ticket_text(std::int64_t ticket) { return std::to_string(ticket); }

// Sets *changed when a key was really there and never resets it, so a caller can tell a real
// cleanup from a call that found nothing. Null means the caller does not need to know.
void erase_pending_keys(Json& trace, const std::string* const (&keys)[3], bool* changed) {
  for (const std::string* key : keys) {
    if (trace.contains(*key)) {
      trace.erase(*key);
      if (changed) *changed = true;
    }
  }
}

void erase_pending(Json& trace, const QString& kind, bool* changed) {
  const std::string base = "pending_" + kind.toStdString();
  const std::string value = base + "_value";
  const std::string removed = base + "_removed";
  const std::string until = base + "_until_ms";
  erase_pending_keys(trace, {&value, &removed, &until}, changed);
}

// An ASCII first character that is not a space: the trimmed text is not
// empty. Anything else takes the full check.
bool surely_not_blank(const Json* v) {
  // The pointer must not be null; text_member_blank checks that first. Bytes from 0x7f up are left
  // to the full check because a non-ASCII space, such as a no-break space, starts with such a byte
  // in UTF-8.
  if (!v->is_string()) return false;
  const std::string& s = v->get_ref<const std::string&>();
  if (s.empty()) return false;
  const auto c = static_cast<unsigned char>(s.front());
  return c > 0x20 && c < 0x7f;
}

// A member that is missing or not a string counts as blank too, so fill_trace_identity will
// replace it.
bool text_member_blank(const Json& object, std::string_view key, std::size_t place) {
  const Json* v = json_member(object, key, place);
  if (v != nullptr && surely_not_blank(v)) return false;
  return json_text_member(object, key).isEmpty();
}

// Fills what the trace does not know yet of its position. The position's
// symbol and open times are read only when the trace lacks them.
template <typename SymbolFn, typename TimeFn>
bool fill_trace_identity(Json& trace, SymbolFn&& symbol, const QString& side, TimeFn&& open_time_of) {
  // Known values are never overwritten: the first usable symbol, side or open time stays for the
  // life of the trace. The result tells the caller to sync the summary, since the side decides
  // which changes count as better.
  bool changed = false;
  if (text_member_blank(trace, "symbol", PLACE_SYMBOL)) {
    const QString sym = symbol().trimmed().toUpper();
    if (!sym.isEmpty()) {
      trace["symbol"] = sym.toStdString();
      changed = true;
    }
  }
  // An empty side means the position's type was neither 0 nor 1. The trace then stays blank here,
  // and a later poll with a known type can still fill it.
  if (!side.isEmpty() && text_member_blank(trace, "side", PLACE_SIDE)) {
    const QString sd = side.trimmed().toLower();
    if (!sd.isEmpty()) {
      trace["side"] = sd.toStdString();
      changed = true;
    }
  }
  for (const auto& [key, place] :
       {std::pair{"open_time", PLACE_OPEN_TIME}, std::pair{"open_time_msc", PLACE_OPEN_TIME_MSC}}) {
    if (trace_int(trace, key, place) != 0) continue;
    // Zero or negative times are treated as unknown and not stored, so the member stays 0 and is
    // tried again next time.
    if (const std::int64_t t = open_time_of(key); t > 0) {
      trace[key] = t;
      changed = true;
    }
  }
  return changed;
}

// Walks all members because pending ones are added after the init_trace members and have no fixed
// place. The trace must already be an object, or get_ref throws.
bool has_pending_key(const Json& trace) {
  static constexpr std::string_view prefix = "pending_";
  for (const auto& entry : trace.get_ref<const Json::object_t&>()) {
    const std::string& k = entry.first;
    if (!k.empty() && k.front() == 'p' && std::string_view(k).starts_with(prefix)) return true;
  }
  return false;
}

// The order of these assignments matters: the PLACE_ constants and the places in KindKeys count on
// it. With "id" at 0, "symbol" lands at 1, "last_seen_ms" at 6, "last_live_sl" at 7 and
// "tp_events" at 10. Add new members at the end, or change the places along with the order.
void init_trace(Json& trace, std::int64_t ticket) {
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

}  // namespace

// The member names of one kind, built once so that a poll does not put the same strings together
// for each position. For "sl" they are last_live_sl, sl_events, pending_sl_value,
// pending_sl_removed and pending_sl_until_ms.
struct TradeLevelTraceRecorder::KindKeys {
  const char* name;
  QString kind;
  std::string live;
  std::string events;
  std::string pending_value;
  std::string pending_removed;
  std::string pending_until;
  std::size_t live_place;  // as init_trace lays them out
  std::size_t events_place;

  KindKeys(const char* k, std::size_t live_at, std::size_t events_at)
      : name(k),
        kind(QString::fromLatin1(k)),
        live(std::string("last_live_") + k),
        events(std::string(k) + "_events"),
        pending_value(std::string("pending_") + k + "_value"),
        pending_removed(std::string("pending_") + k + "_removed"),
        pending_until(std::string("pending_") + k + "_until_ms"),
        live_place(live_at),
        events_place(events_at) {}

  // Matches the exact lower-case names and returns null for anything else. The two objects are
  // function statics, so the pointers stay valid and can be kept, as the poll does in its own
  // static array.
  static const KindKeys* of(const QString& kind) {
    static const KindKeys sl("sl", 7, 9);
    static const KindKeys tp("tp", 8, 10);
    if (kind == QLatin1String("sl")) return &sl;
    if (kind == QLatin1String("tp")) return &tp;
    return nullptr;
  }
};

TradeLevelTraceRecorder::TradeLevelTraceRecorder(StateStore* store, Clock clock, QTimeZone zone)
    : store_(store), clock_(std::move(clock)), zone_(std::move(zone)) {}

QString TradeLevelTraceRecorder::_trade_level_trace_state_key() {
  return QString::fromLatin1(STATE_KEY_TRADE_LEVEL_TRACES);
}

// An empty clock, the constructor's default, falls back to the system time.
std::int64_t TradeLevelTraceRecorder::now_ms() const {
  return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

// The one rule for what counts as a level: finite and above 0. A position with no stop that
// reports 0.0 therefore has no level, the same as an absent value, NaN or a negative number.
std::optional<double> TradeLevelTraceRecorder::_normalize_trade_trace_level(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || *value <= 0.0) return std::nullopt;
  return value;
}

std::optional<double> TradeLevelTraceRecorder::_normalize_trade_trace_level(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const double v = history::json_double_value(value, 0.0);
  return _normalize_trade_trace_level(std::optional<double>(v));
}

// The tolerance grows with the price so that rounding noise is not logged as a change. The scale
// is at least 1: near 1.1 the levels may differ by about 1.1e-8, near 2000 by 2e-5. Two absent
// levels match; an absent one and a real one do not.
bool TradeLevelTraceRecorder::_trade_trace_levels_match(std::optional<double> a, std::optional<double> b) {
  a = _normalize_trade_trace_level(a);
  b = _normalize_trade_trace_level(b);
  if (!a || !b) return !a && !b;
  const double tol = std::max(1e-9, std::max({std::fabs(*a), std::fabs(*b), 1.0}) * 1e-8);
  return std::fabs(*a - *b) <= tol;
}

// Judged by side alone, so both kinds follow one rule: higher is better, and for a sell lower is
// better. A sell stop going from 1.2050 to 1.2000 is "better", the same move on a buy is "worse".
// An empty side is judged like a buy. "set" is returned whenever either end has no level.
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

// Reads the store once; later calls return the cached object, so edits made through the reference
// are what the next write stores. A failed read or text that does not parse gives an empty set of
// accounts instead of an error.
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
    // The top level is taken as an accounts map only if all its values are objects; an empty
    // object passes too and gives no accounts. One value of another type, as in {"accounts": 5},
    // makes the whole content be dropped.
    Json accounts = all_objects ? root : Json::object();
    root = Json::object();
    root["accounts"] = std::move(accounts);
  }
  bool changed = false;
  // Repairs what was read, so later code finds an object for each account and trace. Summaries are
  // rendered again as well, because _ensure_trade_level_trace counts on them being in line from
  // here on.
  for (auto& [account, traces] : root["accounts"].items()) {
    (void)account;
    if (!traces.is_object()) {
      traces = Json::object();
      changed = true;
      continue;
    }
    for (auto it = traces.begin(); it != traces.end();) {
      if (!it->is_object()) {
        // erase returns the entry after the removed one, so the iterator moves on only in the
        // other branch.
        it = traces.erase(it);
        changed = true;
      } else {
        if (_trade_level_trace_sync_summary(*it)) changed = true;
        ++it;
      }
    }
  }
  _trade_level_traces_cache = std::move(root);
  // Written back only if a repair or a summary changed something. Wrapping an old top-level map
  // does not count as a change, so the new shape reaches the store with the next write.
  if (changed) write(*_trade_level_traces_cache);
  return *_trade_level_traces_cache;
}

// Brings the summaries of all accounts in line before writing, not only those of the trace that
// changed, so the cost grows with the number of stored traces. Callers therefore save once, after
// their loop.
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

// Looks up with find and not with [], which would add an empty entry for an unknown account or
// ticket.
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
  // [] adds a null entry for a new ticket, and the is_object test below then turns it into a fresh
  // trace. An entry of a wrong type is reset in the same way.
  Json& trace = traces[ticket_text(ticket)];
  // Summaries follow every change of events or side, and were brought in line
  // at load; a poll that changes nothing here renders none of them again.
  bool changed = false;
  if (!trace.is_object()) {
    changed = true;
    init_trace(trace, ticket);
  }
  const auto open_time_of = [&](const char* key) {
    return std::string_view(key) == "open_time" ? open_time : open_time_msc;
  };
  if (fill_trace_identity(trace, [&] { return symbol; }, side, open_time_of)) changed = true;
  if (changed) _trade_level_trace_sync_summary(trace);
  return &trace;
}

// Finds a trace by its remembered index and walks the entries only if that fails. The index is
// just a hint: it has to be within range and the key there has to match, so an entry that moved
// costs one walk and gets its place stored anew. Returns null for an unknown ticket and creates
// nothing.
Json* TradeLevelTraceRecorder::trace_in(Json& traces, TraceSlots& places, std::int64_t ticket,
                                        const std::string& ticket_key) {
  auto& entries = traces.get_ref<Json::object_t&>();
  if (const auto s = places.find(ticket); s != places.end() && s->second < entries.size()) {
    auto& entry = *(entries.begin() + static_cast<std::ptrdiff_t>(s->second));
    if (entry.first == ticket_key) return &entry.second;
  }
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == ticket_key; });
  if (it == entries.end()) return nullptr;
  places[ticket] = static_cast<std::size_t>(it - entries.begin());
  return &it->second;
}

bool TradeLevelTraceRecorder::_append_trade_level_trace_event(Json& trace, const QString& kind,
                                                              std::optional<double> value, std::int64_t event_ms,
                                                              const QString& side, const QString& source,
                                                              const QString& direction_override) {
  const KindKeys* keys = KindKeys::of(kind);
  if (!keys) return false;
  return append_event(trace, *keys, value, event_ms, side, source, direction_override);
}

// Logs one change of level and returns whether the trace was altered, which callers use to decide
// on saving. There are three outcomes besides "nothing new": a "removed" event, a live level
// cleared without an event, and a new level with its event. The previous level comes from the last
// live member and not from the last event, as the two can differ after a level was cleared.
bool TradeLevelTraceRecorder::append_event(Json& trace, const KindKeys& keys, std::optional<double> value,
                                           std::int64_t event_ms, const QString& side, const QString& source,
                                           const QString& direction_override) {
  const QString& kind = keys.kind;
  const std::string& live_key = keys.live;
  const auto level = _normalize_trade_trace_level(value);
  std::optional<double> previous;
  if (const Json* live = json_member(trace, live_key, keys.live_place)) previous = _normalize_trade_trace_level(*live);
  Json& events = json_slot(trace, keys.events, keys.events_place);
  if (!events.is_array()) events = Json::array();
  // Keeps the newest MAX_EVENTS: a 129th event pushes out the oldest. The events reference must
  // not be used once members are set on the trace below, since adding a member can move the
  // others.
  auto push = [&](Json event) {
    events.push_back(std::move(event));
    if (events.size() > MAX_EVENTS) events.erase(events.begin(), events.begin() + (events.size() - MAX_EVENTS));
  };
  // An explicit removal needs something to remove, either a live level or an earlier event with
  // one, and is not logged twice in a row. The second test covers a level that was already cleared
  // without an event before the removal was reported.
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
  // No level and no explicit removal, as when a poll shows none: the live level is forgotten but
  // no event is logged. If 1.10 later comes back it is appended again, and the summary sync drops
  // it because it equals the last listed level.
  if (!level) {
    if (!previous) return false;
    trace[live_key] = nullptr;
    trace["updated_ms"] = event_ms;
    return true;
  }
  // Most polls end here, as the level has not moved. A level already logged by a modify is not
  // logged again when a poll confirms it.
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

// Hands the two known kinds to live_value_guard. For another kind the code below applies the same
// rules with names built from the given text, so a change to the rules has to be made in both
// places.
TradeLevelTraceRecorder::GuardResult TradeLevelTraceRecorder::_trade_level_trace_live_value_guard(
    Json* trace, const QString& kind, std::optional<double> polled, std::int64_t now) {
  if (const KindKeys* keys = KindKeys::of(kind)) return live_value_guard(trace, *keys, polled, now);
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

// Decides whether a polled level may be recorded while a modify is awaiting confirmation. For a
// modify to 1.10 at 100000 ms the window ends at 107000: a poll at 102000 still showing 1.05 is
// ignored, one showing 1.10 confirms it and clears the pending members, and a poll at 107001 is
// accepted whatever it shows. pending_changed reports that members were erased and a save is due.
TradeLevelTraceRecorder::GuardResult TradeLevelTraceRecorder::live_value_guard(Json* trace, const KindKeys& keys,
                                                                               std::optional<double> polled,
                                                                               std::int64_t now) {
  polled = _normalize_trade_trace_level(polled);
  GuardResult track{true, polled, false};
  if (!trace) return track;
  const auto end = trace->end();
  const auto value_it = trace->find(keys.pending_value);
  const auto removed_it = trace->find(keys.pending_removed);
  const auto until_it = trace->find(keys.pending_until);
  // No pending modify: the usual case of every poll.
  if (value_it == end && removed_it == end && until_it == end) return track;
  const std::string* const pending_keys[3] = {&keys.pending_value, &keys.pending_removed, &keys.pending_until};
  // All that is needed from the flags and the deadline is copied out before anything is erased,
  // because erasing invalidates the iterators.
  const bool has_value = value_it != end;
  const bool has_removed = removed_it != end && json_truthy(*removed_it);
  const std::int64_t until = until_it != end ? json_int_value(*until_it, 0) : 0;
  if (until > 0 && now <= until && (has_value || has_removed)) {
    // A pending removal is confirmed by a poll without a level. While the old level still shows,
    // the poll is held back, or it would be logged as newly set right after the removal.
    if (has_removed) {
      if (polled) return {false, polled, false};
      erase_pending_keys(*trace, pending_keys, nullptr);
      return {true, std::nullopt, true};
    }
    const auto pending = _normalize_trade_trace_level(*value_it);
    if (polled && _trade_trace_levels_match(pending, polled)) {
      erase_pending_keys(*trace, pending_keys, nullptr);
      return {true, polled, true};
    }
    return {false, polled, false};
  }
  // The window has passed, or the pending members do not form a usable set. They are cleared and
  // the polled level counts.
  bool removed_any = false;
  erase_pending_keys(*trace, pending_keys, &removed_any);
  return {true, polled, removed_any};
}

void TradeLevelTraceRecorder::_track_trade_level_histories_from_positions(const QString& account_key,
                                                                          const Json& positions) {
  if (account_key.trimmed().isEmpty() || !positions.is_array()) return;
  static const KindKeys* const kinds[2] = {KindKeys::of(QStringLiteral("sl")), KindKeys::of(QStringLiteral("tp"))};
  // One time for the whole poll, so changes found in the same snapshot carry the same stamp.
  const std::int64_t now = now_ms();
  // Set only by an event, a cleared level or erased pending members. last_seen_ms moves with each
  // poll and would otherwise force a write each time; like a new trace or a filled-in symbol, it
  // stays in memory until the next save.
  bool changed = false;
  Json* traces = nullptr;  // loaded at the first position, as before
  TraceSlots* places = nullptr;
  std::string ticket_key;
  for (const auto& pos : positions) {
    if (!pos.is_object()) continue;
    std::int64_t ticket = json_int(pos, "ticket");
    if (ticket <= 0) ticket = json_int(pos, "position");
    if (ticket <= 0) continue;
    // The fallback is -1 because 0 already means buy; a row without a type must not pass for one.
    const std::int64_t type = json_int(pos, "type", -1);
    const QString side = type == 0 ? QStringLiteral("buy") : type == 1 ? QStringLiteral("sell") : QString();
    if (!traces) {
      const std::string account = account_key.toStdString();
      Json& t = _load_trade_level_traces()["accounts"][account];
      if (!t.is_object()) t = Json::object();
      traces = &t;
      places = &_trace_slots[account];
    }
    ticket_key = ticket_text(ticket);
    Json* trace = trace_in(*traces, *places, ticket, ticket_key);
    bool trace_changed = false;
    if (!trace || !trace->is_object()) {
      if (!trace) {
        // A new key is appended at the end, so its place is the size minus one. The append can
        // move earlier traces, which is why places are kept as indexes and the pointer is used
        // only within this pass.
        trace = &(*traces)[ticket_key];
        (*places)[ticket] = traces->size() - 1;
      }
      init_trace(*trace, ticket);
      trace_changed = true;
    }
    const auto open_time_of = [&](const char* key) {
      return json_int(pos, std::string_view(key) == "open_time" ? "time" : "time_msc");
    };
    if (fill_trace_identity(
            *trace, [&] { return json_text_member(pos, "symbol"); }, side, open_time_of)) {
      trace_changed = true;
    }
    // Has to follow the identity fill: a side that has just become known can turn "better" into
    // "worse" in the listed events.
    if (trace_changed) _trade_level_trace_sync_summary(*trace);
    json_slot(*trace, "last_seen_ms", PLACE_LAST_SEEN) = now;
    // Without any pending modify the guard lets every polled level through.
    const bool pending = has_pending_key(*trace);
    // The pending flag is read once for both kinds. The guard only erases members, so at worst the
    // second call finds none and lets the level through.
    for (const KindKeys* keys : kinds) {
      const double raw = json_double(pos, keys->name);
      const std::optional<double> polled = raw > 0 ? std::optional<double>(raw) : std::nullopt;
      const GuardResult g = pending ? live_value_guard(trace, *keys, polled, now)
                                    : GuardResult{true, _normalize_trade_trace_level(polled), false};
      if (g.pending_changed) changed = true;
      if (g.track && append_event(*trace, *keys, g.value, now, side, QStringLiteral("live"), QString())) {
        changed = true;
      }
    }
  }
  if (changed) _save_trade_level_traces();
}

void TradeLevelTraceRecorder::_mark_trade_level_histories_closed(const QString& account_key,
                                                                 const std::vector<std::int64_t>& tickets) {
  if (account_key.trimmed().isEmpty()) return;
  // The set drops duplicates and tickets not above 0, so a trace is marked and rendered once per
  // call.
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
    // The events are kept; only the live state goes. With no live level and no pending modify
    // left, a ticket that shows up again starts from its polled level and not from an old
    // expectation.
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
  // The snapshot serves only to identify the position. If the ticket is not in it, the trace is
  // created with blank members and a later poll fills them.
  if (live_positions.is_array()) {
    for (const auto& pos : live_positions) {
      if (!pos.is_object()) continue;
      std::int64_t t = json_int(pos, "ticket");
      if (t <= 0) t = json_int(pos, "position");
      if (t != ticket) continue;
      const std::int64_t type = json_int(pos, "type", -1);
      side = type == 0 ? QStringLiteral("buy") : type == 1 ? QStringLiteral("sell") : QString();
      symbol = json_text_member(pos, "symbol");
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
    // A given value that is not a level, such as 0.0, stands for a removal, while an absent one
    // was skipped above and leaves that kind's pending state as it was.
    const auto level = _normalize_trade_trace_level(given);
    if (level) {
      (*trace)[base + "_value"] = *level;
      // The value and the removed mark exclude each other. The guard looks at the mark first, so
      // one left from an earlier removal would hide the new level.
      trace->erase(base + "_removed");
    } else {
      trace->erase(base + "_value");
      (*trace)[base + "_removed"] = true;
    }
    (*trace)[base + "_until_ms"] = now + CONFIRM_WINDOW_MS;
    // Logged at once with source "modify", without waiting for a poll. The explicit "removed" is
    // needed because append_event would otherwise clear the level without an event.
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

// Turns the stored events into a clean list in three passes: read the usable ones, fold echoes,
// then drop repeats and label the rest anew. Without usable events it returns an empty list, an
// empty text, a count of 0 and a fixed tooltip. The trace itself is not touched;
// _trade_level_trace_sync_summary stores the result.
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
    // A removal is kept although it has no value. Any other event without a valid level is
    // dropped.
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
      // For example, modify to 1.10 at 0 ms, live 1.05 at 1000 and 1.10 again at 2000 fold into
      // the first event. Both gaps must be at most ECHO_WINDOW_MS; a slower return to the old
      // level counts as a real change.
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

  const QString side = json_text_member(trace, "side");
  std::vector<Event> canonical;
  std::optional<double> previous;
  // Directions are worked out from neighbouring levels and the trace's side, not taken from the
  // stored text. The first level, and the first after a removal, is "set"; a removal with no level
  // before it is skipped, as is a level equal to the one before.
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
  // The first entry is the starting point and not a change: set, better, removed gives a count of
  // 2 and a text of three marks followed by "(2)".
  out.change_count = std::max(0, static_cast<int>(canonical.size()) - 1);
  out.text = marks.join(QLatin1Char(' ')) + QStringLiteral(" (") + QString::number(out.change_count) +
             QLatin1Char(')');
  out.tooltip = lines.join(QLatin1Char('\n'));
  return out;
}

// Renders both kinds and stores the results, including the cleaned events, so echoes and repeats
// vanish from the trace for good. Returns true only if a member really differed, which is what
// lets the load skip its write.
bool TradeLevelTraceRecorder::_trade_level_trace_sync_summary(Json& trace) const {
  if (!trace.is_object()) return false;
  bool changed = false;
  for (const char* kind_c : {"sl", "tp"}) {
    const QString kind = QString::fromLatin1(kind_c);
    const Summary s = render_summary(trace, kind, zone_);
    const std::string k = kind_c;
    auto set_if = [&](const std::string& key, Json value) {
      const auto it = trace.find(key);
      // An equal value is left alone, so syncing an unchanged trace reports no change.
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
