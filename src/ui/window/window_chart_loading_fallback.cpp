// The window's own chart loading while the load coordinator is absent: the
// feed handlers' fallback receive path (guard, store, render, go live) and
// the fallback init loader (cached bars or a 300-bar snapshot, at most two
// at once, 12 s time-out, live attach and live retry).

#include <algorithm>
#include <chrono>

#include <QPointer>

#include "charting/view/native_chart_view.h"
#include "core/general_settings.h"
#include "core/symbol_text.h"
#include "feeds/bar_guard.h"
#include "feeds/dp_chart_feed.h"
#include "feeds/dp_load_coordinator.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_fallback_feed.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_load_host.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Takes a chart from a load request to live bars while the load coordinator is inactive. A request
// is served from cached bars or becomes a pending job; the pump starts jobs up to the concurrency
// limit, each sends a handshake, and the snapshot, a reported failure or the time-out ends it and
// schedules the next pump. Snapshots are cleaned, stored and shown, then a delayed attach marks
// the stream ready. Live tails take their own path, with _live_bar_state remembering the newest
// bar per pair. Delayed callbacks carry a token or sequence number, so a newer request can
// overtake them.
constexpr int SNAPSHOT_KEEP = 300;
constexpr int INIT_SNAPSHOT_COUNT = 300;
constexpr int LIVE_ATTACH_DELAY_MS = 60;
// Must stay longer than VIEW_RESET_DELAY_MS: with 240 against 180 the view reset is due 60 ms
// before the stream is marked ready.
constexpr int LIVE_ATTACH_AFTER_RESET_MS = 240;
constexpr int VIEW_RESET_DELAY_MS = 180;

// Pair keys and panel comparisons rely on this one form, so "m5" matches "M5" and a blank
// timeframe counts as M1.
QString upper_tf(const QString& timeframe) {
  const QString tf = timeframe.trimmed().toUpper();
  return tf.isEmpty() ? QStringLiteral("M1") : tf;
}

// Returns 0 for anything without a numeric time, and the callers that filter bars drop those at 0
// or below. A fractional time loses its fraction.
std::int64_t bar_time(const Json& bar) {
  if (!bar.is_object()) return 0;
  const auto it = bar.find("time");
  if (it == bar.end() || !it->is_number()) return 0;
  return it->get<std::int64_t>();
}

double bar_number(const Json& bar, const char* key) {
  const auto it = bar.find(key);
  return it != bar.end() && it->is_number() ? it->get<double>() : 0.0;
}

Json to_array(const BarList& bars) {
  Json out = Json::array();
  for (const BarRecord& bar : bars) out.push_back(bar);
  return out;
}

BarList to_list(const Json& bars) {
  BarList out;
  if (bars.is_array())
    for (const Json& bar : bars) out.append(bar);
  return out;
}

}  // namespace

// ---- shared helpers ----

ChartFallbackFeed* WindowChartLoading::_fallback_feed() {
  if (_fallback_feed_override) return _fallback_feed_override.get();
  DpChartFeed* feed = w.feeds()._vexapp_chart_feed.get();
  if (!_dp_fallback_feed) _dp_fallback_feed = std::make_unique<DpChartFallbackFeed>(feed);
  // The wrapper is built once, but the current feed pointer is handed over on each call, so the
  // wrapper follows a replaced feed. The cast relies on _dp_fallback_feed holding the type created
  // just above.
  static_cast<DpChartFallbackFeed*>(_dp_fallback_feed.get())->set_feed(feed);
  return _dp_fallback_feed.get();
}

// storage_time is filled only when the control snapshot carries one; otherwise the context keeps
// its default value there.
BarGuardContext WindowChartLoading::_bar_guard_context() const {
  BarGuardContext context;
  const Json& snapshot = w.feeds()._dp_control_snapshot;
  if (snapshot.is_object() && snapshot.contains("storage_time")) context.storage_time = snapshot["storage_time"];
  context.wall_clock_seconds = _wall_clock_seconds;
  return context;
}

// A result of 0 means that no trusted time is known, and _apply_live_tail_bars then skips its
// clock-based decisions.
std::int64_t WindowChartLoading::_trusted_now(const Json* bar) const {
  try {
    return _trusted_now_seconds_for_bar_guard(_bar_guard_context(), bar);
  } catch (...) {
    return 0;
  }
}

