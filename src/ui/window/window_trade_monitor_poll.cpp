// WindowTradeMonitor: the live trades poll loop: asking for a poll, the
// worker, the apply step, sync bursts, follow-ups, close holds, start and stop.
#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include <QDateTime>
#include <QTimer>

#include "trading/demo/demo_support.h"
#include "trading/position_management.h"
#include "trading/proxy/proxy_client.h"
#include "trading/proxy/remote_symbol_maps.h"
#include "ui/history/trade_level_trace_recorder.h"
#include "ui/window/main_window.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/trade_reconcile.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Wait between an applied result and the poll that was asked for while it was still running.
constexpr int REPOLL_DELAY_MS = 35;
// Offsets from the kick, not gaps between steps: the polls fall at 0, 220, 900 and 2200 ms, with
// the history refreshes of the next table in between.
constexpr int BURST_STEPS_MS[] = {0, 220, 900, 2200};
constexpr int BURST_HISTORY_MS[] = {120, 850, 1850};
// Counted from the moment a poll notices a change that calls for new history; they come on top of
// an immediate refresh.
constexpr int HISTORY_FOLLOWUPS_MS[] = {320, 1100};

// An empty list gives an empty array and not null.
Json tickets_json(const std::vector<std::int64_t>& tickets) {
  Json::array_t out;
  out.reserve(tickets.size());
  for (const std::int64_t t : tickets) out.emplace_back(t);
  return Json(std::move(out));
}

}  // namespace

// Fills the three calls that polls run, on a worker or directly, so it has to come before the
// first poll. They take host, port and session as arguments, so a change of account does not
// require building them again.
void WindowTradeMonitor::init_live_trades_poll() {
  // A poll's worker can outlive the window (a shutdown waits for it only so
  // long), so the calls hold the symbol maps, never the window. The request
  // carries the mapping account resolved on the GUI thread.
  std::shared_ptr<RemoteSymbolMaps> maps = w.trade_accounts()._shared_symbol_maps();
  _live_trades_fetch_calls.positions = [maps](const QString& host, int port, const QString& session,
                                              std::int64_t mapping_id) {
    return mapped_positions_list_blocking(*maps, mapping_id, host, port, session, QString());
  };
  _live_trades_fetch_calls.pending_orders = [maps](const QString& host, int port, const QString& session,
                                                   std::int64_t mapping_id) {
    return mapped_pending_orders_list_blocking(*maps, mapping_id, host, port, session, QString());
  };
  _live_trades_fetch_calls.account_info = [](const QString& host, int port, const QString& session) {
    return _proxy_account_info_blocking_static(host, port, session);
  };
}

// Close holds, snapshot times and the account info age all read this one clock, so a replacement
// clock moves them together.
std::int64_t WindowTradeMonitor::_clock_ms() const {
  return _now_ms ? _now_ms() : QDateTime::currentMSecsSinceEpoch();
}

// With the window as context, a timer still waiting when the window is destroyed never fires.
// Delays below zero are raised to 0 for Qt; a replacement timer gets the value as given.
void WindowTradeMonitor::_arm_single_shot(int ms, std::function<void()> fn) {
  if (_single_shot) {
    _single_shot(ms, std::move(fn));
    return;
  }
  QTimer::singleShot(std::max(0, ms), &w, std::move(fn));
}

void WindowTradeMonitor::_probe(const char* event) {
  // Guarded so that a failing hook cannot break off the poll step that reports to it.
  if (_live_trades_probe) guarded([&] { _live_trades_probe(QString::fromLatin1(event)); });
}

void WindowTradeMonitor::_set_connection_lights(const QString& state) {
  guarded([&] {
    w.status()._proxy_server_status = state;
    w.status()._mt_server_status = state;
    w.status()._refresh_connection_status_indicators();
  });
}

// Finds the worker through its registry slot, which _stop_live_trades_monitor empties, so a
// stopped worker is no longer returned here.
QThread* WindowTradeMonitor::_live_trades_worker() const {
  return w.workers().slot(QString::fromLatin1(SLOT_LIVE_TRADES_WORKER));
}

// ---- Asking for a poll ---------------------------------------------------------

