// The automatic risk/reward boxes of managed positions: where they are
// searched, how a found one is scored and taken into a state, how one is
// drawn and how a closed position's boxes are removed everywhere.

#include <algorithm>
#include <cmath>
#include <set>

#include "trading/position_management.h"
#include "trading/position_management_host.h"

namespace orvanta {

namespace {

// A member that is missing or not a string reads as empty text, so a uid stored as a number counts
// as no uid in the checks below.
QString text_of(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>()).trimmed();
  return {};
}

double num(const Json& v) { return mm_real_or_zero(v); }

// Hands out a reference, not a copy, so the shape has to outlive the result.
const Json& style_of(const Json& shape) { return mm_member(shape, "style"); }

// The shapes of a payload text; a bad text counts as a payload without shapes.
Json parse_payload(const QString& text, Json* whole = nullptr) {
  // Text that does not parse, or parses to something other than an object, becomes an empty
  // object, so callers need no error path of their own.
  std::optional<Json> parsed = json_parse(text);
  Json payload = (parsed && parsed->is_object()) ? std::move(*parsed) : Json::object();
  // The caller gets the complete payload, with the keys next to "shapes", so that it can replace
  // the shapes and write the rest back unchanged.
  if (whole != nullptr) *whole = payload;
  const Json& shapes = mm_member(payload, "shapes");
  // Returned by value because the reference points into the local payload, which ends with this
  // call.
  return shapes.is_array() ? shapes : Json::array();
}

}  // namespace

// Both the type and the tag in the style must match, ignoring case and outer spaces. An rr shape
// without the tag is therefore neither taken as a snapshot nor removed with a position.
bool PositionManagement::_is_auto_rr_shape(const Json& shape) {
  if (!shape.is_object()) return false;
  return text_of(mm_member(shape, "type")).toLower() == QLatin1String("rr") &&
         text_of(mm_member(style_of(shape), "tag")).toLower() == QLatin1String("auto_rr_snapshot");
}

// Decides whether a box belongs to a position. Uid or ticket must agree; account and symbol can
// then only veto, and only when both sides carry a value. A box with ticket 1234 and no account
// matches ticket 1234 under whichever account is asked for, while a box of account A is refused
// for account B.
bool PositionManagement::_auto_rr_shape_matches_meta(const Json& shape, const QString& uid, const Json& ticket,
                                                     const QString& account_key, const QString& symbol) {
  if (!_is_auto_rr_shape(shape)) return false;
  const Json& style = style_of(shape);
  const QString want_uid = uid.trimmed();
  // A missing ticket becomes 0 and 0 never matches, so two sides without a ticket are not taken
  // for the same position.
  const std::int64_t want_ticket = mm_whole(ticket).value_or(0);
  const QString want_key = account_key.trimmed();
  const QString want_symbol = symbol.trimmed().toUpper();
  const QString s_uid = text_of(mm_member(style, "uid"));
  const std::int64_t s_ticket = mm_whole(mm_member(style, "ticket")).value_or(0);
  const QString s_key = text_of(mm_member(style, "account_key"));
  const QString s_symbol = text_of(mm_member(style, "symbol")).toUpper();
  const bool by_uid = !want_uid.isEmpty() && want_uid == s_uid;
  const bool by_ticket = want_ticket > 0 && want_ticket == s_ticket;
  // One of the two identities is enough: a box with a different uid still matches when its ticket
  // is the same.
  if (!by_uid && !by_ticket) return false;
  if (!want_key.isEmpty() && !s_key.isEmpty() && want_key != s_key) return false;
  if (!want_symbol.isEmpty() && !s_symbol.isEmpty() && want_symbol != s_symbol) return false;
  return true;
}

