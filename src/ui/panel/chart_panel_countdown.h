#pragma once

// Clocks and conversions of the chart panel's candle-close countdown.

#include <functional>

#include <QtGlobal>

#include "core/json_text.h"

namespace orvanta {

// The wall clock (UTC epoch ms) and a monotonic clock (ms, positive) the
// countdown reads; tests replace them.
struct CountdownClocks {
  std::function<qint64()> wall_ms;
  std::function<qint64()> mono_ms;
};
CountdownClocks& countdown_clocks();

// Replaces the clocks for its lifetime (an empty function keeps the current).
class ScopedCountdownClocks {
 public:
  explicit ScopedCountdownClocks(CountdownClocks clocks);
  ~ScopedCountdownClocks();
  ScopedCountdownClocks(const ScopedCountdownClocks&) = delete;
  ScopedCountdownClocks& operator=(const ScopedCountdownClocks&) = delete;

 private:
  CountdownClocks saved_;
};

// A payload value as UTC epoch milliseconds, 0 when it is none: numbers and
// decimal texts by magnitude (microseconds above 1e13, milliseconds above
// 1e10, else seconds, truncated to whole seconds), other texts as ISO 8601
// (no offset means UTC).
qint64 countdown_epoch_ms(const Json& value);

// Bar open and close in UTC epoch ms (close falls back to open + period);
// 0 when none.
qint64 countdown_bar_open_ms(const Json& bar);
qint64 countdown_bar_close_ms(const Json& bar, qint64 open_ms, qint64 period_ms);
// A closed bar: a final status, else its confirmed flag; anything that is not
// a record counts as closed.
bool countdown_bar_is_closed(const Json& bar);

// "MM:SS" or, with hours, "HH:MM:SS" (hours not wrapped).
QString countdown_short_text(qint64 remaining_ms, bool with_hours);

}  // namespace orvanta
