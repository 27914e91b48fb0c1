/*
 * Decides when the trade history is fetched and whether a result may still be used. A caller
 * starts with begin, hands the token to finish when the reply arrives, and then asks take_queued
 * whether another run is due. Separately, the bootstrap check compares account and open tickets
 * between polls to tell whether a fetch is needed at all.
 */
#include "ui/history/trade_history_fetch_gate.h"

#include <cstring>
#include <set>
#include <string>

#include "ui/history/history_values.h"

namespace orvanta {

std::optional<std::int64_t> TradeHistoryFetchGate::begin(bool force) {
  if (_trade_history_inflight) {
    _trade_history_refresh_pending = true;
    _trade_history_pending_force = _trade_history_pending_force || force;
    return std::nullopt;
  }
  _trade_history_inflight = true;
  // A fetch starting now also answers any request still queued, so the queue is emptied.
  _trade_history_refresh_pending = false;
  _trade_history_pending_force = false;
  return ++_trade_history_request_token;
}

bool TradeHistoryFetchGate::finish(std::int64_t token) {
  // Cleared even for a stale token: invalidate only moves the token on, and the gate would
  // otherwise stay shut.
  _trade_history_inflight = false;
  return token == _trade_history_request_token;
}

// Hands over the force flag without starting anything; the caller still has to go through begin.
std::optional<bool> TradeHistoryFetchGate::take_queued() {
  if (_trade_history_inflight || !_trade_history_refresh_pending) return std::nullopt;
  const bool force = _trade_history_pending_force;
  _trade_history_refresh_pending = false;
  _trade_history_pending_force = false;
  return force;
}

namespace {

// Positive tickets as integers, or nothing when one cannot be read as such.
std::optional<std::set<std::int64_t>> ticket_set(const Json& tickets) {
  std::set<std::int64_t> out;
  if (!tickets.is_array()) return out;
  for (const auto& t : tickets) {
    // INT64_MIN serves as the mark for an unreadable ticket, which sends the caller to the text
    // comparison.
    const std::int64_t v = history::json_int_value(t, INT64_MIN);
    if (v == INT64_MIN) return std::nullopt;
    if (v > 0) out.insert(v);
  }
  return out;
}

// Element by element the same (types included, reals by their bits), so
// both readings below would give the same sets.
bool same_tickets(const Json& a, const Json& b) {
  if (!a.is_array() || !b.is_array() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Json& x = a[i];
    const Json& y = b[i];
    if (x.type() != y.type()) return false;
    if (x.is_number_integer()) {
      if (x.get<std::int64_t>() != y.get<std::int64_t>()) return false;
    } else if (x.is_number_unsigned()) {
      if (x.get<std::uint64_t>() != y.get<std::uint64_t>()) return false;
    } else if (x.is_number_float()) {
      const double dx = x.get<double>(), dy = y.get<double>();
      // Comparing bits is stricter than ==: 0.0 and -0.0 differ here and simply go on to the set
      // comparison.
      if (std::memcmp(&dx, &dy, sizeof dx) != 0) return false;
    } else if (x != y) {
      return false;
    }
  }
  return true;
}

// Compares tickets by their JSON text, so 5 and "5" count as different.
std::set<std::string> plain_set(const Json& tickets) {
  std::set<std::string> out;
  if (tickets.is_array()) {
    for (const auto& t : tickets) out.insert(t.dump());
  }
  return out;
}

}  // namespace

bool TradeHistoryFetchGate::_trade_history_bootstrap_needed(const QString& account_key,
                                                            const QString& previous_account_key,
                                                            const Json& previous_tickets, const Json& new_tickets,
                                                            bool demo_monitor) {
  const QString key = account_key.trimmed();
  if (!key.isEmpty() && !_trade_history_bootstrap_accounts.contains(key)) {
    _trade_history_bootstrap_accounts.insert(key);
    return true;
  }
  // Catches a return to an account already seen, which the set above no longer reports.
  if (!key.isEmpty() && key != previous_account_key.trimmed()) return true;
  if (demo_monitor) {
    // The usual poll: the same tickets in the same order.
    if (same_tickets(previous_tickets, new_tickets)) return false;
    const auto before = ticket_set(previous_tickets);
    const auto after = ticket_set(new_tickets);
    // Sets ignore order and duplicates, so a reordered ticket list causes no fetch.
    if (before && after) return *before != *after;
    return plain_set(previous_tickets) != plain_set(new_tickets);
  }
  return false;
}

}  // namespace orvanta
