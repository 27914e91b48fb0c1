/*
 * Gives a LiveFeedEngine a Qt face: calls go down to the engine, and its reports come back up as
 * Qt signals. Each public call is forwarded at once, with most plain numbers wrapped as Json
 * because the engine takes them in that form. The constructor hands this object to the engine as
 * its signal sink, and the emit_ methods turn what arrives there into signals. No feed state is
 * kept here besides the engine itself, and numbers are passed on without a range check.
 */
#include "feeds/live_feed.h"

namespace orvanta {

LiveFeed::LiveFeed(CandleStore* store, const QString& ws_url, QObject* parent)
    : QObject(parent), _engine(std::make_shared<LiveFeedEngine>(store, ws_url)) {
  // Queued signal connections copy their arguments through Qt's meta-type system, so the bar types
  // are registered before the engine gets a sink to report to.
  qRegisterMetaType<orvanta::BarList>("orvanta::BarList");
  qRegisterMetaType<orvanta::BarRecord>("orvanta::BarRecord");
  _engine->set_signals(this);
}

LiveFeed::~LiveFeed() {
  // Threads still ending publish nothing once the sink is gone.
  _engine->set_signals(nullptr);
  // Comes after the detach: in the other order, a report made while stopping could still be
  // emitted from an object being destroyed.
  _engine->stop();
}

void LiveFeed::start() { _engine->start(); }
void LiveFeed::stop() { _engine->stop(); }
void LiveFeed::set_push_coalesce_ms(int value_ms) { _engine->set_push_coalesce_ms(Json(value_ms)); }
void LiveFeed::set_ws_url(const QString& url) { _engine->set_ws_url(url); }
QString LiveFeed::ws_url() const { return _engine->ws_url(); }

// Flattens one engine snapshot into a FeedStats, so all fields stem from the same call. A missing
// key leaves 0 or an empty string, but a value of the wrong kind, such as text under "bps_down",
// makes the JSON library throw.
FeedStats LiveFeed::get_stats() {
  const Json map = _engine->get_stats();
  FeedStats stats;
  stats.connected = map.value("connected", 0.0);
  stats.bps_down = map.value("bps_down", 0.0);
  stats.bps_up = map.value("bps_up", 0.0);
  stats.source = QString::fromStdString(map.value("source", std::string()));
  stats.mode = QString::fromStdString(map.value("mode", std::string()));
  stats.stream_targets = map.value("stream_targets", 0.0);
  return stats;
}

Json LiveFeed::get_stats_map() { return _engine->get_stats(); }

void LiveFeed::set_poll_targets(const FeedPairList& pairs, int count, int interval_ms) {
  _engine->set_poll_targets(pairs, Json(count), Json(interval_ms));
}

void LiveFeed::set_stream_targets(const FeedPairList& pairs, int count) {
  _engine->set_stream_targets(pairs, Json(count));
}

void LiveFeed::seed_chart_anchor(const QString& full_symbol, const QString& timeframe, const BarRecord& last_bar) {
  _engine->seed_chart_anchor(full_symbol, timeframe, last_bar);
}

// The result is always empty, so it cannot serve as a request id. A missing count stays distinct
// from zero: nullopt reaches the engine as nullopt, while 0 arrives as the number 0.
QString LiveFeed::send_chart_handshake(const QString& full_symbol, const QString& timeframe,
                                       std::optional<int> count) {
  _engine->send_chart_handshake(full_symbol, timeframe, count ? std::optional<Json>(Json(*count)) : std::nullopt);
  return {};
}

void LiveFeed::mark_stream_ready(const QString& full_symbol, const QString& timeframe) {
  _engine->mark_stream_ready(full_symbol, timeframe);
}

void LiveFeed::request_bars(const QString& symbol, const QString& timeframe, int count, const QString& tag) {
  _engine->request_bars(symbol, timeframe, Json(count), tag);
}

void LiveFeed::request_history_before(const QString& full_symbol, const QString& timeframe, std::int64_t before_t,
                                      int count, const QString& req_id, const QString& tag) {
  _engine->request_history_before(full_symbol, timeframe, Json(before_t), Json(count), req_id, tag);
}

// Returns an empty string here too; the outcome is not reported through the return value.
QString LiveFeed::request_sync(const QString& symbol, const QString& timeframe, std::int64_t from_open_time) {
  _engine->request_sync(symbol, timeframe, Json(from_open_time));
  return {};
}

void LiveFeed::subscribe(const QString& symbol, const QString& timeframe, int days) {
  _engine->subscribe(symbol, timeframe, Json(days));
}

void LiveFeed::request_chart_sync(const QString& symbol, const QString& timeframe, std::int64_t from_t,
                                  const ChartSyncOptions& options) {
  _engine->request_chart_sync(symbol, timeframe, Json(from_t), options);
}

// The emit runs in the calling thread: directly connected slots run there before this returns,
// while queued ones run later in their receiver's thread.
void LiveFeed::emit_history_synced(const QString& full_symbol, const QString& timeframe) {
  emit history_synced(full_symbol, timeframe);
}
void LiveFeed::emit_last_bar(const QString& full_symbol, const QString& timeframe, const BarRecord& bar) {
  emit last_bar(full_symbol, timeframe, bar);
}
void LiveFeed::emit_bars_snapshot(const QString& full_symbol, const QString& timeframe, const BarList& bars) {
  emit bars_snapshot(full_symbol, timeframe, bars);
}
void LiveFeed::emit_history_before(const QString& full_symbol, const QString& timeframe, const Json& page) {
  emit history_before(full_symbol, timeframe, page);
}
void LiveFeed::emit_provider_state_changed(const Json& payload) { emit provider_state_changed(payload); }

}  // namespace orvanta
