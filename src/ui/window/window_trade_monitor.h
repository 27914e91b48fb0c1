#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QDockWidget>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include "core/json_text.h"
#include "ui/window/live_trades_worker.h"
#include "ui/window/window_feature.h"

class QTimer;

namespace orvanta {

class ChartPanel;
class LiveTradesPanel;

// Live trades: the poll and its timer, the position actions and the Live
// Trades dock. The trade history is a feature of its own (WindowTradeHistory);
// the poll reaches it through the history hooks below.
class WindowTradeMonitor : public WindowFeature {
 public:
  explicit WindowTradeMonitor(MainWindow& window);

  // Live trades.
  bool _live_trades_poll_inflight = false;
  // Money management's registration mark when the poll in flight asked for
  // its positions.
  std::optional<std::uint64_t> _live_trades_poll_mm_mark;
  // The chain's poll in flight (0: none, or not started by a worker) and its
  // session. A stop hands it to the stopped polls: its result no longer
  // speaks for the chain, and until it arrives no poll of its session starts.
  std::uint64_t _live_trades_poll_seq = 0;
  std::uint64_t _live_trades_poll_inflight_id = 0;
  QString _live_trades_poll_inflight_session;
  QHash<QString, int> _live_trades_stopped_polls;
  bool _live_trades_poll_pending = false;
  bool _live_trades_poll_pending_force = false;
  Json _live_trades_positions = Json::array();
  Json _live_pending_orders = Json::array();
  std::optional<QString> _live_trades_snapshot_account_key;
  QString _live_trades_last_error;
  QString _live_trades_account_info_last_error;
  std::int64_t _live_trades_last_update_ms = 0;
  std::int64_t _live_trades_account_info_last_update_ms = 0;
  Json _live_trades_account_info = Json::object();
  QSet<std::int64_t> _close_position_inflight;
  Json _recently_closed_position_holds = Json::object();
  std::int64_t _trade_sync_burst_token = 0;
  QTimer* _live_trades_poll_timer = nullptr;
  QPointer<QDockWidget> _live_trades_window;
  QPointer<LiveTradesPanel> _live_trades_panel;

  // Constructor step 3: the state and the poll timer (not started).
  void init_state_and_timers();

  void _schedule_live_trades_poll(bool force = false);

  void _open_live_trades_window();
  QDockWidget* _build_live_trades_dock();
  void _refresh_live_trades_window();
  void _apply_live_trades_theme();
  // The history fetch the poll asks for (WindowTradeHistory's).
  void _trade_history_refresh(bool force = true);

  // The live-trades monitor. Stop: both lights off when clear_lines is set or
  // no session is held; the poll's state and money management's position
  // states emptied, with clear_lines also every trade line and pending-order
  // state. Start: the 500 ms timer and a poll at once.
  void _stop_live_trades_monitor(bool clear_lines = false);
  void _start_live_trades_monitor();

  // ---- Positions for money management ----
  // Sends position.modify through the symbol mapping (blocking), shows the
  // outcome and, on success, lets money management register the position.
  bool _proxy_position_modify(std::int64_t ticket, const std::optional<QString>& symbol, std::optional<double> sl,
                              std::optional<double> tp);
  // The row of the last poll, else (with refresh) a blocking positions.list;
  // nothing with the error text otherwise.
  std::pair<std::optional<Json>, QString> _find_open_position_snapshot(std::int64_t ticket,
                                                                       const std::optional<QString>& symbol,
                                                                       bool refresh);
  // Polls at 0, 220, 900 and 2200 ms (with history, refreshes at 120, 850
  // and 1850 ms); a newer burst cancels the steps of older ones.
  void _kick_trade_sync_burst(bool include_history = false);
  ChartPanel* _get_panel_by_chart_id(int chart_id);