void WindowTradeMonitor::_schedule_live_trades_poll(bool force) {
  // Starts at most one poll and returns. The result comes back through the queued signal to
  // _apply_live_trades_result, which also starts the poll that was held back in the meantime.
  WindowTradeAccounts& accounts = w.trade_accounts();
  if (!accounts._selected_trade_account_requires_proxy()) return;
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  const std::optional<QString> key = accounts._get_trade_monitor_account_key();
  std::int64_t mapping_id = 0;
  // If the lookup fails the id stays 0 and the poll goes ahead with that.
  guarded([&] { mapping_id = accounts._resolve_proxy_mapping_account_id(); });
  if (c.session.isEmpty() || c.host.isEmpty() || c.port <= 0) {
    _set_connection_lights(QStringLiteral("disconnected"));
    return;
  }
  // The key is what the apply step compares to recognise the account, so nothing is fetched
  // without one.
  if (!key || key->isEmpty()) return;
  // One poll at a time per session: a stopped poll still running on this
  // session holds the request back too (the timer asks again).
  if (_live_trades_poll_inflight || _live_trades_stopped_polls.value(c.session) > 0) {
    // Requests merge: five of them during one poll lead to a single further poll. Force is sticky,
    // so false, true, false ends as true.
    _live_trades_poll_pending = true;
    _live_trades_poll_pending_force = _live_trades_poll_pending_force || force;
    return;
  }
  LiveTradesRequest request;
  request.host = c.host;
  request.port = c.port;
  request.session = c.session;
  request.account_key = *key;
  request.mapping_account_id = mapping_id;
  // Account info is not fetched with each poll; it depends on whether the dock exists and on the
  // age of the last info received.
  request.want_account_info =
      live_trades_account_info_wanted(!_live_trades_window.isNull(), _live_trades_account_info_last_update_ms,
                                      _clock_ms());

  // Set before the worker starts, so a request made from here on is held back and not run in
  // parallel.
  _live_trades_poll_inflight = true;
  // Taken before the fetch begins, so money management later gets the mark as it stood when the
  // rows were asked for, not when they arrived.
  _live_trades_poll_mm_mark = w.chart_trading().position_management().registration_mark();
  // The id tells this poll's result from that of a later one. It is raised before use, which
  // leaves 0 free to mean that no poll is in flight.
  const LiveTradesPollTag tag{++_live_trades_poll_seq, c.session, _live_trades_poll_mm_mark};
  _live_trades_poll_inflight_id = tag.id;
  _live_trades_poll_inflight_session = tag.session;
  _probe("poll");
  auto* worker = new LiveTradesWorker(request, _live_trades_fetch_calls);
  // Delivery is queued to the window's thread, since the apply step changes the snapshot and the
  // widgets.
  QObject::connect(
      worker, &LiveTradesWorker::resultReady, &w,
      [this, tag](const QString& account_key, bool ok, const LiveTradesPayload& positions,
                  const LiveTradesPayload& pending_orders, const LiveTradesPayload& account_info,
                  const QString& error, bool orders_ok, bool account_ok) {
        guarded([&] {
          _apply_live_trades_result(LiveTradesResult{account_key, ok, positions.value, pending_orders.value,
                                                     account_info.value, error, orders_ok, account_ok},
                                    tag);
        });
      },
      Qt::QueuedConnection);
  if (w.workers().start_background_worker(worker, QString::fromLatin1(SLOT_LIVE_TRADES_WORKER))) return;
  // The thread did not start (the registry has let it go): poll here.
  _live_trades_poll_inflight = false;
  _live_trades_poll_inflight_id = 0;
  _live_trades_poll_inflight_session.clear();
  // Fetches on this thread and blocks until done. Without a tag the result counts as the chain's
  // own, and the mark stored above is still in its member for the apply step to take.
  _apply_live_trades_result(run_live_trades_fetch(_live_trades_fetch_calls, request));
}

// ---- Applying a result -----------------------------------------------------------

