#pragma once

#include <mutex>

#include <QObject>
#include <QString>
#include <QVariant>

#include "feeds/chart_feed_interface.h"

namespace orvanta {

// The standby market WebSocket feed. The window builds it, follows data-server
// changes with set_ws_url and stops it, but never starts it; for now every
// other operation is accepted and does nothing.
class LiveFeed : public QObject, public ChartFeedInterface {
  Q_OBJECT

 public:
  explicit LiveFeed(QObject* parent = nullptr) : QObject(parent) {}

  void start() override {}
  void stop() override {}
  void set_push_coalesce_ms(int) override {}
  // Keeps a new, non-empty address; the reconnect it asks for waits for a
  // loop that is never started.
  void set_ws_url(const QString& url) override;
  QString ws_url() const;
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

 signals:
  void provider_state_changed(const QVariant& state);

 private:
  mutable std::mutex _lock;
  QString _ws_url;
};

}  // namespace orvanta
