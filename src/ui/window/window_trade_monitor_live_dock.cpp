// The Live Trades dock: the table of open positions shown from the monitor's
// snapshot, with its close buttons.

#include <QDockWidget>

#include "ui/trading/live_trades_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

QDockWidget* WindowTradeMonitor::_build_live_trades_dock() {
  auto* dock = new QDockWidget(QStringLiteral("Live Trades"));
  dock->setObjectName(QStringLiteral("liveTradesDock"));
  auto* panel = new LiveTradesPanel(dock);
  dock->setWidget(panel);
  dock->setMinimumSize(320, 180);
  dock->resize(980, 260);
  // Both pointers are set here for the refresh and theme methods, which do nothing until they
  // exist. The poll also looks at the window pointer when it decides whether to ask for account
  // info.
  _live_trades_panel = panel;
  _live_trades_window = dock;
  w.docks()._configure_dock_widget(dock, Qt::BottomDockWidgetArea);
  // The dock is the context object, so the connection ends with it. An empty symbol is passed on
  // as nullopt.
  QObject::connect(panel, &LiveTradesPanel::close_requested, dock, [this](qint64 ticket, const QString& symbol) {
    guarded([&] {
      _request_position_close(ticket, symbol.isEmpty() ? std::nullopt : std::optional<QString>(symbol),
                              QStringLiteral("live"));
    });
  });
  return dock;
}

void WindowTradeMonitor::_refresh_live_trades_window() {
  // A hidden dock costs nothing, so callers may ask for a refresh after each change. The null
  // tests come first because the dock may not have been built.
  if (_live_trades_window.isNull() || _live_trades_panel.isNull() || !_live_trades_window->isVisible()) return;
  LiveTradesSnapshot s;
  // A failed lookup shows as not connected, and the rows are still drawn.
  try {
    s.connected = w.trade_accounts()._selected_trade_account_is_proxy_connected();
  } catch (...) {
    s.connected = false;
  }
  s.positions = _live_trades_positions;
  s.pending_orders = _live_pending_orders;
  s.account_info = _live_trades_account_info;
  s.last_error = _live_trades_last_error;
  s.last_update_ms = _live_trades_last_update_ms;
  s.account_info_last_update_ms = _live_trades_account_info_last_update_ms;
  // Travels with the rows, so a close in progress is known to the panel on each refresh.
  s.close_inflight = _close_position_inflight;
  // The marks come with the rows, so a dock built or shown after a mark
  // still carries it.
  try {
    if (TradeRaysManager* rays = w.chart_trading()._trade_rays) {
      _live_trades_panel->set_stop_missing_tickets(rays->stop_missing_tickets());
    }
  } catch (...) {
  }
  _live_trades_panel->refresh(s);
}

void WindowTradeMonitor::_apply_live_trades_theme() {
  if (_live_trades_window.isNull() || _live_trades_panel.isNull()) return;
  // Any theme name other than "light", in whatever case, passes false.
  _live_trades_panel->_apply_live_trades_theme(w._theme.trimmed().toLower() == QLatin1String("light"));
}

}  // namespace orvanta