void WindowTradeMonitor::_apply_live_trades_result(const LiveTradesResult& r,
                                                   const std::optional<LiveTradesPollTag>& tag) {
  // A poll that a stop let go no longer speaks for the chain: its result is
  // applied like any other but neither ends the chain's poll in flight nor
  // starts the next one, so a second chain can never grow from it.
  const bool from_chain = !tag || tag->id == _live_trades_poll_inflight_id;
  // The chain's own result takes the mark from the member and clears it. A stopped poll uses the
  // copy in its tag, because the member may by now belong to a newer poll.
  std::optional<std::uint64_t> mm_mark;
  if (from_chain) {
    _live_trades_poll_inflight = false;
    _live_trades_poll_inflight_id = 0;
    _live_trades_poll_inflight_session.clear();
    mm_mark = std::exchange(_live_trades_poll_mm_mark, std::nullopt);
  } else {
    mm_mark = tag->mm_mark;
    const auto it = _live_trades_stopped_polls.find(tag->session);
    // Gives back the count that the stop added. When it falls from 1 to 0 the entry is erased and
    // the session may be polled again.
    if (it != _live_trades_stopped_polls.end() && --it.value() <= 0) _live_trades_stopped_polls.erase(it);
  }
  WindowTradeAccounts& accounts = w.trade_accounts();
  // The in-flight state is settled above, before the accounts are compared, so a result dropped
  // here cannot leave the chain blocked.
  const QString current = accounts._get_trade_monitor_account_key().value_or(QString());
  // Another account's result: dropped whole, the pending re-poll stays armed.
  if (current != r.account_key) return;

  if (r.ok) {
    // Rows the snapshot already holds as they are are not copied again.
    const bool same_rows = held_filter_keeps(_recently_closed_position_holds, r.positions, _live_trades_positions);
    // Held tickets are taken out before the lists are compared, so a position just closed does not
    // return while the server still reports it.
    Json positions = same_rows ? Json() : _filter_recently_closed_positions(r.positions);
    const std::optional<QString> previous_key = _live_trades_snapshot_account_key;
    std::vector<std::int64_t> previous_tickets;
    // Read before the snapshot is replaced below. If the snapshot belonged to another account, or
    // to none, the list stays empty, so a switch of account does not make the old tickets look
    // closed.
    if (previous_key && *previous_key == current) previous_tickets = trade_row_tickets(_live_trades_positions);
    _set_connection_lights(QStringLiteral("connected"));
    if (!same_rows) _live_trades_positions = std::move(positions);
    _live_trades_snapshot_account_key = current;

    const std::vector<std::int64_t> new_tickets = trade_row_tickets(_live_trades_positions);
    // Sorted lists, not sets: a node per ticket on every poll adds up.
    std::vector<std::int64_t> now_open = new_tickets;
    std::sort(now_open.begin(), now_open.end());
    std::vector<std::int64_t> closed;  // ascending, each once
    // A ticket is closed if it was in the last snapshot and is not in this one: 11, 12, 13
    // followed by 11, 13 gives 12. A ticket already dropped by the local closed hint is not found
    // here; the close handler books its own history refresh.
    for (const std::int64_t t : previous_tickets) {
      if (!std::binary_search(now_open.begin(), now_open.end(), t)) closed.push_back(t);
    }
    std::sort(closed.begin(), closed.end());
    closed.erase(std::unique(closed.begin(), closed.end()), closed.end());
    bool refresh_history = !closed.empty();
    guarded([&] {
      const bool demo = demo::is_demo_session(accounts._mt5_proxy_session.value_or(QString()));
      // Can ask for history even when nothing was closed.
      if (_trade_history_bootstrap_needed(current, previous_key.value_or(QString()), tickets_json(previous_tickets),
                                          tickets_json(new_tickets), demo)) {
        refresh_history = true;
      }
    });
    // If only the orders failed, the last known list stays and the positions are still applied.
    if (r.orders_ok) _live_pending_orders = r.pending_orders;
    const std::int64_t now = _clock_ms();
    // The time moves only when new info arrived, because the next request uses it to decide
    // whether to ask again.
    if (r.account_ok) {
      _live_trades_account_info = r.account_info;
      _live_trades_account_info_last_update_ms = now;
    }
    _live_trades_last_error.clear();
    _live_trades_last_update_ms = now;

    // This and the groups below are guarded separately, so a failure in the histories does not
    // keep the lines or the money management from being updated.
    guarded([&] {
      _track_trade_level_histories_from_positions(current, _live_trades_positions);
      if (!closed.empty()) _mark_trade_level_histories_closed(current, closed);
    });

    // The lines are one unit: a failure skips the rest of the group.
    guarded([&] {
      TradeRaysManager* rays = w.chart_trading()._trade_rays;
      if (rays == nullptr) return;
      for (const std::int64_t t : closed) rays->remove_position_lines(t, current);
      _reconcile_mt5_trade_visuals(current, _live_trades_positions, _live_pending_orders);
      // After a failed orders fetch the list is an old one, so the order lines are left as they
      // are.
      if (r.orders_ok) {
        _probe("pending_sync");
        w.chart_trading()._sync_pending_order_lines(current, _live_trades_positions, _live_pending_orders);
      }
      // The snapshot's own rows, not a copy of them.
      static const Json::array_t no_rows;
      const Json::array_t& rows =
          _live_trades_positions.is_array() ? _live_trades_positions.get_ref<const Json::array_t&>() : no_rows;
      rays->sync_open_positions_cache(rows, current);
      // Pruning is needed only after a close or a change of account. The first result after a stop
      // counts as a change, because the stop clears the stored key.
      if (!closed.empty() || previous_key != std::optional<QString>(current)) rays->prune_positions(rows, current);
    });

    guarded([&] {
      // Works on the filtered snapshot, so a ticket under a close hold is not managed any more.
      w.chart_trading().position_management()._process_money_management_positions(_live_trades_positions, mm_mark);
    });

    if (refresh_history) {
      _probe("history_refresh");
      guarded([&] { _trade_history_refresh(true); });
      // Each follow-up polls and reads the history again, which picks up entries that the
      // immediate refresh came too early for.
      for (const int ms : HISTORY_FOLLOWUPS_MS) guarded([&] { _schedule_trade_monitor_followup(true, ms); });
    }
  } else {
    // The rows and their time stay as they were, so the table keeps showing the last good snapshot
    // next to the error.
    _live_trades_last_error = r.error.isEmpty() ? QStringLiteral("error") : r.error;
    const QString error = _live_trades_last_error;
    guarded([&] { accounts._handle_trade_monitor_error(error, r.account_key); });
  }

  _probe("refresh_windows");
  guarded([&] { _refresh_live_trades_window(); });
  guarded([&] { w.chart_trading()._refresh_pending_orders_window(); });

  if (!from_chain) return;
  // Read and cleared before the timer is armed, so a request that comes in during the wait is
  // handled as a new one.
  const bool pending = _live_trades_poll_pending;
  const bool pending_force = _live_trades_poll_pending_force;
  _live_trades_poll_pending = false;
  _live_trades_poll_pending_force = false;
  if (pending) {
    // A timer and not a direct call, because the apply step may itself be running inside
    // _schedule_live_trades_poll.
    _arm_single_shot(REPOLL_DELAY_MS, [this, pending_force] {
      w._safe_call(QStringLiteral("_schedule_live_trades_poll"), {pending_force});
    });
  }
}

