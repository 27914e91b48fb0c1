// The window's side of position modifications from dragged trade lines.

#include <QStatusBar>

#include "ui/window/main_window.h"
#include "ui/window/main_window_trade_rays_host.h"
#include "ui/window/window_trade_monitor.h"

namespace orvanta {

// Returned by value, so the caller holds the list as of this call and asks again after a later
// poll.
Json MainWindowTradeRaysHost::live_trades_positions() { return _w.trade_monitor()._live_trades_positions; }

// The levels stay optional down to the monitor: an unset one is forwarded as unset, not as 0.
bool MainWindowTradeRaysHost::position_modify(std::int64_t ticket, const QString& symbol, std::optional<double> sl,
                                              std::optional<double> tp) {
  return _w.trade_monitor()._proxy_position_modify(ticket, symbol, sl, tp);
}

void MainWindowTradeRaysHost::kick_trade_sync_burst() { _w.trade_monitor()._kick_trade_sync_burst(); }

// With ms at 0, QStatusBar keeps the text until another message replaces or clears it.
void MainWindowTradeRaysHost::show_status(const QString& text, int ms) { _w.statusBar()->showMessage(text, ms); }

}  // namespace orvanta
