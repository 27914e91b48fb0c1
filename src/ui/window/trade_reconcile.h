#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include <QString>

#include "core/json_text.h"
#include "trading/pending_order_state.h"

namespace orvanta {

// The rules the live trades poll and the reconcile step share, free of the
// window: every clock reading is passed in.

// A trade row's ticket (`ticket`, else `alt`: "position" for positions,
// "order" for pending orders); 0 when neither is positive.
std::int64_t trade_row_ticket(const Json& row, const char* alt = "position");
// A level or volume as a number: a finite number or numeric text; nothing
// otherwise.
std::optional<double> trade_sync_number(const Json& value);
// The first member of `keys` that reads as a non-zero number.
std::optional<double> trade_row_first_number(const Json& row, std::initializer_list<const char*> keys);

// Tolerant change test of two levels or volumes; none against 0 is a change.
bool _trade_sync_value_changed(const Json& a, const Json& b, double rel = 1e-8, double abs_tol = 1e-9);
// The same test of numbers already read (none: not a finite number).
bool trade_sync_numbers_changed(std::optional<double> a, std::optional<double> b, double rel = 1e-8,
                                double abs_tol = 1e-9);


// Ascending chart ids without repeats or ids that are not positive.
std::vector<int> ascending_chart_set(std::vector<int> ids);

// The client tag of a broker order: the comment's tag, else the tag of a
// state of this account (or of none) that knows the ticket, else
// "mt5-order-{ticket}".
QString resolve_pending_client_tag(const Json& order, const Json& pending_states, const QString& account_key);

// What the reconcile step reads from a broker pending order.
struct PendingOrderFacts {
  std::int64_t ticket = 0;
  QString symbol;
  QString order_kind;
  std::optional<double> volume;
  std::optional<double> price;
  Json sl;  // as the broker sent it (null when absent)
  Json tp;
  QString comment;
};
PendingOrderFacts pending_order_facts(const Json& order);

// The new state of a pending order from its previous state (an object, maybe
// empty), the broker's facts, side, kind, volume and price already settled
// against the previous state, and the charts that show it.
struct PendingOrderMerge {
  QString client_tag;
  QString account_key;
  QString order_kind;
  std::optional<QString> side;
  double volume = 0;
  double price = 0;
  std::vector<int> charts;  // ascending
  std::int64_t now_ms = 0;
};
Json merge_pending_order_state(const Json& previous, const PendingOrderFacts& facts, const PendingOrderMerge& m);
// The same merge written into the previous state itself (made a map when it
// is not one); texts that are already there are left as they are.
void merge_pending_order_state_into(Json& state, const PendingOrderFacts& facts, const PendingOrderMerge& m);

// The client tag in a comment (`_extract_pending_client_tag_from_comment`);
// empty for anything but a text.
QString pending_client_tag_of_comment(const Json& comment);

// The first order of `orders` with a positive ticket, the same symbol (when
// both are set) and a comment tag equal to `client_tag`; 0 when none.
std::int64_t find_pending_order_ticket(const Json& orders, const QString& client_tag, const QString& symbol);

// ---- Close holds (a map from ticket text to the hold's end in epoch ms) ----
inline constexpr std::int64_t DEFAULT_CLOSE_HOLD_MS = 7000;
inline constexpr std::int64_t MIN_CLOSE_HOLD_MS = 250;
void mark_close_hold(Json& holds, std::int64_t ticket, std::int64_t hold_ms, std::int64_t now_ms);
// Removes a hold that has ended.
bool close_hold_active(Json& holds, std::int64_t ticket, std::int64_t now_ms);
// The rows that are maps and are not held, in order.
Json filter_held_positions(Json& holds, const Json& positions, std::int64_t now_ms);

// Equal values of equal types, member order included and reals compared by
// their bits: what a stored copy of `b` would keep of `a`.
bool same_json(const Json& a, const Json& b);
// True when `filter_held_positions(holds, positions, now)` would give back a
// list that is `same_json` with `kept`: no holds, and every row a map equal
// to the kept one at its place.
bool held_filter_keeps(const Json& holds, const Json& positions, const Json& kept);

// ---- Poll gates ----
inline constexpr std::int64_t ACCOUNT_INFO_MIN_AGE_MS = 900;
bool live_trades_account_info_wanted(bool dock_built, std::int64_t last_update_ms, std::int64_t now_ms);
// Positive tickets of the rows, in order.
std::vector<std::int64_t> trade_row_tickets(const Json& rows);

}  // namespace orvanta
