#pragma once

// Text formats of the trade tables (Live Trades, Pendings, Trade History).
// Values arrive as they came from the broker, so each format reads numbers
// leniently: numbers, flags and numeric text count, anything else does not.

#include <QString>
#include <optional>

#include "core/json_text.h"

namespace orvanta {

// The number a broker value stands for; nullopt when it is none.
std::optional<double> trade_value_number(const Json& value);

// Price and volume: ten decimals without trailing zeros or point; "-" for 0
// or a value that is not a number. Tiny values keep their sign ("-0").
QString _format_trade_price_text(const Json& value);
// Swap and profit cells: "+12.50", "-3.20", "0.00" below 1e-12; "-" for none.
QString _format_trade_money_text(const Json& value);
// The dock's time cell: epoch seconds as local "yyyy-MM-dd HH:mm:ss"; "-"
// when not positive.
QString _format_trade_cell_time_text(const Json& value);
// As the time cell, but a value above 9999999999 counts as milliseconds.
QString _format_trade_time_text(const Json& value);
// Account money: two decimals (a sign when `signed_value`), "0.00" below
// 1e-12, "—" for none.
QString _format_trade_account_money_text(const Json& value, bool signed_value = false);
// "12.34%", "∞" for a value that is not finite, "—" for none.
QString _format_trade_percent_text(const Json& value);

}  // namespace orvanta
