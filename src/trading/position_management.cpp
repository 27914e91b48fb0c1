/*
 * Keeps one state record for each managed position and uses it to set a default target and to move
 * the stop in steps. A polling pass registers positions it does not know yet, refreshes their
 * states, runs the steps on each row and then cleans up after closed positions; a changed stop or
 * target can also register a position and schedule follow-up steps on timers. The states in memory
 * are what the steps work on, while the store cache mirrors what is saved, so a position met again
 * after a restart resumes from its saved record. Registration takes a copy of the settings into
 * the state, and the target and trail steps read that copy, not the current settings.
 */
#include "trading/position_management.h"

#include <algorithm>
#include <cmath>

#include "core/state_store.h"
#include "trading/position_management_host.h"

namespace orvanta {

namespace {

// Strings only: a number gives the empty string here.
QString text_of(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>()).trimmed();
  return {};
}

// True when text_of(v) is not empty, mostly without building the text: a
// visible ASCII first character settles it.
bool has_text(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.empty()) return false;
  const auto c = static_cast<unsigned char>(s.front());
  // Blanks, control characters and the bytes of multi-byte characters fall outside this range.
  // They go to the full trim below, since a text may start with a blank, or with a non-ASCII one
  // such as a no-break space.
  if (c > 0x20 && c < 0x7f) return true;
  return !text_of(v).isEmpty();
}

double num(const Json& v) { return mm_real_or_zero(v); }

std::int64_t whole(const Json& v) { return mm_whole(v).value_or(0); }

// Rows may carry the number under `position` instead; that field is read when `ticket` is missing,
// unreadable or 0.
std::int64_t row_ticket(const Json& row) {
  const std::int64_t t = whole(mm_member(row, "ticket"));
  return t != 0 ? t : whole(mm_member(row, "position"));
}

// The second field is returned as it is, even if 0 or negative, so callers still test the result
// for being above zero.
double first_positive(const Json& row, const char* a, const char* b) {
  const double v = num(mm_member(row, a));
  return v > 0.0 ? v : num(mm_member(row, b));
}

// Turns the 0 that stands for "no level" in a row into an empty optional.
std::optional<double> level(double v) {
  if (std::isfinite(v) && v > 0.0) return v;
  return std::nullopt;
}

QString side_of_type(const Json& type) {
  const std::optional<std::int64_t> t = mm_whole(type);
  if (t && *t == 0) return QStringLiteral("buy");
  if (t && *t == 1) return QStringLiteral("sell");
  return {};
}

// A zero for either time means "no clock" or "not tried yet" and does not hold the step back. The
// absolute difference matters if the clock is set back: with now 5000 ms before the last attempt
// and an interval of 3000, the step may run at once instead of waiting for the clock to catch up.
bool throttled(std::int64_t now, std::int64_t last, std::int64_t interval) {
  return now != 0 && last != 0 && std::llabs(now - last) < interval;
}

}  // namespace

PositionManagement::PositionManagement(PositionManagementHost& host, StateMap& states,
                                       std::optional<Json>& store_cache)
    : _host(host), _states(states), _store_cache(store_cache) {}

// A blank key counts as no account. The key is trimmed because cleanup compares it with the
// trimmed key held in the states.
std::optional<QString> PositionManagement::_selected_account_key() {
  std::optional<QString> key;
  guarded([&] { key = _host._get_trade_monitor_account_key(); });
  if (!key || key->trimmed().isEmpty()) return std::nullopt;
  return key->trimmed();
}

// ---- settings and the store -------------------------------------------------

MoneyManagementFlatSettings PositionManagement::_money_management_state_payload() {
  // Without a store the text stays empty, and the parser decides what settings that gives.
  QString text;
  guarded([&] {
    if (StateStore* store = _host.state_store()) {
      text = store->get_state(QString::fromLatin1(MONEY_MANAGEMENT_STATE_KEY), QString());
    }
  });
  return _money_management_flat_settings_from_text(text);
}

// Reads the store on the first call only; later calls return the same map by reference, so callers
// edit the cache in place and then write it out. Missing or unreadable text gives an empty map.
Json& PositionManagement::_mm_load_position_management_store_cache() {
  if (_store_cache) return *_store_cache;
  QString text = QStringLiteral("{}");
  guarded([&] {
    if (StateStore* store = _host.state_store()) {
      text = store->get_state(QString::fromLatin1(STATE_KEY_MM_POSITION_MANAGEMENT), QStringLiteral("{}"));
    }
  });
  const std::optional<Json> parsed = json_parse(text);
  const Json& positions = parsed ? mm_member(*parsed, "positions") : mm_member(Json(), "positions");
  Json map = Json::object();
  if (positions.is_object()) {
    for (auto it = positions.begin(); it != positions.end(); ++it) {
      if (!it.value().is_object()) continue;
      // The fields that are never stored are stripped on reading as well, so a saved record that
      // still holds them cannot bring old values back. A record with nothing else left is dropped.
      Json kept = _mm_persistable_position_state(it.value());
      if (!kept.empty()) map[it.key()] = std::move(kept);
    }
  }
  _store_cache = std::move(map);
  return *_store_cache;
}

