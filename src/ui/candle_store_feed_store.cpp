/*
 * Lets the feed ask the main store for broker open times and the desktop token through a narrow
 * interface. The two time lookups forward their arguments and results as they are, so an exception
 * from the store reaches the feed. The token lookup instead turns an exception into an empty
 * string.
 */
#include "ui/candle_store_feed_store.h"

#include "core/general_settings.h"
#include "storage/candle_store.h"

namespace orvanta {

std::optional<std::int64_t> CandleStoreFeedStore::lookup_broker_open_ts(const QString& symbol,
                                                                        const QString& timeframe,
                                                                        std::int64_t utc_time) {
  return _store.lookup_broker_open_ts(symbol, timeframe, utc_time);
}

std::optional<std::int64_t> CandleStoreFeedStore::get_last_history_broker_open_ts(const QString& symbol,
                                                                                  const QString& timeframe) {
  return _store.get_last_history_broker_open_ts(symbol, timeframe);
}

QString CandleStoreFeedStore::desktop_token() {
  try {
    return get_desktop_token(_store);
  } catch (...) {
    return {};
  }
}

}  // namespace orvanta
