/*
 * Reads money-management settings, broker replies and position state from loosely typed JSON, and
 * computes risk, rounded prices and trade volumes. The readers mm_real, mm_whole and mm_member
 * absorb missing or mistyped members, so the parsers built on them fill plain structs without
 * failing on a gap. symbol_trade_math_from_replies supplies the tick figures that
 * _mm_compute_risk_money prices a stop with. For sizing, _choose_volume_for_risk takes the
 * tradable volumes from _volume_candidates_for_target and picks one by its risk. No function keeps
 * changing state between calls; the statics are constants.
 */
#include "trading/money_management_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

#include "trading/json_member.h"

namespace orvanta {

namespace {

// Lives for the whole program, so mm_member can return a reference to it. A lookup in this null
// gives the same null again, which lets lookups be nested without checking each level.
const Json& null_json() {
  static const Json n;
  return n;
}

bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

// %.*f then strtod: half to even on the binary value.
double round_decimals(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  decimals = std::clamp(decimals, 0, 340);
  // The first call just measures: the length depends on the value as well as the decimals, and can
  // pass 600 characters for a huge value at 340 decimals.
  const int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (n <= 0) return value;
  std::string buf(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(buf.data(), buf.size(), "%.*f", decimals, value);
  return std::strtod(buf.c_str(), nullptr);
}

// The buffer holds the largest double, which needs 322 characters with sign, point, ten decimals
// and terminator. The text serves both to count the decimals of a step and to spot equal volumes.
std::string ten_decimals(double value) {
  char buf[512];
  std::snprintf(buf, sizeof(buf), "%.10f", value);
  return buf;
}

}  // namespace

std::optional<double> mm_real(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const std::string s = QString::fromStdString(value.get<std::string>()).trimmed().toStdString();
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    // The whole text must be used up, so "0.01 lot" is no number. strtod also reads "inf" and
    // "nan", which is why callers still have to test for finite values.
    if (end == nullptr || *end != '\0') return std::nullopt;
    return d;
  }
  return std::nullopt;
}

double mm_real_or_zero(const Json& value) {
  const std::optional<double> d = mm_real(value);
  return (d && std::isfinite(*d)) ? *d : 0.0;
}

std::optional<std::int64_t> mm_whole(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Tested before the cast, which is undefined for NaN and for values outside the 64-bit range.
    // Reals are cut toward zero, 2.9 to 2, while the text "2.9" gives nullopt because text must be
    // whole.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  if (value.is_string()) {
    bool ok = false;
    const qlonglong v = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return static_cast<std::int64_t>(v);
  }
  return std::nullopt;
}

// The result refers into `object`, or to the shared null, so the object must outlive it and stay
// unchanged while it is used.
const Json& mm_member(const Json& object, const char* key) {
  const Json* v = json_member(object, key);
  return v != nullptr ? *v : null_json();
}

Json MoneyManagementFlatSettings::mm_record() const {
  Json mm = Json::object();
  mm["auto_rr_enabled"] = auto_rr_enabled;
  // A count of zero or less is written as 3. Settings parsed from text already hold at least 1, so
  // this matters for a struct filled some other way.
  mm["auto_rr_candles"] = auto_rr_candles > 0 ? auto_rr_candles : 3;
  mm["auto_rr_remove_after_close"] = true;
  mm["default_tp_enabled"] = default_tp_enabled;
  mm["default_tp_value"] = default_tp_value;
  mm["trail_enabled"] = trail_enabled;
  mm["trail_value"] = trail_value;
  mm["auto_exit_enabled"] = false;
  mm["auto_exit_round_mode"] = "round_high";
  mm["auto_exit_rows"] = Json::array();
  return mm;
}

