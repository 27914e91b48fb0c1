#pragma once

#include "feeds/dp_feed_store.h"

namespace orvanta {

class CandleStore;

// What the data-proxy feed reads of the main store. The store must outlive
// the feed.
class CandleStoreFeedStore : public DpFeedStore {
 public:
  explicit CandleStoreFeedStore(CandleStore& store) : _store(store) {}

  std::optional<std::int64_t> lookup_broker_open_ts(const QString& symbol, const QString& timeframe,
                                                    std::int64_t utc_time) override;
  std::optional<std::int64_t> get_last_history_broker_open_ts(const QString& symbol,
                                                              const QString& timeframe) override;
  // Never fails; empty when no token is stored or the store cannot answer.
  QString desktop_token() override;

 private:
  CandleStore& _store;
};

}  // namespace orvanta