// Collects the distinct drawing texts in which a box for the symbol may be found, each with its
// 1-based chart number, or none when the source is not tied to a chart. The order matters: a text
// found twice keeps the chart of the source that came first, so the preferred chart is read before
// the others.
std::vector<std::pair<std::optional<int>, QString>> PositionManagement::_mm_iter_cached_drawings_payloads(
    const QString& symbol_in, int preferred_chart_id) {
  const QString symbol = symbol_in.trimmed().toUpper();
  std::vector<std::pair<std::optional<int>, QString>> out;
  std::set<QString> seen;
  // Identical texts are dropped here, so sources that hold the same drawings are parsed and scored
  // once. Blank texts are dropped as well.
  auto add = [&](std::optional<int> chart, const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || !seen.insert(t).second) return;
    out.emplace_back(chart, t);
  };
  // Chart numbers start at 1 and storage indexes at 0, so chart 3 is loaded with index 2. A chart
  // id of 0 or less means no preference.
  if (preferred_chart_id > 0) {
    add(preferred_chart_id, _host._load_owned_drawings(preferred_chart_id - 1, symbol));
    add(preferred_chart_id, _host._load_local_drawings(preferred_chart_id - 1, symbol));
  }
  const std::vector<PositionManagementHost::ChartPanelRef> panels = _host.chart_panels();
  for (std::size_t i = 0; i < panels.size(); ++i) {
    const int chart = static_cast<int>(i) + 1;
    // The preferred chart was already loaded above, whatever symbol its panel shows now.
    if (chart == preferred_chart_id) continue;
    if (panels[i].symbol.trimmed().toUpper() != symbol) continue;
    add(chart, _host._load_owned_drawings(static_cast<int>(i), symbol));
    add(chart, _host._load_local_drawings(static_cast<int>(i), symbol));
  }
  // The synced payload and the stored key belong to the symbol and not to one chart, hence no
  // chart number.
  if (const std::optional<QString> synced = _host.synced_drawings_payload(symbol)) add(std::nullopt, *synced);
  if (const std::optional<QString> kv = _host.get_kv(QStringLiteral("drawings:") + symbol)) add(std::nullopt, *kv);
  // The cache indexes can also name charts whose panel does not show this symbol now. Texts
  // already collected from the panels fall out as duplicates.
  for (int idx : _host.owned_drawings_cache_indexes(symbol)) add(idx + 1, _host._load_owned_drawings(idx, symbol));
  for (int idx : _host.local_drawings_cache_indexes(symbol)) add(idx + 1, _host._load_local_drawings(idx, symbol));
  return out;
}

// Finds the best matching box in all collected payloads and turns it into a snapshot. A uid match
// scores 16 and a ticket-only match 8; the same account adds 4, the same symbol 2, and the wanted
// chart 6 by the box's own source or 3 by its payload. A full uid match thus reaches 28, a full
// ticket-only match 20.
Json PositionManagement::_mm_find_cached_auto_rr_snapshot(const QString& symbol_in, const QString& uid_in,
                                                          std::int64_t ticket, const QString& account_key_in,
                                                          int chart_id) {
  const QString symbol = symbol_in.trimmed().toUpper();
  const QString uid = uid_in.trimmed();
  const QString account_key = account_key_in.trimmed();
  // Without a symbol there is nothing to search, and without uid or ticket no box could be tied to
  // the position.
  if (symbol.isEmpty() || (uid.isEmpty() && ticket <= 0)) return Json::object();
  Json best = Json::object();
  int best_score = -1;
  for (const auto& [payload_chart, text] : _mm_iter_cached_drawings_payloads(symbol, chart_id)) {
    for (const Json& shape : parse_payload(text)) {
      if (!shape.is_object() || !_auto_rr_shape_matches_meta(shape, uid, Json(ticket), account_key, symbol)) {
        continue;
      }
      const Json& style = style_of(shape);
      const QString s_uid = text_of(mm_member(style, "uid"));
      int score = (!uid.isEmpty() && s_uid == uid) ? 16 : 8;
      const std::optional<double> p1 = mm_real(mm_member(shape, "p1"));
      const std::optional<double> p2 = mm_real(mm_member(shape, "p2"));
      // p1 is the entry and p2 the stop. A box lacking either as a finite positive price is passed
      // over, however well its identity fits.
      if (!p1 || !p2 || !std::isfinite(*p1) || !std::isfinite(*p2) || !(*p1 > 0.0) || !(*p2 > 0.0)) continue;
      // The source in the box is 0-based: 2 gives chart 3. A source of -1 gives 0, and the chart
      // of the payload is used instead.
      std::int64_t box_chart = mm_whole(mm_member(shape, "src")).value_or(0) + 1;
      if (box_chart <= 0) box_chart = payload_chart.value_or(0);
      const QString s_key = text_of(mm_member(style, "account_key"));
      const QString s_symbol = text_of(mm_member(style, "symbol")).toUpper();
      if (!account_key.isEmpty() && s_key == account_key) score += 4;
      if (s_symbol == symbol) score += 2;
      if (chart_id > 0 && chart_id == box_chart) {
        score += 6;
      } else if (chart_id > 0 && payload_chart && chart_id == *payload_chart) {
        score += 3;
      }
      // On equal scores the earlier box stays, so the order of the collected payloads breaks ties.
      if (score <= best_score) continue;
      Json snap = Json::object();
      // What the box itself records wins; the searched values only fill its gaps. A box found by
      // ticket can therefore return a uid other than the one asked for.
      snap["uid"] = (s_uid.isEmpty() ? uid : s_uid).toStdString();
      const std::int64_t s_ticket = mm_whole(mm_member(style, "ticket")).value_or(0);
      snap["ticket"] = s_ticket > 0 ? s_ticket : ticket;
      snap["account_key"] = (s_key.isEmpty() ? account_key : s_key).toStdString();
      snap["symbol"] = (s_symbol.isEmpty() ? symbol : s_symbol).toStdString();
      snap["entry"] = *p1;
      snap["initial_sl"] = *p2;
      // Null stands for an unknown chart; taking the snapshot into a state then leaves the state's
      // chart as it is.
      snap["chart_id"] = box_chart > 0 ? Json(box_chart) : Json();
      snap["shape_id"] = text_of(mm_member(shape, "id")).toStdString();
      // Missing or negative counts become 0, which the configuration check below treats as no
      // match.
      snap["candles"] = std::max<std::int64_t>(mm_whole(mm_member(style, "candles")).value_or(0), 0);
      best = std::move(snap);
      best_score = score;
    }
  }
  return best;
}