// Empty text, text that does not parse and JSON that is not a map are all treated as an empty
// record. The result is then "fixed" mode with zero amounts and auto_rr switched on.
MoneyManagementFlatSettings _money_management_flat_settings_from_text(const QString& stored_text) {
  MoneyManagementFlatSettings s;
  Json raw = Json::object();
  if (!stored_text.trimmed().isEmpty()) {
    std::optional<Json> parsed = json_parse(stored_text);
    if (parsed && parsed->is_object()) raw = std::move(*parsed);
  }
  // Copied rather than moved, because the rows looked up below are references into `raw`.
  s.raw = raw;
  const QString mode = QString::fromStdString(
                           mm_member(raw, "risk_mode").is_string() ? mm_member(raw, "risk_mode").get<std::string>()
                                                                   : std::string())
                           .trimmed()
                           .toLower();
  // Whatever is not "percent" after trimming and lowering counts as "fixed". The mode then selects
  // the one row under "risk" that value, boost and lot_risk are read from; the other row is kept
  // in s.raw alone.
  s.risk_mode = (mode == QLatin1String("percent")) ? QStringLiteral("percent") : QStringLiteral("fixed");
  const Json& row = mm_member(mm_member(raw, "risk"), s.risk_mode.toStdString().c_str());
  s.risk_value = mm_real_or_zero(mm_member(row, "value"));
  s.boost_pct = mm_real_or_zero(mm_member(row, "boost"));
  s.lot_risk = mm_real_or_zero(mm_member(row, "lot_risk"));

  const Json& defaults = mm_member(raw, "defaults");
  const Json& trail_raw = mm_member(defaults, "trail");
  // An empty "trail" map counts as absent and gives way to "risk_free". A map holding just
  // "enabled": false is not empty, so it wins and trailing stays off.
  const bool trail_empty = !trail_raw.is_object() || trail_raw.empty();
  const Json& trail = trail_empty ? mm_member(defaults, "risk_free") : trail_raw;
  s.trail_enabled = json_truthy(mm_member(trail, "enabled"));
  s.trail_value = mm_real_or_zero(mm_member(trail, "value"));
  const Json& tp = mm_member(defaults, "default_tp");
  s.default_tp_enabled = json_truthy(mm_member(tp, "enabled"));
  s.default_tp_value = mm_real_or_zero(mm_member(tp, "value"));
  const Json& rr = mm_member(defaults, "auto_rr");
  const Json& rr_enabled = mm_member(rr, "enabled");
  // An absent switch means on, so presence is tested separately; a switch that is present, even as
  // null, is judged by json_truthy.
  s.auto_rr_enabled = (rr.is_object() && rr.contains("enabled")) ? json_truthy(rr_enabled) : true;
  s.auto_rr_candles = _mm_auto_rr_candles_from(mm_member(rr, "candles"));
  return s;
}

// Zero and unreadable values mean "not given": the value falls back to default_value, and that one
// to 3. A negative count is readable, so it is raised to 1 instead: -5 gives 1, while 0 gives the
// fallback. The upper limit is applied before the cast so that a huge count cannot wrap.
int _mm_auto_rr_candles_from(const Json& value, const Json& default_value) {
  std::int64_t fallback = 3;
  if (const std::optional<std::int64_t> d = mm_whole(default_value); d && *d != 0) fallback = *d;
  std::int64_t n = fallback;
  if (const std::optional<std::int64_t> v = mm_whole(value); v && *v != 0) n = *v;
  n = std::max<std::int64_t>(n, 1);
  return static_cast<int>(std::min<std::int64_t>(n, std::numeric_limits<int>::max()));
}

QString _extract_open_trade_kind_from_comment(const QString& comment) {
  const QString text = comment.trimmed().toLower();
  if (text.isEmpty()) return {};
  static const QString prefix = QStringLiteral("orvanta-");
  // The search goes on after a prefix without a known kind, so a later occurrence in the same
  // comment can still match.
  for (qsizetype at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
    const qsizetype start = at + prefix.size();
    for (const char* kind : {"magic", "parallel", "classic"}) {
      const QString k = QString::fromLatin1(kind);
      if (text.mid(start, k.size()) != k) continue;
      const qsizetype after = start + k.size();
      if (after >= text.size()) return k;
      const QChar c = text.at(after);
      // The kind must end as a word: after the prefix, "magic-7" gives "magic", but "magic2" and
      // "magic_x" do not.
      if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) return k;
    }
  }
  return {};
}

