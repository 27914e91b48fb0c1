/*
 * Forwards the load coordinator's feed requests, broker clock reads and delayed callbacks to the
 * chart feed, the control session and Qt timers. The feed and clock links keep only a reference
 * and no state of their own, so results, including request ids, come back unchanged and an
 * exception passes through to the caller. The timer class does hold state: one QObject that every
 * armed timer is tied to.
 */
#include "feeds/dp_load_coordinator_adapters.h"

#include <QTimer>

#include "feeds/dp_chart_feed.h"
#include "feeds/dp_control_session.h"

namespace orvanta {

QString DpChartFeedLoadLink::send_chart_handshake(const QString& full_symbol, const QString& timeframe, int count) {
  return _feed.send_chart_handshake(full_symbol, timeframe, count);
}

QString DpChartFeedLoadLink::request_chart_sync_broker(const QString& full_symbol, const QString& timeframe,
                                                       std::int64_t from_broker_open_ts, int limit) {
  return _feed.request_chart_sync_broker(full_symbol, timeframe, from_broker_open_ts, limit);
}

QString DpChartFeedLoadLink::request_chart_sync(const QString& full_symbol, const QString& timeframe,
                                                std::int64_t from_t, int limit, const QString& tag, bool resubscribe,
                                                bool track_pending, bool force, std::int64_t baseline_t) {
  // The two nullopt arguments fill optional feed parameters that the link's interface does not
  // offer. Arguments are positional and three are plain bools, so a swapped pair would still
  // compile.
  return _feed.request_chart_sync(full_symbol, timeframe, from_t, limit, tag, resubscribe, std::nullopt,
                                  track_pending, force, std::nullopt, baseline_t);
}

void DpChartFeedLoadLink::request_history_before_broker(const QString& full_symbol, const QString& timeframe,
                                                        std::int64_t before_broker_open_ts, int count,
                                                        const QString& req_id, const QString& tag) {
  _feed.request_history_before_broker(full_symbol, timeframe, before_broker_open_ts, count, req_id, tag);
}

void DpChartFeedLoadLink::request_history_before(const QString& full_symbol, const QString& timeframe,
                                                 std::int64_t before_t, int count, const QString& req_id,
                                                 const QString& tag) {
  _feed.request_history_before(full_symbol, timeframe, before_t, count, req_id, tag);
}

void DpChartFeedLoadLink::mark_stream_pending(const QString& full_symbol, const QString& timeframe) {
  _feed.mark_stream_pending(full_symbol, timeframe);
}

void DpChartFeedLoadLink::mark_stream_ready(const QString& full_symbol, const QString& timeframe) {
  _feed.mark_stream_ready(full_symbol, timeframe);
}

std::int64_t DpControlStorageClock::latest_broker_time_msc() { return _control.latest_broker_time_msc(); }

// The context object belongs to the thread that constructs it, and callbacks run there.
DpQtLoadTimers::DpQtLoadTimers() : _context(std::make_unique<QObject>()) {}

DpQtLoadTimers::~DpQtLoadTimers() = default;

void DpQtLoadTimers::single_shot(int delay_ms, std::function<void()> callback) {
  // Passing the context makes Qt drop the pending call once that object is destroyed.
  QTimer::singleShot(delay_ms, _context.get(), [callback = std::move(callback)] {
    // Calling an empty std::function would throw std::bad_function_call inside the event loop.
    if (callback) callback();
  });
}

}  // namespace orvanta
