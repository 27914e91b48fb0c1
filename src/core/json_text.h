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

// The usual truth of a JSON value: null, false, zero, "", [] and {} are false.
bool json_truthy(const Json& value);

// Deepest nesting of arrays and objects that outside text may have. The
// deepest message the program reads is about ten levels; text nested deeper
// is refused before any value is built, since copying and freeing a value
// recurses once per level.
inline constexpr int JSON_MAX_DEPTH = 128;

// True when the text nests arrays or objects deeper than JSON_MAX_DEPTH
// (brackets inside strings do not count). Only scans; the text may be invalid.
bool json_too_deep(std::string_view text);

// The one entry for JSON from outside (sockets, HTTP bodies, files, the
// store, the clipboard): nullopt on any syntax error or on nesting deeper
// than JSON_MAX_DEPTH, never throws. With `error`, it receives why, without
// any of the text itself.
std::optional<Json> json_parse(std::string_view text, std::string* error = nullptr);
std::optional<Json> json_parse(const QString& text, std::string* error = nullptr);

}  // namespace orvanta