// Account " A1 " with ticket 42 gives "A1:42"; a blank account gives "ticket:42".
QString _mm_position_uid(const QString& account_key, std::int64_t ticket) {
  const QString key = account_key.trimmed();
  if (key.isEmpty()) return QStringLiteral("ticket:%1").arg(ticket);
  return QStringLiteral("%1:%2").arg(key).arg(ticket);
}

// A ticket that cannot be read as a whole number counts as 0, so the uid ends in ":0".
QString _mm_position_uid(const QString& account_key, const Json& ticket) {
  return _mm_position_uid(account_key, mm_whole(ticket).value_or(0));
}

// A name listed here is dropped by _mm_persistable_position_state, so a field that must survive
// saving does not belong in it.
const std::vector<const char*>& mm_volatile_state_fields() {
  static const std::vector<const char*> fields = {
      "last_seen_ms",          "current_volume",          "last_seen_volume",      "auto_rr_pending",
      "auto_rr_last_attempt_ms", "default_tp_last_attempt_ms", "trail_last_attempt_ms"};
  return fields;
}

Json _mm_persistable_position_state(const Json& state) {
  Json out = Json::object();
  if (!state.is_object()) return out;
  const auto& vol = mm_volatile_state_fields();
  for (auto it = state.begin(); it != state.end(); ++it) {
    // Just the top-level keys are compared; a nested member with one of these names is kept.
    const bool is_volatile =
        std::any_of(vol.begin(), vol.end(), [&](const char* f) { return it.key() == f; });
    if (is_volatile) continue;
    out[it.key()] = it.value();
  }
  // Non-finite reals have no JSON form; they go out as null.
  std::optional<Json> round_trip = json_parse(json_compact(out));
  if (round_trip && round_trip->is_object()) return *round_trip;
  return out;
}

// Reads `info` first and lets `symbol_info` inside `costs` override it. Values that are not
// positive and finite are skipped, so a zero in `costs` leaves the figure from `info` standing.
SymbolTradeMath symbol_trade_math_from_replies(const Json& info, const Json& costs) {
  SymbolTradeMath m;
  auto positive = [](const Json& v) -> std::optional<double> {
    const std::optional<double> d = mm_real(v);
    if (d && finite_positive(*d)) return d;
    return std::nullopt;
  };
  if (info.is_object() && !info.empty()) {
    m.digits = static_cast<int>(mm_whole(mm_member(info, "digits")).value_or(0));
    if (auto v = positive(mm_member(info, "point"))) m.point = *v;
    if (auto v = positive(mm_member(info, "trade_tick_size"))) m.tick_size = *v;
    if (auto v = positive(mm_member(info, "trade_tick_value"))) m.tick_value = *v;
    if (auto v = positive(mm_member(info, "trade_contract_size"))) m.trade_contract_size = *v;
    if (auto v = positive(mm_member(info, "volume_step"))) m.volume_step = *v;
    if (auto v = positive(mm_member(info, "volume_min"))) m.volume_min = *v;
    if (auto v = positive(mm_member(info, "volume_max"))) m.volume_max = *v;
  }
  if (costs.is_object() && !costs.empty()) {
    const Json& si = mm_member(costs, "symbol_info");
    if (const std::optional<std::int64_t> d = mm_whole(mm_member(si, "digits")); d && *d > 0) {
      m.digits = static_cast<int>(*d);
    }
    if (auto v = positive(mm_member(si, "point"))) m.point = *v;
    if (auto v = positive(mm_member(si, "trade_tick_size"))) m.tick_size = *v;
    if (auto v = positive(mm_member(si, "trade_tick_value"))) m.tick_value = *v;
    // The sign is dropped, so a commission reported as -7 and one reported as 7 both count as a
    // cost of 7 per lot.
    const double commission = std::fabs(mm_real_or_zero(mm_member(costs, "commission_per_lot")));
    if (commission > 0.0) m.commission_per_lot = commission;
  }
  // The order matters, as each limit builds on the ones settled before it. With all three at zero,
  // the step becomes 0.01, then the minimum 0.01, then the maximum 100; with just a minimum of
  // 0.1, the step becomes 0.1.
  if (!(m.volume_step > 0.0)) m.volume_step = std::max(0.01, m.volume_min);
  if (!(m.volume_min > 0.0)) m.volume_min = std::max(0.01, m.volume_step);
  if (!(m.volume_max > 0.0)) m.volume_max = std::max(m.volume_min, 100.0);
  return m;
}

