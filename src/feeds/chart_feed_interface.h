#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "feeds/dp_feed_types.h"

namespace orvanta {

// The operations the main window addresses on whichever feed is current, so
// the data-proxy feed and the two standby feeds are interchangeable for it.
// Calls that only one kind acts on are accepted and ignored by the others.
class ChartFeedInterface {
 public:
  virtual ~ChartFeedInterface() = default;

  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void set_push_coalesce_ms(int value_ms) = 0;
  virtual void set_ws_url(const QString& url) = 0;
  virtual FeedStats get_stats() = 0;
  virtual void set_poll_targets(const FeedPairList& pairs, int count = 0, int interval_ms = 1000) = 0;
  virtual void set_stream_targets(const FeedPairList& pairs, int count = 1500) = 0;
  virtual void seed_chart_anchor(const QString& full_symbol, const QString& timeframe,
                                 const BarRecord& last_bar) = 0;

  virtual QString send_chart_handshake(const QString& full_symbol, const QString& timeframe,
                                       std::optional<int> count = std::nullopt) = 0;
  virtual void mark_stream_pending(const QString& chart_id) = 0;
  virtual void mark_stream_pending(const QString& full_symbol, const QString& timeframe) = 0;
  virtual void mark_stream_ready(const QString& chart_id) = 0;
  virtual void mark_stream_ready(const QString& full_symbol, const QString& timeframe) = 0;
  virtual void request_bars(const QString& full_symbol, const QString& timeframe, int count = 100,
                            const QString& tag = QStringLiteral("snapshot")) = 0;
  virtual void request_history_before(const QString& full_symbol, const QString& timeframe,
                                      std::int64_t before_t, int count = 2000, const QString& req_id = QString(),
                                      const QString& tag = QStringLiteral("lazy")) = 0;
  virtual QString request_sync(const QString& full_symbol, const QString& timeframe,
                               std::int64_t from_open_time) = 0;
};

}  // namespace orvanta
