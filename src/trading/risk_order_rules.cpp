/*
 * Turns a stop line and a risk amount into a sized order, and later finds the position that order
 * opened. Symbol, cost and account data are first reduced to plain finite figures, with zero
 * standing for a missing value. The planner derives the side from where the stop lies, checks and
 * rounds the prices, prices the risk of one lot and picks a volume from it. After the order is
 * sent, the position rows are filtered and scored to find its row, whose live values can then be
 * merged into the order's result.
 */
#include "trading/risk_order_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <QUuid>

#include "trading/money_management_rules.h"
#include "trading/pending_order_state.h"
#include "trading/trade_order_rules.h"

namespace orvanta {

namespace {

// Missing, unreadable, NaN and infinite values all become 0, so callers can test for a usable
// figure with a plain "> 0".
double real_or_zero(const Json& v) {
  const std::optional<double> d = mm_real(v);
  return d && std::isfinite(*d) ? *d : 0.0;
}

bool present(const Json& object, const char* key) { return !mm_member(object, key).is_null(); }

// The information's value, else the costs' `symbol_info` one.
const Json& info_or_costs(const Json& info, const Json& costs, const char* key) {
  if (present(info, key)) return mm_member(info, key);
  return mm_member(mm_member(costs, "symbol_info"), key);
}

// For tickets, 0 therefore means that none was given.
std::int64_t whole_or_zero(const Json& v) { return mm_whole(v).value_or(0); }

QString text_of(const Json& v) {
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

}  // namespace

// The order of the repairs matters: the step may borrow the minimum, then the minimum may borrow
// the step, and the maximum is checked against the repaired minimum. All zeros give 0.01, 100 and
// 0.01 for minimum, maximum and step; a minimum of 200 with a maximum of 50 gives a maximum of
// 200.
RiskLotLimits _risk_lot_limits(double vmin, double vmax, double step) {
  auto num = [](double v) { return std::isfinite(v) ? v : 0.0; };
  vmin = num(vmin);
  vmax = num(vmax);
  step = num(step);
  if (step <= 0.0) step = vmin > 0.0 ? vmin : 0.01;
  if (vmin <= 0.0) vmin = step;
  if (vmax <= 0.0 || vmax < vmin) vmax = std::max(vmin, 100.0);
  return {vmin, vmax, step};
}

// Prefers the last deal, then the middle of bid and ask, then whichever side exists; 0 means the
// tick holds no price.
double _risk_market_price(const Json& tick) {
  const double last = real_or_zero(mm_member(tick, "last"));
  if (last > 0.0) return last;
  const double bid = real_or_zero(mm_member(tick, "bid"));
  const double ask = real_or_zero(mm_member(tick, "ask"));
  if (bid > 0.0 && ask > 0.0) return (bid + ask) / 2.0;
  if (ask > 0.0) return ask;
  return bid > 0.0 ? bid : 0.0;
}

// In percent mode the base is equity, or balance when equity is not positive: 1 percent of 10000
// gives a target of 100 with base 10000. Without a positive base there is no target. In other
// modes the value is itself the amount and no base is reported.
std::optional<RiskTarget> _risk_target_amount(const QString& risk_mode, double risk_value, const Json& account_info) {
  if (risk_mode.trimmed().toLower() != QLatin1String("percent")) return RiskTarget{risk_value, std::nullopt};
  const double equity = real_or_zero(mm_member(account_info, "equity"));
  const double balance = real_or_zero(mm_member(account_info, "balance"));
  const double base = equity > 0.0 ? equity : balance;
  if (!(base > 0.0)) return std::nullopt;
  return RiskTarget{base * risk_value / 100.0, base};
}

// Digits, point and tick figures may come from either source, but lot limits are read from info
// alone, and pip value and commission from costs alone. Signs are dropped, so a commission
// reported as -7 counts as a cost of 7.
RiskSymbolFigures _risk_symbol_figures(const Json& info, const Json& costs) {
  RiskSymbolFigures f;
  f.digits = static_cast<int>(std::clamp<std::int64_t>(whole_or_zero(info_or_costs(info, costs, "digits")), 0, 20));
  f.point = std::fabs(real_or_zero(info_or_costs(info, costs, "point")));
  f.tick_size = std::fabs(real_or_zero(info_or_costs(info, costs, "trade_tick_size")));
  f.tick_value = std::fabs(real_or_zero(info_or_costs(info, costs, "trade_tick_value")));
  f.lots = _risk_lot_limits(real_or_zero(mm_member(info, "volume_min")), real_or_zero(mm_member(info, "volume_max")),
                            real_or_zero(mm_member(info, "volume_step")));
  f.pip_value = std::fabs(real_or_zero(mm_member(costs, "pip_value")));
  f.commission_per_lot = std::fabs(real_or_zero(mm_member(costs, "commission_per_lot")));
  return f;
}

// Works in stages, each of which can refuse: side and entry, rounding, risk per lot, volume. The
// figures are filled in only once all have passed.
RiskOrderPlan _plan_risk_order(const RiskOrderRequest& r) {
  RiskOrderPlan plan;
  // Returns a copy of the plan as it stands, so a refused plan may already carry a side or an
  // entry; callers must look at the error before using them.
  auto refuse = [&plan](const QString& text) {
    plan.error = text;
    return plan;
  };
  const RiskSymbolFigures& f = r.figures;
  const std::optional<double> point = f.point > 0.0 ? std::optional<double>(f.point) : std::nullopt;
  const double bid = std::max(0.0, real_or_zero(mm_member(r.tick, "bid")));
  const double ask = std::max(0.0, real_or_zero(mm_member(r.tick, "ask")));
  const double last = _risk_market_price(r.tick);
  const double stop_tol = _price_tolerance_from_point(r.stop, point);
  const QString type = r.order_type.trimmed().toLower();

  // Any type other than limit or stop is planned as a market order. A stop below the price means
  // buy and one above it means sell; within the tolerance the side is undecided.
  if (type != QLatin1String("limit") && type != QLatin1String("stop")) {
    if (r.stop < last - stop_tol) {
      plan.side = QStringLiteral("buy");
    } else if (r.stop > last + stop_tol) {
      plan.side = QStringLiteral("sell");
    } else {
      return refuse(QStringLiteral(
          "Stop line is too close to current market price. Move it clearly above or below price."));
    }
    if (plan.side == QLatin1String("buy")) {
      plan.entry = ask > 0.0 ? ask : (last > 0.0 ? last : bid);
      // The side came from the last price, but the order fills at the ask, so the stop is tested
      // again. With last 1.1050, ask 1.1000 and stop 1.1020 the side is buy, yet the stop lies
      // above the entry and the order is refused.
      if (r.stop >= plan.entry - stop_tol) {
        return refuse(QStringLiteral("For a market BUY, stop loss must be below the current price."));
      }
    } else {
      plan.entry = bid > 0.0 ? bid : (last > 0.0 ? last : ask);
      if (r.stop <= plan.entry + stop_tol) {
        return refuse(QStringLiteral("For a market SELL, stop loss must be above the current price."));
      }
    }
    plan.order_kind = plan.side;
    plan.order_price = plan.entry;
  } else {
    if (!(r.entry > 0.0)) return refuse(QStringLiteral("Entry price is missing for this pending setup."));
    // For pending orders the side comes from stop against entry; the market price only decides
    // whether the entry is allowed.
    if (r.stop < r.entry - stop_tol) {
      plan.side = QStringLiteral("buy");
    } else if (r.stop > r.entry + stop_tol) {
      plan.side = QStringLiteral("sell");
    } else {
      return refuse(QStringLiteral("Entry and stop are too close. Draw a clear risk distance."));
    }
    const bool buy = plan.side == QLatin1String("buy");
    const QString ask_text = QString::number(ask, 'f', f.digits);
    const QString bid_text = QString::number(bid, 'f', f.digits);
    if (type == QLatin1String("limit")) {
      // A limit waits for a better price and a stop order for a worse one, so the two branches
      // test opposite directions. With ask 1.1000, a buy limit must lie below it and a buy stop
      // above it, by more than the tolerance. When that side of the tick is missing, the test is
      // skipped.
      if (buy && ask > 0.0 && !(r.entry < ask - stop_tol)) {
        return refuse(QStringLiteral("BUY LIMIT entry must be below current Ask (%1).").arg(ask_text));
      }
      if (!buy && bid > 0.0 && !(r.entry > bid + stop_tol)) {
        return refuse(QStringLiteral("SELL LIMIT entry must be above current Bid (%1).").arg(bid_text));
      }
    } else {
      if (buy && ask > 0.0 && !(r.entry > ask + stop_tol)) {
        return refuse(QStringLiteral("BUY STOP entry must be above current Ask (%1).").arg(ask_text));
      }
      if (!buy && bid > 0.0 && !(r.entry < bid - stop_tol)) {
        return refuse(QStringLiteral("SELL STOP entry must be below current Bid (%1).").arg(bid_text));
      }
    }
    const std::optional<QString> kind = _normalize_pending_order_kind(plan.side, type);
    if (!kind) return refuse(QStringLiteral("Unsupported pending order type."));
    plan.order_kind = *kind;
    plan.entry = r.entry;
    plan.order_price = r.entry;
  }

  // Sizing must use the prices that will be sent, so rounding comes before the distance is
  // measured.
  const std::optional<double> entry = _round_price_for_digits(plan.entry, Json(f.digits));
  const std::optional<double> stop = _round_price_for_digits(r.stop, Json(f.digits));
  const std::optional<double> price = _round_price_for_digits(plan.order_price, Json(f.digits));
  if (!entry || !stop || !price || !std::isfinite(*entry) || !std::isfinite(*stop) || !std::isfinite(*price)) {
    return refuse(QStringLiteral("Cannot normalize entry/stop prices for this symbol."));
  }
  plan.entry = *entry;
  plan.stop = *stop;
  plan.order_price = *price;
  // Rounding can bring entry and stop together, so side and distance are checked once more on the
  // rounded prices, with a tolerance taken from the rounded entry.
  const double tol = _price_tolerance_from_point(plan.entry, point);
  if (plan.side == QLatin1String("buy") && plan.stop >= plan.entry - tol) {
    return refuse(QStringLiteral("Stop loss must stay below entry for BUY trades."));
  }
  if (plan.side == QLatin1String("sell") && plan.stop <= plan.entry + tol) {
    return refuse(QStringLiteral("Stop loss must stay above entry for SELL trades."));
  }
  const double distance = std::fabs(plan.entry - plan.stop);
  if (distance <= tol) return refuse(QStringLiteral("Risk distance is too small to size a trade."));

  // With 3 or 5 digits a pip is ten points, otherwise one: a point of 0.00001 at 5 digits gives
  // 0.0001, a point of 0.01 at 2 digits stays 0.01.
  const double pip_size = (f.digits == 3 || f.digits == 5) ? f.point * 10.0 : f.point;
  std::optional<double> stop_pips;
  double per_lot = 0.0;
  // The pip figures win when both are usable; the tick figures serve only as a fallback, and
  // stop_pips then stays empty.
  const bool pip_route = pip_size > 0.0 && f.pip_value > 0.0;
  const bool tick_route = !pip_route && f.tick_size > 0.0 && f.tick_value > 0.0;
  if (pip_route) {
    stop_pips = distance / pip_size;
    // For example, entry 1.10000 and stop 1.09500 are 50 pips apart; at a pip value of 10 one lot
    // risks 500.
    per_lot = *stop_pips * f.pip_value;
  } else if (tick_route) {
    per_lot = distance / f.tick_size * f.tick_value;
  } else {
    return refuse(QStringLiteral("Cannot calculate monetary risk for %1. Proxy returned no valid pip/tick value.")
                      .arg(r.symbol));
  }
  // Commission is added before the boost, so the boost raises both. A risk of 500 plus 7
  // commission is 507, and a 10 percent boost makes it 557.7. A larger total gives a smaller
  // volume: a target of 100 then asks for about 0.179 lots.
  double total = per_lot + f.commission_per_lot;
  if (r.boost_pct > 0.0) total *= 1.0 + r.boost_pct / 100.0;
  if (!(total > 0.0) || !std::isfinite(total)) return refuse(QStringLiteral("Calculated per-lot risk is invalid."));
  const double target_volume = r.risk_target / total;
  if (!(target_volume > 0.0) || !std::isfinite(target_volume)) {
    return refuse(QStringLiteral("Calculated volume target is invalid."));
  }
  const RiskLotLimits& lots = f.lots;
  // Run ahead of the choice so that lot settings which yield no volume at all get an error text of
  // their own.
  if (_volume_candidates_for_target(target_volume, lots.volume_min, lots.volume_max, lots.volume_step).empty()) {
    return refuse(QStringLiteral("No valid trade volume could be derived from symbol lot settings."));
  }
  const std::optional<VolumeChoice> choice = _choose_volume_for_risk(target_volume, r.risk_target, total,
                                                                     lots.volume_min, lots.volume_max,
                                                                     lots.volume_step);
  if (!choice) return refuse(QStringLiteral("Unable to normalize the order volume for this symbol."));
  if (!(choice->volume > 0.0) || !std::isfinite(choice->volume)) {
    return refuse(QStringLiteral("Normalized trade volume is invalid."));
  }
  plan.volume = choice->volume;
  // The volume has to fit the lot settings, so the risk really taken can differ from the target;
  // both are reported.
  plan.risk_actual = choice->actual_risk;
  // Worth of one point for one lot: pip value 10, point 0.00001 and pip size 0.0001 give 1. It
  // stays 0 when the point is unknown and is then reported as null.
  double point_value = 0.0;
  if (pip_route) {
    point_value = f.pip_value * f.point / pip_size;
  } else if (tick_route) {
    point_value = f.tick_value * f.point / f.tick_size;
  }

  Json& x = plan.figures;
  x["risk_mode"] = r.risk_mode.toStdString();
  x["risk_value"] = r.risk_value;
  x["risk_target"] = r.risk_target;
  x["risk_actual"] = plan.risk_actual;
  x["risk_entry"] = plan.entry;
  x["risk_stop"] = plan.stop;
  x["risk_distance"] = distance;
  x["risk_per_lot"] = per_lot;
  x["risk_per_lot_total"] = total;
  x["commission_per_lot"] = f.commission_per_lot;
  x["boost_pct"] = r.boost_pct;
  x["pip_size"] = pip_size;
  x["pip_value_per_lot"] = f.pip_value;
  x["stop_pips"] = stop_pips ? Json(*stop_pips) : Json(nullptr);
  x["tick_size"] = f.tick_size;
  x["trade_tick_size"] = f.tick_size;
  x["tick_value"] = f.tick_value;
  x["trade_tick_value"] = f.tick_value;
  x["point"] = f.point;
  x["digits"] = f.digits;
  x["point_value_usd"] = point_value != 0.0 && std::isfinite(point_value) ? Json(point_value) : Json(nullptr);
  x["volume_min"] = lots.volume_min;
  x["volume_max"] = lots.volume_max;
  x["volume_step"] = lots.volume_step;
  x["target_volume"] = target_volume;
  if (r.account_value) x["risk_account_value"] = *r.account_value;
  return plan;
}

// Drops rows that cannot belong to the order, scores the rest by how well they match it, and
// returns a copy of the best one.
std::optional<Json> _pick_risk_position_row(const Json& rows, const QString& symbol_in, const QString& side_in,
                                            std::int64_t hinted, const QString& expected_kind_in,
                                            double expected_volume, double expected_stop) {
  if (!rows.is_array()) return std::nullopt;
  const QString symbol = symbol_in.trimmed().toUpper();
  const QString side = side_in.trimmed().toLower();
  // Position rows use type 0 for buy and 1 for sell; a side that is neither ends the search.
  const std::int64_t want_type = side == QLatin1String("buy") ? 0 : (side == QLatin1String("sell") ? 1 : -1);
  if (want_type < 0 || symbol.isEmpty()) return std::nullopt;
  const QString kind = expected_kind_in.trimmed().toLower();
  struct Candidate {
    const Json* row;
    int score;
    double time;
  };
  std::vector<Candidate> candidates;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    if (text_of(mm_member(row, "symbol")).trimmed().toUpper() != symbol) continue;
    const std::optional<std::int64_t> type = mm_whole(mm_member(row, "type"));
    // A type sent as text is rejected even if it reads as a whole number.
    if (!type || *type != want_type || mm_member(row, "type").is_string()) continue;
    std::int64_t ticket = whole_or_zero(mm_member(row, "ticket"));
    if (ticket == 0) ticket = whole_or_zero(mm_member(row, "position"));
    const bool magic = whole_or_zero(mm_member(row, "magic")) == ORVANTA_ORDER_MAGIC;
    const QString comment = text_of(mm_member(row, "comment")).toLower();
    const bool ours = comment.contains(QLatin1String("orvanta-"));
    // Another position of the symbol (one the user opened) must never take
    // the new one's place: its stop would be overwritten.
    if (hinted > 0) {
      if (ticket != hinted) continue;
    } else if (!magic && !ours) {
      continue;
    }
    int score = 0;
    if (hinted > 0 && ticket == hinted) score += 100;
    if (magic) score += 12;
    // A comment naming the expected kind earns 20 in place of the general 8, not on top of it.
    if (!kind.isEmpty() && comment.contains(QStringLiteral("orvanta-") + kind)) {
      score += 20;
    } else if (ours) {
      score += 8;
    }
    const double volume = real_or_zero(mm_member(row, "volume"));
    if (volume > 0.0 && expected_volume > 0.0) {
      const double d = std::fabs(volume - expected_volume);
      // The floor keeps small volumes from needing an exact match. For an expected 1.00, a
      // difference up to 0.02 earns 18, up to 0.06 earns 8 and up to 0.08 earns 2; for 0.10 the
      // bounds are 0.005, 0.015 and 0.03.
      const double v = std::max(0.005, expected_volume * 0.02);
      if (d <= v) {
        score += 18;
      } else if (d <= 3 * v) {
        score += 8;
      } else if (d <= std::max(0.03, expected_volume * 0.08)) {
        score += 2;
      }
    }
    const double sl = real_or_zero(mm_member(row, "sl"));
    if (sl > 0.0 && expected_stop > 0.0) {
      const double d = std::fabs(sl - expected_stop);
      // Scales with the price: for an expected stop of 50000 the bounds are 0.005, 0.04 and 0.125,
      // so a stop 0.01 away earns 14. A matching stop is the strongest sign after the ticket.
      const double s = std::max(1e-9, expected_stop * 1e-7);
      if (d <= s) {
        score += 26;
      } else if (d <= 8 * s) {
        score += 14;
      } else if (d <= 25 * s) {
        score += 4;
      }
    }
    double time = real_or_zero(mm_member(row, "time_update_msc"));
    if (!(time > 0.0)) time = real_or_zero(mm_member(row, "time_update"));
    if (!(time > 0.0)) time = real_or_zero(mm_member(row, "time"));
    candidates.push_back({&row, score, time});
  }
  if (candidates.empty()) return std::nullopt;
  // Equal scores go to the later time, and rows equal in both keep the order in which they
  // arrived.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.time > b.time;
  });
  if (candidates.front().score >= 8 || candidates.size() == 1) return *candidates.front().row;
  return std::nullopt;
}

