#pragma once

#include <QString>

namespace orvanta::sim {
class SimServerThread;
}

namespace orvanta::test {

// Opens the simulator's market every day and shifts its clock
// (DataServerWs::Options::clock_offset_s) whole minutes back, to where the
// symbol's quote moves at least every few seconds over the next four minutes
// (no shift when none is found within a day). Some stretches of the
// simulated walk hold a 5-digit quote for a minute or two, and a test that
// waits for the price to move waited them out.
void use_lively_market(sim::SimServerThread& sim, const QString& symbol);

}  // namespace orvanta::test