// Tells whether a found box was drawn with the candle count that is set now. The setting passes
// through the same helper that drawing uses, so both sides compare the count actually applied. An
// empty snapshot or a count of 0 is no match.
bool PositionManagement::_mm_snapshot_matches_auto_rr_config(const Json& snapshot,
                                                             const MoneyManagementFlatSettings& s) {
  if (!snapshot.is_object() || snapshot.empty()) return false;
  const std::int64_t candles = mm_whole(mm_member(snapshot, "candles")).value_or(0);
  return candles > 0 && candles == _mm_auto_rr_candles_from(Json(s.auto_rr_candles));
}

// Returns the payload without the position's boxes, and the ids of those taken out. The other keys
// of the payload stay. Nothing is stored here: the callers write the result back only when the id
// list is not empty.
std::pair<Json, QStringList> PositionManagement::_remove_auto_rr_from_drawings_json(
    const QString& text, const QString& uid, std::int64_t ticket, const QString& account_key,
    const QString& symbol) {
  Json payload;
  const Json shapes = parse_payload(text, &payload);
  Json kept = Json::array();
  QStringList removed;
  for (const Json& shape : shapes) {
    // Entries that are not objects are left out of the result but not reported as removed, so they
    // alone do not cause a write.
    if (!shape.is_object()) continue;
    if (_auto_rr_shape_matches_meta(shape, uid, Json(ticket), account_key, symbol)) {
      const QString id = text_of(mm_member(shape, "id"));
      if (!id.isEmpty()) removed << id;
      continue;
    }
    kept.push_back(shape);
  }
  payload["shapes"] = std::move(kept);
  // The timestamp moves only with a real removal; the synced payload is later stored with this
  // same value.
  if (!removed.isEmpty()) payload["ts"] = _host.now_ms();
  return {payload, removed};
}

