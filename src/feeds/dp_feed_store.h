#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace orvanta {

// What the chart feed reads from the local store: broker open times for its
// history requests and the desktop token for its handshakes. The broker-time
// lookups run on the GUI thread and may throw StoreError; desktop_token runs
// on socket threads and never fails (empty when none is stored).
class DpFeedStore {
 public:
  virtual ~DpFeedStore() = default;
  virtual std::optional<std::int64_t> lookup_broker_open_ts(const QString& symbol, const QString& timeframe,
                                                            std::int64_t utc_time) = 0;
  virtual std::optional<std::int64_t> get_last_history_broker_open_ts(const QString& symbol,
                                                                      const QString& timeframe) = 0;
  virtual QString desktop_token() = 0;
};

}  // namespace orvanta
