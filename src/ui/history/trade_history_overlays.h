#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

// The chart views' history trade records built from closed-trade rows. No
// widgets: the window hands each panel's list to its view. `theme` is the
// main window's mode: "light" gives the light colours, anything else dark.

// profit + swap + commission.
double _trade_history_result_value(const Json& row);
QString _trade_history_result_color_hex(double result, const QString& theme);
QString _trade_history_rr_line_color_hex(double result, const QString& theme);
QString _trade_history_neutral_history_color_hex(const QString& theme);
QString _trade_history_entry_line_color_hex(const QString& theme);
// "▲" opens a buy and closes a sell; "▼" the other way round.
QString _trade_history_marker_symbol(const QString& side, bool closing);
// Upper-case symbol without exchange prefix; no account mapping.
QString _trade_history_display_symbol(const QString& symbol);
// The first `sl_trace` event whose value is above 0.
std::optional<double> _trade_history_first_stop_value(const Json& row);
// The R multiple of `price` on the trade's side; 0 when it cannot be read.
double _trade_history_price_rr_ratio(const QString& side, double entry, double price, double risk);
// How many R multiples to draw (1 to 3) from the best of the exit and the
// priced partials.
int _trade_history_visible_rr_tp_count(const Json& row, const QString& side, double entry, double exit,
                                       double risk);
// {time, value} points of the events with a time and a level (removals drop
// out), without the first event when `skip_first`.
Json _trade_history_trace_point_payloads(const Json& events, bool skip_first);
// The record for one row; none when the row cannot be drawn. A
// `candles` below 1 counts as 1.
std::optional<Json> _trade_history_overlay_item_for_row(const Json& row, bool highlighted, int candles,
                                                        const QString& theme);
// The records of the rows (in their order) whose display symbol is the
// panel's; an empty list for a panel without a symbol.
Json _trade_history_overlay_items_for_symbol(const Json& rows, const QString& panel_symbol,
                                             std::int64_t selected_trade_id, int candles, const QString& theme);

}  // namespace orvanta
