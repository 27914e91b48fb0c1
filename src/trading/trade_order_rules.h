#pragma once

// Rules of market orders opened from the charts: the trade bar's stored
// state, the order comment, the search for the position an order opened,
// the completed order result, its status text, and the local position row
// shown until the next poll brings the broker's.

#include <cstdint>
#include <optional>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

inline constexpr std::int64_t ORVANTA_ORDER_MAGIC = 2026;

// "trade_ui:" + the chart id held to 1..8; a value that is no whole number
// counts as 1.
QString _trade_ui_key(const Json& chart_id);
QString _trade_ui_key(int chart_id);

// {open, trade_type} from a stored value of any shape: `open` true when
// absent, else the value's truth; `trade_type` "market", "limit" or "stop"
// ("market" for anything else).
Json _normalize_trade_ui_state(const Json& stored);

// "Orvanta-" + "classic", "magic" or "parallel" (the kind trimmed and
// lower-cased; anything else is "classic"). A client tag changes nothing.
QString _trade_open_comment(const QString& kind, const QString& client_tag = QString());

// The volume as printf's %g writes it ("0.1", "1e-05").
QString _format_order_volume(double volume);

// The ticket an order result names for its position: `position`, then (for
// the risk-sized tools) `ticket`; 0 when none is positive.
std::int64_t _order_result_position_ticket(const Json& result, bool also_ticket = false);

// The row of the position a market order opened, among the rows of one
// positions.list. With a hinted ticket only that row counts; without one
// only rows marked as this program's (magic 2026 or "orvanta-" in the
// comment), best by magic 10, comment 5 and side 3 points, then the newest
// time, then list order. Rows with a `type` that is no whole number, or a
// magic or time that is no number, are passed over.
std::optional<Json> _pick_new_position_row(const Json& rows, const QString& symbol, const QString& side,
                                           std::int64_t hinted_ticket);

// The order result with the found row's ticket, prices and levels.
Json _complete_order_result(Json result, const Json& row);

// "Order sent (EURUSD) retcode=10009 order=1 deal=2", each part only when
// the result carries it.
QString _order_sent_status_text(const QString& symbol, const Json& result);

// The entry price of an order result: the first present non-null of
// price_open, price, price_current, price_exec, price_fill.
std::optional<double> _order_result_entry_price(const Json& result);

// The local row of a newly opened position, or none when the ticket or the
// entry price is missing.
std::optional<Json> _local_open_position_row(const QString& symbol, const QString& side, double volume,
                                             const Json& result);

}  // namespace orvanta