  // ---- Position actions (window_trade_monitor_actions.cpp) ----
  // Removes the stop ("sl") or the target ("tp"): 0 for it, the other kept.
  void _cancel_position_level(std::int64_t ticket, const std::optional<QString>& symbol, const QString& role);
  // Starts the full close on a worker, at most one per ticket; the outcome
  // arrives later on the GUI thread.
  void _request_position_close(std::int64_t ticket, const std::optional<QString>& symbol,
                               const QString& source = QStringLiteral("ui"));
  void _on_position_close_result(std::int64_t ticket, bool ok, const QString& error);
  // A partial-close volume on the 0.01 grid, with the symbol's limits when
  // connected; none when no valid volume exists.
  std::optional<double> _quantize_partial_close_volume(const std::optional<QString>& symbol,
                                                       std::optional<double> current_volume,
                                                       std::optional<double> requested_volume,
                                                       const std::optional<QString>& mode);
  // Local edits of the live positions snapshot until the next poll.
  void _apply_local_position_open_hint(const Json& row);
  void _apply_local_position_volume_hint(std::int64_t ticket, double volume);
  void _apply_local_position_closed_hint(std::int64_t ticket);
  void _register_position_action_operations(SafeDispatch& dispatch);
  // The hints' clock; tests set it.
  std::function<std::int64_t()> _position_actions_now_ms;
  // ---- The live trades poll loop (window_trade_monitor_poll*.cpp) ----
  // Seams for tests: the wall clock in epoch ms, the single-shot timer, the
  // three trading calls of a poll and a probe told of each poll started, each
  // pending-order sync and each refresh the apply step asks for.
  std::function<std::int64_t()> _now_ms;
  std::function<void(int ms, std::function<void()> fn)> _single_shot;
  LiveTradesFetchCalls _live_trades_fetch_calls;
  std::function<void(const QString& event)> _live_trades_probe;

  void init_live_trades_poll();
  QThread* _live_trades_worker() const;
  // Which poll a worker's result answers; without one the result is the
  // chain's own.
  struct LiveTradesPollTag {
    std::uint64_t id = 0;
    QString session;
    std::optional<std::uint64_t> mm_mark;
  };
  void _apply_live_trades_result(const LiveTradesResult& result,
                                 const std::optional<LiveTradesPollTag>& tag = std::nullopt);
  void _run_trade_sync_burst_step(std::int64_t token, bool include_history = false);
  void _schedule_trade_monitor_followup(bool include_history = false, int delay_ms = 260);
  void _mark_recently_closed_position_hold(std::int64_t ticket, std::int64_t hold_ms = 7000);
  bool _position_close_hold_active(std::int64_t ticket, std::optional<std::int64_t> now_ms = std::nullopt);
  Json _filter_recently_closed_positions(const Json& positions);
  // History hooks, answered by WindowTradeHistory and its trace recorder.
  bool _trade_history_bootstrap_needed(const QString& account_key, const QString& previous_account_key,
                                       const Json& previous_tickets, const Json& new_tickets, bool is_demo_monitor);
  void _track_trade_level_histories_from_positions(const QString& account_key, const Json& positions);
  void _mark_trade_level_histories_closed(const QString& account_key, const std::vector<std::int64_t>& tickets);

  // ---- Reconcile (window_trade_monitor_reconcile.cpp) ----
  void _reconcile_mt5_trade_visuals(const std::optional<QString>& account_key, const Json& positions,
                                    const Json& pending_orders);
  std::vector<int> _candidate_chart_ids_for_symbol(const QString& symbol);
  bool _chart_id_matches_symbol(int chart_id, const QString& symbol);
  // `current_orders` null: the last polled pending orders.
  std::int64_t _resolve_pending_order_ticket(const QString& client_tag, const std::optional<QString>& symbol,
                                             const Json& current_orders = Json(), bool refresh_proxy = false);

  void register_operations(SafeDispatch& dispatch) override;

 private:
  std::int64_t _clock_ms() const;
  void _arm_single_shot(int ms, std::function<void()> fn);
  void _probe(const char* event);
  void _set_connection_lights(const QString& state);
};

}  // namespace orvanta