// Clears a position's boxes from the owned, local and synced drawings, then deletes their ids and
// tells the other views. Ids are noted only after the write of their source has returned, so a
// write that throws adds none.
void PositionManagement::_mm_remove_auto_rr_from_cached_drawings(const Json& state) {
  const QString symbol = text_of(mm_member(state, "symbol")).toUpper();
  const QString uid = text_of(mm_member(state, "uid"));
  const std::int64_t ticket = mm_whole(mm_member(state, "ticket")).value_or(0);
  const QString key = text_of(mm_member(state, "account_key"));
  if (symbol.isEmpty() || (uid.isEmpty() && ticket <= 0)) return;
  // A set, because the state's chart, the panels and the two caches often name the same index, and
  // each should be loaded and rewritten once.
  std::set<int> indexes;
  const std::int64_t chart_id = mm_whole(mm_member(state, "chart_id")).value_or(0);
  if (chart_id > 0) indexes.insert(static_cast<int>(chart_id - 1));
  const std::vector<PositionManagementHost::ChartPanelRef> panels = _host.chart_panels();
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (panels[i].symbol.trimmed().toUpper() == symbol) indexes.insert(static_cast<int>(i));
  }
  for (int idx : _host.owned_drawings_cache_indexes(symbol)) indexes.insert(idx);
  for (int idx : _host.local_drawings_cache_indexes(symbol)) indexes.insert(idx);

  QStringList all_removed;
  for (int idx : indexes) {
    guarded([&] {
      auto [payload, ids] = _remove_auto_rr_from_drawings_json(_host._load_owned_drawings(idx, symbol), uid,
                                                               ticket, key, symbol);
      if (!ids.isEmpty()) {
        _host._persist_owned_drawings(idx, symbol, payload);
        all_removed << ids;
      }
    });
    guarded([&] {
      auto [payload, ids] = _remove_auto_rr_from_drawings_json(_host._load_local_drawings(idx, symbol), uid,
                                                               ticket, key, symbol);
      if (!ids.isEmpty()) {
        std::string text;
        try {
          text = json_compact(payload);
        } catch (...) {
          text = R"({"v":2,"shapes":[]})";
        }
        _host._persist_local_drawings(idx, symbol, QString::fromStdString(text));
        all_removed << ids;
      }
    });
  }
  guarded([&] {
    std::optional<QString> synced = _host.synced_drawings_payload(symbol);
    // The stored key is read only when there is no synced payload, so a present synced payload
    // decides alone.
    if (!synced) synced = _host.get_kv(QStringLiteral("drawings:") + symbol);
    if (!synced) return;
    auto [payload, ids] = _remove_auto_rr_from_drawings_json(*synced, uid, ticket, key, symbol);
    if (ids.isEmpty()) return;
    const QString text = QString::fromStdString(json_compact(payload));
    _host.set_synced_drawings_payload(symbol, text, num(mm_member(payload, "ts")));
    // The key is written only while the drawings database is not the primary store; the synced
    // payload is updated in both cases.
    if (!_host.drawings_db_primary()) _host.set_kv(QStringLiteral("drawings:") + symbol, text);
    all_removed << ids;
  });
  // With nothing removed there is no delete, flush or broadcast, so a repeated cleanup of the same
  // position ends here.
  if (all_removed.isEmpty()) return;
  all_removed.sort();
  // The same box can sit in the owned, local and synced drawings under one id, so the list is
  // reduced before the delete.
  all_removed.removeDuplicates();
  guarded([&] { _host.soft_delete_drawing_ids(all_removed); });
  guarded([&] { _host._shadow_flush_drawings_pending(); });
  guarded([&] { _host._broadcast_synced_drawings(symbol); });
}

// Removes the boxes from the stored drawings first and then from the chart views that are open,
// which hold their own shapes.
void PositionManagement::_mm_remove_auto_rr_for_state(const Json& state) {
  guarded([&] { _mm_remove_auto_rr_from_cached_drawings(state); });
  const QString symbol = text_of(mm_member(state, "symbol")).toUpper();
  Json meta = Json::object();
  meta["uid"] = text_of(mm_member(state, "uid")).toStdString();
  meta["ticket"] = mm_whole(mm_member(state, "ticket")).value_or(0);
  meta["account_key"] = text_of(mm_member(state, "account_key")).toStdString();
  meta["symbol"] = symbol.toStdString();
  const std::vector<PositionManagementHost::ChartPanelRef> panels = _host.chart_panels();
  std::set<int> charts;
  const std::int64_t chart_id = mm_whole(mm_member(state, "chart_id")).value_or(0);
  bool have_panel = false;
  for (const auto& p : panels) {
    if (chart_id > 0 && p.chart_id == chart_id) {
      // Set even when the panel has no view: a state whose chart exists stays with that chart, and
      // the search by symbol below is for states whose chart is unknown or gone.
      have_panel = true;
      if (p.has_view) charts.insert(p.chart_id);
    }
  }
  if (!have_panel) {
    for (const auto& p : panels) {
      if (p.has_view && !symbol.isEmpty() && p.symbol.trimmed().toUpper() == symbol) charts.insert(p.chart_id);
    }
  }
  for (int c : charts) guarded([&] { _host.remove_auto_rr(c, meta); });
}

