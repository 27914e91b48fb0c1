#pragma once

// Rules of the risk-sized orders of the Magic and Parallel chart tools: the
// lot limits, the market price, the target risk, the side and entry checks,
// the volume whose loss at the stop matches the risk, and the search for the
// position such an order opened.

#include <cstdint>
#include <optional>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

struct RiskLotLimits {
  double volume_min = 0.0;
  double volume_max = 0.0;
  double volume_step = 0.0;
};

// A step of 0 or less becomes the minimum (else 0.01); a minimum of 0 or less
// the step; a maximum of 0 or less, or below the minimum, max(minimum, 100).
RiskLotLimits _risk_lot_limits(double volume_min, double volume_max, double volume_step);

// The tick's `last`; when that is 0 or less the mid of bid and ask (both
// positive), else ask, else bid. 0 when none is usable.
double _risk_market_price(const Json& tick);

struct RiskTarget {
  double target = 0.0;
  std::optional<double> account_value;  // percent mode only
};

// Fixed mode: the value. Percent mode: equity (else balance) times value / 100;
// none when neither is above 0.
std::optional<RiskTarget> _risk_target_amount(const QString& risk_mode, double risk_value, const Json& account_info);

// The symbol figures sizing reads. digits, point, tick size and tick value
// come from the symbol information, and from the costs' `symbol_info` where
// the information lacks them (absent or null).
struct RiskSymbolFigures {
  int digits = 0;
  double point = 0.0;
  double tick_size = 0.0;
  double tick_value = 0.0;
  RiskLotLimits lots;
  double pip_value = 0.0;
  double commission_per_lot = 0.0;
};
RiskSymbolFigures _risk_symbol_figures(const Json& info, const Json& costs);

struct RiskOrderRequest {
  QString symbol;
  QString order_type;  // "market", "limit" or "stop"
  double stop = 0.0;
  double entry = 0.0;  // pending orders only
  Json tick = Json::object();
  RiskSymbolFigures figures;
  QString risk_mode = QStringLiteral("fixed");
  double risk_value = 0.0;
  double risk_target = 0.0;
  double boost_pct = 0.0;
  std::optional<double> account_value;
};

// A sized order, or the refusal to show (`error`, 12000 ms).
struct RiskOrderPlan {
  QString error;
  QString side;        // "buy" or "sell"
  QString order_kind;  // the side, or "buy_limit" .. "sell_stop"
  double entry = 0.0;
  double stop = 0.0;
  double order_price = 0.0;
  double volume = 0.0;
  double risk_actual = 0.0;
  Json figures = Json::object();  // the sizing figures by name

  bool ok() const { return error.isEmpty(); }
  bool is_pending() const { return order_kind.contains(QLatin1Char('_')); }
};

// Side, entry and volume of a request whose prices and target are known.
RiskOrderPlan _plan_risk_order(const RiskOrderRequest& request);

// The row of the position a risk-sized market order opened. With a hinted
// ticket only that row is a candidate; without one only rows marked as this
// program's (magic 2026 or "orvanta-" in the comment). Candidates score by
// ticket, magic, comment kind, volume and stop; the best wins at 8 points or
// as the only candidate.
std::optional<Json> _pick_risk_position_row(const Json& rows, const QString& symbol, const QString& side,
                                            std::int64_t hinted_ticket, const QString& expected_kind,
                                            double expected_volume, double expected_stop);

// The order result completed with the found row: its ticket as `position`
// (kept when the row has none), and the row's prices, levels and comment.
Json _complete_risk_order_result(Json result, const Json& row);

// "magic_" + the first 10 hex digits of a new random UUID.
QString _new_risk_client_tag(const QString& source);

// A price in printf's %g form.
QString _risk_g(double value);

}  // namespace orvanta
