#pragma once

#include <QObject>
#include <QString>

#include "feeds/chart_feed_interface.h"

namespace orvanta {

// The standby polling feed over the trading proxy connection. The window
// builds it, re-targets it and stops it, but never starts it; for now every
// operation is accepted and does nothing.
class ProxyChartFeed : public QObject, public ChartFeedInterface {
  Q_OBJECT

 public:
  explicit ProxyChartFeed(QObject* parent = nullptr) : QObject(parent) {}

  void start() override {}
  void stop() override {}
  void set_push_coalesce_ms(int) override {}
  void set_ws_url(const QString&) override {}
  FeedStats get_stats() override { return {}; }
  void set_poll_targets(const FeedPairList&, int = 0, int = 1000) override {}
  void set_stream_targets(const FeedPairList&, int = 1500) override {}
  void seed_chart_anchor(const QString&, const QString&, const BarRecord&) override {}
  QString send_chart_handshake(const QString&, const QString&, std::optional<int> = std::nullopt) override {
    return {};
  }
  void mark_stream_pending(const QString&) override {}
  void mark_stream_pending(const QString&, const QString&) override {}
  void mark_stream_ready(const QString&) override {}
  void mark_stream_ready(const QString&, const QString&) override {}
  void request_bars(const QString&, const QString&, int = 100, const QString& = QStringLiteral("snapshot")) override {}
  void request_history_before(const QString&, const QString&, std::int64_t, int = 2000, const QString& = QString(),
                              const QString& = QStringLiteral("lazy")) override {}
  QString request_sync(const QString&, const QString&, std::int64_t) override { return {}; }
};

}  // namespace orvanta
