#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

// Rules of the position actions that need no window: status texts, the
// ticket of a position row and the partial-close quantiser.

// A row's ticket: its "ticket", else its "position", 0 when neither converts.
std::int64_t position_row_ticket(const Json& row);

// A level in the status texts: at most six significant digits, no trailing
// zeros ("1.0865", "2", "0", "1.23457").
QString position_level_text(double value);
// "SL/TP updated (ticket=7). SL=1.0865"
QString position_modify_success_text(std::int64_t ticket, std::optional<double> sl, std::optional<double> tp);
// "Closing position (ticket=7)... [live]"
QString position_close_started_text(std::int64_t ticket, const QString& source);

// Lots on the fixed 0.01 grid: two decimals from the exact binary value, an
// exact tie to the even digit (0.125 -> 0.12, 0.025 -> 0.03).
double round_lots(double value);

// The volume of a partial close on the 0.01 grid, or none. volume_min and
// volume_max are the symbol's limits, 0 when unknown. mode: "exact",
// "round_high", "round_low", or anything else for the nearest valid volume.
std::optional<double> quantize_partial_close_volume(std::optional<double> current, std::optional<double> requested,
                                                    const std::optional<QString>& mode, double volume_min = 0,
                                                    double volume_max = 0);

}  // namespace orvanta
