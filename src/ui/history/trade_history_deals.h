#pragma once

#include <cstdint>

#include "core/json_text.h"

namespace orvanta {

// Folds the broker's deals into one closed-trade row per position that was
// opened and then fully closed. Pure: no state between calls, no I/O, so it
// may run on the history worker thread.
class TradeHistoryDeals {
 public:
  static constexpr double EPS = 1e-9;

  // `deals` is the `data.items` list of a deals history reply (null or any
  // non-list gives no rows). Rows whose range time t satisfies
  // visible_from_ts <= t < visible_to_ts are kept, newest first.
  static Json _build_closed_trade_rows_from_deals(const Json& deals, std::int64_t visible_from_ts,
                                                  std::int64_t visible_to_ts);
};

}  // namespace orvanta
