// Pending-order stop and target lines: the order line they belong to, the
// order's side and the live profit badge of a moving level.

#include <cmath>

#include "charting/drawings/drawing_shapes.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/trading/trade_line_fields.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

using namespace trade_fields;

// Finds the order line that a stop or target belongs to. When both carry a client_tag, it alone
// decides, and a mismatch rules the candidate out even if the tickets agree. Otherwise a positive
// ticket must match and the accounts must not contradict each other. The result points into the
// drawings payload.
const Json* ChartTradingTools::_pending_entry_shape(const Json& shape) const {
  const Json& style = style_of(shape);
  const QString client_tag = text(style, "client_tag");
  const qint64 ticket = order_ticket(style);
  const QString account = text(style, "account_key");
  const Json* shapes = member(_view._drawings_payload(), "shapes");
  if (!shapes || !shapes->is_array()) return nullptr;
  for (const Json& other : *shapes) {
    const Json& os = style_of(other);
    if (!other.is_object() || lower(os, "tag") != QLatin1String("trade_pending_order") ||
        lower(os, "role") != QLatin1String("order")) {
      continue;
    }
    const QString other_tag = text(os, "client_tag");
    if (!client_tag.isEmpty() && !other_tag.isEmpty()) {
      if (client_tag == other_tag) return &other;
      continue;
    }
    const QString other_account = text(os, "account_key");
    if (ticket > 0 && order_ticket(os) == ticket &&
        (account.isEmpty() || other_account.isEmpty() || account == other_account)) {
      return &other;
    }
  }
  return nullptr;
}

// Tries the line's own side, then the entry's, and if that gives neither buy nor sell, the start
// of the order kind, so buy_limit means buy. The result is empty when nothing fits, and the caller
// then shows no badge.
QString ChartTradingTools::_pending_trade_side(const Json& shape, const Json* entry) const {
  const Json& style = style_of(shape);
  const Json& entry_style = entry ? style_of(*entry) : style_of(Json());
  QString side = lower(style, "side");
  if (side.isEmpty()) side = lower(entry_style, "side");
  if (side == QLatin1String("buy") || side == QLatin1String("sell")) return side;
  QString kind = lower(style, "order_kind");
  if (kind.isEmpty()) kind = lower(entry_style, "order_kind");
  if (kind.startsWith(QLatin1String("buy"))) return QStringLiteral("buy");
  if (kind.startsWith(QLatin1String("sell"))) return QStringLiteral("sell");
  return {};
}

std::optional<QString> ChartTradingTools::_pending_level_live_badge(const Json& shape, double price) const {
  const auto badge = _pending_level_badge(shape, price);
  return badge ? std::optional<QString>(badge->text) : std::nullopt;
}

std::optional<ChartTradingTools::PendingLevelBadge> ChartTradingTools::_pending_level_badge(const Json& shape,
                                                                                          double price) const {
  const Json& style = style_of(shape);
  const QString role = lower(style, "role");
  if (role != QLatin1String("sl") && role != QLatin1String("tp")) return std::nullopt;
  const Json* entry = _pending_entry_shape(shape);
  const Json& entry_style = entry ? style_of(*entry) : style_of(Json());
  std::optional<double> entry_price = entry ? positive(*entry, "p") : std::nullopt;
  // The order line's own price comes first; a stored entry_price is consulted when that line is
  // missing or has no positive price.
  if (!entry_price) entry_price = positive(style, "entry_price");
  if (!entry_price) entry_price = positive(entry_style, "entry_price");
  const QString side = _pending_trade_side(shape, entry);
  if (!entry_price || side.isEmpty() || !std::isfinite(price)) return std::nullopt;
  const double d = side == QLatin1String("buy") ? price - *entry_price : *entry_price - price;
  std::optional<double> volume = positive(style, "volume");
  if (!volume) volume = positive(entry_style, "volume");
  auto own_or_entry = [&](const char* key) {
    const auto own = number(style, key);
    return own ? own : number(entry_style, key);
  };
  const auto point = own_or_entry("point");
  const auto point_value = own_or_entry("point_value_usd");
  double amount = d;
  // A distance of 0.005 with point 0.0001, point value 10 and volume 0.2 is 50 points, or 100.
  // Without usable point data the bare price distance is shown and the volume plays no part.
  if (point && point_value && std::fabs(*point) > 1e-12 && std::fabs(*point_value) > 1e-12) {
    amount = d / *point * *point_value * volume.value_or(1.0);
  }
  // A target can only win and a stop only lose, whichever side of the entry it sits.
  amount = role == QLatin1String("tp") ? std::fabs(amount) : -std::fabs(amount);
  // The formatter drops the sign, so the texts below write it themselves: an amount of 100 on a
  // stop reads P/L -100.00.
  const QString a = _trade_level_format_amount(amount);
  // Amounts within 1e-9 of zero count as neither gain nor loss, so a level exactly on the entry
  // gets the neutral badge P/L 0.
  if (amount > 1e-9) return PendingLevelBadge{"P/L +" + a, "rgba(52,199,89,0.14)", "#34C759", "#6DFF98"};
  if (amount < -1e-9) return PendingLevelBadge{"P/L -" + a, "rgba(255,69,58,0.14)", "#FF453A", "#FF6A62"};
  return PendingLevelBadge{"P/L " + a, "rgba(154,164,178,0.14)", "#9AA4B2", "#D0D7E2"};
}

}  // namespace orvanta
