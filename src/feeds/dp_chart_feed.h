#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <QObject>
#include <QString>

#include "feeds/chart_feed_interface.h"
#include "feeds/dp_client_owner.h"
#include "feeds/dp_feed_store.h"
#include "feeds/dp_feed_types.h"

namespace orvanta {

class CandleStore;
class PairHistoryClient;
class PairLiveClient;
class PairSocketClient;

// The chart pipeline's link to a data server's history and live streams: one
// history and one live socket client per pair on screen, requests turned into
// history actions, replies turned into signals, a short recent tail per pair
// in which the live stream's newest bars win, and a live-tail mailbox drained
// on the GUI thread at most four pairs per pass.
//
// Lives on the GUI thread; every public operation is called there. History
// signals are emitted on the pair's history thread (receivers on the GUI
// thread get them queued, in emission order); live_tail_batch is emitted on
// the GUI thread by the mailbox flush.
//
// The feed lock guards every map, the pending requests, the mailbox and the
// counters; it is never held while starting, stopping or enqueueing into a
// client, while emitting, while calling the store or the API-base provider.
class DpChartFeed : public QObject, public ChartFeedInterface, private DpClientOwner {
  Q_OBJECT

 public:
  // `api_base_provider` is asked on socket threads at every connection
  // attempt and must be safe to call from any thread.
  DpChartFeed(std::shared_ptr<DpFeedStore> store, std::function<QString()> api_base_provider,
              QObject* parent = nullptr);
  // Over the program's store, which must outlive the feed.
  DpChartFeed(CandleStore& store, std::function<QString()> api_base_provider, QObject* parent = nullptr);
  ~DpChartFeed() override;

  void set_api_base_url(const QString& api_base);
  void start() override;
  void stop() override;

  void set_live_chart_targets(const LiveChartTargets& targets);
  void mark_stream_pending(const QString& chart_id) override;
  void mark_stream_pending(const QString& full_symbol, const QString& timeframe) override;
  void mark_stream_ready(const QString& chart_id) override;
  void mark_stream_ready(const QString& full_symbol, const QString& timeframe) override;

  QString send_chart_handshake(const QString& full_symbol, const QString& timeframe,
                               std::optional<int> count = std::nullopt) override;
  void request_bars(const QString& full_symbol, const QString& timeframe, int count = 100,
                    const QString& tag = QStringLiteral("snapshot")) override;
  void request_history_before(const QString& full_symbol, const QString& timeframe, std::int64_t before_t,
                              int count = 2000, const QString& req_id = QString(),
                              const QString& tag = QStringLiteral("lazy")) override;
  void request_history_before_broker(const QString& full_symbol, const QString& timeframe,
                                     std::int64_t before_broker_open_ts, int count = 2000,
                                     const QString& req_id = QString(), const QString& tag = QStringLiteral("lazy"));
  QString request_chart_sync(const QString& full_symbol, const QString& timeframe, std::int64_t from_t,
                             int limit = 600, const QString& tag = QString(), bool resubscribe = true,
                             std::optional<QString> sync_id = std::nullopt, bool track_pending = true,
                             bool force = false, std::optional<int> min_bars = std::nullopt,
                             std::optional<std::int64_t> baseline_t = std::nullopt);
  QString request_chart_sync_broker(const QString& full_symbol, const QString& timeframe,
                                    std::int64_t from_broker_open_ts, int limit = 600,
                                    std::optional<QString> sync_id = std::nullopt);
  QString request_sync(const QString& full_symbol, const QString& timeframe, std::int64_t from_open_time) override;

  FeedStats get_stats() override;
  void set_push_coalesce_ms(int value_ms) override;
  bool snapshot_live_allowed(const QString& full_symbol, const QString& timeframe) const { return true; }

  // Taken by the standby feeds only.
  void set_ws_url(const QString& url) override {}
  void set_poll_targets(const FeedPairList& pairs, int count = 0, int interval_ms = 1000) override {}
  void set_stream_targets(const FeedPairList& pairs, int count = 1500) override {}
  void seed_chart_anchor(const QString& full_symbol, const QString& timeframe, const BarRecord& last_bar) override {}

  // Wall clock in epoch seconds for the live-data figures; tests inject one.
  void set_wall_clock(std::function<double()> clock);

  // The pair's newest bar and its update rule (kept for the live path).
  std::optional<BarRecord> _current_live_bar0_state(const QString& full_symbol, const QString& timeframe) const;
  void _update_live_bar0_state(const QString& full_symbol, const QString& timeframe, const BarRecord& bar);

  // Mailbox entry points (also driven directly by tests and benchmarks).
  void _queue_live_tail_emit(const DpPairKey& pair, const BarList& bars);
  void _request_adaptive_flush();
  void _flush_adaptive_mailbox();
  void _clear_pending_pair(const DpPairKey& pair);
  static std::vector<DpPairKey> _ordered_adaptive_pairs(std::vector<DpPairKey> pairs,
                                                        const std::optional<DpPairKey>& cursor);

