#pragma once

// Pending order records and the small rules they share: the client tag in
// an order comment, order kind names, real price levels and price changes,
// book row accessors, and the two matchers (a record to the book order it
// stands for, and a record whose order left the book to the position it
// became).
//
// A record (`PendingOrderState`) is a JSON object, not a struct: an absent
// field, a null and a value mean different things (an absent `sl` lets the
// book fill it in, a null `sl` is "no stop").

#include <cstdint>
#include <optional>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

using PendingOrderState = Json;

// The run of letters, digits, '_' and '-' after "orvanta-nexo:" (any case)
// anywhere in the comment; empty when there is none.
QString _extract_pending_client_tag_from_comment(const Json& comment);
QString _extract_pending_client_tag_from_comment(const QString& comment);

// "buy_limit", "sell_limit", "buy_stop" or "sell_stop" for a side and a
// trade type ("limit" / "stop"); none for anything else.
std::optional<QString> _normalize_pending_order_kind(const QString& side, const QString& trade_type);

// A book row's kind: its `type_name` when set, else the `type` code (2..7);
// empty when neither names one.
QString _normalize_pending_order_type_name(const Json& row);

// A positive finite number; none for 0, negatives, infinities and text that
// is no number.
std::optional<double> _pending_order_norm_level(const Json& value);

// True when the prices differ by more than max(1e-9, 1e-8 * max(|a|, |b|, 1));
// also true when either is no number.
bool _pending_order_price_changed_enough(const Json& old_price, const Json& new_price);

// The first present non-zero field: ticket, order, order_ticket.
std::int64_t _pending_order_row_ticket(const Json& row);
// volume_current, volume_initial, volume, broker_volume.
double _pending_order_row_volume(const Json& row);
// price_open, price_current, price, entry.
double _pending_order_row_price(const Json& row);

// A copy of the book row the record stands for (score at least 8), or none.
std::optional<Json> _find_pending_order_for_meta(const PendingOrderState& meta, const Json& rows);
// A copy of the open position a filled order became (score at least 5), or
// none.
std::optional<Json> _find_position_for_pending_meta(const PendingOrderState& meta, const Json& positions);

}  // namespace orvanta