// Returns the money at risk and the price distance. Entry 1.1000, stop 1.0950, tick size 0.00001,
// tick value 1 and 0.5 lots give 0.005 / 0.00001 * 1 = 500 per lot, so 250 and 0.005. The side of
// the stop is ignored, and a distance of 0 marks refused input.
std::pair<double, double> _mm_compute_risk_money(double entry, double stop, double volume,
                                                 const SymbolTradeMath& math) {
  if (!finite_positive(entry) || !finite_positive(stop) || !finite_positive(volume) || entry == stop) {
    return {0.0, 0.0};
  }
  const double distance = std::fabs(entry - stop);
  const double ts = std::fabs(math.tick_size);
  const double tv = std::fabs(math.tick_value);
  const double cs = std::fabs(math.trade_contract_size);
  double per_lot = 0.0;
  if (ts > 0.0 && tv > 0.0) {
    per_lot = distance / ts * tv;
  } else if (cs > 0.0) {
    // Without tick figures the contract size stands in, with no currency conversion: 0.005 *
    // 100000 is 500 in units of the price. If that is missing too, the money is 0 but the distance
    // is still returned.
    per_lot = distance * cs;
  }
  return {per_lot * volume, distance};
}

double _price_tolerance_from_point(double price, std::optional<double> point) {
  const double p = (point && std::isfinite(*point)) ? std::fabs(*point) : 0.0;
  // A quarter of a point keeps prices one point apart distinct: a point of 0.00001 gives
  // 0.0000025. Without a point the tolerance scales with the price, 0.000002 at 2000, and never
  // falls below 1e-9.
  if (p > 0.0) return std::max(p * 0.25, 1e-9);
  const double px = std::isfinite(price) ? std::fabs(price) : 0.0;
  return std::max(1e-9, px * 1e-9);
}

std::optional<double> _round_price_for_digits(std::optional<double> price, const Json& digits) {
  if (!price || std::isnan(*price)) return std::nullopt;
  std::int64_t d = mm_whole(digits).value_or(0);
  if (digits.is_string()) d = 0;  // text is not a number of digits
  if (d < 0) d = 0;
  // The limit is applied before the narrowing cast, so a huge digit count cannot wrap. An infinite
  // price passes through unchanged; just NaN and an absent price give nullopt.
  return round_decimals(*price, static_cast<int>(std::min<std::int64_t>(d, 340)));
}

double mm_round_level(double level, int digits) {
  const std::optional<double> r = _round_price_for_digits(level, Json(digits));
  // A level that would round to zero is kept as it is: 0.0004 at 2 digits stays 0.0004 instead of
  // becoming 0.
  if (!r || *r == 0.0) return level;
  return *r;
}

// Counts the decimals left after trailing zeros are removed: 0.01 prints as "0.0100000000",
// shrinks to "0.01" and gives 2, while a step of 1 shrinks to "1" and gives 0.
int _volume_decimals_from_step(double step) {
  if (!std::isfinite(step)) return 0;
  std::string s = ten_decimals(std::fabs(step));
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  const std::size_t dot = s.find('.');
  if (dot == std::string::npos) return 0;
  return static_cast<int>(std::min<std::size_t>(s.size() - dot - 1, 10));
}