// Writes the complete map each time, not a single entry. Callers change the cache first and then
// call this.
void PositionManagement::_mm_store_position_management_cache() {
  Json record = Json::object();
  record["v"] = 1;
  record["positions"] = _mm_load_position_management_store_cache();
  // A failed write is dropped: the cached map keeps the change for the next one.
  guarded([&] {
    if (StateStore* store = _host.state_store()) {
      store->set_state(QString::fromLatin1(STATE_KEY_MM_POSITION_MANAGEMENT),
                       QString::fromStdString(json_ordinary(record, false)));
    }
  });
}

// Returns a copy, so changing it does not touch the cache. An empty object means that nothing is
// stored, which registration tests with empty().
Json PositionManagement::_mm_get_persisted_position_state(const QString& uid) {
  if (uid.trimmed().isEmpty()) return Json::object();
  const Json& cache = _mm_load_position_management_store_cache();
  const auto it = cache.find(uid.toStdString());
  if (it == cache.end() || !it->is_object()) return Json::object();
  return *it;
}

// Replaces the whole stored record rather than merging into it. A state that has nothing to store
// leaves the earlier record as it was.
void PositionManagement::_mm_save_persisted_position_state(const QString& uid, const Json& state) {
  if (uid.trimmed().isEmpty() || !state.is_object()) return;
  Json kept = _mm_persistable_position_state(state);
  if (kept.empty()) return;
  _mm_load_position_management_store_cache()[uid.toStdString()] = std::move(kept);
  _mm_store_position_management_cache();
}

void PositionManagement::_mm_remove_persisted_position_state(const QString& uid) {
  Json& cache = _mm_load_position_management_store_cache();
  // Returning here spares a write of the whole map when the uid was never stored, as can happen
  // for a state that lived only in memory.
  if (!cache.contains(uid.toStdString())) return;
  cache.erase(uid.toStdString());
  _mm_store_position_management_cache();
}

// ---- symbol arithmetic ------------------------------------------------------

SymbolTradeMath PositionManagement::_mm_symbol_trade_math(const QString& symbol_in) {
  const QString symbol = symbol_in.trimmed().toUpper();
  if (symbol.isEmpty() || !_host.trade_connection_set()) return SymbolTradeMath{};
  // The two requests are made and guarded separately, so if one fails the other's figures are
  // still used. If digits and point both come back as 0, the precision counts as unknown, and
  // _mm_ensure_symbol_precision asks again later.
  Json info;
  Json costs;
  guarded([&] {
    const ProxyCallResult r = _host.symbol_info(symbol);
    if (r.ok && r.result.is_object() && !r.result.empty()) info = r.result;
  });
  guarded([&] {
    const ProxyCallResult r = _host.symbol_costs(symbol);
    if (r.ok && r.result.is_object() && !r.result.empty()) costs = r.result;
  });
  return symbol_trade_math_from_replies(info, costs);
}

// ---- registration -----------------------------------------------------------