// Takes the prices, chart and identity of a found box into the state and works out the risk from
// them. Returns true only when a value really changed; an unusable snapshot returns false and
// leaves the state untouched.
bool PositionManagement::_mm_apply_auto_rr_snapshot_to_state(Json& state, const Json& snapshot,
                                                             double fallback_volume) {
  const double s_entry = num(mm_member(snapshot, "entry"));
  const double s_sl = num(mm_member(snapshot, "initial_sl"));
  if (!(s_entry > 0.0) || !(s_sl > 0.0)) return false;
  bool changed = false;
  // Writes and reports a change only when the key is missing or its value differs, so applying the
  // same snapshot again does not count as a change.
  auto set = [&](const char* key, Json value) {
    if (!state.contains(key) || state[key] != value) {
      state[key] = std::move(value);
      changed = true;
    }
  };
  QString symbol = text_of(mm_member(state, "symbol"));
  if (symbol.isEmpty()) symbol = text_of(mm_member(snapshot, "symbol"));
  symbol = symbol.toUpper();
  const Json point_json = mm_member(state, "point");
  const double point = num(point_json);
  // A point of 0 means unknown and is passed as no value, leaving the tolerance helper to work
  // from the price alone.
  const std::optional<double> point_opt = point != 0.0 ? std::optional<double>(point) : std::nullopt;
  const double tol_entry = _price_tolerance_from_point(s_entry, point_opt);
  const double tol_sl = _price_tolerance_from_point(s_sl, point_opt);
  const double entry = num(mm_member(state, "entry"));
  // A state price within the tolerance is kept, so rounding in the drawn box does not replace it;
  // a missing price is always taken from the box.
  if (!(entry > 0.0) || std::fabs(entry - s_entry) > tol_entry) set("entry", s_entry);
  const double sl = num(mm_member(state, "initial_sl"));
  if (!(sl > 0.0) || std::fabs(sl - s_sl) > tol_sl) set("initial_sl", s_sl);
  const std::int64_t s_chart = mm_whole(mm_member(snapshot, "chart_id")).value_or(0);
  if (s_chart > 0 && mm_whole(mm_member(state, "chart_id")).value_or(0) != s_chart) set("chart_id", s_chart);
  if (text_of(mm_member(state, "symbol")) != symbol) set("symbol", symbol.toStdString());
  // Uid and account are only filled when empty; a box matched by ticket must not rename the state.
  if (text_of(mm_member(state, "uid")).isEmpty() && !text_of(mm_member(snapshot, "uid")).isEmpty()) {
    set("uid", mm_member(snapshot, "uid"));
  }
  if (text_of(mm_member(state, "account_key")).isEmpty() &&
      !text_of(mm_member(snapshot, "account_key")).isEmpty()) {
    set("account_key", mm_member(snapshot, "account_key"));
  }
  set("auto_rr_created", true);
  set("auto_rr_pending", false);
  set("auto_rr_snapshot_verified", true);
  const std::int64_t candles = mm_whole(mm_member(snapshot, "candles")).value_or(0);
  if (candles > 0 && mm_whole(mm_member(state, "auto_rr_candles_applied")).value_or(0) != candles) {
    set("auto_rr_candles_applied", candles);
  }
  // Must come before the risk step, which reads initial_volume back from the state. The passed
  // volume goes first, then the current one, and an initial volume already known is kept.
  if (!(num(mm_member(state, "initial_volume")) > 0.0)) {
    const double v = fallback_volume > 0.0 ? fallback_volume : num(mm_member(state, "current_volume"));
    if (v > 0.0) set("initial_volume", v);
  }

  SymbolTradeMath m;
  m.digits = static_cast<int>(mm_whole(mm_member(state, "digits")).value_or(0));
  m.point = point;
  m.tick_size = num(mm_member(state, "tick_size"));
  m.tick_value = num(mm_member(state, "tick_value"));
  m.trade_contract_size = num(mm_member(state, "trade_contract_size"));
  m.commission_per_lot = num(mm_member(state, "commission_per_lot"));
  m.volume_step = num(mm_member(state, "volume_step"));
  m.volume_min = num(mm_member(state, "volume_min"));
  m.volume_max = num(mm_member(state, "volume_max"));
  // The symbol is read again only when neither way of valuing a price move is complete. Tick size
  // 0.01 with tick value 0 and contract size 0 triggers the read; a contract size of 100000 alone
  // avoids it.
  if ((!(m.tick_size > 0.0) || !(m.tick_value > 0.0)) && !(m.trade_contract_size > 0.0)) {
    const SymbolTradeMath read = _mm_symbol_trade_math(symbol);
    // Only zeros are filled, so values the state already holds are not replaced by the new
    // reading, and each filled value is kept in the state.
    auto fill_real = [&](const char* key, double& mine, double theirs) {
      if (mine == 0.0 && theirs != 0.0) {
        mine = theirs;
        set(key, theirs);
      }
    };
    if (m.digits == 0 && read.digits != 0) {
      m.digits = read.digits;
      set("digits", read.digits);
    }
    fill_real("point", m.point, read.point);
    fill_real("tick_size", m.tick_size, read.tick_size);
    fill_real("tick_value", m.tick_value, read.tick_value);
    fill_real("trade_contract_size", m.trade_contract_size, read.trade_contract_size);
    fill_real("commission_per_lot", m.commission_per_lot, read.commission_per_lot);
    fill_real("volume_step", m.volume_step, read.volume_step);
    fill_real("volume_min", m.volume_min, read.volume_min);
    fill_real("volume_max", m.volume_max, read.volume_max);
  }
  const double volume = num(mm_member(state, "initial_volume"));
  if (volume > 0.0) {
    // Uses the box prices, not the state's, which may differ from them within the tolerance.
    const auto [money, distance] = _mm_compute_risk_money(s_entry, s_sl, volume, m);
    const double rd = num(mm_member(state, "risk_distance"));
    // Tiny floating-point differences are ignored so that they do not report a change. A distance
    // of 0.005 must differ by more than 1e-9.
    if (distance > 0.0 && (!(rd > 0.0) || std::fabs(rd - distance) > std::max(1e-9, distance * 1e-9))) {
      set("risk_distance", distance);
    }
    const double rm = num(mm_member(state, "risk_money"));
    // Money has to differ by more than 0.01; the relative part takes over above 10,000,000, where
    // 1e-9 of the amount exceeds 0.01.
    if (money > 0.0 && (!(rm > 0.0) || std::fabs(rm - money) > std::max(0.01, money * 1e-9))) {
      set("risk_money", money);
    }
  }
  return changed;
}

