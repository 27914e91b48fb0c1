#pragma once

// Fakes and a fixture for the load coordinator and its pair sessions: fake
// panels and chart views, a fake window host, a scripted feed, a settable
// storage clock, timers fired by hand and a chart cache on a temporary file.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "feeds/dp_load_coordinator.h"
#include "feeds/dp_load_coordinator_interfaces.h"
#include "feeds/dp_pair_session.h"
#include "core/state_store.h"
#include "support/qt_printers.h"

namespace orvanta::test {

// M1 timing used throughout: UTC now lies 30 s into the bar that opens at
// CURRENT_OPEN; the broker clock runs BROKER_OFFSET seconds ahead of UTC.
inline constexpr std::int64_t TF = 60;
inline constexpr std::int64_t CURRENT_OPEN = 1699999980;
inline constexpr std::int64_t UTC_NOW = CURRENT_OPEN + 30;
inline constexpr std::int64_t BROKER_OFFSET = 7200;
inline constexpr std::int64_t BROKER_NOW_MSC = (UTC_NOW + BROKER_OFFSET) * 1000;

// A bar as the chart cache and the feed carry it.
BarRecord make_bar(std::int64_t utc_open, double close, bool confirmed = true, std::int64_t broker_open = -1);
// `count` evenly spaced M1 bars, the newest opening at `newest_open`.
BarList make_series(std::int64_t newest_open, int count, double first_close = 1.0);
QList<std::int64_t> times_of(const BarList& bars);

class MemoryStateStore : public StateStore {
 public:
  QString get_state(const QString& key, const QString& default_value = QString()) override;
  void set_state(const QString& key, const QString& value) override { values[key] = value; }
  std::map<QString, QString> values;
};

struct Prepend {
  BarList bars;
  QString req_id;
  bool has_more = false;
};

class FakeChartView : public DpLoadChartView {
 public:
  void set_context(const QString& symbol, const QString& timeframe) override;
  void set_pending_view_state(const QString& state) override { pending_states.append(state); }
  void update_candles_batch(const BarList& bars) override { batches.append(bars); }
  void prepend_candles(const BarList& bars, const QString& req_id, bool has_more) override;
  void lazy_load_error(const QString& req_id) override { lazy_errors.append(req_id); }

  QString context;
  QStringList pending_states;
  QList<BarList> batches;
  std::vector<Prepend> prepends;
  QStringList lazy_errors;
};

struct StatusLine {
  QString symbol;
  QString timeframe;
  bool accept_live = false;
  QString message;
};

class FakePanel : public QObject, public DpLoadPanel {
 public:
  FakePanel(const QString& symbol, const QString& timeframe) : sym(symbol), tf(timeframe) {}

  QObject* panel_object() override { return this; }
  QString symbol() override { return sym; }
  QString timeframe() override { return tf; }
  bool has_chart_body() override { return has_body; }
  DpLoadChartView* chart_view() override { return has_body ? &view : nullptr; }
  void set_precision(int digits, double min_move) override { precision = {digits, min_move}; }
  bool set_bars(const BarList& bars) override;
  void set_loading(bool value) override { loading = value; }
  void set_loading_message(const QString& text) override { loading_message = text; }
  void reset_view_to_default() override { ++view_resets; }
  bool apply_live_tail_updates(const BarList& bars) override;
  void set_live_feed_status(const QString& symbol, const QString& timeframe, const BarRecord& bar) override;
  void seed_live_countdown(const QString&, const QString&, const BarRecord&) override { ++countdown_seeds; }
  void reset_live_feed_status(const QString& symbol, const QString& timeframe, bool accept_live,
                              const QString& message) override;
  void set_reload_in_progress(bool busy, const QString&, const QString&) override { reload_busy = busy; }

  QString sym;
  QString tf;
  bool has_body = true;
  bool set_bars_result = true;
  bool live_tail_result = true;
  FakeChartView view;