void PositionManagement::_mm_register_position(const Registration& r) {
  // Creates the state of a position or refreshes the one it has. A known position mostly has its
  // gaps filled, and its recorded entry and initial stop stay; a new one is built from the
  // arguments, a cached snapshot if there is one, and the symbol's figures. Input that fails the
  // checks below returns without any change, so callers look the state up again afterwards.
  const std::int64_t ticket = whole(r.ticket);
  const std::optional<double> entry_in = mm_real(r.entry);
  const std::optional<double> sl_in = mm_real(r.sl);
  const std::optional<double> volume_in = mm_real(r.volume);
  if (!entry_in || !sl_in || !volume_in) return;
  const QString symbol = r.symbol.trimmed().toUpper();
  const QString side = r.side.trimmed().toLower();
  QString account_key = r.account_key ? r.account_key->trimmed() : QString();
  if (account_key.isEmpty()) account_key = _selected_account_key().value_or(QString());
  QString kind = r.open_trade_kind ? r.open_trade_kind->trimmed().toLower() : QString();
  if (kind.isEmpty()) kind = _extract_open_trade_kind_from_comment(r.comment.value_or(QString()));
  // An unknown kind does not stop the registration; the state is just kept without one.
  if (kind != QLatin1String("magic") && kind != QLatin1String("parallel") && kind != QLatin1String("classic")) {
    kind.clear();
  }
  const double volume = *volume_in;
  // A stop above zero is required because the distance from entry to stop is the unit in which the
  // default target and the trail are measured.
  if (ticket <= 0 || symbol.isEmpty() || (side != QLatin1String("buy") && side != QLatin1String("sell")) ||
      !level(*entry_in) || !level(*sl_in) || !level(volume)) {
    return;
  }
  const MoneyManagementFlatSettings settings = _money_management_state_payload();
  // With all three features off, nothing is registered, and an existing state is not refreshed
  // either.
  if (!settings.auto_rr_enabled && !settings.default_tp_enabled && !settings.trail_enabled) return;
  const int configured = _mm_auto_rr_candles_from(Json(settings.auto_rr_candles));
  const QString via = r.discovered_via.trimmed().isEmpty() ? QStringLiteral("open")
                                                           : r.discovered_via.trimmed().toLower();
  const QString uid = _mm_position_uid(account_key, ticket);
  const int given_chart = r.chart_id.value_or(0);

  auto it = _states.find(uid);
  const bool in_memory = it != _states.end();
  Json stored = in_memory ? Json::object() : _mm_get_persisted_position_state(uid);
  const bool have_state = in_memory || !stored.empty();
  // `st` refers either to the live state or to the local copy read from the store. That copy
  // enters the map only near the end of the refresh branch.
  Json& st = in_memory ? it->second : stored;

  Json snapshot = Json::object();
  // Once a state has a verified snapshot, the search is skipped.
  if (!have_state || !json_truthy(mm_member(st, "auto_rr_snapshot_verified"))) {
    snapshot = _mm_find_cached_auto_rr_snapshot(symbol, uid, ticket, account_key, given_chart);
  }
  // Only for a position that came from a pending order is a snapshot with other settings removed
  // and forgotten, so that the code below acts as if none had been found. For other origins it is
  // still used. There may be no state yet, so a small record with the identifying fields is made
  // up for the removal.
  if (!snapshot.empty() && !_mm_snapshot_matches_auto_rr_config(snapshot, settings) &&
      via == QLatin1String("pending")) {
    Json meta = Json::object();
    meta["uid"] = uid.toStdString();
    meta["ticket"] = ticket;
    meta["account_key"] = account_key.toStdString();
    meta["symbol"] = symbol.toStdString();
    meta["chart_id"] = given_chart > 0 ? Json(given_chart) : Json();
    _mm_remove_auto_rr_for_state(meta);
    snapshot = Json::object();
  }

  const std::int64_t now = _host.now_ms();
  if (have_state) {
    bool store = false;
    // Asks for a write only when the value really changes, so registering the same position again
    // with the same data does not rewrite the store.
    auto set = [&](Json& obj, const char* key, Json value) {
      if (!obj.contains(key) || obj[key] != value) {
        obj[key] = std::move(value);
        store = true;
      }
    };
    // Assigned directly and not through `set`: a new time or volume alone does not cause a write.
    st["last_seen_ms"] = now;
    st["current_volume"] = volume;
    st["last_seen_volume"] = volume;
    if (!st.contains("mm") || !st["mm"].is_object()) st["mm"] = Json::object();
    // Changed auto_rr settings reach an existing state only while its auto_rr_created flag is not
    // set. The default target and trail settings taken at registration are left alone here.
    if (!json_truthy(mm_member(st, "auto_rr_created"))) {
      set(st["mm"], "auto_rr_enabled", settings.auto_rr_enabled);
      if (_mm_auto_rr_candles_from(mm_member(st["mm"], "auto_rr_candles")) != configured) {
        set(st["mm"], "auto_rr_candles", configured);
      }
    }
    if (!snapshot.empty() && _mm_apply_auto_rr_snapshot_to_state(st, snapshot, volume)) store = true;
    if (via == QLatin1String("pending") && json_truthy(mm_member(st, "auto_rr_created"))) {
      // The count really applied comes first, and the configured one stands in when that is
      // missing. If 5 were applied and the setting is now 3, the old result is removed and the
      // flags go back to those of a state that has none yet, with 3 as its new count.
      std::int64_t box_count = whole(mm_member(st, "auto_rr_candles_applied"));
      if (box_count <= 0) box_count = whole(mm_member(st["mm"], "auto_rr_candles"));
      if (box_count != configured) {
        guarded([&] { _mm_remove_auto_rr_for_state(st); });
        st["auto_rr_created"] = false;
        st["auto_rr_pending"] = false;
        st["auto_rr_snapshot_verified"] = false;
        st["auto_rr_candles_applied"] = 0;
        st["mm"]["auto_rr_candles"] = configured;
        st["mm"]["auto_rr_enabled"] = settings.auto_rr_enabled;
        store = true;
      }
    }
    // A chart already on record is kept. Otherwise the caller's chart comes before a guess from
    // the symbol.
    if (whole(mm_member(st, "chart_id")) <= 0) {
      const std::optional<int> chart = given_chart > 0 ? std::optional<int>(given_chart)
                                                       : _mm_guess_chart_id_for_symbol(symbol);
      if (chart) set(st, "chart_id", *chart);
    }
    if (text_of(mm_member(st, "comment")).isEmpty() && r.comment && !r.comment->trimmed().isEmpty()) {
      set(st, "comment", r.comment->trimmed().toStdString());
    }
    if (whole(mm_member(st, "open_time")) <= 0 && r.open_time && *r.open_time > 0) set(st, "open_time", *r.open_time);
    if (text_of(mm_member(st, "open_trade_kind")).isEmpty() && !kind.isEmpty()) {
      set(st, "open_trade_kind", kind.toStdString());
    }
    // Entry, initial stop and initial volume are filled only when missing. If the stop has since
    // moved from 1990 to 2000, a new registration passes 2000, but initial_sl must stay 1990
    // because the trail counts its steps from there.
    if (!(num(mm_member(st, "entry")) > 0.0)) set(st, "entry", *entry_in);
    if (!(num(mm_member(st, "initial_sl")) > 0.0)) set(st, "initial_sl", *sl_in);
    if (!(num(mm_member(st, "initial_volume")) > 0.0)) set(st, "initial_volume", volume);
    // Tests for the field and not for a value: a null means the position was registered without a
    // target, and a later target must not pass for the initial one.
    if (!st.contains("initial_tp") && r.tp && level(*r.tp)) set(st, "initial_tp", *r.tp);
    Json& held = in_memory ? st : (_states[uid] = st);
    // The number rises with each registration. Cleanup compares it with the mark taken when a
    // position list was requested.
    _registered_at[uid] = ++_registration_seq;
    if (store) _mm_save_persisted_position_state(uid, held);
    return;
  }

  double entry = *entry_in;
  double sl = *sl_in;
  // Positive values in the snapshot take precedence over the caller's. This has to happen before
  // the risk is computed, so that risk distance and money fit the entry and stop that are stored.
  if (!snapshot.empty()) {
    if (num(mm_member(snapshot, "entry")) > 0.0) entry = num(mm_member(snapshot, "entry"));
    if (num(mm_member(snapshot, "initial_sl")) > 0.0) sl = num(mm_member(snapshot, "initial_sl"));
  }
  std::optional<int> chart;
  if (const std::int64_t c = whole(mm_member(snapshot, "chart_id")); c > 0) {
    chart = static_cast<int>(c);
  } else if (given_chart > 0) {
    chart = given_chart;
  } else {
    chart = _mm_guess_chart_id_for_symbol(symbol);
  }
  const SymbolTradeMath math = _mm_symbol_trade_math(symbol);
  const auto [money, distance] = _mm_compute_risk_money(entry, sl, volume, math);
  const bool found = !snapshot.empty();

  Json s = Json::object();
  s["uid"] = uid.toStdString();
  s["ticket"] = ticket;
  s["account_key"] = account_key.isEmpty() ? Json() : Json(account_key.toStdString());
  s["symbol"] = symbol.toStdString();
  s["side"] = side.toStdString();
  s["entry"] = entry;
  s["initial_sl"] = sl;
  s["initial_tp"] = (r.tp && level(*r.tp)) ? Json(*r.tp) : Json();
  s["initial_volume"] = volume;
  s["current_volume"] = volume;
  s["last_seen_volume"] = volume;
  s["chart_id"] = chart ? Json(*chart) : Json();
  s["open_trade_kind"] = kind.toStdString();
  s["comment"] = r.comment ? r.comment->trimmed().toStdString() : std::string();
  s["open_time"] = (r.open_time && *r.open_time > 0) ? Json(*r.open_time) : Json();
  s["registered_ms"] = now;
  s["last_seen_ms"] = now;
  s["risk_distance"] = distance;
  s["risk_money"] = money;
  // Digits and point may both be 0 here if the symbol requests failed; the steps that need them
  // fetch them later.
  s["digits"] = math.digits;
  s["point"] = math.point;
  s["tick_size"] = math.tick_size;
  s["tick_value"] = math.tick_value;
  s["trade_contract_size"] = math.trade_contract_size;
  s["commission_per_lot"] = math.commission_per_lot;
  s["volume_step"] = math.volume_step > 0.0 ? math.volume_step : 0.01;
  s["volume_min"] = math.volume_min > 0.0 ? math.volume_min : 0.01;
  s["volume_max"] = math.volume_max > 0.0 ? math.volume_max : 100.0;
  // A snapshot found at this point counts as already created and verified, so the next
  // registration does not search for it again.
  s["auto_rr_created"] = found;
  s["auto_rr_pending"] = false;
  s["auto_rr_last_attempt_ms"] = 0;
  s["auto_rr_snapshot_verified"] = found;
  s["auto_rr_candles_applied"] = found ? std::max<std::int64_t>(whole(mm_member(snapshot, "candles")), 0) : 0;
  s["default_tp_applied"] = false;
  s["default_tp_target"] = nullptr;
  s["default_tp_last_attempt_ms"] = 0;
  s["trail_last_step"] = 0;
  s["trail_last_sl"] = nullptr;
  s["trail_last_attempt_ms"] = 0;
  s["discovered_via"] = via.toStdString();
  // From here on this copy governs the position; later changes to the default target or trail
  // settings do not reach it.
  s["mm"] = settings.mm_record();
  // Comes last because it works on the finished state.
  if (found) _mm_apply_auto_rr_snapshot_to_state(s, snapshot, volume);
  Json& held = (_states[uid] = std::move(s));
  _registered_at[uid] = ++_registration_seq;
  _mm_save_persisted_position_state(uid, held);
}

