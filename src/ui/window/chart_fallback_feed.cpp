#include "ui/window/chart_fallback_feed.h"

#include "feeds/dp_chart_feed.h"

namespace orvanta {

FeedStats DpChartFallbackFeed::get_stats() { return _feed != nullptr ? _feed->get_stats() : FeedStats{}; }

bool DpChartFallbackFeed::snapshot_live_allowed(const QString& full_symbol, const QString& timeframe) {
  return _feed == nullptr || _feed->snapshot_live_allowed(full_symbol, timeframe);
}

QString DpChartFallbackFeed::send_chart_handshake(const QString& full_symbol, const QString& timeframe, int count) {
  return _feed != nullptr ? _feed->send_chart_handshake(full_symbol, timeframe, count) : QString();
}

void DpChartFallbackFeed::mark_stream_pending(const QString& chart_id) {
  if (_feed != nullptr) _feed->mark_stream_pending(chart_id);
}

void DpChartFallbackFeed::mark_stream_ready(const QString& chart_id) {
  if (_feed != nullptr) _feed->mark_stream_ready(chart_id);
}

void DpChartFallbackFeed::mark_pair_stream_ready(const QString& full_symbol, const QString& timeframe) {
  if (_feed != nullptr) _feed->mark_stream_ready(full_symbol, timeframe);
}

void DpChartFallbackFeed::seed_chart_anchor(const QString& full_symbol, const QString& timeframe,
                                            const BarRecord& bar) {
  if (_feed != nullptr) _feed->seed_chart_anchor(full_symbol, timeframe, bar);
}

void DpChartFallbackFeed::request_history_before(const QString& full_symbol, const QString& timeframe,
                                                 std::int64_t before_t, int count, const QString& req_id,
                                                 const QString& tag) {
  if (_feed != nullptr) _feed->request_history_before(full_symbol, timeframe, before_t, count, req_id, tag);
}

QString DpChartFallbackFeed::request_chart_sync(const QString& full_symbol, const QString& timeframe,
                                                std::int64_t from_t, int limit, const QString& tag,
                                                std::optional<std::int64_t> baseline_t) {
  if (_feed == nullptr) return {};
  return _feed->request_chart_sync(full_symbol, timeframe, from_t, limit, tag, true, std::nullopt, true, true,
                                   std::nullopt, baseline_t);
}

}  // namespace orvanta
