#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "feeds/dp_feed_types.h"

namespace orvanta {

class DpChartFeed;

// The chart feed calls of the window's fallback loading paths, so that tests
// can script the feed. Each call only queues work and returns; it may throw.
class ChartFallbackFeed {
 public:
  virtual ~ChartFallbackFeed() = default;
  virtual bool exists() const = 0;
  virtual FeedStats get_stats() = 0;
  virtual bool snapshot_live_allowed(const QString& full_symbol, const QString& timeframe) = 0;
  virtual QString send_chart_handshake(const QString& full_symbol, const QString& timeframe, int count) = 0;
  virtual void mark_stream_pending(const QString& chart_id) = 0;
  virtual void mark_stream_ready(const QString& chart_id) = 0;
  virtual void mark_pair_stream_ready(const QString& full_symbol, const QString& timeframe) = 0;
  virtual void seed_chart_anchor(const QString& full_symbol, const QString& timeframe, const BarRecord& bar) = 0;
  virtual void request_history_before(const QString& full_symbol, const QString& timeframe, std::int64_t before_t,
                                      int count, const QString& req_id, const QString& tag) = 0;
  // Always with resubscribe, track_pending and force set.
  virtual QString request_chart_sync(const QString& full_symbol, const QString& timeframe, std::int64_t from_t,
                                     int limit, const QString& tag, std::optional<std::int64_t> baseline_t) = 0;
};

// The window's data-proxy feed behind the calls above; a missing feed
// answers nothing and reports not connected.
class DpChartFallbackFeed : public ChartFallbackFeed {
 public:
  explicit DpChartFallbackFeed(DpChartFeed* feed) : _feed(feed) {}
  void set_feed(DpChartFeed* feed) { _feed = feed; }

  bool exists() const override { return _feed != nullptr; }
  FeedStats get_stats() override;
  bool snapshot_live_allowed(const QString& full_symbol, const QString& timeframe) override;
  QString send_chart_handshake(const QString& full_symbol, const QString& timeframe, int count) override;
  void mark_stream_pending(const QString& chart_id) override;
  void mark_stream_ready(const QString& chart_id) override;
  void mark_pair_stream_ready(const QString& full_symbol, const QString& timeframe) override;
  void seed_chart_anchor(const QString& full_symbol, const QString& timeframe, const BarRecord& bar) override;
  void request_history_before(const QString& full_symbol, const QString& timeframe, std::int64_t before_t, int count,
                              const QString& req_id, const QString& tag) override;
  QString request_chart_sync(const QString& full_symbol, const QString& timeframe, std::int64_t from_t, int limit,
                             const QString& tag, std::optional<std::int64_t> baseline_t) override;

 private:
  DpChartFeed* _feed = nullptr;
};

}  // namespace orvanta