// Gives a state to a position whose stop or target was just changed, even if nothing in its
// comment marks it. Without a usable stop there is nothing to measure risk from, and the call
// ends.
void PositionManagement::_mm_maybe_register_after_position_level_modify(std::int64_t ticket,
                                                                        const std::optional<QString>& symbol_in,
                                                                        std::optional<double> sl,
                                                                        std::optional<double> tp) {
  if (ticket <= 0 || !sl || !level(*sl)) return;
  const std::optional<QString> key = _selected_account_key();
  const QString uid = _mm_position_uid(key.value_or(QString()), ticket);
  // Looks in memory first, then in the store. The stored record is a temporary that ends with this
  // statement, so text_of has to copy the kind out of it here.
  const auto mem = _states.find(uid);
  const QString known_kind = text_of(
      mm_member(mem != _states.end() ? mem->second : _mm_get_persisted_position_state(uid), "open_trade_kind"));
  std::optional<QString> wanted_symbol;
  if (symbol_in && !symbol_in->trimmed().isEmpty()) wanted_symbol = symbol_in->trimmed().toUpper();
  const auto [row, error] = _host._find_open_position_snapshot(ticket, wanted_symbol, true);
  if (!row) return;
  QString symbol = wanted_symbol.value_or(text_of(mm_member(*row, "symbol")).toUpper());
  if (symbol.isEmpty()) return;
  const double entry = first_positive(*row, "price_open", "price");
  const double volume = first_positive(*row, "volume", "volume_current");
  const QString side = side_of_type(mm_member(*row, "type"));
  const double row_tp = num(mm_member(*row, "tp"));
  // The target just set comes first, then the one in the row.
  const std::optional<double> use_tp = (tp && level(*tp)) ? tp : level(row_tp);
  const QString comment = text_of(mm_member(*row, "comment"));
  // The comment decides first, then the kind already on record, then "classic". The polling pass
  // has no such last resort and passes over an unknown position whose comment names no kind.
  QString kind = _extract_open_trade_kind_from_comment(comment);
  if (kind.isEmpty()) kind = known_kind;
  if (kind.isEmpty()) kind = QStringLiteral("classic");
  if (!(entry > 0.0) || !(volume > 0.0) || side.isEmpty()) return;
  Registration reg;
  reg.symbol = symbol;
  reg.side = side;
  reg.volume = volume;
  reg.ticket = ticket;
  reg.entry = entry;
  // The stop comes from the caller and not from the row, which may still show the level before the
  // change.
  reg.sl = *sl;
  reg.tp = use_tp;
  reg.account_key = key;
  reg.open_trade_kind = kind;
  if (!comment.isEmpty()) reg.comment = comment;
  if (const std::int64_t t = whole(mm_member(*row, "time")); t > 0) reg.open_time = t;
  reg.discovered_via = QStringLiteral("level_modify");
  _mm_register_position(reg);
  // Registration may have declined, for example with all features switched off, so the state is
  // looked up instead of assumed.
  const auto it = _states.find(uid);
  if (it == _states.end()) return;
  guarded([&] { _mm_apply_auto_rr_for_state(it->second); });
  _mm_save_persisted_position_state(uid, it->second);
  _mm_schedule_post_open_actions(uid, {900, 2200, 4200});
}