// ---- Bursts and follow-ups ------------------------------------------------------

void WindowTradeMonitor::_kick_trade_sync_burst(bool include_history) {
  // A newer kick makes the steps still waiting from an older one void. With kicks at 0 and 300 ms,
  // the first one's steps at 900 and 2200 find token 1 against 2 and do nothing.
  const std::int64_t token = ++_trade_sync_burst_token;
  for (const int ms : BURST_STEPS_MS) {
    _arm_single_shot(ms, [this, token] {
      // False because the history has its own offsets below.
      w._safe_call(QStringLiteral("_run_trade_sync_burst_step"), {QVariant::fromValue<qlonglong>(token), false});
    });
  }
  if (!include_history) return;
  for (const int ms : BURST_HISTORY_MS) {
    _arm_single_shot(ms, [this, token] {
      guarded([&] {
        if (token != _trade_sync_burst_token) return;
        _probe("history_refresh");
        _trade_history_refresh(true);
      });
    });
  }
}

void WindowTradeMonitor::_run_trade_sync_burst_step(std::int64_t token, bool include_history) {
  if (token != _trade_sync_burst_token) return;
  // A step that falls while a poll is running is not lost; it becomes the pending request.
  _schedule_live_trades_poll(true);
  if (include_history) {
    _probe("history_refresh");
    _trade_history_refresh(true);
  }
}

// Carries no token, so follow-ups do not cancel each other or a burst, and each one booked will
// run.
void WindowTradeMonitor::_schedule_trade_monitor_followup(bool include_history, int delay_ms) {
  auto run = [this, include_history] {
    // Guarded apart from the history refresh, so a poll that cannot be started does not prevent
    // it.
    guarded([&] { _schedule_live_trades_poll(true); });
    if (include_history) {
      _probe("history_refresh");
      guarded([&] { _trade_history_refresh(true); });
    }
  };
  const int delay = std::max(0, delay_ms);
  // A delay of zero or less runs within the caller's own call and not from the event loop.
  if (delay == 0) {
    run();
    return;
  }
  _arm_single_shot(delay, [run] { run(); });
}

// ---- Close holds ------------------------------------------------------------------

