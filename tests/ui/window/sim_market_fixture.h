#pragma once

#include <cstdint>

#include <QString>

namespace orvanta::sim {
class SimPriceHistory;
}

namespace orvanta::test {

// The longest time the simulator's close of the symbol's forming M1 bar
// stays put over span_ms from from_utc_ms on, read every 250 ms as the live
// stream sends it.
std::int64_t longest_still_ms(sim::SimPriceHistory& history, const QString& symbol, std::int64_t from_utc_ms,
                              std::int64_t span_ms);

// A shift for the simulator's clock (DataServerWs::Options::clock_offset_s),
// whole minutes back, under which the symbol's quote moves at least every
// few seconds over the next four minutes; 0 when none is found within a day.
// Some minutes of the simulated walk move a 5-digit quote by less than a
// point, and a test that waits for the price to move waited out the minute.
std::int64_t lively_clock_offset_s(const QString& symbol);

}  // namespace orvanta::test