// Runs the steps again after a few delays, by default 350, 1200 and 2600 ms, without waiting for
// the next poll. The timers capture the uid by value and not a reference to the state, which may
// be erased before they fire; they also capture this object, which must still exist then.
void PositionManagement::_mm_schedule_post_open_actions(const QString& uid, std::vector<int> delays_ms) {
  if (uid.trimmed().isEmpty()) return;
  if (delays_ms.empty()) delays_ms = {350, 1200, 2600};
  for (int delay : delays_ms) {
    _host.single_shot(std::max(delay, 0), [this, uid] {
      guarded([&] {
        if (_states.find(uid) == _states.end()) return;
        const std::optional<Json> row = _mm_position_snapshot_for_state(_states.at(uid));
        if (!row) return;
        // The search may block; the state may have gone meanwhile.
        auto it = _states.find(uid);
        if (it == _states.end()) return;
        guarded([&] { _mm_apply_auto_rr_for_state(it->second); });
        // Looked up again because the step before it may have led to the state being removed. The
        // trail is not run from here; that is left to the polling pass.
        it = _states.find(uid);
        if (it == _states.end()) return;
        guarded([&] { _mm_apply_default_tp_for_state(it->second, *row); });
      });
    });
  }
}

// Searches the rows already at hand first and asks the trade connection only if the ticket is not
// among them. An empty result means that the position was not found or could not be asked for, so
// it does not prove that it is closed.
std::optional<Json> PositionManagement::_mm_position_snapshot_for_state(const Json& state) {
  const std::int64_t ticket = whole(mm_member(state, "ticket"));
  const QString symbol = text_of(mm_member(state, "symbol")).toUpper();
  if (ticket <= 0) return std::nullopt;
  const Json rows = _host._live_trades_positions();
  if (rows.is_array()) {
    for (const Json& row : rows) {
      if (!row.is_object() || row_ticket(row) != ticket) continue;
      if (!symbol.isEmpty() && text_of(mm_member(row, "symbol")).toUpper() != symbol) continue;
      return row;
    }
  }
  if (!_host.trade_connection_set()) return std::nullopt;
  const ProxyCallResult listed = _host.positions_list(symbol);
  if (!listed.ok || !listed.result.is_array()) return std::nullopt;
  for (const Json& row : listed.result) {
    if (row.is_object() && row_ticket(row) == ticket) return row;
  }
  return std::nullopt;
}

