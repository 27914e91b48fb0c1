/*
 * Sets up the live trades poll timer, opens the live trades dock, sends stop and target changes to
 * the trade account, and finds positions and chart panels by id. Account calls go through the
 * connection held by the trade accounts feature and block until they return. Position lookups try
 * the last polled rows before asking the account. The timer reaches the poll by name, so the
 * operations registered at the end must be in place before it is started.
 */
#include "ui/window/window_trade_monitor.h"

#include <QDockWidget>
#include <QStatusBar>
#include <QTimer>

#include "trading/position_management.h"
#include "ui/history/trade_level_trace_recorder.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_workspace.h"

#include "ui/window/main_window.h"
#include "ui/window/position_action_rules.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_history.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowTradeMonitor::WindowTradeMonitor(MainWindow& window) : WindowFeature(window) {}

// The window owns the timer, which repeats every 500 ms once started; nothing here starts it.
void WindowTradeMonitor::init_state_and_timers() {
  _live_trades_poll_timer = new QTimer(&w);
  _live_trades_poll_timer->setInterval(500);
  _live_trades_poll_timer->setSingleShot(false);
  // No argument is passed, so the registered operation reads false and a timer tick is an unforced
  // poll.
  QObject::connect(_live_trades_poll_timer, &QTimer::timeout, &w,
                   [this] { w._safe_call(QStringLiteral("_schedule_live_trades_poll")); });

  init_live_trades_poll();
}


void WindowTradeMonitor::_open_live_trades_window() {
  if (_live_trades_window.isNull()) {
    QDockWidget* dock = _build_live_trades_dock();
    QDockWidget* history = w.trade_history()._trade_history_window;
    // Mirrors the history dock's opening: whichever of the two is built second is tabbed onto the
    // first.
    if (dock != nullptr && history != nullptr) w.tabifyDockWidget(history, dock);
    guarded([this] { _apply_live_trades_theme(); });
  }
  if (_live_trades_window.isNull()) return;
  w.docks()._show_dock(_live_trades_window);
  guarded([this] { _refresh_live_trades_window(); });
  // Forced, unlike the timer's polls, and requested after the rows already held have been drawn.
  guarded([this] { _schedule_live_trades_poll(true); });
}

void WindowTradeMonitor::_trade_history_refresh(bool force) { w.trade_history()._trade_history_refresh(force); }

// Returns true only if the account accepted the change. Missing connection data and a refused
// change both return false with a status bar message.
bool WindowTradeMonitor::_proxy_position_modify(std::int64_t ticket, const std::optional<QString>& symbol,
                                                std::optional<double> sl, std::optional<double> tp) {
  WindowTradeAccounts& accounts = w.trade_accounts();
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  if (c.host.isEmpty() || c.port <= 0 || c.session.isEmpty()) {
    w.statusBar()->showMessage(QStringLiteral("Cannot modify position: not connected to a Trade Account."), 8000);
    return false;
  }
  // An absent symbol is sent as an empty string, while absent levels stay absent, which keeps them
  // distinct from a level of 0.
  const ProxyCallResult r =
      accounts._proxy_position_modify_blocking(c.host, c.port, c.session, ticket, symbol.value_or(QString()), sl, tp);
  if (!r.ok) {
    const QString error = r.error.isEmpty() ? QStringLiteral("error") : r.error;
    w.statusBar()->showMessage(QStringLiteral("Modify failed (ticket=%1): %2").arg(ticket).arg(error), 9000);
    return false;
  }
  w.statusBar()->showMessage(position_modify_success_text(ticket, sl, tp), 7000);
  // An absent level was not part of the modify; 0 removed it.
  guarded([&] {
    w.trade_history().recorder()._record_trade_level_modify_result(
        accounts._get_trade_monitor_account_key().value_or(QString()), _live_trades_positions, ticket, sl, tp);
  });
  // Guarded apart from the history record, so a failure in either step stops neither the other nor
  // the true result: the account has already accepted the change.
  guarded([&] {
    w.chart_trading().position_management()._mm_maybe_register_after_position_level_modify(ticket, symbol, sl, tp);
  });
  return true;
}

// Returns a copy of the matching row with an empty error text, or no row with a reason. The copy
// stays valid when a later poll replaces the snapshot.
std::pair<std::optional<Json>, QString> WindowTradeMonitor::_find_open_position_snapshot(
    std::int64_t ticket, const std::optional<QString>& symbol, bool refresh) {
  if (ticket <= 0) return {std::nullopt, QStringLiteral("ticket is required")};
  // Trimmed and upper-cased on both sides, so " eurusd " matches a row holding "EURUSD".
  const QString want = symbol.value_or(QString()).trimmed().toUpper();
  auto match = [&](const Json& row) {
    if (!row.is_object()) return false;
    std::int64_t t = mm_whole(mm_member(row, "ticket")).value_or(0);
    // A row whose "ticket" is missing, not readable as a whole number or 0 is identified by
    // "position" instead: ticket 0 with position 71 matches a request for 71.
    if (t == 0) t = mm_whole(mm_member(row, "position")).value_or(0);
    if (t != ticket) return false;
    const Json& s = mm_member(row, "symbol");
    // Without a wanted symbol the ticket alone decides; with one, a row whose symbol is not a
    // string never matches.
    return want.isEmpty() ||
           (s.is_string() && QString::fromStdString(s.get<std::string>()).trimmed().toUpper() == want);
  };
  for (const Json& row : _live_trades_positions) {
    if (match(row)) return {row, QString()};
  }
  // Callers that must not block pass refresh as false and get only what the last poll held.
  if (!refresh) return {std::nullopt, QStringLiteral("position not found")};
  WindowTradeAccounts& accounts = w.trade_accounts();
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  if (c.host.isEmpty() || c.port <= 0 || c.session.isEmpty()) return {std::nullopt, QStringLiteral("not connected")};
  const ProxyCallResult r = accounts._proxy_positions_list_blocking(c.host, c.port, c.session, want);
  if (!r.ok) return {std::nullopt, r.error};
  // A successful reply that is not an array ends as "position not found", the same as a list
  // without the ticket.
  if (r.result.is_array()) {
    for (const Json& row : r.result) {
      if (match(row)) return {row, QString()};
    }
  }
  return {std::nullopt, QStringLiteral("position not found")};
}

// Ids of 0 or below match no panel. The workspace's list may hold null entries, which are skipped.
ChartPanel* WindowTradeMonitor::_get_panel_by_chart_id(int chart_id) {
  if (chart_id <= 0) return nullptr;
  for (ChartPanel* panel : w.workspace()._panels) {
    if (panel != nullptr && panel->chart_id == chart_id) return panel;
  }
  return nullptr;
}

void WindowTradeMonitor::register_operations(SafeDispatch& dispatch) {
  // Qt's value() yields an invalid variant for a missing argument, which converts to false or 0,
  // so callers may leave arguments out.
  dispatch.add(QStringLiteral("_schedule_live_trades_poll"),
               [this](const QVariantList& a) { _schedule_live_trades_poll(a.value(0).toBool()); });
  dispatch.add_simple(QStringLiteral("_open_live_trades_window"), [this] { _open_live_trades_window(); });
  dispatch.add(QStringLiteral("_run_trade_sync_burst_step"), [this](const QVariantList& a) {
    _run_trade_sync_burst_step(a.value(0).toLongLong(), a.value(1).toBool());
  });
  _register_position_action_operations(dispatch);
}

}  // namespace orvanta
