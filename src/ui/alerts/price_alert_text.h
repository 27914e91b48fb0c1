#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace orvanta {

// The texts the alert dialogs, the charts and the trigger message share.

// "Crossing (any)", "Crossing up (↑)", "Crossing down (↓)"; any other
// condition unchanged.
QString price_alert_condition_label(const QString& condition);
// 8 decimals, then trailing zeros and a trailing point dropped: "1.1", "2000", "0".
QString price_alert_table_price(double price);
// The shortest text that reads back as the same double: "2000.0", "1.5e-05".
QString price_alert_short_price(double price);
// Local "%Y-%m-%d %H:%M:%S" of an epoch second; "-" when absent or not above 0.
QString price_alert_time_text(std::optional<std::int64_t> epoch_seconds);

}  // namespace orvanta