// One polling pass: register what is new, refresh and step each known position, then clean up. The
// mark tells cleanup how far registrations had got when this list was requested.
void PositionManagement::_process_money_management_positions(const Json& positions,
                                                             std::optional<std::uint64_t> listed_at_mark) {
  const std::optional<QString> key = _selected_account_key();
  // Every uid of the pass shares the account part; "%" in a key would take
  // part in the placeholder arithmetic, so such keys keep the full build.
  const QString uid_key = key.value_or(QString()).trimmed();
  const QString uid_prefix = uid_key.isEmpty() ? QStringLiteral("ticket:") : uid_key + QLatin1Char(':');
  const bool plain_uids = !uid_key.contains(QLatin1Char('%'));
  auto uid_of = [&](std::int64_t ticket) {
    // Must give exactly what _mm_position_uid gives, because registration files the state under
    // that uid and this pass looks it up here. With key "A1" and ticket 42 the short form is
    // "A1:42".
    return plain_uids ? uid_prefix + QString::number(ticket) : _mm_position_uid(key.value_or(QString()), ticket);
  };
  std::vector<std::int64_t> listed;  // tickets of the rows that count, for the cleanup
  if (positions.is_array()) {
    for (const Json& row : positions) {
      if (!row.is_object()) continue;
      // Each row has its own guard, so that trouble with one position does not end the pass for
      // the rest.
      guarded([&] {
        const std::int64_t ticket = row_ticket(row);
        const Json& symbol_value = mm_member(row, "symbol");
        const double volume = first_positive(row, "volume", "volume_current");
        if (ticket <= 0 || !(volume > 0.0) || !has_text(symbol_value)) return;
        // Noted before the early returns below: a row that gets no state in this pass is still
        // open, and a stored record for it must survive the cleanup.
        listed.push_back(ticket);
        const QString comment = text_of(mm_member(row, "comment"));
        // With no state in memory only a registration can give this row one.
        if (_states.empty() && _extract_open_trade_kind_from_comment(comment).isEmpty()) return;
        const QString symbol = text_of(symbol_value).toUpper();
        const QString uid = uid_of(ticket);
        if (_states.find(uid) == _states.end()) {
          const QString kind = _extract_open_trade_kind_from_comment(comment);
          const double entry = first_positive(row, "price_open", "price");
          const double sl = num(mm_member(row, "sl"));
          const QString side = side_of_type(mm_member(row, "type"));
          // An unknown position is taken on only if its comment names a trade kind and it has a
          // stop, an entry and a side.
          if (!kind.isEmpty() && sl > 0.0 && entry > 0.0 && !side.isEmpty()) {
            Registration reg;
            reg.symbol = symbol;
            reg.side = side;
            reg.volume = volume;
            reg.ticket = ticket;
            reg.entry = entry;
            reg.sl = sl;
            reg.tp = level(num(mm_member(row, "tp")));
            reg.account_key = key;
            reg.open_trade_kind = kind;
            if (!comment.isEmpty()) reg.comment = comment;
            if (const std::int64_t t = whole(mm_member(row, "time")); t > 0) reg.open_time = t;
            reg.discovered_via = QStringLiteral("poll");
            _mm_register_position(reg);
          }
        }
        // Looked up again, since registration may have added the state or turned the row down.
        const auto it = _states.find(uid);
        if (it == _states.end()) return;
        Json& st = it->second;
        if (whole(mm_member(st, "chart_id")) <= 0) {
          if (const std::optional<int> chart = _mm_guess_chart_id_for_symbol(symbol)) st["chart_id"] = *chart;
        }
        st["last_seen_ms"] = _host.now_ms();
        st["current_volume"] = volume;
        if (text_of(mm_member(st, "comment")).isEmpty()) st["comment"] = comment.toStdString();
        if (text_of(mm_member(st, "open_trade_kind")).isEmpty()) {
          st["open_trade_kind"] = _extract_open_trade_kind_from_comment(comment).toStdString();
        }
        // The steps run in this order on the same row, and each is guarded by itself, so a failure
        // in one does not keep the others from running.
        guarded([&] { _mm_apply_auto_rr_for_state(st); });
        guarded([&] { _mm_apply_default_tp_for_state(st, row); });
        guarded([&] { _mm_apply_trail_for_state(st, row); });
        guarded([&] { _mm_apply_auto_exit_for_state(st, row); });
      });
    }
  }
  guarded([&] {
    // Nothing in memory or stored: the cleanup has nothing to hold the uids against.
    std::set<QString> active;
    if (!_states.empty() || !_mm_load_position_management_store_cache().empty()) {
      for (const std::int64_t t : listed) active.insert(uid_of(t));
    }
    _mm_cleanup_closed_positions(active, key, listed_at_mark);
  });
}

