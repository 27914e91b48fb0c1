#pragma once

// What the load coordinator and its pair sessions call outside the feeds
// layer, as small interfaces: the chart panel and its chart view, the main
// window (host), the chart feed's request and stream-marking operations, the
// storage clock and single-shot timers. The program implements them with the
// real window, panels, feed and control session; tests with fakes.
//
// Everything here is called on the GUI thread. Any call may throw; the
// callers guard every call and skip the one that failed.

#include <cstdint>
#include <functional>
#include <utility>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "feeds/dp_feed_types.h"

namespace orvanta {

class StateStore;

// The chart view of a panel, as far as loading touches it.
class DpLoadChartView {
 public:
  virtual ~DpLoadChartView() = default;
  // Symbol and timeframe of the view (upper case, "M1" when empty).
  virtual void set_context(const QString& symbol, const QString& timeframe) = 0;
  // A saved view state (JSON text) to apply; empty text clears it, so the
  // next full render keeps its own default view.
  virtual void set_pending_view_state(const QString& state) = 0;
  // Per-bar update: replace the bar of equal time, append or insert others.
  virtual void update_candles_batch(const BarList& bars) = 0;
  // Ends the view's older-history request in flight and prepends the page;
  // has_more false stops further requests.
  virtual void prepend_candles(const BarList& bars, const QString& req_id, bool has_more) = 0;
  // Ends the view's older-history request in flight without bars.
  virtual void lazy_load_error(const QString& req_id) = 0;
};

// A chart panel, as far as loading touches it.
class DpLoadPanel {
 public:
  virtual ~DpLoadPanel() = default;
  // The object whose destruction ends the panel (the panel widget itself).
  // Sessions keep only a guarded reference to it and skip a destroyed panel.
  virtual QObject* panel_object() = 0;
  // The display symbol, trimmed and upper-cased.
  virtual QString symbol() = 0;
  // Trimmed and upper-cased, "M1" when empty.
  virtual QString timeframe() = 0;
  virtual bool has_chart_body() = 0;
  // The panel's chart view; null while it has no chart body.
  virtual DpLoadChartView* chart_view() = 0;
  virtual void set_precision(int digits, double min_move) = 0;
  // A full render with a view reset; false when it failed.
  virtual bool set_bars(const BarList& bars) = 0;
  virtual void set_loading(bool loading) = 0;
  virtual void set_loading_message(const QString& text) = 0;
  virtual void reset_view_to_default() = 0;
  // Fast update of the newest bars; false when it failed.
  virtual bool apply_live_tail_updates(const BarList& bars) = 0;
  virtual void set_live_feed_status(const QString& symbol, const QString& timeframe, const BarRecord& bar) = 0;
  virtual void seed_live_countdown(const QString& symbol, const QString& timeframe, const BarRecord& bar) = 0;
  virtual void reset_live_feed_status(const QString& symbol, const QString& timeframe, bool accept_live,
                                      const QString& message) = 0;
  virtual void set_reload_in_progress(bool busy, const QString& symbol, const QString& timeframe) = 0;
};

// The main window's operations that loading calls. `_load_panels` is the
// window's `_panels` list and `_settings_store` its `_store` (named apart so
// that the window can keep fields of those names).
class DpLoadHost {
 public:
  virtual ~DpLoadHost() = default;
  // The open chart panels in slot order.
  virtual QList<DpLoadPanel*> _load_panels() = 0;
  // The store that holds the general settings; may be null.
  virtual StateStore* _settings_store() = 0;
  // Creates the panel's chart body later and then loads the panel again with
  // the same four values.
  virtual void _queue_panel_body_attach(int idx, bool reset_view, bool clear_existing, const QString& reason) = 0;
  virtual QString _full_symbol(const QString& symbol) = 0;
  virtual void _update_stream_targets() = 0;
  // The bar guard: the guarded bars in ascending time.
  virtual BarList _sanitize_bar_series_for_chart(const QString& full_symbol, const QString& timeframe,
                                                 const BarList& bars) = 0;
  virtual std::int64_t _tf_seconds_for_bar_guard(const QString& timeframe) = 0;
  // (price digits, minimum price move)
  virtual std::pair<int, double> _precision_for(const QString& full_symbol, double last_close) = 0;
  virtual void _apply_view_state_to_panel_obj(DpLoadPanel* panel) = 0;
  virtual void _apply_drawings_to_panel(int idx) = 0;
  virtual void _refresh_price_alerts_for_symbol(const QString& symbol) = 0;
  virtual void _mark_chart_snapshot_arrived(const QString& full_symbol, const QString& timeframe,
                                            const BarList& bars) = 0;
  virtual void _mark_chart_live_update(const QString& full_symbol, const QString& timeframe) = 0;
  virtual void _maybe_check_price_alerts(const QString& symbol, double close, std::int64_t time, double high,
                                         double low) = 0;
  // A chart toast that the chart cache could not be read (told once).
  virtual void _report_cache_read_failure(const QString& message) = 0;
};

// The chart feed's operations that the sessions call. Each only queues work
// for the pair's socket thread and returns at once; a request that returns
// an empty id, or throws, was not taken.
class DpLoadFeed {
 public:
  virtual ~DpLoadFeed() = default;
  // A preload of `count` bars.
  virtual QString send_chart_handshake(const QString& full_symbol, const QString& timeframe, int count) = 0;
  // A recovery from a broker open time; without one the feed sends a preload.
  virtual QString request_chart_sync_broker(const QString& full_symbol, const QString& timeframe,
                                            std::int64_t from_broker_open_ts, int limit) = 0;
  // A recovery from a UTC time; the feed looks the broker time up and sends a
  // preload of at least `limit` bars when it finds none.
  virtual QString request_chart_sync(const QString& full_symbol, const QString& timeframe, std::int64_t from_t,
                                     int limit, const QString& tag, bool resubscribe, bool track_pending,
                                     bool force, std::int64_t baseline_t) = 0;
  virtual void request_history_before_broker(const QString& full_symbol, const QString& timeframe,
                                             std::int64_t before_broker_open_ts, int count, const QString& req_id,
                                             const QString& tag) = 0;
  virtual void request_history_before(const QString& full_symbol, const QString& timeframe, std::int64_t before_t,
                                      int count, const QString& req_id, const QString& tag) = 0;
  virtual void mark_stream_pending(const QString& full_symbol, const QString& timeframe) = 0;
  virtual void mark_stream_ready(const QString& full_symbol, const QString& timeframe) = 0;
};

// The storage clock of the control session.
class DpStorageClock {
 public:
  virtual ~DpStorageClock() = default;
  // Broker clock in epoch milliseconds; 0 when none is known.
  virtual std::int64_t latest_broker_time_msc() = 0;
};

// Single-shot timers on the GUI thread.
class DpLoadTimers {
 public:
  virtual ~DpLoadTimers() = default;
  virtual void single_shot(int delay_ms, std::function<void()> callback) = 0;
};

// The demo broker's quote intake: (full symbol, timeframe, newest bar).
using DpDemoPushLiveBar = std::function<void(const QString&, const QString&, const BarRecord&)>;

// A panel reference that knows whether the panel still exists.
class DpPanelRef {
 public:
  DpPanelRef() = default;
  explicit DpPanelRef(DpLoadPanel* panel);
  // The panel, or null once its object was destroyed.
  DpLoadPanel* get() const { return _guard.isNull() ? nullptr : _panel; }
  bool same_as(const DpLoadPanel* panel) const { return get() != nullptr && _panel == panel; }

 private:
  QPointer<QObject> _guard;
  DpLoadPanel* _panel = nullptr;
};

}  // namespace orvanta