// Volumes lie on a grid that starts at vmin, not at zero. For target 0.237, vmin 0.01, vmax 100
// and step 0.01 the target sits 22.7 steps up, so the result is 0.01, 0.22, 0.23, 0.24, 0.25 and
// 100: two grid points on each side, plus both limits.
std::vector<double> _volume_candidates_for_target(double target, double vmin, double vmax, double step) {
  auto num = [](double v) { return std::isfinite(v) ? v : 0.0; };
  target = num(target);
  vmin = num(vmin);
  vmax = num(vmax);
  step = num(step);
  // The step is settled first because vmin may fall back to it, and it divides below. A vmax that
  // is missing or below vmin is widened to the target, so it does not cut the target down.
  if (!(step > 0.0)) step = vmin > 0.0 ? vmin : 0.01;
  if (!(vmin > 0.0)) vmin = step;
  if (!(vmax > 0.0) || vmax < vmin) vmax = target > 0.0 ? std::max(vmin, target) : vmin;
  const int d = _volume_decimals_from_step(step);
  const double r = (target - vmin) / step;
  // The small nudges absorb division error. A target on the grid may come out as 22.9999999999999
  // steps and must still count as 23 for both lower and upper.
  const double lower = std::floor(r + 1e-12);
  const double upper = std::ceil(r - 1e-12);
  std::vector<double> raw = {vmin + (lower - 1.0) * step, vmin + lower * step, vmin + upper * step,
                             vmin + (upper + 1.0) * step, vmin, vmax, target};
  std::vector<double> out;
  std::set<std::string> seen;
  for (double v : raw) {
    v = std::clamp(v, vmin, vmax);
    const double n = std::nearbyint((v - vmin) / step);
    v = std::clamp(vmin + n * step, vmin, vmax);
    v = round_decimals(v, d);
    if (!std::isfinite(v) || !(v > 0.0)) continue;
    // Several candidates can land on one grid point, as 0.237 itself snaps to 0.24 above, so
    // values that print alike are kept once.
    if (!seen.insert(ten_decimals(v)).second) continue;
    out.push_back(v);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Prefers the volume that uses the most of target_risk without passing it. With target volume
// 0.237, target risk 118.5 and 500 per lot, 0.23 risks 115 and 0.24 risks 120, so 0.23 is chosen.
// Non-positive or non-finite targets give nullopt.
std::optional<VolumeChoice> _choose_volume_for_risk(double target_volume, double target_risk,
                                                    double risk_per_lot_total, double vmin, double vmax,
                                                    double step) {
  if (!finite_positive(target_volume) || !finite_positive(target_risk) || !finite_positive(risk_per_lot_total)) {
    return std::nullopt;
  }
  struct Pair {
    double volume;
    double risk;
  };
  std::vector<Pair> pairs;
  for (double v : _volume_candidates_for_target(target_volume, vmin, vmax, step)) {
    if (!finite_positive(v)) continue;
    pairs.push_back({v, v * risk_per_lot_total});
  }
  if (pairs.empty()) return std::nullopt;
  // Lets a risk equal to the target pass even when the multiplication lands slightly above it.
  const double eps = std::max(1e-9, std::fabs(target_risk) * 1e-9);
  std::vector<Pair> within;
  for (const Pair& p : pairs) {
    if (p.risk <= target_risk + eps) within.push_back(p);
  }
  // Points into `within` or `pairs`, so neither vector may change until the result has been built.
  const Pair* best = nullptr;
  if (!within.empty()) {
    for (const Pair& p : within) {
      if (best == nullptr) {
        best = &p;
        continue;
      }
      const double s = target_risk - p.risk, bs = target_risk - best->risk;
      const double dv = std::fabs(p.volume - target_volume), bdv = std::fabs(best->volume - target_volume);
      // The smallest shortfall wins, then the volume closest to the target, then the larger one.
      if (s < bs || (s == bs && (dv < bdv || (dv == bdv && p.volume > best->volume)))) best = &p;
    }
  } else {
    // No candidate fits the target, so the one with the least excess is taken and the returned
    // risk is above target_risk. If the smallest volume, 0.01, risks 5 against a target of 3, the
    // choice is still 0.01 with risk 5, and the caller has to compare the two.
    for (const Pair& p : pairs) {
      if (best == nullptr) {
        best = &p;
        continue;
      }
      const double e = p.risk - target_risk, be = best->risk - target_risk;
      const double dv = std::fabs(p.volume - target_volume), bdv = std::fabs(best->volume - target_volume);
      if (e < be || (e == be && (p.risk < best->risk || (p.risk == best->risk && dv < bdv)))) best = &p;
    }
  }
  return VolumeChoice{best->volume, best->volume * risk_per_lot_total, target_volume, risk_per_lot_total};
}

}  // namespace orvanta
