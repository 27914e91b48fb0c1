#pragma once

#include <optional>
#include <string_view>

#include "core/json_text.h"

namespace orvanta {

// A quick reader for the plain JSON the data proxy sends: ASCII text, simple
// escapes, numbers that fit their type, no repeated keys. It gives the same
// value as json_parse for what it reads; for anything else (an error too) it
// answers nothing and the caller asks json_parse.
std::optional<Json> dp_read_plain_json(std::string_view text);

// json_parse's answer for the text, read through dp_read_plain_json when it can.
std::optional<Json> dp_json_parse(std::string_view text);

}  // namespace orvanta