// The first panel that shows the symbol wins, in the order the host lists them; an empty symbol
// gives no guess.
std::optional<int> PositionManagement::_mm_guess_chart_id_for_symbol(const QString& symbol_in) {
  const QString symbol = symbol_in.trimmed().toUpper();
  if (symbol.isEmpty()) return std::nullopt;
  for (const auto& p : _host.chart_panels()) {
    if (p.chart_id > 0 && p.symbol.trimmed().toUpper() == symbol) return p.chart_id;
  }
  return std::nullopt;
}

// Asks the host to draw the box for a state that has none yet. The early returns before the
// pending flag leave the attempt time alone, so a missing chart, view or stop is simply tried
// again on the next call.
void PositionManagement::_mm_apply_auto_rr_for_state(Json& state) {
  const Json& mm = mm_member(state, "mm");
  if (!json_truthy(mm_member(mm, "auto_rr_enabled"))) return;
  if (json_truthy(mm_member(state, "auto_rr_created")) || json_truthy(mm_member(state, "auto_rr_pending"))) return;
  const std::int64_t now = _host.now_ms();
  const std::int64_t last = mm_whole(mm_member(state, "auto_rr_last_attempt_ms")).value_or(0);
  // At least 2 seconds lie between attempts: after one at 10000, a call at 11500 returns and one
  // at 12000 goes on. The absolute difference keeps a clock set far back from blocking attempts
  // until it catches up. A time of 0 on either side skips the check.
  if (now != 0 && last != 0 && std::llabs(now - last) < 2000) return;
  const QString symbol = text_of(mm_member(state, "symbol")).toUpper();
  std::int64_t chart_id = mm_whole(mm_member(state, "chart_id")).value_or(0);
  if (chart_id <= 0) {
    const std::optional<int> guess = _mm_guess_chart_id_for_symbol(symbol);
    if (!guess) return;
    chart_id = *guess;
    state["chart_id"] = chart_id;
  }
  const std::vector<PositionManagementHost::ChartPanelRef> panels = _host.chart_panels();
  // The pointer leads into the local panels list, which therefore has to stay alive and unchanged
  // until the drawing call.
  auto panel_of = [&](std::int64_t id) -> const PositionManagementHost::ChartPanelRef* {
    for (const auto& p : panels) {
      if (p.chart_id == id) return &p;
    }
    return nullptr;
  };
  const PositionManagementHost::ChartPanelRef* panel = panel_of(chart_id);
  if (panel == nullptr || !panel->has_view) return;
  // The recorded chart may have switched to another symbol. The box then goes to a chart that
  // shows the position's symbol, and the state remembers that chart.
  if (panel->symbol.trimmed().toUpper() != symbol) {
    const std::optional<int> guess = _mm_guess_chart_id_for_symbol(symbol);
    if (!guess) return;
    chart_id = *guess;
    state["chart_id"] = chart_id;
    panel = panel_of(chart_id);
    if (panel == nullptr || !panel->has_view) return;
  }
  const double entry = num(mm_member(state, "entry"));
  const double stop = num(mm_member(state, "initial_sl"));
  const int candles = _mm_auto_rr_candles_from(mm_member(mm, "auto_rr_candles"));
  if (!(entry > 0.0) || !(stop > 0.0)) return;
  QString uid = text_of(mm_member(state, "uid"));
  if (uid.isEmpty()) uid = _mm_position_uid(text_of(mm_member(state, "account_key")), mm_member(state, "ticket"));
  // Set before the host is called, because the completion may run inside that call and clears the
  // flag; setting it afterwards would leave the state pending.
  state["auto_rr_pending"] = true;
  state["auto_rr_last_attempt_ms"] = now;
  Json meta = Json::object();
  meta["uid"] = uid.toStdString();
  meta["ticket"] = mm_whole(mm_member(state, "ticket")).value_or(0);
  meta["account_key"] = text_of(mm_member(state, "account_key")).toStdString();
  meta["symbol"] = symbol.toStdString();
  meta["side"] = text_of(mm_member(state, "side")).toStdString();
  meta["open_time"] = mm_whole(mm_member(state, "open_time")).value_or(0);
  bool completed = false;
  // Records the result and saves the state. On failure both flags end up false, so a later call
  // tries again once the 2 seconds have passed. It captures locals of this function by reference,
  // so it may only run before this function returns.
  auto completion = [&](bool ok) {
    completed = true;
    state["auto_rr_pending"] = false;
    state["auto_rr_created"] = ok;
    if (ok) {
      state["auto_rr_candles_applied"] = candles;
      state["auto_rr_snapshot_verified"] = true;
    }
    state["auto_rr_last_attempt_ms"] = _host.now_ms();
    _mm_save_persisted_position_state(uid, state);
  };
  try {
    _host.create_auto_rr(static_cast<int>(chart_id), entry, stop, candles, meta, completion);
  } catch (...) {
    // An exception before the completion counts as a failed attempt and frees the pending flag. If
    // the completion had already begun, its recorded result stands and it is not run twice.
    if (!completed) completion(false);
  }
}

}  // namespace orvanta
