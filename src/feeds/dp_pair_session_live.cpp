// The panel-facing side of a pair session: binding, full renders, overlay,
// status line, reload guard, live gating in the feed, and the live path.

#include <algorithm>
#include <map>

#include "feeds/dp_load_coordinator.h"
#include "feeds/dp_pair_session.h"
#include "feeds/dp_pair_session_internal.h"
#include "storage/chart_cache_writer_v2.h"

namespace orvanta {

using namespace dp_session_detail;

namespace {

// Stands in when _accept_live_status is given an empty message.
const QString WAITING_FOR_LIVE = QStringLiteral("waiting for first live pack...");

}  // namespace

// ---------------------------------------------------------------- panels

Subscriber* PairSession::_subscriber_for_idx(int idx) {
  for (Subscriber& sub : subscribers)
    if (sub.idx == idx) return &sub;
  return nullptr;
}

DpLoadPanel* PairSession::_panel_for_idx(int idx) {
  Subscriber* sub = _subscriber_for_idx(idx);
  return sub ? sub->panel.get() : nullptr;
}

// Panels whose reference has gone null are left out. The pairs are a list of their own, so a panel
// call that binds or removes a subscriber does not disturb a loop over them.
std::vector<std::pair<int, DpLoadPanel*>> PairSession::_live_panels() {
  std::vector<std::pair<int, DpLoadPanel*>> out;
  out.reserve(subscribers.size());
  for (const Subscriber& sub : subscribers)
    if (DpLoadPanel* panel = sub.panel.get()) out.emplace_back(sub.idx, panel);
  return out;
}

// Binding an idx that is already known replaces its record in place, so the binding order holds
// and no idx appears twice. The reload guard then goes up on all live panels of the session, not
// just this one, and stays up until a render succeeds or a live tail is applied.
void PairSession::bind_panel(int idx, DpLoadPanel* panel, bool reset_view, const QString& reason) {
  Subscriber record{idx, DpPanelRef(panel), reset_view, reason};
  if (Subscriber* existing = _subscriber_for_idx(idx)) {
    *existing = std::move(record);
  } else {
    subscribers.push_back(std::move(record));
  }
  _set_reload_guard(true);
}

void PairSession::remove_panel(int idx) {
  subscribers.erase(std::remove_if(subscribers.begin(), subscribers.end(),
                                   [idx](const Subscriber& sub) { return sub.idx == idx; }),
                    subscribers.end());
}

void PairSession::sync_stream_binding() {
  if (live_ready) {
    _mark_stream_ready();
  } else {
    _mark_stream_pending();
  }
}

// ---------------------------------------------------------------- rendering

bool PairSession::_render_snapshot_to_panel(DpLoadPanel* panel, const BarList& bars, bool reset_view,
                                            std::optional<int> panel_idx) {
  if (!panel) return false;
  QString symbol;
  QString tf;
  // Each panel or host call is guarded on its own, so one that throws does not keep the later ones
  // from running. If these two throw, symbol and tf stay empty.
  guarded([&] { symbol = panel->symbol(); });
  guarded([&] { tf = panel->timeframe(); });
  const double last_close = bars.isEmpty() ? 0.0 : number(bars.back(), "close");
  guarded([&] {
    const auto precision = _host()._precision_for(full_symbol, last_close);
    panel->set_precision(precision.first, precision.second);
  });
  guarded([&] {
    if (DpLoadChartView* view = panel->chart_view()) view->set_context(symbol, tf);
  });
  // The view is settled before the bars go in: a resetting panel has its pending view state
  // cleared, the others get theirs from the host. The reset to the default zoom itself comes after
  // set_bars, once there are bars to show.
  if (reset_view) {
    guarded([&] {
      if (DpLoadChartView* view = panel->chart_view()) view->set_pending_view_state(QString());
    });
  } else {
    guarded([&] { _host()._apply_view_state_to_panel_obj(panel); });
  }
  bool ok = false;
  // This call alone decides the result. A throw counts as a refusal, and a refused panel keeps its
  // loading state, since the drawings, the loading flag and the alerts are only touched after
  // success.
  try {
    ok = panel->set_bars(bars);
  } catch (...) {
    ok = false;
  }
  if (!ok) return false;
  if (panel_idx) guarded([&] { _host()._apply_drawings_to_panel(*panel_idx); });
  guarded([&] { panel->set_loading(false); });
  if (reset_view) guarded([&] { panel->reset_view_to_default(); });
  guarded([&] { _host()._refresh_price_alerts_for_symbol(symbol); });
  return true;
}

bool PairSession::_render_snapshot_to_all(const BarList& bars) {
  bool any = false;
  // A copy: a panel call may bind or unbind panels.
  const std::vector<Subscriber> subs = subscribers;
  for (const Subscriber& sub : subs) {
    DpLoadPanel* panel = sub.panel.get();
    if (!panel) continue;
    if (_render_snapshot_to_panel(panel, bars, sub.reset_view, sub.idx)) any = true;
  }
  // One panel that took the bars is enough to lift the guard from all of them. With no live panel,
  // or none that accepted, the guard stays and the caller gets false.
  if (any) _set_reload_guard(false);
  return any;
}

void PairSession::_set_overlay(bool loading, const QString& message) {
  // While loading, the caller's message is ignored in favour of the fixed text; it shows only when
  // loading is false.
  const QString text = loading ? QStringLiteral("Loading ...") : message;
  for (const auto& [idx, panel] : _live_panels()) {
    guarded([&] { panel->set_loading_message(text); });
    guarded([&] { panel->set_loading(loading); });
  }
}

void PairSession::_set_live_status(const QString& message, bool accept_live) {
  for (const auto& [idx, panel] : _live_panels())
    guarded([&] { panel->reset_live_feed_status(panel->symbol(), panel->timeframe(), accept_live, message); });
}

void PairSession::_accept_live_status(const QString& message) {
  _set_live_status(message.isEmpty() ? WAITING_FOR_LIVE : message, true);
}

void PairSession::_set_reload_guard(bool busy) {
  for (const auto& [idx, panel] : _live_panels())
    guarded([&] { panel->set_reload_in_progress(busy, panel->symbol(), panel->timeframe()); });
}

void PairSession::_mark_stream_pending() {
  guarded([&] { _feed().mark_stream_pending(full_symbol, timeframe); });
}

void PairSession::_mark_stream_ready() {
  guarded([&] { _feed().mark_stream_ready(full_symbol, timeframe); });
}

// Opens the live path in order: live_ready first, because on_live_tail drops batches without it,
// then a window seeded from the snapshot's tail if there is none, and the feed is told last, when
// the panels already accept live data. The signature is cleared so that the next window is not
// compared with one applied before the promotion.
void PairSession::_promote_live_ready(const QString& message) {
  live_ready = true;
  if (live_window.isEmpty() && !base_snapshot.isEmpty()) live_window = tail_window(base_snapshot, LIVE_WINDOW_LIMIT);
  _last_live_apply_signature.clear();
  _accept_live_status(message);
  _mark_stream_ready();
}

// ---------------------------------------------------------------- live path

void PairSession::on_live_tail(const BarList& incoming, bool authoritative_tail) {
  // The guard's own list, tagged in place rather than copied bar by bar.
  BarList bars = _guard_bars(incoming);
  // A batch that arrives before the session is live is dropped, not queued.
  if (bars.isEmpty() || !live_ready) return;

  for (BarRecord& copy : bars) {
    // A tail that is not authoritative can never confirm a bar: flag and source are overwritten.
    // An authoritative bar is closed if its flag, its status or its age says so, and its source is
    // filled in only when blank. For example, confirmed false with status " Closed " becomes
    // confirmed true, and a blank source becomes "dp-recovery".
    if (!authoritative_tail) {
      copy["confirmed"] = false;
      copy["source"] = "dp-live";
    } else {
      const Json* confirmed = member(copy, "confirmed");
      const bool closed = (confirmed && dp_truthy(*confirmed)) ||
                          text_member(copy, "status").trimmed().toLower() == QLatin1String("closed") ||
                          _bar_is_mature(copy);
      copy["confirmed"] = closed;
      if (source_empty(copy)) copy["source"] = closed ? "dp-recovery" : "dp-live-tail";
    }
  }

  const BarRecord& last = bars.back();
  if (_last_trade_quote_signature.take([&](auto& sink) { live_quote_values(full_symbol, timeframe, last, sink); })) {
    if (const DpDemoPushLiveBar& push = coordinator->demo_push_live_bar())
      guarded([&] { push(full_symbol, timeframe, last); });
  }

  // The snapshot must take the batch first: when live_window is empty, _merge_live_window seeds
  // itself from the snapshot's tail.
  _merge_live_into_base_snapshot(bars);
  const BarList hot = _merge_live_window(bars);
  if (hot.isEmpty()) return;
  // The cache write comes before the signature check, so bars whose change the window does not
  // show, such as a new source, are still stored while the panels are left alone.
  _enqueue_upsert(bars);
  if (!_last_live_apply_signature.take([&](auto& sink) { live_window_values(hot, sink); })) return;
  _apply_live_tail(hot);
}

void PairSession::_merge_live_into_base_snapshot(const BarList& batch) {
  std::vector<const BarRecord*> incoming;
  for (const BarRecord& bar : batch)
    if (bar.is_object() && bar_time(bar) > 0) incoming.push_back(&bar);
  if (incoming.empty()) return;
  // With no snapshot yet, the batch's last 11 usable bars become the snapshot.
  if (base_snapshot.isEmpty()) {
    base_snapshot = tail_window(batch, LIVE_WINDOW_LIMIT);
    return;
  }
  // Only the newest bars of the snapshot can take a live bar.
  const qsizetype reach = std::max<qsizetype>({15, batch.size() + 4, 32});
  // A batch of 1 gives a reach of 32, so a 500-bar snapshot is searched from index 468; a batch of
  // 40 gives 44.
  const qsizetype from = std::max<qsizetype>(0, base_snapshot.size() - reach);
  // The reachable bars' times in list order, searched from the newest: the
  // last bar of a time takes the live bar. A few dozen times, where a map
  // of them cost a node per bar on every tick.
  std::vector<std::int64_t> times;
  times.reserve(static_cast<std::size_t>(base_snapshot.size() - from) + incoming.size());
  for (qsizetype i = from; i < base_snapshot.size(); ++i) times.push_back(bar_time(base_snapshot[i]));
  std::int64_t last_time = bar_time(base_snapshot.back());
  for (const BarRecord* bar : incoming) {
    const std::int64_t t = bar_time(*bar);
    const auto hit = std::find(times.rbegin(), times.rend(), t);
    if (hit != times.rend()) {
      // Turns the reverse hit into a list index. With times 100, 160, 220 and t = 160, rend - hit
      // is 2, so the bar at from + 1 is replaced.
      base_snapshot[from + static_cast<qsizetype>(times.rend() - hit) - 1] = *bar;
    } else if (t > last_time) {
      // Only a bar newer than the last one is appended, and its time is recorded so that a repeat
      // within the batch overwrites it. An older bar without a match is skipped, which keeps late
      // bars from breaking the time order.
      base_snapshot.append(*bar);
      times.push_back(t);
      last_time = t;
    }
  }
}

BarList PairSession::_merge_live_window(const BarList& batch) {
  // The quick way leaves live_window untouched when it returns false, as it does for an empty
  // window or a bar that belongs between two others. The full merge below then starts from the
  // same state.
  if (_merge_bars_in_place(live_window, batch, LIVE_WINDOW_LIMIT)) return live_window;
  const BarList seed = live_window.isEmpty() ? tail_window(base_snapshot, LIVE_WINDOW_LIMIT) : live_window;
  std::map<std::int64_t, const BarRecord*> by_time;
  for (const BarList* list : {&seed, &batch}) {
    for (const BarRecord& bar : *list) {
      const std::int64_t t = bar_time(bar);
      if (t > 0) by_time[t] = &bar;
    }
  }
  BarList window;
  // Skips the oldest entries: with 14 times, the first 3 are passed over and 11 remain.
  auto it = by_time.begin();
  if (by_time.size() > static_cast<std::size_t>(LIVE_WINDOW_LIMIT))
    std::advance(it, static_cast<std::ptrdiff_t>(by_time.size() - LIVE_WINDOW_LIMIT));
  for (; it != by_time.end(); ++it) window.append(*it->second);
  live_window = window;
  return window;
}

void PairSession::_apply_live_tail(const BarList& window) {
  if (window.isEmpty()) return;
  const BarRecord latest = window.back();
  guarded([&] { _host()._mark_chart_live_update(full_symbol, timeframe); });
  for (const auto& [idx, panel] : _live_panels()) {
    // Decided panel by panel: one that declines the quick update or throws gets the same window
    // through its chart view instead.
    bool fast = false;
    try {
      fast = panel->apply_live_tail_updates(window);
    } catch (...) {
      fast = false;
    }
    if (!fast) {
      guarded([&] {
        if (DpLoadChartView* view = panel->chart_view()) view->update_candles_batch(window);
      });
    }
    guarded([&] { panel->set_live_feed_status(display_symbol, timeframe, latest); });
    guarded([&] { panel->seed_live_countdown(display_symbol, timeframe, latest); });
    guarded([&] { panel->set_loading(false); });
  }
  // Runs once per tail, not once per panel, and takes its prices from the newest bar of the
  // window.
  guarded([&] {
    _host()._maybe_check_price_alerts(display_symbol, number(latest, "close"), whole(latest, "time"),
                                      number(latest, "high"), number(latest, "low"));
  });
  _set_reload_guard(false);
}

}  // namespace orvanta