  // Socket-thread entry points, public so that tests can feed messages in
  // without a server.
  void _handle_history_tail(const QString& symbol, const QString& timeframe, const Json& message) override;
  void _handle_history_batch(const QString& symbol, const QString& timeframe, const Json& message) override;
  void _handle_history_reset(const QString& symbol, const QString& timeframe, const Json& message) override;
  void _handle_live_tick(const QString& symbol, const QString& timeframe, const Json& message) override;
  void _note_pair_connection(const DpPairKey& pair, bool connected) override;
  void _note_live_connection(const DpPairKey& pair, bool connected) override;

  // Inspection for tests and diagnostics.
  BarList recent_tail(const QString& full_symbol, const QString& timeframe) const;
  std::vector<DpPairKey> client_pairs() const;
  bool has_pending_request(const QString& request_id) const;
  QString api_base() { return _api_base(); }

 signals:
  void history_batch(const QString& symbol, const QString& timeframe, const orvanta::HistoryBatchPayload& payload);
  void bars_snapshot(const QString& symbol, const QString& timeframe, const orvanta::BarList& bars);
  void history_synced(const QString& symbol, const QString& timeframe);
  void history_before(const QString& symbol, const QString& timeframe, const orvanta::HistoryBatchPayload& payload);
  void history_reset_required(const QString& symbol, const QString& timeframe,
                              const orvanta::HistoryResetPayload& payload);
  void live_tail_batch(const QString& symbol, const QString& timeframe, const orvanta::BarList& bars);
  // Never emitted by this feed; kept so receivers can address every feed kind alike.
  void last_bar(const QString& symbol, const QString& timeframe, const orvanta::BarRecord& bar);
  void snapshot_failed(const QString& symbol, const QString& timeframe, const QString& error);
  void provider_state_changed(const QVariant& state);

  void _adaptive_flush_requested();

 private slots:
  void _schedule_adaptive_flush();

 private:
  struct PendingRequest {
    QString action;
    QString request_id;
    QString symbol;
    QString timeframe;
    std::int64_t before_broker_open_ts = 0;
    std::int64_t from_broker_open_ts = 0;
    std::int64_t count = 0;
    std::int64_t limit = 0;
    QString tag;
  };

  // DpClientOwner
  QString _history_ws_url() override;
  QString _live_ws_url() override;
  DpHeaderLines _header_lines() override;
  bool _feed_stop_is_set() const override { return _stop.load(); }
  void _note_send(const QString& text) override;
  void _note_recv(const QString& message) override;
  void _mark_error(const QString& text) override;

  QString _api_base();
  void _mark_live_data_seen(const QString& kind);
  bool _is_pair_ready_locked(const DpPairKey& pair) const;
  void _send_pair_action(const DpPairKey& pair, const PendingRequest& request, const Json& action);
  PairHistoryClient* _ensure_history_client(const DpPairKey& pair);
  PairLiveClient* _ensure_live_client(const DpPairKey& pair);
  void _drop_pair(const DpPairKey& pair);
  void _restart_all_clients(bool clear);
  void _retire(std::unique_ptr<PairSocketClient> client);
  void _reap_retired();
  static bool _valid_request_pair(const QString& full_symbol, const QString& timeframe);

  const std::shared_ptr<DpFeedStore> _store;
  const std::function<QString()> _api_base_provider;
  std::atomic<bool> _stop{false};
  mutable std::mutex _lock;
  std::function<double()> _wall_clock;

  QString _api_base_override;
  LiveChartTargets _chart_targets_by_id;
  std::set<QString> _ready_chart_ids;
  std::map<DpPairKey, std::unique_ptr<PairHistoryClient>> _pair_clients;
  std::map<DpPairKey, std::unique_ptr<PairLiveClient>> _live_clients;
  std::set<DpPairKey> _pair_connected;
  std::set<DpPairKey> _live_connected;
  std::map<DpPairKey, BarList> _pair_recent_tail;
  std::map<DpPairKey, BarRecord> _pair_recent_live;
  std::map<DpPairKey, std::set<std::int64_t>> _current_pack_tail_owner_times;
  std::map<QString, PendingRequest> _pending_requests;

  // Live-tail mailbox.
  std::map<DpPairKey, BarList> _pending_live_tail;
  bool _adaptive_flush_scheduled = false;
  int _adaptive_max_pairs_per_flush = 4;
  std::optional<DpPairKey> _adaptive_pair_cursor;
  std::uint64_t _adaptive_produced = 0;
  std::uint64_t _adaptive_consumed = 0;
  std::uint64_t _adaptive_coalesced = 0;
  std::uint64_t _adaptive_flush_count = 0;
  double _adaptive_last_flush_wall_ts = 0.0;
  int _push_coalesce_ms = 0;

  // Statistics.
  std::uint64_t _request_count = 0;
  std::uint64_t _error_count = 0;
  std::uint64_t _bytes_up = 0;
  std::uint64_t _bytes_down = 0;
  QString _last_error;
  double _last_latency_ms = 0.0;
  double _max_latency_ms = 0.0;
  double _last_live_data_wall_ts = 0.0;
  QString _last_live_data_kind;
  const QString _source_name = QStringLiteral("fx_data_proxy");
  const QString _mode_name = QStringLiteral("dp-history-ws+live-ws");

  // Clients that were stopped and forgotten, kept until their threads end
  // (GUI thread only).
  std::vector<std::unique_ptr<PairSocketClient>> _retired_clients;
};

}  // namespace orvanta
