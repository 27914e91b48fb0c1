#pragma once

// Rules of market orders opened from the charts: the trade bar's stored
// state, the order comment, the search for the position an order opened,
// the completed order result, its status text, and the local position row
// shown until the next poll brings the broker's.

#include <cstdint>
#include <optional>
#include <vector>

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

// A computed level as it is sent: rounded to the symbol's digits. A level
// of none, 0 or less, or null digits leave it as it is.
std::optional<double> _level_to_digits(std::optional<double> level, const Json& digits);
Json _level_to_digits(const Json& level, const Json& digits);
// The `digits` a record or row carries (a whole number, 0 or more), else null.
Json _digits_of(const Json& row);

// An order.create whose line went out but whose answer never came (read
// time-out, dropped connection, empty reply): the broker may have executed
// it. A failure before the line was sent (refused, unreachable, the
// client's own checks) is a plain failure. A time-out of the connect itself
// reads the same, so it is looked up too: the look-up then finds nothing.
bool _order_create_answer_missing(const QString& error);

// "No answer from the broker in 15 s; checking whether the order was
// placed…" for a time-out (the seconds waited), else with the error named.
QString _order_no_answer_status_text(const QString& error, int waited_s);

// "no answer from the broker (timed out) and no new EURUSD position within
// 30 s": why such an order counts as not placed.
QString _order_not_placed_reason(const QString& error, const QString& symbol, int waited_s);

// Why such an order cannot be looked up: the list before sending failed.
QString _order_no_baseline_reason(const QString& error);

// The tickets of a list's rows (`ticket`, else `position`, else `order`).
std::vector<std::int64_t> _order_row_tickets(const Json& rows);

// The position an unanswered order opened: a row whose ticket the list taken
// before sending did not hold, of the symbol and side, with the volume
// (within max(0.005, 2 %)), and this program's own (magic 2026 or
// "orvanta-" in the comment), scored by the new-position search
// (_pick_risk_position_row): magic 12, a comment of the kind 20 (else any own
// comment 8), then the newest time, then list order.
std::optional<Json> _pick_unanswered_order_row(const Json& rows, const std::vector<std::int64_t>& before,
                                               const QString& symbol, const QString& side, double volume,
                                               const QString& kind);

// The pending order an unanswered order.create placed: a book row absent
// from the list taken before sending, of the symbol and order kind
// ("buy_limit", …), with the volume (as above) and the price (within half a
// point, at least 1e-9), and this program's own; best as above.
std::optional<Json> _pick_unanswered_pending_row(const Json& rows, const std::vector<std::int64_t>& before,
                                                 const QString& symbol, const QString& order_kind, double volume,
                                                 double price, double point);

}  // namespace orvanta