  BarList bars;  // the last full render
  int set_bars_calls = 0;
  bool loading = false;
  QString loading_message;
  int view_resets = 0;
  std::pair<int, double> precision{0, 0.0};
  QList<BarList> live_tails;
  int live_status_updates = 0;
  int countdown_seeds = 0;
  StatusLine status;
  QList<StatusLine> statuses;
  bool reload_busy = false;
};

struct AlertCheck {
  QString symbol;
  double close = 0.0;
  std::int64_t time = 0;
};

class FakeHost : public DpLoadHost {
 public:
  QList<DpLoadPanel*> _load_panels() override;
  StateStore* _settings_store() override { return &store; }
  void _queue_panel_body_attach(int idx, bool, bool, const QString&) override { body_attach.append(idx); }
  QString _full_symbol(const QString& symbol) override;
  void _update_stream_targets() override { ++stream_target_updates; }
  BarList _sanitize_bar_series_for_chart(const QString&, const QString&, const BarList& bars) override;
  std::int64_t _tf_seconds_for_bar_guard(const QString& timeframe) override;
  std::pair<int, double> _precision_for(const QString&, double) override { return {5, 0.00001}; }
  void _apply_view_state_to_panel_obj(DpLoadPanel*) override { ++view_states_applied; }
  void _apply_drawings_to_panel(int idx) override { drawings_applied.append(idx); }
  void _refresh_price_alerts_for_symbol(const QString&) override { ++alert_refreshes; }
  void _mark_chart_snapshot_arrived(const QString&, const QString&, const BarList& bars) override;
  void _mark_chart_live_update(const QString&, const QString&) override { ++live_updates_marked; }
  void _maybe_check_price_alerts(const QString& symbol, double close, std::int64_t time, double,
                                 double) override;
  void _report_cache_read_failure(const QString& message) override { cache_read_failures.append(message); }

  QList<FakePanel*> panels;
  MemoryStateStore store;
  QList<int> body_attach;
  int stream_target_updates = 0;
  int view_states_applied = 0;
  QList<int> drawings_applied;
  int alert_refreshes = 0;
  QList<qsizetype> snapshots_arrived;
  int live_updates_marked = 0;
  std::vector<AlertCheck> alert_checks;
  QStringList cache_read_failures;
};

// One request the sessions made of the feed.
struct FeedRequest {
  QString kind;  // "preload", "recover_broker", "recover_utc", "older_broker", "older_utc"
  QString symbol;
  QString timeframe;
  std::int64_t from = 0;  // count of a preload; start or boundary of the others
  int count = 0;          // limit of a recovery; count of an older page
  QString req_id;         // id returned, or the older page's id
  std::int64_t baseline_t = 0;
};

class ScriptedFeed : public DpLoadFeed {
 public:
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

  std::vector<FeedRequest> requests;
  // Pair -> "ready" or "pending", as last marked.
  std::map<DpPairKey, QString> stream_marks;
  bool refuse = false;  // requests return no id / throw

 private:
  QString _record(FeedRequest request);
  int _next_id = 0;
};

class SettableClock : public DpStorageClock {
 public:
  std::int64_t latest_broker_time_msc() override { return msc; }
  std::int64_t msc = BROKER_NOW_MSC;
};

class ManualTimers : public DpLoadTimers {
 public:
  struct Armed {
    int delay_ms = 0;
    std::function<void()> callback;
    bool fired = false;
  };
  void single_shot(int delay_ms, std::function<void()> callback) override;
  // Fires timer `i` (at most once).
  void fire(std::size_t i);
  // Indices of the timers armed and not yet fired.
  std::vector<std::size_t> armed() const;
  std::vector<Armed> timers;
};

// A coordinator over fakes and a chart cache on a fresh temporary file.
struct CoordinatorRig {
  CoordinatorRig();
  ~CoordinatorRig();
  CoordinatorRig(const CoordinatorRig&) = delete;
  CoordinatorRig& operator=(const CoordinatorRig&) = delete;

  // Built at first use, so `options` may be tuned before.
  DpLoadCoordinator& coordinator();
  FakePanel& add_panel(const QString& symbol, const QString& timeframe = QStringLiteral("M1"));
  // Writes bars straight into the chart cache file.
  void seed_cache(const QString& full_symbol, const QString& timeframe, const BarList& bars);
  // The cache's newest `limit` bars once the writer has drained.
  BarList cached_bars(const QString& full_symbol, const QString& timeframe = QStringLiteral("M1"), int limit = 5000);
  std::shared_ptr<PairSession> session_of(const QString& full_symbol, const QString& timeframe = "M1");
  // The last request made of the feed.
  const FeedRequest& last_request() const { return feed.requests.back(); }
  // Fires the only armed timer.
  void fire_only_timer();

  QTemporaryDir dir;
  QString db_path;
  FakeHost host;
  ScriptedFeed feed;
  SettableClock clock;
  std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
  std::vector<std::pair<DpPairKey, BarRecord>> demo_pushes;
  DpLoadCoordinatorOptions options;
  std::unique_ptr<DpLoadCoordinator> coord;
  std::vector<std::unique_ptr<FakePanel>> owned_panels;
};

// A feed reply as the feed hands it over.
HistoryBatchPayload reply(const QString& request_id, const QString& mode, const BarList& bars, bool has_more = false);

}  // namespace orvanta::test