void WindowTradeMonitor::_mark_recently_closed_position_hold(std::int64_t ticket, std::int64_t hold_ms) {
  // Marking, testing and filtering share one table of holds and one clock, so a hold ends at the
  // same moment for all of them.
  mark_close_hold(_recently_closed_position_holds, ticket, hold_ms, _clock_ms());
}

bool WindowTradeMonitor::_position_close_hold_active(std::int64_t ticket, std::optional<std::int64_t> now_ms) {
  return close_hold_active(_recently_closed_position_holds, ticket, now_ms.value_or(_clock_ms()));
}

Json WindowTradeMonitor::_filter_recently_closed_positions(const Json& positions) {
  return filter_held_positions(_recently_closed_position_holds, positions, _clock_ms());
}

bool WindowTradeMonitor::_trade_history_bootstrap_needed(const QString& account_key,
                                                         const QString& previous_account_key,
                                                         const Json& previous_tickets, const Json& new_tickets,
                                                         bool is_demo_monitor) {
  return w.trade_history()._trade_history_bootstrap_needed(account_key, previous_account_key, previous_tickets,
                                                           new_tickets, is_demo_monitor);
}
void WindowTradeMonitor::_track_trade_level_histories_from_positions(const QString& account_key,
                                                                     const Json& positions) {
  w.trade_history().recorder()._track_trade_level_histories_from_positions(account_key, positions);
}
void WindowTradeMonitor::_mark_trade_level_histories_closed(const QString& account_key,
                                                            const std::vector<std::int64_t>& tickets) {
  w.trade_history().recorder()._mark_trade_level_histories_closed(account_key, tickets);
}

// ---- Start and stop ------------------------------------------------------------------

void WindowTradeMonitor::_start_live_trades_monitor() {
  // Starting a QTimer that is already active would begin its interval again and put off the next
  // tick.
  if (_live_trades_poll_timer != nullptr && !_live_trades_poll_timer->isActive()) _live_trades_poll_timer->start();
  // Polls at once, so the table does not stay empty until the first tick.
  _schedule_live_trades_poll(true);
}

// Can be called with a poll still running: that poll is detached, not waited for, and the snapshot
// is emptied straight away.
void WindowTradeMonitor::_stop_live_trades_monitor(bool clear_lines) {
  WindowTradeAccounts& accounts = w.trade_accounts();
  // When the lines are kept and a session is still set, the lights keep their last state.
  if (clear_lines || !accounts._mt5_proxy_session) _set_connection_lights(QStringLiteral("disconnected"));
  if (_live_trades_poll_timer != nullptr) _live_trades_poll_timer->stop();
  // Its calls still finish; the result is applied only for a matching account.
  guarded([this] {
    if (QThread* worker = _live_trades_worker()) worker->requestInterruption();
  });
  // Follows the interruption request, which finds the worker through this slot.
  guarded([this] { w.workers().set_slot(QString::fromLatin1(SLOT_LIVE_TRADES_WORKER), nullptr); });
  // Must come before the id and session are cleared. The count holds back new polls on this
  // session until the detached one reports; another session can be polled immediately.
  if (_live_trades_poll_inflight_id != 0) ++_live_trades_stopped_polls[_live_trades_poll_inflight_session];
  _live_trades_poll_inflight_id = 0;
  _live_trades_poll_inflight_session.clear();
  _live_trades_poll_inflight = false;
  _live_trades_positions = Json::array();
  _live_pending_orders = Json::array();
  _live_trades_account_info = Json::object();
  // With no stored key the next result has no earlier tickets to compare, so the rows emptied here
  // are not reported as closed positions.
  _live_trades_snapshot_account_key.reset();
  _live_trades_last_error.clear();
  _live_trades_last_update_ms = 0;
  _live_trades_account_info_last_update_ms = 0;
  guarded([this] { w.chart_trading()._mm_position_management.clear(); });
  // Without this flag the lines and the order states stay, although the snapshot behind them is
  // now empty.
  if (clear_lines) {
    guarded([this] {
      if (TradeRaysManager* rays = w.chart_trading()._trade_rays) {
        rays->clear_all_trade_lines();
        rays->clear_all_pending_order_lines();
      }
    });
    w.chart_trading()._pending_order_states = Json::object();
  }
  // Comes last so that both tables are drawn from the emptied state.
  guarded([this] { _refresh_live_trades_window(); });
  guarded([this] { w.chart_trading()._refresh_pending_orders_window(); });
}

}  // namespace orvanta
