#pragma once

// Module-level helpers of the demo broker: session text, symbol text, time,
// lenient number reading, price rounding and the built-in symbol specs.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "core/json_text.h"
#include "trading/demo/demo_types.h"

namespace orvanta::demo {

// "demo:" and the trimmed number; empty for an empty number.
QString make_demo_session(const QString& account_no);
bool is_demo_session(const QString& session);
// The trimmed text after a "demo:" prefix (any case); empty without it.
QString parse_demo_account_no(const QString& session);

// Trimmed upper case; the part after the first colon when there is one.
QString _canonical_display_symbol(const QString& symbol);
// The keys the store may hold a symbol's bars under, without repeats.
QStringList _db_symbol_aliases(const QString& symbol);
// Seconds of a timeframe code; 1,000,000,000 for codes that are not one.
std::int64_t _timeframe_seconds(const QString& tf);

// Wall clock: whole epoch seconds (truncated) and epoch ms (rounded).
std::pair<std::int64_t, std::int64_t> _now_pair();
// Replaces the wall clock (epoch microseconds) for tests; empty restores it.
void _set_clock_for_testing(std::function<std::int64_t()> now_us);

double _safe_float(const Json& value, double fallback = 0.0);
std::int64_t _safe_int(const Json& value, std::int64_t fallback = 0);

QString _deal_reason_key(const Json& code);
QString _deal_reason_label(const Json& code);

// Rounds to `digits` decimals, an exact tie of the binary value to the even
// digit (the printf rounding), so 1.234567 at 5 digits gives 1.23457.
double _round_to_digits(double value, int digits);
// Money figures of the account snapshot and the lists.
inline double _round6(double value) { return _round_to_digits(value, 6); }

// The built-in spec of a canonical symbol, if any.
std::optional<DemoSymbolSpec> _default_spec(const QString& canonical_symbol);

// A LIKE pattern matching text that ends in ":" and `canonical`, with the
// wildcard characters of the symbol escaped for ESCAPE '\'.
QString _suffix_like_pattern(const QString& canonical);

// A level counts when it is a positive finite number.
inline double _level_or_zero(std::optional<double> level) {
  return (level && *level > 0.0 && *level < 1e300) ? *level : 0.0;
}

// A symbol the caller gave that names another than the stored one; an
// empty one checks nothing.
inline bool _symbol_mismatch(const QString& given, const QString& stored) {
  const QString wanted = given.trimmed().toUpper();
  return !wanted.isEmpty() && wanted != stored.trimmed().toUpper();
}

}  // namespace orvanta::demo
