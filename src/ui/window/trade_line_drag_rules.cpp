/*
 * These functions judge dragged stop and target prices against the market and the entry; they keep
 * no state, and both level checks take their slack from the same price tolerance.
 */
#include "ui/window/trade_line_drag_rules.h"

#include <algorithm>
#include <cmath>

namespace orvanta {

namespace {

bool positive(std::optional<double> v) { return v && std::isfinite(*v) && *v > 0; }

}  // namespace

double _price_tolerance(double price, std::optional<double> point) {
  if (point && std::isfinite(*point) && std::fabs(*point) > 0) return std::max(std::fabs(*point) * 0.25, 1e-9);
  return std::max(1e-9, std::fabs(price) * 1e-9);
}

TradeLevels _canonicalize_trade_levels_for_side(const QString& side, std::optional<double> entry,
                                                std::optional<double> current, std::optional<double> point,
                                                const TradeLevels& wanted, const TradeLevels& previous,
                                                bool sl_changed, bool tp_changed) {
  const bool buy = side == QLatin1String("buy");
  const bool sell = side == QLatin1String("sell");
  // With both flags set or neither, it is unclear which level was dragged, so the wanted levels
  // pass unchanged.
  if ((!buy && !sell) || !positive(entry) || !positive(current) || sl_changed == tp_changed) return wanted;
  const double tol = _price_tolerance(*current, point);
  const double entry_tol = _price_tolerance(*entry, point);
  if (sl_changed && wanted.sl) {
    const double sl = *wanted.sl;
    // Buy at a market of 1.1000 with point 0.0001: the tolerance is 0.000025, so a stop dragged to
    // 1.1010 becomes the target and the previous stop comes back.
    if (buy ? sl > *current + tol : sl < *current - tol) return {previous.sl, sl};
  }
  if (tp_changed && wanted.tp) {
    const double tp = *wanted.tp;
    if (buy ? tp < *entry - entry_tol : tp > *entry + entry_tol) return {tp, previous.tp};
  }
  return wanted;
}

bool _position_levels_would_trigger_immediately(const QString& side, std::optional<double> current,
                                                std::optional<double> point, const TradeLevels& levels) {
  const bool buy = side == QLatin1String("buy");
  const bool sell = side == QLatin1String("sell");
  if ((!buy && !sell) || !positive(current)) return false;
  const double c = *current;
  const double tol = _price_tolerance(c, point);
  // The tolerance widens the refusal: a buy stop just below the market, but within the tolerance,
  // already counts as triggering.
  if (buy) return (levels.sl && *levels.sl >= c - tol) || (levels.tp && *levels.tp <= c + tol);
  return (levels.sl && *levels.sl <= c + tol) || (levels.tp && *levels.tp >= c - tol);
}

}  // namespace orvanta
