/*
 * Looks for a lively stretch of the simulated walk in a price history of its own, trying start
 * times further and further back, then writes the offset found into the running simulator's
 * options through `run()`.
 */
#include "ui/window/sim_market_fixture.h"

#include <algorithm>
#include <cstdint>

#include <QDateTime>

#include "sim/data_server_ws.h"
#include "sim/sim_server.h"
#include "sim/sim_server_thread.h"

namespace orvanta::test {
namespace {

// The longest time the close of the symbol's forming M1 bar stays put over
// span_ms from from_utc_ms on, read every 250 ms as the live stream sends it.
std::int64_t longest_still_ms(sim::SimPriceHistory& history, const QString& symbol, std::int64_t from_utc_ms,
                              std::int64_t span_ms) {
  const QString tf = QStringLiteral("M1");
  double last = 0.0;
  std::int64_t since = from_utc_ms;
  std::int64_t longest = 0;
  for (std::int64_t t = from_utc_ms; t <= from_utc_ms + span_ms; t += 250) {
    const std::int64_t broker_ms = t + sim::SimPriceHistory::BROKER_OFFSET_S * 1000;
    const auto slot = history.slot_at_or_before(symbol, tf, broker_ms / 1000);
    // Without a bar the stretch counts as still for its whole length, which the search then
    // rejects.
    if (!slot) return span_ms;
    const double close = history.bar_at(symbol, tf, *slot, broker_ms).close;
    if (t == from_utc_ms || close != last) {
      longest = std::max(longest, t - since);
      since = t;
      last = close;
    }
  }
  // The last run of equal closes is still open when the loop ends, so it is measured here; a close
  // that never moves gives the whole span.
  return std::max(longest, from_utc_ms + span_ms - since);
}

std::int64_t lively_clock_offset_s(const QString& symbol) {
  sim::SimPriceHistory history(false);
  const std::int64_t now_ms = QDateTime::currentMSecsSinceEpoch();
  for (std::int64_t back = 0; back < 24 * 60; ++back) {
    const std::int64_t offset_s = -60 * back;
    // Ten seconds is the longest rest accepted in the four minutes. With `back` at 3 the offset is
    // -180 s.
    if (longest_still_ms(history, symbol, now_ms + offset_s * 1000, 240000) <= 10000) return offset_s;
  }
  return 0;
}

}  // namespace

void use_lively_market(sim::SimServerThread& sim, const QString& symbol) {
  const std::int64_t offset_s = lively_clock_offset_s(symbol);
  sim.run([offset_s](sim::SimServer& server) {
    sim::DataServerWs::Options& options = sim::DataServerWs::of(server)->options();
    options.weekend_gaps = false;
    options.clock_offset_s = offset_s;
  });
}

}  // namespace orvanta::test
