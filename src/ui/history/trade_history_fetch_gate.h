#pragma once

#include <cstdint>
#include <optional>

#include <QSet>
#include <QString>

#include "core/json_text.h"

namespace orvanta {

// One history fetch at a time: a request token that drops overtaken results
// and a one-deep queue that collapses every request made during a fetch.
class TradeHistoryFetchGate {
 public:
  // The token of the started fetch, or nothing when one is in flight (the
  // request is then queued, its force flag ORed in).
  std::optional<std::int64_t> begin(bool force);
  // Marks the fetch done; true when its result is still current.
  bool finish(std::int64_t token);
  // Account changes and cleared runtimes make any running fetch stale.
  void invalidate() { ++_trade_history_request_token; }
  // The queued request to run next (its force flag), taken and cleared;
  // nothing while in flight or when none waits.
  std::optional<bool> take_queued();

  bool inflight() const { return _trade_history_inflight; }
  bool pending() const { return _trade_history_refresh_pending; }
  std::int64_t token() const { return _trade_history_request_token; }

  // Whether the poll must fetch the history: the first poll of an account
  // since start, an account change, or (demo) a changed set of open tickets.
  bool _trade_history_bootstrap_needed(const QString& account_key, const QString& previous_account_key,
                                       const Json& previous_tickets, const Json& new_tickets, bool demo_monitor);

 private:
  bool _trade_history_inflight = false;
  bool _trade_history_refresh_pending = false;
  bool _trade_history_pending_force = false;
  std::int64_t _trade_history_request_token = 0;
  QSet<QString> _trade_history_bootstrap_accounts;
};

}  // namespace orvanta