// Readings of steady_clock never go backwards, so differences survive a change of the system time,
// but a single value has no calendar meaning. A set _monotonic_seconds replaces the clock.
double WindowChartLoading::_monotonic_now() const {
  if (_monotonic_seconds) return _monotonic_seconds();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Gives -1 for null and also for a panel that is not in the workspace, as indexOf does for a
// missing element.
int WindowChartLoading::_panel_index(ChartPanel* panel) const {
  if (panel == nullptr) return -1;
  return static_cast<int>(w.workspace()._panels.indexOf(panel));
}

// The panel's symbol is expanded to its full form so that the result can be compared with pairs
// built from feed symbols.
WindowChartLoading::PairKey WindowChartLoading::_panel_pair(ChartPanel* panel) const {
  if (panel == nullptr) return {};
  return {_full_symbol(panel->symbol()).toUpper(), upper_tf(panel->timeframe())};
}

// A throw from the sanitizer gives an empty array, so callers drop the whole batch instead of
// storing unchecked bars.
Json WindowChartLoading::_guard_series_json(const QString& full_symbol, const QString& timeframe,
                                            const Json& bars) const {
  try {
    return _sanitize_bar_series_for_chart(_bar_guard_context(), full_symbol, timeframe, bars);
  } catch (...) {
    return Json::array();
  }
}

BarList WindowChartLoading::_guard_series(const QString& full_symbol, const QString& timeframe,
                                          const BarList& bars) const {
  return to_list(_guard_series_json(full_symbol, timeframe, to_array(bars)));
}

void WindowChartLoading::_apply_drawings(int idx) {
  if (WindowLoadHost* host = w.feeds()._load_host.get()) guarded([&] { host->_apply_drawings_to_panel(idx); });
}

void WindowChartLoading::_stage_saved_view(ChartPanel* panel) {
  WindowLoadHost* host = w.feeds()._load_host.get();
  if (host != nullptr && panel != nullptr) guarded([&] { host->_apply_view_state_to_panel_obj(panel->load_panel()); });
}

void WindowChartLoading::_set_status(ChartPanel* panel, const QString& message, bool accept_live) {
  if (panel != nullptr)
    guarded([&] { panel->reset_live_feed_status(std::nullopt, std::nullopt, accept_live, message); });
}

void WindowChartLoading::_push_demo_live_bar(const QString& full_symbol, const QString& timeframe,
                                             const BarRecord& bar) {
  const auto& push = w.feeds()._demo_push_live_bar;
  if (push) guarded([&] { push(full_symbol, timeframe, bar); });
}

void WindowChartLoading::_refresh_price_alerts_for_symbol(const QString& symbol) {
  w.plans()._refresh_price_alerts_for_symbol(symbol);
}

void WindowChartLoading::_rebuild_trade_history_overlays_if_shown() {
  WindowTradeHistory& history = w.trade_history();
  if (history._trade_history_show_on_chart_enabled) history._refresh_trade_history_chart_overlays();
}
void WindowChartLoading::_maybe_check_price_alerts(const QString& symbol, double close, std::int64_t time,
                                                   double high, double low) {
  w.plans()._maybe_check_price_alerts(symbol, close, time, high, low);
}

// ---- feed handlers ----

void WindowChartLoading::on_history_before(const QString& full_symbol, const QString& timeframe,
                                           const HistoryBatchPayload& payload) {
  // An active coordinator gets the whole payload, and this path then neither stores nor draws the
  // page.
  if (_dp_loader_active()) {
    guarded([&] { w.feeds()._dp_load_coordinator->handle_history_before(full_symbol, timeframe, payload); });
    return;
  }
  WindowChartHistory& history = w.chart_history();
  const QString req_id = payload.request_id;
  int idx = -1;
  // The request id leads back to the slot, first through the request meta and then through the
  // plain slot table. An id found in neither leaves idx at -1, yet the bars are still stored for
  // their pair.
  if (const auto meta = history._vexapp_lazy_request_meta.find(req_id); meta != history._vexapp_lazy_request_meta.end())
    idx = meta->second.idx;
  else if (const auto slot = history._lazy_req_to_panel.find(req_id); slot != history._lazy_req_to_panel.end())
    idx = slot->second;

  const QString tf = upper_tf(timeframe);
  const QString full = full_symbol.trimmed().toUpper();
  const Json guarded_bars = _guard_series_json(full_symbol, tf, to_array(payload.bars));
  if (!guarded_bars.empty()) guarded([&] { w._store.upsert_bars(full, tf, guarded_bars); });

  // An empty page is handed on too: its has-more flag may end the view's
  // older-history requests.
  if (ChartPanel* panel = _panel_at(idx); panel != nullptr) {
    guarded([&] {
      // A panel that moved to another pair meanwhile gets nothing.
      if (_panel_pair(panel) != PairKey{_full_symbol(full_symbol).toUpper(), tf}) return;
      if (panel->view != nullptr) panel->view->prepend_candles(guarded_bars, req_id, payload.has_more);
    });
  }
  // Runs whether or not the panel took the page, so the slot does not stay marked as pending once
  // its answer has come.
  if (idx >= 0) history._lazy_pending.erase(idx);
  guarded([&] { history._complete_vexapp_lazy_request(req_id); });
}

void WindowChartLoading::on_vexapp_history_batch(const QString& full_symbol, const QString& timeframe,
                                                 const HistoryBatchPayload& payload) {
  if (_dp_loader_active()) {
    guarded([&] { w.feeds()._dp_load_coordinator->handle_history_batch(full_symbol, timeframe, payload); });
    return;
  }
  // A preload is handled through its snapshot.
  if (payload.mode.trimmed().toLower() != QLatin1String("recover")) return;
  const QString full = full_symbol.trimmed().toUpper();
  const QString tf = upper_tf(timeframe);
  const Json guarded_bars = _guard_series_json(full_symbol, tf, to_array(payload.bars));
  if (!guarded_bars.empty()) guarded([&] { w._store.upsert_bars(full, tf, guarded_bars); });

  const QString display = display_symbol_from_full(full_symbol).toUpper();
  const QList<ChartPanel*> panels = w.workspace()._panels;
  for (int idx = 0; idx < panels.size(); ++idx) {
    ChartPanel* panel = panels.at(idx);
    if (panel == nullptr) continue;
    guarded([&] {
      if (panel->symbol().trimmed().toUpper() != display || upper_tf(panel->timeframe()) != tf) return;
      if (!guarded_bars.empty()) {
        bool applied = false;
        guarded([&] { applied = panel->apply_live_tail_updates(guarded_bars); });
        // When the panel reports the tail as not applied, the chart is rebuilt from up to 300
        // stored bars. The batch is upserted further up so that this read can include it.
        if (!applied) {
          guarded([&] {
            const Json recent = _guard_series_json(full_symbol, tf, w._store.get_recent_bars_with_current(full, tf, 300));
            if (!recent.empty()) panel->set_bars(recent);
          });
        }
        const Json& newest = guarded_bars.back();
        guarded([&] { panel->set_live_feed_status(display, tf, newest); });
        guarded([&] { panel->seed_live_countdown(display, tf, newest); });
      }
      // Outside the test for bars, so a recovery that brings nothing still ends the loading
      // display.
      guarded([&] { panel->set_loading(false); });
      guarded([&] { _sync_panel_reload_guard_state(idx); });
    });
  }
}

void WindowChartLoading::on_vexapp_history_reset_required(const QString& full_symbol, const QString& timeframe,
                                                          const HistoryResetPayload& payload) {
  if (_dp_loader_active()) {
    guarded([&] {
      w.feeds()._dp_load_coordinator->handle_history_reset_required(full_symbol, timeframe, payload);
    });
    return;
  }
  const PairKey pair{_full_symbol(full_symbol).toUpper(), upper_tf(timeframe)};
  // The store is cleared before the panels are queued, because _queue_vexapp_init_load tries
  // cached data first and could otherwise show the old bars again.
  guarded([&] { w._store.clear_symbol_timeframe_history(pair.first, pair.second); });
  const QList<ChartPanel*> panels = w.workspace()._panels;
  for (int idx = 0; idx < panels.size(); ++idx) {
    ChartPanel* panel = panels.at(idx);
    if (panel == nullptr) continue;
    guarded([&] {
      if (_panel_pair(panel) != pair) return;
      _set_status(panel, QStringLiteral("local cache reset, reloading history..."));
      _queue_vexapp_init_load(idx, true, true);
    });
  }
}

void WindowChartLoading::on_bars_snapshot(const QString& full_symbol, const QString& timeframe,
                                          const BarList& bars) {
  // Marked ahead of the coordinator test, so the load time is recorded on both paths.
  guarded([&] { _mark_chart_snapshot_arrived(full_symbol, timeframe, bars); });
  // The coordinator takes the preload from its history batch.
  if (_dp_loader_active()) return;

  bool live_allowed = true;
  try {
    // A feed that throws here is taken as allowing live, so the panel still gets its attach.
    live_allowed = _fallback_feed()->snapshot_live_allowed(full_symbol, timeframe);
  } catch (...) {
    live_allowed = true;
  }
  const QString tf = upper_tf(timeframe);
  const QString full = full_symbol.trimmed().toUpper();
  Json timed = Json::array();
  for (const BarRecord& bar : bars)
    if (bar_time(bar) > 0) timed.push_back(bar);
  Json kept = _guard_series_json(full_symbol, tf, timed);
  // The trim below cuts from the front and the last bar supplies the close, so both need ascending
  // times. The stable sort keeps bars with equal times in the order they came.
  std::stable_sort(kept.begin(), kept.end(), [](const Json& a, const Json& b) { return bar_time(a) < bar_time(b); });
  // Keeps the newest bars: of 320, the first 20 are erased.
  if (kept.size() > SNAPSHOT_KEEP) kept.erase(kept.begin(), kept.end() - SNAPSHOT_KEEP);
  if (!kept.empty()) guarded([&] { w._store.upsert_bars(full, tf, kept); });

  std::pair<int, double> precision{2, 0.01};
  // The preset of 2 digits and 0.01 stays if the lookup does not complete. An empty series passes
  // a close of 0.
  guarded([&] { precision = _precision_for(full_symbol, kept.empty() ? 0.0 : bar_number(kept.back(), "close")); });

  const QString display = display_symbol_from_full(full_symbol).toUpper();
  const QList<ChartPanel*> panels = w.workspace()._panels;
  for (int idx = 0; idx < panels.size(); ++idx) {
    ChartPanel* panel = panels.at(idx);
    if (panel == nullptr) continue;
    guarded([&] {
      // Any panel on this pair takes the snapshot, not just the one whose load asked for it.
      if (panel->symbol().trimmed().toUpper() != display || upper_tf(panel->timeframe()) != tf) return;
      guarded([&] { panel->set_precision(precision.first, precision.second); });
      guarded([&] {
        if (panel->view != nullptr) panel->view->set_context(panel->symbol(), upper_tf(panel->timeframe()));
      });
      _stage_saved_view(panel);
      guarded([&] { panel->set_bars(kept); });
      guarded([&] { _rebuild_trade_history_overlays_if_shown(); });
      _apply_drawings(idx);
      guarded([&] { panel->set_loading(false); });

      int delay = LIVE_ATTACH_DELAY_MS;
      if (!kept.empty()) {
        // Both flags are one-shot requests for a fresh view. They are cleared only when bars have
        // come, so an empty snapshot leaves them set for the next one.
        if (panel->_force_reset_view_once || panel->_skip_saved_view_once) {
          _schedule_reset_view(panel, VIEW_RESET_DELAY_MS, true);
          delay = LIVE_ATTACH_AFTER_RESET_MS;
          panel->_force_reset_view_once = false;
          panel->_skip_saved_view_once = false;
        } else if (_get_saved_view_state(display, tf).isEmpty()) {
          _schedule_reset_view(panel, VIEW_RESET_DELAY_MS, false);
          delay = LIVE_ATTACH_AFTER_RESET_MS;
        }
      }
      if (live_allowed && !kept.empty()) {
        _clear_vexapp_live_retry(panel);
        // Arming comes before the attach is scheduled, because the attach callback gives up when
        // the panel does not accept live packets.
        guarded([&] { panel->arm_live_feed(); });
        _schedule_vexapp_live_attach(panel, delay);
      } else {
        _set_status(panel, QStringLiteral("live unavailable"));
        // An empty snapshot lands here even when live is allowed, and the retry then asks for the
        // history again.
        _schedule_vexapp_live_retry(panel, full, tf, QStringLiteral("live unavailable"));
      }
    });
  }
  guarded([&] { _refresh_price_alerts_for_symbol(display); });
  // Jobs end after their panels have been filled; the next queued load starts from a deferred pump
  // call.
  guarded([&] { _complete_vexapp_init_jobs_for(full_symbol, timeframe); });
}

void WindowChartLoading::on_live_tail_batch(const QString& full_symbol, const QString& timeframe,
                                            const BarList& bars) {
  if (_dp_loader_active()) {
    guarded([&] { w.feeds()._dp_load_coordinator->handle_live_tail(full_symbol, timeframe, bars); });
    return;
  }
  _apply_live_tail_bars(full_symbol, timeframe, bars);
}

void WindowChartLoading::on_last_bar(const QString& full_symbol, const QString& timeframe, const BarRecord& bar) {
  if (_dp_loader_active()) return;
  // A single bar goes through the same checks as a tail batch, as a list of one.
  _apply_live_tail_bars(full_symbol, timeframe, BarList{bar});
}

void WindowChartLoading::_apply_live_tail_bars(const QString& full_symbol, const QString& timeframe,
                                               const BarList& bars) {
  // Live tails pass unguarded: the trusted clock decides their stamps.
  Json tail = Json::array();
  for (const BarRecord& bar : bars)
    if (bar_time(bar) > 0) tail.push_back(bar);
  if (tail.empty()) return;
  std::stable_sort(tail.begin(), tail.end(), [](const Json& a, const Json& b) { return bar_time(a) < bar_time(b); });
  // Recorded before the receivers are looked up, so the live gap is measured even when no panel
  // takes the bars.
  guarded([&] { _mark_chart_live_update(full_symbol, timeframe); });

  const QString display = display_symbol_from_full(full_symbol).toUpper();
  const QString tf = upper_tf(timeframe);
  QList<ChartPanel*> receivers;
  for (ChartPanel* panel : w.workspace()._panels) {
    guarded([&] {
      // Being on the right pair is not enough: a panel that does not accept live packets at this
      // moment is left out.
      if (panel != nullptr && panel->symbol().trimmed().toUpper() == display && upper_tf(panel->timeframe()) == tf &&
          panel->accepts_live_feed_packets())
        receivers.append(panel);
    });
  }
  if (receivers.isEmpty()) return;  // neither stored nor shown

  const PairKey state_key{display, tf};
  // Time of the newest bar remembered for this pair; 0 means none and switches off the test for
  // late bars below.
  std::int64_t previous = 0;
  if (const auto it = _live_bar_state.find(state_key); it != _live_bar_state.end()) previous = it->second.time;
  const std::int64_t tf_s = _tf_seconds_for_bar_guard(tf);
  const std::int64_t now = _trusted_now(&tail.back());
  const std::int64_t grace = std::max<std::int64_t>(10, 2 * tf_s);
  // A remembered time far ahead of the trusted clock would make current bars look old and get them
  // dropped, so it is forgotten. With tf_s at 60 the grace is 120 seconds: 121 seconds ahead is
  // dropped, 120 is kept.
  if (now > 0 && previous - now > grace) {
    previous = 0;
    _live_bar_state.erase(state_key);
  }

  Json stamped = Json::array();
  for (Json bar : tail) {
    const std::int64_t t = bar_time(bar);
    // Late bars may reach back two timeframes and no further. With previous at 1200 and tf_s at
    // 60, a bar at 1080 passes and one at 1020 is skipped.
    if (previous > 0 && t < previous - 2 * tf_s) continue;
    // With now at 1230 and tf_s at 60 the limit is 1110: a bar at 1080 is confirmed, one at 1140
    // is still live. Without a trusted time no bar is confirmed.
    const bool mature = now > 0 && t <= now - 2 * tf_s;
    bar["confirmed"] = mature;
    bar["source"] = mature ? "live_recovery" : "live";
    stamped.push_back(std::move(bar));
  }
  if (stamped.empty()) return;
  guarded([&] { w._store.upsert_bars(full_symbol.trimmed().toUpper(), tf, stamped); });

  const Json& newest = stamped.back();
  // A batch ending at 1140 after a remembered 1200 may still correct the store and the panels, but
  // it must not move the remembered bar back.
  if (bar_time(newest) >= previous) {
    _live_bar_state[state_key] = LiveBarState{bar_time(newest), bar_number(newest, "open"), bar_number(newest, "high"),
                                              bar_number(newest, "low"), bar_number(newest, "close")};
  }
  for (ChartPanel* panel : receivers) {
    guarded([&] {
      bool applied = false;
      guarded([&] { applied = panel->apply_live_tail_updates(stamped); });
      // The view is updated directly only when the panel reports the tail as not applied.
      if (!applied && panel->view != nullptr) guarded([&] { panel->view->update_candles_batch(stamped); });
      guarded([&] { panel->set_live_feed_status(display, tf, newest); });
      guarded([&] { panel->seed_live_countdown(display, tf, newest); });
    });
  }
  _push_demo_live_bar(full_symbol, timeframe, newest);
  guarded([&] {
    _maybe_check_price_alerts(display, bar_number(newest, "close"), bar_time(newest), bar_number(newest, "high"),
                              bar_number(newest, "low"));
  });
}

void WindowChartLoading::_on_vexapp_snapshot_failed(const QString& full_symbol, const QString& timeframe,
                                                    const QString& message) {
  if (_dp_loader_active()) return;
  _fail_vexapp_init_jobs_for(full_symbol, timeframe, message);
}

// ---- fallback init loader ----

void WindowChartLoading::_queue_vexapp_init_load(int idx, bool reset_view, bool clear_existing) {
  ChartPanel* panel = _panel_at(idx);
  if (panel == nullptr) return;
  const PairKey pair = _panel_pair(panel);
  // Never refused while busy: the request replaces the slot's earlier one.
  guarded([&] { panel->set_reload_in_progress(true, pair.first, pair.second); });
  const QString chart_id = _vexapp_chart_id(panel);
  // Raising the token cancels an attach scheduled for the earlier load, since its callback
  // compares tokens and returns on a difference.
  ++panel->_live_attach_token;
  // The stream goes back to pending before the targets are updated, so the update does not see it
  // as ready while the history is being replaced.
  guarded([&] { _fallback_feed()->mark_stream_pending(chart_id); });
  // The new load starts without attempts counted from the earlier one.
  _vexapp_live_retry_by_panel.erase(idx);
  _update_stream_targets();

  bool has_body = false;
  guarded([&] { has_body = panel->has_chart_body(); });
  // Without a chart body no job is made here; the request and its flags are passed to the body
  // attach instead.
  if (!has_body) {
    _queue_panel_body_attach(idx, reset_view, clear_existing, QStringLiteral("load"));
    _sync_panel_reload_guard_state(idx);
    return;
  }

  int seed = INIT_SNAPSHOT_COUNT;
  // The setting is held between 60 and 300, so 40 becomes 60 and 1000 becomes 300. It sizes the
  // cached load alone; the handshake asks for INIT_SNAPSHOT_COUNT.
  guarded([&] { seed = std::max(60, std::min(INIT_SNAPSHOT_COUNT, get_initial_chart_load_candles())); });
  bool cached = false;
  guarded([&] { cached = _panel_has_cached_chart_data(panel); });
  if (cached) {
    _set_status(panel, QStringLiteral("recovering from local cache..."));
    bool shown = false;
    guarded([&] { shown = _load_cached_chart_into_panel(panel, pair.first, pair.second, seed, reset_view); });
    // Bars shown from the cache need no snapshot job, so live is attached at once. If nothing
    // could be shown, the request goes on to the queue below.
    if (shown) {
      _apply_drawings(idx);
      guarded([&] { _attach_live_feed_to_loaded_panel(panel, true); });
      _sync_panel_reload_guard_state(idx);
      return;
    }
  }

  _set_status(panel, QStringLiteral("loading history..."));
  if (clear_existing) guarded([&] { panel->set_bars(Json::array()); });

  ChartInitJob job;
  // The number tells this job from later ones of the same slot, and the time-out compares it.
  job.seq = ++_vexapp_init_sequence;
  job.idx = idx;
  job.reset_view = reset_view;
  job.clear_existing = clear_existing;
  // One pending job per slot: a newer request overwrites one that has not started.
  _vexapp_init_pending_by_panel[idx] = job;
  // A running slot's request waits as pending until that job ends.
  if (!_vexapp_init_active_by_panel.count(idx)) {
    // Removing first keeps the slot from standing in the queue twice, and prepending lets the
    // latest request start first.
    _vexapp_init_queue.removeAll(idx);
    _vexapp_init_queue.prepend(idx);
  }
  if (_ui_ready_for_chart_init) {
    guarded([&] {
      panel->set_loading_message(QStringLiteral("Loading history..."));
      panel->set_loading(true);
    });
    _pump_vexapp_init_queue();
  }
  _sync_panel_reload_guard_state(idx);
}

void WindowChartLoading::_pump_vexapp_init_queue() {
  if (!_ui_ready_for_chart_init) return;
  const std::size_t concurrency = static_cast<std::size_t>(std::max(1, _vexapp_init_concurrency));
  // A slot counts as active until a snapshot, a failure or the time-out removes it. A throw while
  // starting frees it below, and the loop goes on to the next slot.
  while (_vexapp_init_active_by_panel.size() < concurrency && !_vexapp_init_queue.isEmpty()) {
    const int idx = _vexapp_init_queue.takeFirst();
    const auto pending = _vexapp_init_pending_by_panel.find(idx);
    if (pending == _vexapp_init_pending_by_panel.end()) continue;
    ChartInitJob job = pending->second;
    // Taken out of the pending table before the start, so a job found there while this one runs is
    // a newer request.
    _vexapp_init_pending_by_panel.erase(pending);
    ChartPanel* panel = _panel_at(idx);
    if (panel == nullptr) continue;
    QString symbol, timeframe;
    guarded([&] {
      symbol = panel->symbol().trimmed();
      timeframe = panel->timeframe().trimmed();
    });
    if (symbol.isEmpty() || timeframe.isEmpty()) continue;
    // The pair is read from the panel now and not when the request was queued, so a panel switched
    // while waiting loads what it currently shows. It is stored in upper case because completion
    // and failure compare it exactly.
    job.full_symbol = _full_symbol(symbol).toUpper();
    job.timeframe = timeframe.toUpper();
    // Entered before _load_init_300, which reads the sequence number from this entry to arm the
    // time-out.
    _vexapp_init_active_by_panel[idx] = job;
    try {
      panel->set_loading_message(QStringLiteral("Loading history..."));
      panel->set_loading(true);
      _load_init_300(idx, job.reset_view, job.clear_existing);
    } catch (...) {
      _vexapp_init_active_by_panel.erase(idx);
      guarded([&] { panel->set_loading(false); });
      guarded([&] { _sync_panel_reload_guard_state(idx); });
    }
  }
}

// Sends the request for a slot the pump has just made active; the answer comes through
// on_bars_snapshot. The last argument is unused because _queue_vexapp_init_load has already
// cleared the old bars where asked.
void WindowChartLoading::_load_init_300(int idx, bool reset_view, bool) {
  ChartPanel* panel = _panel_at(idx);
  if (panel == nullptr) return;
  const QString symbol = panel->symbol().trimmed().toUpper();
  const QString tf = upper_tf(panel->timeframe());
  const QString full = _full_symbol(symbol).toUpper();
  // on_bars_snapshot reads this flag and then resets the view instead of keeping the saved one.
  // Assigning false also removes a flag left from an earlier load.
  panel->_skip_saved_view_once = reset_view;
  // The last live bar is forgotten, so the first tail after the reload is not measured against the
  // old series.
  _live_bar_state.erase({symbol, tf});
  _live_reconfirm_last_ts.erase({symbol, tf});
  guarded([&] { _mark_chart_reload_started(full, tf); });
  guarded([&] { panel->set_loading(true); });
  guarded([&] {
    if (panel->view != nullptr) panel->view->set_context(symbol, tf);
  });
  _apply_drawings(idx);
  guarded([&] {
    // No close is known yet, so 0 is passed; on_bars_snapshot repeats the lookup with the last
    // close.
    const auto [digits, min_move] = _precision_for(full, 0.0);
    panel->set_precision(digits, min_move);
  });
  _update_stream_targets();
  try {
    _fallback_feed()->send_chart_handshake(full, tf, INIT_SNAPSHOT_COUNT);
  } catch (...) {
    guarded([&] { panel->set_loading(false); });
    // No time-out is armed yet at this point, so the slot has to be freed here or it would go on
    // occupying a place in the concurrency limit.
    _vexapp_init_active_by_panel.erase(idx);
    _sync_panel_reload_guard_state(idx);
    // Deferred because this method runs inside the pump's own loop.
    _after(0, [this] { _pump_vexapp_init_queue(); });
    return;
  }
  const auto running = _vexapp_init_active_by_panel.find(idx);
  // If the job has already ended by the time the handshake returns, there is nothing left to time
  // out.
  if (running == _vexapp_init_active_by_panel.end() || running->second.seq <= 0) return;
  const int seq = running->second.seq;
  // The wait is at least one second. Slot, sequence and pair travel with the timer so that the
  // handler can tell whether the same job is still running.
  _after(std::max(1000, _vexapp_init_timeout_ms), [this, idx, seq, full, tf] {
    w._safe_call(QStringLiteral("_on_vexapp_init_timeout"), {idx, seq, full, tf});
  });
}

// Ends each active job of the pair together, because one snapshot serves all the panels that show
// it.
void WindowChartLoading::_complete_vexapp_init_jobs_for(const QString& full_symbol, const QString& timeframe) {
  const PairKey pair{_full_symbol(full_symbol).toUpper(), upper_tf(timeframe)};
  bool ended = false;
  for (auto it = _vexapp_init_active_by_panel.begin(); it != _vexapp_init_active_by_panel.end();) {
    if (PairKey{it->second.full_symbol, it->second.timeframe} != pair) {
      ++it;
      continue;
    }
    const int idx = it->first;
    // The slot number is read first, and the loop goes on from the iterator that erase returns,
    // since the erased one is no longer valid.
    it = _vexapp_init_active_by_panel.erase(it);
    ended = true;
    // A request made while the job ran was left as pending without a queue entry, so it gets its
    // place at the front now.
    if (_vexapp_init_pending_by_panel.count(idx)) {
      _vexapp_init_queue.removeAll(idx);
      _vexapp_init_queue.prepend(idx);
    }
    guarded([&] { _sync_panel_reload_guard_state(idx); });
  }
  if (ended) _after(0, [this] { _pump_vexapp_init_queue(); });
}

void WindowChartLoading::_fail_vexapp_init_jobs_for(const QString& full_symbol, const QString& timeframe,
                                                    const QString& error) {
  const PairKey pair{_full_symbol(full_symbol).toUpper(), upper_tf(timeframe)};
  QList<int> failed;
  // The slots are collected first and erased in a second loop, so the map is not changed while it
  // is being walked.
  for (const auto& [idx, job] : _vexapp_init_active_by_panel)
    if (PairKey{job.full_symbol, job.timeframe} == pair) failed.append(idx);
  if (failed.isEmpty()) return;
  // Without this, a later snapshot of the pair could report a load time counted from the failed
  // request.
  _chart_reload_started.erase(pair);
  const QString detail = error.trimmed();
  const QString text = detail.isEmpty() ? QStringLiteral("history load failed")
                                        : QStringLiteral("history load failed: ") + detail.left(160);
  for (int idx : failed) {
    _vexapp_init_active_by_panel.erase(idx);
    ChartPanel* panel = _panel_at(idx);
    guarded([&] {
      if (panel != nullptr) panel->set_loading(false);
    });
    _set_status(panel, text);
    if (_vexapp_init_pending_by_panel.count(idx)) {
      _vexapp_init_queue.removeAll(idx);
      _vexapp_init_queue.prepend(idx);
    }
    guarded([&] { _sync_panel_reload_guard_state(idx); });
  }
  _after(0, [this] { _pump_vexapp_init_queue(); });
}

void WindowChartLoading::_on_vexapp_init_timeout(int idx, int seq, const QString& full_symbol,
                                                 const QString& timeframe) {
  const auto running = _vexapp_init_active_by_panel.find(idx);
  // The slot may be running a newer job by now: a timer armed for sequence 4 that finds 5 returns
  // without touching it.
  if (running == _vexapp_init_active_by_panel.end() || running->second.seq != seq) return;
  if (running->second.full_symbol != full_symbol.trimmed().toUpper() ||
      running->second.timeframe != timeframe.trimmed().toUpper())
    return;
  // Failing by pair also ends other slots waiting for the same snapshot; their own timers then no
  // longer find the job they were armed for.
  _fail_vexapp_init_jobs_for(full_symbol, timeframe, QStringLiteral("Timed out waiting for the initial chart snapshot."));
}

void WindowChartLoading::_schedule_vexapp_live_attach(ChartPanel* panel, int delay_ms) {
  if (panel == nullptr || panel->_stream_chart_id.isEmpty()) return;
  // Scheduling again overtakes an attach still waiting, as only the callback with the current
  // token gets through.
  const int token = ++panel->_live_attach_token;
  const QString chart_id = panel->_stream_chart_id;
  // The QPointer turns null when the panel is destroyed, so a late timer does not reach a deleted
  // object.
  QPointer<ChartPanel> guard(panel);
  auto attach = [this, guard, token, chart_id] {
    ChartPanel* target = guard.data();
    // The chart id is compared as well, because the panel may have been given another stream
    // during the delay.
    if (target == nullptr || target->_live_attach_token != token || target->_stream_chart_id != chart_id) return;
    if (!target->accepts_live_feed_packets()) return;
    _fallback_feed()->mark_stream_ready(chart_id);
  };
  if (delay_ms <= 0) {
    guarded(attach);
    return;
  }
  _after(delay_ms, attach);
}

void WindowChartLoading::_clear_vexapp_live_retry(ChartPanel* panel) {
  const int idx = _panel_index(panel);
  if (idx >= 0) _vexapp_live_retry_by_panel.erase(idx);
}

void WindowChartLoading::_schedule_vexapp_live_retry(ChartPanel* panel, const QString& full_symbol,
                                                     const QString& timeframe, const QString& message) {
  const int idx = _panel_index(panel);
  // _panel_index gives -1 for null, so the first test also protects the dereference in the second.
  if (idx < 0 || panel->_stream_chart_id.isEmpty()) return;
  if (full_symbol.trimmed().isEmpty() || timeframe.trimmed().isEmpty()) return;
  LiveRetryState state;
  if (const auto it = _vexapp_live_retry_by_panel.find(idx); it != _vexapp_live_retry_by_panel.end())
    state = it->second;
  const int attempt = state.attempts + 1;
  const int max_attempts = std::max(1, _vexapp_live_retry_max_attempts);
  // With a maximum of 3, the fourth request erases the state and leaves the plain status; a later
  // request starts again at attempt 1.
  if (attempt > max_attempts) {
    _vexapp_live_retry_by_panel.erase(idx);
    _set_status(panel, QStringLiteral("live unavailable"));
    return;
  }
  const int base = std::max(250, _vexapp_live_retry_base_delay_ms);
  // Raised to at least the base, so the cap cannot undercut the first delay.
  const int longest = std::max(base, _vexapp_live_retry_max_delay_ms);
  // A timer from an earlier attempt carries a lower token and is ignored by
  // _run_vexapp_live_retry.
  state.token += 1;
  state.attempts = attempt;
  state.full_symbol = full_symbol;
  state.timeframe = timeframe;
  state.chart_id = panel->_stream_chart_id;
  _vexapp_live_retry_by_panel[idx] = state;
  _set_status(panel, QStringLiteral("%1 | retrying %2/%3").arg(message).arg(attempt).arg(max_attempts));
  const int token = state.token;
  // The delay grows by one base per attempt up to the cap: a base of 1000 and a cap of 2500 give
  // 1000, 2000 and 2500 ms.
  _after(std::min(longest, base * attempt),
         [this, idx, token] { w._safe_call(QStringLiteral("_run_vexapp_live_retry"), {idx, token}); });
}

void WindowChartLoading::_run_vexapp_live_retry(int idx, int token) {
  const auto it = _vexapp_live_retry_by_panel.find(idx);
  if (it == _vexapp_live_retry_by_panel.end() || it->second.token != token) return;
  // Copied, so the calls below may change the retry table without affecting the values in use.
  const LiveRetryState state = it->second;
  ChartPanel* panel = _panel_at(idx);
  // A panel that has changed its pair or its stream ends the retry, since the handshake would
  // fetch history it no longer shows.
  if (panel == nullptr || state.full_symbol.isEmpty() || state.timeframe.isEmpty() || state.chart_id.isEmpty() ||
      _panel_pair(panel) != PairKey{state.full_symbol, state.timeframe} || panel->_stream_chart_id != state.chart_id) {
    _vexapp_live_retry_by_panel.erase(idx);
    return;
  }
  guarded([&] { _fallback_feed()->mark_stream_pending(state.chart_id); });
  _update_stream_targets();
  _set_status(panel, QStringLiteral("retrying live attach..."));
  // The retry entry stays in place. A snapshot with bars and live allowed clears it, and any other
  // snapshot raises its attempt count through _schedule_vexapp_live_retry.
  guarded([&] { _fallback_feed()->send_chart_handshake(state.full_symbol, state.timeframe, INIT_SNAPSHOT_COUNT); });
}

}  // namespace orvanta
