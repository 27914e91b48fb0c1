#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "core/json_text.h"

namespace orvanta::history {

// Loose readers of outside values: a number, a numeric text or a bool
// converts; anything else (and a non-finite real) reads as the default.
std::int64_t json_int(const Json& object, const char* key, std::int64_t fallback = 0);
double json_double(const Json& object, const char* key, double fallback = 0.0);
std::int64_t json_int_value(const Json& value, std::int64_t fallback = 0);
double json_double_value(const Json& value, double fallback = 0.0);
// The text of a string member, trimmed; "" for anything else.
QString json_text_member(const Json& object, const char* key);

// "0.00" below 1e-12 in magnitude, else two decimals with a sign ("+1.50").
// Private twin of the trade docks' signed money format.
QString signed_money_text(double value);

}  // namespace orvanta::history
