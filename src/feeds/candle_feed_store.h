#pragma once

#include "feeds/dp_feed_store.h"

namespace orvanta {

class CandleStore;

// The feed's view of the program's CandleStore: its broker-time lookups and
// the stored desktop token. The store must outlive the feed.
class CandleFeedStore : public DpFeedStore {
 public:
  explicit CandleFeedStore(CandleStore& store) : _store(store) {}

  std::optional<std::int64_t> lookup_broker_open_ts(const QString& symbol, const QString& timeframe,
                                                    std::int64_t utc_time) override;
  std::optional<std::int64_t> get_last_history_broker_open_ts(const QString& symbol,
                                                              const QString& timeframe) override;
  QString desktop_token() override;

 private:
  CandleStore& _store;
};

}  // namespace orvanta