// Drops the states of positions that are no longer listed, in memory and in the store.
void PositionManagement::_mm_cleanup_closed_positions(const std::set<QString>& active_uids,
                                                      const std::optional<QString>& account_key,
                                                      std::optional<std::uint64_t> listed_at_mark) {
  // (uid, a record) of every state in memory, then of every stored one not in memory.
  std::vector<std::pair<QString, bool>> uids;
  // The uids are collected up front because the loop below erases from both maps, which would
  // upset an iteration over them.
  for (const auto& [uid, state] : _states) uids.emplace_back(uid, state.is_object());
  const Json& stored = _mm_load_position_management_store_cache();
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    const QString uid = QString::fromStdString(it.key());
    if (_states.find(uid) == _states.end()) uids.emplace_back(uid, it.value().is_object());
  }
  for (const auto& [uid, record] : uids) {
    // An entry that is no object has no fields to work from, so it is erased directly.
    if (!record) {
      _states.erase(uid);
      _mm_remove_persisted_position_state(uid);
      continue;
    }
    if (active_uids.count(uid) != 0) continue;
    // Registered after the list was asked for: the list cannot show it yet.
    if (const auto at = _registered_at.find(uid);
        listed_at_mark && at != _registered_at.end() && at->second > *listed_at_mark) {
      continue;
    }
    const auto mem = _states.find(uid);
    // A copy, because the entry it comes from is erased below.
    const Json state = mem != _states.end() ? mem->second : _mm_get_persisted_position_state(uid);
    // The list covers one account, so its silence says nothing about positions of another; their
    // states stay.
    if (account_key && text_of(mm_member(state, "account_key")) != account_key->trimmed()) continue;
    guarded([&] { _mm_remove_auto_rr_for_state(state); });
    _states.erase(uid);
    _registered_at.erase(uid);
    _mm_remove_persisted_position_state(uid);
  }
}

// ---- steps that modify the position -------------------------------------------

bool PositionManagement::_mm_ensure_symbol_precision(Json& state) {
  // One non-zero value of the two is enough to count as known, since a symbol may really have 0
  // digits.
  if (whole(mm_member(state, "digits")) != 0 || num(mm_member(state, "point")) != 0.0) return true;
  const SymbolTradeMath m = _mm_symbol_trade_math(text_of(mm_member(state, "symbol")));
  // Nothing was learnt, so the state is left unchanged and the caller can try again later.
  if (m.digits == 0 && m.point == 0.0) return false;
  state["digits"] = m.digits;
  state["point"] = m.point;
  // Fills only figures that are still 0 and leaves those recorded earlier as they are.
  auto fill = [&](const char* key, double value) {
    if (num(mm_member(state, key)) == 0.0 && value != 0.0) state[key] = value;
  };
  fill("tick_size", m.tick_size);
  fill("tick_value", m.tick_value);
  fill("trade_contract_size", m.trade_contract_size);
  fill("commission_per_lot", m.commission_per_lot);
  return true;
}

void PositionManagement::_mm_apply_default_tp_for_state(Json& state, const Json& position) {
  // Read before anything can change the state.
  const Json& mm = mm_member(state, "mm");
  if (!json_truthy(mm_member(mm, "default_tp_enabled"))) return;
  const double m = num(mm_member(mm, "default_tp_value"));
  if (!(m > 0.0)) return;
  const double pos_tp = num(mm_member(position, "tp"));
  // A target already on the position, whoever set it, settles the matter: it is recorded as
  // applied and not replaced. If it is removed later, the flag keeps this step from setting a new
  // one.
  if (pos_tp > 0.0) {
    state["default_tp_applied"] = true;
    state["default_tp_target"] = pos_tp;
    return;
  }
  if (json_truthy(mm_member(state, "default_tp_applied"))) return;
  const std::int64_t now = _host.now_ms();
  if (throttled(now, whole(mm_member(state, "default_tp_last_attempt_ms")), 3000)) return;
  const double entry = num(mm_member(state, "entry"));
  const double r = num(mm_member(state, "risk_distance"));
  const QString side = text_of(mm_member(state, "side"));
  const bool buy = side == QLatin1String("buy");
  if (!(entry > 0.0) || !(r > 0.0) || (!buy && side != QLatin1String("sell"))) return;
  // The attempt is stamped on failure too, so the symbol is not asked for again on every pass but
  // at most about every 3 seconds.
  if (!_mm_ensure_symbol_precision(state)) {
    state["default_tp_last_attempt_ms"] = now;
    return;
  }
  const int digits = static_cast<int>(whole(mm_member(state, "digits")));
  const double point = num(mm_member(state, "point"));
  // With entry 2000, a risk distance of 10 and a value of 2, a buy gets 2020 and a sell 1980.
  const double target = mm_round_level(buy ? entry + r * m : entry - r * m, digits);
  const double tol = _price_tolerance_from_point(target, point != 0.0 ? std::optional<double>(point) : std::nullopt);
  // After rounding, a very small distance can land on the entry itself. Such a level is no target,
  // so the step is closed with a null target instead of being tried again on each pass.
  if ((buy && !(target > entry + tol)) || (!buy && !(target < entry - tol))) {
    state["default_tp_applied"] = true;
    state["default_tp_target"] = nullptr;
    return;
  }
  // Stamped before the request, so that a refused change also waits out the interval.
  state["default_tp_last_attempt_ms"] = now;
  const std::int64_t ticket = whole(mm_member(state, "ticket"));
  const QString symbol = text_of(mm_member(state, "symbol"));
  const std::optional<double> current_sl = level(num(mm_member(position, "sl")));
  const std::optional<QString> key =
      text_of(mm_member(state, "account_key")).isEmpty() ? std::nullopt
                                                         : std::optional<QString>(text_of(mm_member(state, "account_key")));
  // The modify call takes both levels, so the row's current stop goes along with the new target.
  // On failure the applied flag stays unset, and a later pass tries again.
  if (!_host._proxy_position_modify(ticket, symbol, current_sl, target)) return;
  state["default_tp_applied"] = true;
  state["default_tp_target"] = target;
  guarded([&] { _host.refresh_position_lines(ticket, key, current_sl, target); });
  guarded([&] { _host._kick_trade_sync_burst(false); });
}