// Values from the position row overwrite those in the result, as they describe the open position;
// null members leave the result's own value alone. A result that is not an object is replaced by
// an empty one first.
Json _complete_risk_order_result(Json result, const Json& row) {
  if (!result.is_object()) result = Json::object();
  std::int64_t ticket = whole_or_zero(mm_member(row, "ticket"));
  if (ticket == 0) ticket = whole_or_zero(mm_member(row, "position"));
  if (ticket != 0) result["position"] = ticket;
  for (const char* key : {"price_open", "price_current", "sl", "tp", "comment"}) {
    if (present(row, key)) result[key] = mm_member(row, key);
  }
  return result;
}

QString _new_risk_client_tag(const QString& source) {
  // Id128 gives the hex digits without braces or dashes, so the cut keeps ten of them: source "
  // Chart " yields "chart_" and ten hex digits.
  const QString hex = QUuid::createUuid().toString(QUuid::Id128).left(10);
  return source.trimmed().toLower() + QLatin1Char('_') + hex;
}

// "%g" keeps six significant digits and drops trailing zeros: 0.50 becomes "0.5" and 1234567
// becomes "1.23457e+06", so the text is not fit for exact amounts.
QString _risk_g(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", value);
  return QString::fromLatin1(buf);
}

}  // namespace orvanta
