#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "core/json_text.h"
#include "feeds/chart_feed_interface.h"
#include "feeds/live_feed_engine.h"

namespace orvanta {

class CandleStore;

// The standby market WebSocket feed: keeps candle pairs current in the store
// and reports bars by signal. The window builds it, follows data-server
// changes with set_ws_url and stops it, but never starts it.
//
// The state and the thread bodies live in a LiveFeedEngine that the threads
// own jointly with this object, so the object may be deleted right after
// stop while a thread is still ending; signals after that go nowhere.
class LiveFeed : public QObject, public ChartFeedInterface, private LiveFeedSignals {
  Q_OBJECT

 public:
  // The store must outlive the feed's threads.
  LiveFeed(CandleStore* store, const QString& ws_url, QObject* parent = nullptr);
  ~LiveFeed() override;

  void start() override;
  void stop() override;
  void set_push_coalesce_ms(int value_ms) override;
  void set_ws_url(const QString& url) override;
  QString ws_url() const;
  // The interface's figures: connection, rates, source, mode and stream
  // target count from the feed's own statistics.
  FeedStats get_stats() override;
  // The feed's own statistics map (a call moves the rate baseline).
  Json get_stats_map();
  void set_poll_targets(const FeedPairList& pairs, int count = 100, int interval_ms = 100) override;
  void set_stream_targets(const FeedPairList& pairs, int count = 1500) override;
  void seed_chart_anchor(const QString& full_symbol, const QString& timeframe, const BarRecord& last_bar) override;
  QString send_chart_handshake(const QString& full_symbol, const QString& timeframe,
                               std::optional<int> count = std::nullopt) override;
  // The market socket knows no chart ids and no pending state.
  void mark_stream_pending(const QString&) override {}
  void mark_stream_pending(const QString&, const QString&) override {}
  void mark_stream_ready(const QString&) override {}
  void mark_stream_ready(const QString& full_symbol, const QString& timeframe) override;
  void request_bars(const QString& symbol, const QString& timeframe, int count = 100,
                    const QString& tag = QStringLiteral("poll")) override;
  void request_history_before(const QString& full_symbol, const QString& timeframe, std::int64_t before_t,
                              int count = 2000, const QString& req_id = QString(),
                              const QString& tag = QStringLiteral("lazy")) override;
  QString request_sync(const QString& symbol, const QString& timeframe, std::int64_t from_open_time) override;
  void subscribe(const QString& symbol, const QString& timeframe, int days = 3);
  void request_chart_sync(const QString& symbol, const QString& timeframe, std::int64_t from_t,
                          const ChartSyncOptions& options = {});

  LiveFeedEngine& engine() { return *_engine; }

 signals:
  void history_synced(const QString& full_symbol, const QString& timeframe);
  void last_bar(const QString& full_symbol, const QString& timeframe, const BarRecord& bar);
  void bars_snapshot(const QString& full_symbol, const QString& timeframe, const BarList& bars);
  void history_before(const QString& full_symbol, const QString& timeframe, const Json& page);
  void provider_state_changed(const Json& payload);

 private:
  void emit_history_synced(const QString& full_symbol, const QString& timeframe) override;
  void emit_last_bar(const QString& full_symbol, const QString& timeframe, const BarRecord& bar) override;
  void emit_bars_snapshot(const QString& full_symbol, const QString& timeframe, const BarList& bars) override;
  void emit_history_before(const QString& full_symbol, const QString& timeframe, const Json& page) override;
  void emit_provider_state_changed(const Json& payload) override;

  std::shared_ptr<LiveFeedEngine> _engine;
};

}  // namespace orvanta
