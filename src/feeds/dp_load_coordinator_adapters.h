#pragma once

// The program's implementations of the coordinator's feed, clock and timer
// interfaces over the data-proxy feed, the control session and Qt timers.

#include <functional>
#include <memory>

#include <QObject>

#include "feeds/dp_load_coordinator_interfaces.h"

namespace orvanta {

class DpChartFeed;
class DpControlSession;

// The data-proxy feed's operations for the pair sessions. The feed must
// outlive the link.
class DpChartFeedLoadLink : public DpLoadFeed {
 public:
  explicit DpChartFeedLoadLink(DpChartFeed& feed) : _feed(feed) {}

  QString send_chart_handshake(const QString& full_symbol, const QString& timeframe, int count) override;
  QString request_chart_sync_broker(const QString& full_symbol, const QString& timeframe,
                                    std::int64_t from_broker_open_ts, int limit) override;
  QString request_chart_sync(const QString& full_symbol, const QString& timeframe, std::int64_t from_t, int limit,
                             const QString& tag, bool resubscribe, bool track_pending, bool force,
                             std::int64_t baseline_t) override;
  void request_history_before_broker(const QString& full_symbol, const QString& timeframe,
                                     std::int64_t before_broker_open_ts, int count, const QString& req_id,
                                     const QString& tag) override;
  void request_history_before(const QString& full_symbol, const QString& timeframe, std::int64_t before_t,
                              int count, const QString& req_id, const QString& tag) override;
  void mark_stream_pending(const QString& full_symbol, const QString& timeframe) override;
  void mark_stream_ready(const QString& full_symbol, const QString& timeframe) override;

 private:
  DpChartFeed& _feed;
};

// The control session's storage clock. The session must outlive the clock.
class DpControlStorageClock : public DpStorageClock {
 public:
  explicit DpControlStorageClock(DpControlSession& control) : _control(control) {}
  std::int64_t latest_broker_time_msc() override;

 private:
  DpControlSession& _control;
};

// Qt single-shot timers on the calling thread's event loop. Timers still
// armed when this object is destroyed never fire.
class DpQtLoadTimers : public DpLoadTimers {
 public:
  DpQtLoadTimers();
  ~DpQtLoadTimers() override;
  void single_shot(int delay_ms, std::function<void()> callback) override;

 private:
  std::unique_ptr<QObject> _context;
};

}  // namespace orvanta
