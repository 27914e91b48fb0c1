#pragma once

#include <optional>
#include <utility>

#include <QString>

namespace orvanta {

// Rules of a dragged stop or target that need no chart: the price tolerance,
// moving a level dragged past the market onto the other role, and refusing
// levels that would trigger at once.

// A quarter point (at least 1e-9) with a point, else 1e-9 of the price.
double _price_tolerance(double price, std::optional<double> point);

struct TradeLevels {
  std::optional<double> sl, tp;
};

// side: "buy", "sell" or anything else for unknown. The stop is judged
// against the current price, the target against the entry.
TradeLevels _canonicalize_trade_levels_for_side(const QString& side, std::optional<double> entry,
                                                std::optional<double> current, std::optional<double> point,
                                                const TradeLevels& wanted, const TradeLevels& previous,
                                                bool sl_changed, bool tp_changed);

bool _position_levels_would_trigger_immediately(const QString& side, std::optional<double> current,
                                                std::optional<double> point, const TradeLevels& levels);

}  // namespace orvanta
