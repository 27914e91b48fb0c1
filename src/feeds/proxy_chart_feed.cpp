/*
 * Gives the rest of the program a Qt object whose calls are passed to a shared core that does the
 * network work on its own threads. Counts and times cross as Json, so the core applies its
 * defaults in one place. Results come back later as signals, which the core emits through the
 * owner pointer that the constructor sets and the destructor clears.
 */
#include "feeds/proxy_chart_feed.h"

#include "feeds/proxy_chart_feed_core.h"

namespace orvanta {

ProxyChartFeed::ProxyChartFeed(CandleStore* store, ProxyConnectionProvider connection_provider, QObject* parent)
    : QObject(parent), _core(std::make_shared<ProxyChartFeedCore>(store, std::move(connection_provider))) {
  // Signals are emitted on worker threads, so Qt must know these types to copy them into queued
  // calls.
  qRegisterMetaType<orvanta::BarList>("orvanta::BarList");
  qRegisterMetaType<orvanta::BarRecord>("orvanta::BarRecord");
  _core->set_owner(this);
}

// Clearing the owner waits for a signal being delivered on another thread; after that no core
// thread reaches this object.
ProxyChartFeed::~ProxyChartFeed() {
  // Requests still ending publish nothing once the owner is gone.
  _core->set_owner(nullptr);
  _core->stop();
}

void ProxyChartFeed::start() { _core->start(); }
void ProxyChartFeed::stop() { _core->stop(); }

FeedStats ProxyChartFeed::get_stats() {
  const Json map = _core->get_stats();
  FeedStats stats;
  stats.connected = map.value("connected", 0.0);
  stats.requests = map.value("requests", 0.0);
  stats.errors = map.value("errors", 0.0);
  stats.bytes_up = map.value("bytes_up", 0.0);
  stats.bytes_down = map.value("bytes_down", 0.0);
  stats.last_latency_ms = map.value("last_latency_ms", 0.0);
  stats.max_latency_ms = map.value("max_latency_ms", 0.0);
  stats.stream_targets = map.value("stream_targets", 0.0);
  stats.source = QString::fromStdString(map.value("source", std::string()));
  stats.mode = QString::fromStdString(map.value("mode", std::string()));
  stats.last_error = QString::fromStdString(map.value("last_error", std::string()));
  return stats;
}

Json ProxyChartFeed::get_stats_map() { return _core->get_stats(); }

void ProxyChartFeed::set_stream_targets(const FeedPairList& pairs, int count) {
  _core->set_stream_targets(pairs, Json(count));
}

void ProxyChartFeed::set_stream_targets_json(const FeedPairList& pairs, const Json& count) {
  _core->set_stream_targets(pairs, count);
}

QString ProxyChartFeed::send_chart_handshake(const QString& full_symbol, const QString& timeframe,
                                             std::optional<int> count) {
  // An absent count stays absent and means the current stream count; 0 ends up the same, while -5
  // becomes 1.
  _core->send_chart_handshake(full_symbol, timeframe, count ? std::optional<Json>(Json(*count)) : std::nullopt);
  return {};
}

void ProxyChartFeed::request_bars(const QString& symbol, const QString& timeframe, int count, const QString&) {
  _core->request_bars(symbol, timeframe, Json(count));
}

void ProxyChartFeed::request_history_before(const QString& full_symbol, const QString& timeframe,
                                            std::int64_t before_t, int count, const QString& req_id,
                                            const QString&) {
  _core->request_history_before(full_symbol, timeframe, Json(before_t), Json(count), req_id);
}

// Whatever start time is passed, the core asks for three bars.
QString ProxyChartFeed::request_sync(const QString& symbol, const QString& timeframe, std::int64_t) {
  _core->request_sync(symbol, timeframe);
  return {};
}

}  // namespace orvanta
