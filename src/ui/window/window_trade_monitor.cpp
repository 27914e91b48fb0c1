#include "ui/window/window_trade_monitor.h"

#include <QDockWidget>
#include <QTimer>

#include "ui/window/main_window.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowTradeMonitor::WindowTradeMonitor(MainWindow& window) : WindowFeature(window) {}

void WindowTradeMonitor::init_state_and_timers() {
  _live_trades_poll_timer = new QTimer(&w);
  _live_trades_poll_timer->setInterval(500);
  _live_trades_poll_timer->setSingleShot(false);
  QObject::connect(_live_trades_poll_timer, &QTimer::timeout, &w,
                   [this] { w._safe_call(QStringLiteral("_schedule_live_trades_poll")); });

  _trade_history_window_refresh_timer = new QTimer(&w);
  _trade_history_window_refresh_timer->setSingleShot(true);
  QObject::connect(_trade_history_window_refresh_timer, &QTimer::timeout, &w,
                   [this] { guarded([this] { _drain_trade_history_window_refresh_queue(); }); });

  _trade_history_rr_candles_apply_timer = new QTimer(&w);
  _trade_history_rr_candles_apply_timer->setSingleShot(true);
  QObject::connect(_trade_history_rr_candles_apply_timer, &QTimer::timeout, &w,
                   [this] { guarded([this] { _apply_trade_history_rr_candles_from_ui(); }); });
}

void WindowTradeMonitor::_schedule_live_trades_poll(bool) {}
void WindowTradeMonitor::_apply_trade_history_startup_pref() {}
void WindowTradeMonitor::_drain_trade_history_window_refresh_queue() {}
void WindowTradeMonitor::_apply_trade_history_rr_candles_from_ui() {}

void WindowTradeMonitor::_open_live_trades_window() {
  if (_live_trades_window.isNull()) {
    QDockWidget* dock = _build_live_trades_dock();
    if (dock != nullptr && _trade_history_window != nullptr) w.tabifyDockWidget(_trade_history_window, dock);
    guarded([this] { _apply_live_trades_theme(); });
  }
  if (_live_trades_window.isNull()) return;
  w.docks()._show_dock(_live_trades_window);
  guarded([this] { _refresh_live_trades_window(); });
  guarded([this] { _schedule_live_trades_poll(true); });
}

QDockWidget* WindowTradeMonitor::_build_live_trades_dock() {
  QDockWidget* dock = WindowDocks::new_bare_dock(QStringLiteral("Live Trades"), QStringLiteral("liveTradesDock"));
  _live_trades_window = dock;
  w.docks()._configure_dock_widget(dock, Qt::BottomDockWidgetArea);
  return dock;
}

void WindowTradeMonitor::_refresh_live_trades_window() {}

void WindowTradeMonitor::_refresh_trade_history_window() {}

bool WindowTradeMonitor::_request_trade_history_refresh(bool) { return false; }

void WindowTradeMonitor::_stop_live_trades_monitor(bool clear_lines) {
  if (_live_trades_poll_timer != nullptr) _live_trades_poll_timer->stop();
  WindowTradeAccounts& accounts = w.trade_accounts();
  if (clear_lines || !accounts._mt5_proxy_session) {
    guarded([this] {
      w.status()._proxy_server_status = QStringLiteral("disconnected");
      w.status()._mt_server_status = QStringLiteral("disconnected");
      w.status()._refresh_connection_status_indicators();
    });
  }
  _live_trades_positions = Json::array();
  _live_pending_orders = Json::array();
  _live_trades_account_info = Json::object();
  w.chart_trading()._mm_position_management = Json::object();
  if (clear_lines) w.chart_trading()._pending_order_states = Json::object();
}

void WindowTradeMonitor::_start_live_trades_monitor() {}
void WindowTradeMonitor::_apply_live_trades_theme() {}

void WindowTradeMonitor::_open_trade_history_window() {
  if (_trade_history_window.isNull()) {
    QDockWidget* dock = _build_trade_history_dock();
    if (dock != nullptr && _live_trades_window != nullptr) w.tabifyDockWidget(_live_trades_window, dock);
    guarded([this] { _apply_trade_history_theme(); });
  }
  if (_trade_history_window.isNull()) return;
  _trade_history_window_opened = true;
  w.docks()._show_dock(_trade_history_window);
  guarded([this] { _trade_history_refresh(true); });
}

QDockWidget* WindowTradeMonitor::_build_trade_history_dock() {
  QDockWidget* dock =
      WindowDocks::new_bare_dock(QStringLiteral("Trade History"), QStringLiteral("tradeHistoryDock"));
  _trade_history_window = dock;
  w.docks()._configure_dock_widget(dock, Qt::BottomDockWidgetArea);
  return dock;
}

void WindowTradeMonitor::_trade_history_refresh(bool) {}
void WindowTradeMonitor::_apply_trade_history_theme() {}

void WindowTradeMonitor::register_operations(SafeDispatch& dispatch) {
  dispatch.add(QStringLiteral("_schedule_live_trades_poll"),
               [this](const QVariantList& a) { _schedule_live_trades_poll(a.value(0).toBool()); });
  dispatch.add_simple(QStringLiteral("_open_live_trades_window"), [this] { _open_live_trades_window(); });
  dispatch.add_simple(QStringLiteral("_open_trade_history_window"), [this] { _open_trade_history_window(); });
  dispatch.add(QStringLiteral("_trade_history_refresh"),
               [this](const QVariantList& a) { _trade_history_refresh(a.value(0).toBool()); });
  // Entries of the history dock and the trade sync burst, not built yet.
  for (const char* name :
       {"_run_trade_sync_burst_step", "_on_trade_history_range_changed", "_on_trade_history_datetime_edited",
        "_on_trade_history_refresh_clicked", "_on_trade_history_header_clicked",
        "_on_trade_history_table_cell_clicked", "_on_trade_history_show_on_chart_toggled",
        "_on_trade_history_rr_candles_input_changed", "_on_trade_history_dock_visibility_changed",
        "_request_position_close"}) {
    dispatch.add(QString::fromLatin1(name), [](const QVariantList&) {});
  }
}

}  // namespace orvanta
