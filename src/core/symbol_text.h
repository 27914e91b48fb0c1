#pragma once

#include <QString>

#include "core/json_text.h"

namespace orvanta {

// A full symbol from user input: the exchange prefix (empty), a colon and the
// upper-case symbol, so " eurusd " gives ":EURUSD". Text after the first
// colon is the symbol. Empty input gives empty text.
QString normalize_symbol(const QString& user_text);

// The symbol shown to the user: the upper-case text after the first colon,
// or the whole upper-case text when there is none.
QString display_symbol_from_full(const QString& full_symbol);

// Diagnostic trace hooks that many operations call; they write nothing.
inline void log(const QString& /*event*/, const Json& /*fields*/ = Json::object()) {}
inline void log_time(const QString& /*event*/, double /*open_time*/, const Json& /*fields*/ = Json::object()) {}

}  // namespace orvanta
