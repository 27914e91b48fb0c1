#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include <QString>

#include "feeds/dp_feed_store.h"
#include "feeds/dp_feed_types.h"

namespace orvanta::test {

// In-memory broker times and token for the feed.
class FakeFeedStore : public DpFeedStore {
 public:
  std::optional<std::int64_t> lookup_broker_open_ts(const QString& symbol, const QString& timeframe,
                                                    std::int64_t utc_time) override;
  std::optional<std::int64_t> get_last_history_broker_open_ts(const QString& symbol,
                                                              const QString& timeframe) override;
  QString desktop_token() override;

  void set_broker_time(const QString& symbol, const QString& timeframe, std::int64_t utc, std::int64_t broker);
  void set_last_broker_time(const QString& symbol, const QString& timeframe, std::int64_t broker);
  void set_token(const QString& token);

 private:
  std::mutex _mutex;
  std::map<std::tuple<QString, QString, std::int64_t>, std::int64_t> _broker_by_utc;
  std::map<DpPairKey, std::int64_t> _last_broker;
  QString _token;
};

// Runs events until `condition` holds or the deadline passes.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 5000);

// The same with room for the simulator's sockets and threads, which the
// sanitised build makes slow to connect.
bool wait_for_sim(const std::function<bool()>& condition, int timeout_ms = 15000);

// A bar row as the server writes it.
Json server_row(std::int64_t broker_open_ts, double close, std::int64_t utc_open = 0);

}  // namespace orvanta::test
