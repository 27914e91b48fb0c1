#pragma once

// The chart pipeline's sanity filter for candle bars: drops bars that open
// too far ahead of a trusted clock, makes high and low enclose the body, and
// cuts wicks that are absurdly long against the recent bars.
//
// Pure functions: the only outside state they read is handed in through
// BarGuardContext (the storage clock record of the control snapshot and an
// optional wall clock). Safe on any thread.

#include <cstdint>
#include <functional>
#include <optional>

#include <QList>
#include <QString>

#include "core/json_text.h"

namespace orvanta {

struct BarGuardContext {
  // The control snapshot's `storage_time` record; anything but an object
  // counts as empty.
  Json storage_time = Json::object();
  // Epoch seconds of the wall clock; empty: the system clock.
  std::function<std::int64_t()> wall_clock_seconds;
};

// How many reference bars a series keeps for the wick test.
inline constexpr int BAR_GUARD_REFERENCE_BARS = 256;

// Whole seconds of a timeframe code (case-insensitive, empty counts as "M1");
// an unknown code counts as 60.
std::int64_t _tf_seconds_for_bar_guard(const QString& timeframe);

// One clock reading (seconds, milliseconds or microseconds since the epoch, as
// a number or text, or an ISO-8601 date-time text) -> epoch milliseconds;
// 0 when absent, boolean or unreadable.
std::int64_t _coerce_bar_guard_epoch_milliseconds(const Json& value);

// Broker clock minus UTC in whole minutes: the record's own offset, else the
// offset between its broker and UTC open times (within one week), else the
// storage clock's offset; none when nothing gives one.
std::optional<std::int64_t> _bar_guard_broker_offset_minutes(const BarGuardContext& context,
                                                             const Json& record);

// Trusted UTC now in epoch milliseconds from the clock readings of one record;
// 0 when it holds no usable clock.
std::int64_t _trusted_now_milliseconds_from_bar_guard_payload(const BarGuardContext& context,
                                                              const Json& record);

// Trusted UTC now in whole epoch seconds: the record's clock, else the storage
// clock, else the wall clock.
std::int64_t _trusted_now_seconds_for_bar_guard(const BarGuardContext& context,
                                                const Json* record = nullptr);

// Median high-low span of a list of bars (the upper middle of an even count);
// 0.0 when no span is positive.
double _bar_guard_median_span(const Json& bars);

// The guarded copy of one bar (only `high` and `low` may change), or none when
// it is dropped. The full symbol is accepted and not used.
std::optional<Json> _sanitize_bar_for_chart(const BarGuardContext& context, const QString& full_symbol,
                                            const QString& timeframe, const Json& bar,
                                            const Json& reference = Json());

// The guarded bars of a list in ascending `time` (stable); each bar is judged
// against the last 256 bars already accepted, the first against the first 256
// of the ordered input. Anything but a list gives an empty list.
Json _sanitize_bar_series_for_chart(const BarGuardContext& context, const QString& full_symbol,
                                    const QString& timeframe, const Json& bars);
// The same for the bars of a list, read in place: every live tail passes
// here, and gathering the bars into one JSON list first copied each of them.
Json _sanitize_bar_series_for_chart(const BarGuardContext& context, const QString& full_symbol,
                                    const QString& timeframe, const QList<Json>& bars);

}  // namespace orvanta