// Moves the stop by one fixed step for each such step of profit, both measured in units of the
// initial risk distance. The stop is never moved back, and each step is acted on once.
void PositionManagement::_mm_apply_trail_for_state(Json& state, const Json& position) {
  const Json& mm = mm_member(state, "mm");
  if (!json_truthy(mm_member(mm, "trail_enabled"))) return;
  const double s = num(mm_member(mm, "trail_value"));
  const QString side = text_of(mm_member(state, "side"));
  const bool buy = side == QLatin1String("buy");
  const double entry = num(mm_member(state, "entry"));
  const double initial_sl = num(mm_member(state, "initial_sl"));
  const double r = num(mm_member(state, "risk_distance"));
  if (!(s > 0.0) || (!buy && side != QLatin1String("sell")) || !(entry > 0.0) || !(initial_sl > 0.0) ||
      !(r > 0.0)) {
    return;
  }
  const double price = first_positive(position, "price_current", "price_open");
  if (!(price > 0.0)) return;
  const double gain = buy ? price - entry : entry - price;
  if (!(gain > 0.0)) return;
  // With entry 2000, a risk distance of 10 and a step of 0.5, a buy at 2012 has gained 12, which
  // is 2.4 steps and so 2 whole ones. The small addition keeps a quotient such as 2.9999999999, a
  // product of floating-point division, from losing its third step.
  const double steps = std::floor(gain / r / s + 1e-9);
  // The finite check has to come before the cast below, because converting an infinite value to an
  // integer is undefined.
  if (!(steps > 0.0) || !std::isfinite(steps)) return;
  const std::int64_t n = static_cast<std::int64_t>(steps);
  const bool precision_known = whole(mm_member(state, "digits")) != 0 || num(mm_member(state, "point")) != 0.0;
  const int digits = static_cast<int>(whole(mm_member(state, "digits")));
  const double point = num(mm_member(state, "point"));
  // Counted from the initial stop and not from the current one, so repeated passes give the same
  // level and nothing adds up. In the example above, 1990 plus 2 times 0.5 times 10 gives 2000.
  const double raw = buy ? initial_sl + s * static_cast<double>(n) * r : initial_sl - s * static_cast<double>(n) * r;
  const double target = precision_known ? mm_round_level(raw, digits) : raw;
  const double tol = _price_tolerance_from_point(target, point != 0.0 ? std::optional<double>(point) : std::nullopt);
  const double current_sl = num(mm_member(position, "sl"));
  const std::int64_t last_step = whole(mm_member(state, "trail_last_step"));
  // The stop is already at the level or better, perhaps moved by hand. The step is only noted,
  // because a change now would loosen the stop.
  if (current_sl > 0.0 && (buy ? current_sl >= target - tol : current_sl <= target + tol)) {
    if (n > last_step) state["trail_last_step"] = n;
    return;
  }
  // A step once done is not repeated: if the stop is pulled back by hand afterwards, it stays
  // there until the price reaches the next step.
  if (n <= last_step) return;
  // A stop at or beyond the current price is not sent.
  if (buy ? target >= price - tol : target <= price + tol) return;
  const std::int64_t now = _host.now_ms();
  if (throttled(now, whole(mm_member(state, "trail_last_attempt_ms")), 2500)) return;
  // Checked this late so that the symbol is queried only when a move is really due. The level
  // above was formed without rounding, so the method starts over once digits or point are known.
  // That second run finds the precision set and cannot come back here, and the attempt time is not
  // stamped before it, as the throttle would then stop it.
  if (!precision_known) {
    if (!_mm_ensure_symbol_precision(state)) {
      state["trail_last_attempt_ms"] = now;
      return;
    }
    // Precision is known now: form the level again with it.
    _mm_apply_trail_for_state(state, position);
    return;
  }
  state["trail_last_attempt_ms"] = now;
  const std::int64_t ticket = whole(mm_member(state, "ticket"));
  const QString symbol = text_of(mm_member(state, "symbol"));
  const std::optional<double> current_tp = level(num(mm_member(position, "tp")));
  const std::optional<QString> key =
      text_of(mm_member(state, "account_key")).isEmpty() ? std::nullopt
                                                         : std::optional<QString>(text_of(mm_member(state, "account_key")));
  // If the change is refused, trail_last_step keeps its old value, and the same step is tried
  // again once 2.5 seconds have passed.
  if (!_host._proxy_position_modify(ticket, symbol, target, current_tp)) return;
  state["trail_last_step"] = n;
  state["trail_last_sl"] = target;
  guarded([&] { _host.refresh_position_lines(ticket, key, target, current_tp); });
  guarded([&] { _host._kick_trade_sync_burst(false); });
}

void PositionManagement::_mm_apply_auto_exit_for_state(Json&, const Json&) {}

}  // namespace orvanta
