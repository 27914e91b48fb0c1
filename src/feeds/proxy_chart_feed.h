#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "core/json_text.h"
#include "feeds/chart_feed_interface.h"

namespace orvanta {

class CandleStore;

// What the connection getter returns: the current trading proxy session.
struct ProxyChartConnection {
  QString host;
  int port = 0;
  QString session;  // a secret: never logged or put into an error text
};
using ProxyConnectionProvider = std::function<ProxyChartConnection()>;

// The reply of one call to the trading proxy.
struct ProxyJsonCallResult {
  bool ok = false;
  Json reply;
  QString error;
};

// The longest reply line accepted from the trading proxy. 2000 candles are
// about 300 KB; a peer that sends more without a newline is cut off.
inline constexpr qint64 PROXY_CHART_REPLY_MAX_BYTES = 32LL * 1024 * 1024;

class ProxyChartFeedCore;

// The standby polling feed over the trading proxy connection: for every
// followed pair a thread fetches a full snapshot at first and every 45 s and
// checks the newest bar every 0.8 s in between, each request on a fresh TCP
// connection. The window builds it and stops it, but never starts it.
//
// The state lives in a core that the threads share, so the object may be
// deleted right after stop while a request is still ending.
class ProxyChartFeed : public QObject, public ChartFeedInterface {
  Q_OBJECT

 public:
  ProxyChartFeed(CandleStore* store, ProxyConnectionProvider connection_provider, QObject* parent = nullptr);
  ~ProxyChartFeed() override;

  void start() override;
  void stop() override;
  // Accepted; a polling feed has no socket, no coalescing and no poll targets.
  void set_push_coalesce_ms(int) override {}
  void set_ws_url(const QString&) override {}
  void set_poll_targets(const FeedPairList&, int = 0, int = 1000) override {}
  void mark_stream_pending(const QString&) override {}
  void mark_stream_pending(const QString&, const QString&) override {}
  void mark_stream_ready(const QString&) override {}
  void mark_stream_ready(const QString&, const QString&) override {}
  void seed_chart_anchor(const QString&, const QString&, const BarRecord&) override {}

  FeedStats get_stats() override;
  Json get_stats_map();
  void set_stream_targets(const FeedPairList& pairs, int count = 2000) override;
  void set_stream_targets_json(const FeedPairList& pairs, const Json& count);
  QString send_chart_handshake(const QString& full_symbol, const QString& timeframe,
                               std::optional<int> count = std::nullopt) override;
  void request_bars(const QString& symbol, const QString& timeframe, int count = 100,
                    const QString& tag = QString()) override;
  void request_history_before(const QString& full_symbol, const QString& timeframe, std::int64_t before_t,
                              int count = 2000, const QString& req_id = QString(),
                              const QString& tag = QString()) override;
  QString request_sync(const QString& symbol, const QString& timeframe, std::int64_t from_open_time) override;

  ProxyChartFeedCore& core() { return *_core; }

 signals:
  void history_synced(const QString& full_symbol, const QString& timeframe);
  void last_bar(const QString& full_symbol, const QString& timeframe, const BarRecord& bar);
  void bars_snapshot(const QString& full_symbol, const QString& timeframe, const BarList& bars);
  void history_before(const QString& full_symbol, const QString& timeframe, const Json& page);

 private:
  friend class ProxyChartFeedCore;
  std::shared_ptr<ProxyChartFeedCore> _core;
};

}  // namespace orvanta
