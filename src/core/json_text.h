#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>
#include <nlohmann/json.hpp>

namespace orvanta {

// The one JSON model of the program: member order is kept, integers stay
// apart from reals.
using Json = nlohmann::ordered_json;

// Shortest round-trip text of a real: "10.0", "0.5", "1e-05", "1e+16".
// Fixed notation from 1e-4 up to (not including) 1e16, exponent form outside.
// Non-finite values are written "NaN", "Infinity", "-Infinity".
std::string format_real(double value);

struct JsonTextOptions {
  std::string item_separator = ",";
  std::string key_separator = ":";
  bool ensure_ascii = false;  // escape every non-ASCII character as \uXXXX
  int indent = -1;            // >= 0: newline and this many spaces per level
};

std::string json_text(const Json& value, const JsonTextOptions& options);

// No blanks after separators, non-ASCII kept (chart payloads).
std::string json_compact(const Json& value);
// ", " and ": " separators; ASCII escaping when asked (templates, app state).
std::string json_ordinary(const Json& value, bool ensure_ascii = false);
// Indented by 2 spaces, non-ASCII kept (files).
std::string json_indented(const Json& value);

QString json_compact_q(const Json& value);

// Parses text; nullopt on any syntax error (never throws).
// The usual truth of a JSON value: null, false, zero, "", [] and {} are false.
bool json_truthy(const Json& value);

std::optional<Json> json_parse(std::string_view text);
std::optional<Json> json_parse(const QString& text);

}  // namespace orvanta
