/*
 * Connects the trade line manager to the real window: it looks up panels, account, connection,
 * symbol data and time, and wraps a panel's chart view for the manager. Panels are found by chart
 * id in the workspace's current list on each call, so no panel pointer is kept. The view wrapper
 * is a single shared object that panel_view points at the requested chart, so a caller has to
 * finish with one view before asking for the next.
 */
#include "ui/window/main_window_trade_rays_host.h"

#include <QDateTime>
#include <QTimer>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_view.h"
#include "storage/candle_store.h"
#include "trading/proxy/proxy_client.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_workspace.h"

namespace orvanta {

ProxyCallResult TradeRaysHost::symbol_info(const Connection& c, const QString& symbol) {
  return _proxy_symbol_info_blocking_static(c.host, c.port, c.session, symbol);
}

// The pointer is a QPointer and turns null when the view is deleted, which is why the methods
// below test it on each call.
void ChartViewTradeLines::set_view(NativeChartView* view) { _view = view; }

void ChartViewTradeLines::set_trade_positions_state(const QString& payload_json, bool emit_change) {
  if (_view) _view->set_trade_positions_state(payload_json, emit_change);
}

QString ChartViewTradeLines::export_drawings_state() const {
  // An empty string means there is no view or no drawing tools, which is not the same as a chart
  // without drawings.
  if (!_view || _view->drawing_tools() == nullptr) return QString();
  return _view->drawing_tools()->export_drawings_state();
}

void ChartViewTradeLines::replace_trade_overlays_and_set_drawings(const QString& payload_json) {
  if (!_view || _view->drawing_tools() == nullptr) return;
  // The flag has to be raised before this call, so that it is already in force while the new
  // drawings are taken in.
  _view->_replace_managed_trade_overlays_once = true;
  _view->drawing_tools()->set_drawings_state(payload_json, true);
}

namespace {

ChartPanel* panel_by_chart_id(MainWindow& w, int chart_id) {
  // Ids of zero or below match no panel; panel_chart_ids reports 0 for an empty slot.
  if (chart_id <= 0) return nullptr;
  for (ChartPanel* p : w.workspace()._panels) {
    if (p != nullptr && p->chart_id == chart_id) return p;
  }
  return nullptr;
}

}  // namespace

std::vector<int> MainWindowTradeRaysHost::panel_chart_ids() const {
  std::vector<int> out;
  // Empty slots are kept as 0 so that positions match the panel list: panels 4, none, 7 give 4, 0,
  // 7.
  for (ChartPanel* p : _w.workspace()._panels) out.push_back(p != nullptr ? p->chart_id : 0);
  return out;
}

std::optional<int> MainWindowTradeRaysHost::chart_id_at_index(int index) const {
  const QList<ChartPanel*>& panels = _w.workspace()._panels;
  // A bad index and an empty slot both give no value, while panel_chart_ids gives 0 for the slot.
  if (index < 0 || index >= panels.size() || panels.at(index) == nullptr) return std::nullopt;
  return panels.at(index)->chart_id;
}

bool MainWindowTradeRaysHost::has_panel(int chart_id) const { return panel_by_chart_id(_w, chart_id) != nullptr; }

QString MainWindowTradeRaysHost::panel_symbol(int chart_id) const {
  ChartPanel* p = panel_by_chart_id(_w, chart_id);
  return p != nullptr ? p->symbol() : QString();
}

TradeLinesView* MainWindowTradeRaysHost::panel_view(int chart_id) {
  ChartPanel* p = panel_by_chart_id(_w, chart_id);
  if (p == nullptr || p->view == nullptr) return nullptr;
  // Retargets the shared adapter: after panel_view(3) and then panel_view(5), the pointer from the
  // first call drives chart 5 as well.
  _view_adapter.set_view(p->view);
  return &_view_adapter;
}

std::optional<QString> MainWindowTradeRaysHost::monitor_account_key() {
  return _w.trade_accounts()._get_trade_monitor_account_key();
}

const Json& MainWindowTradeRaysHost::pending_order_states() const { return _w.chart_trading()._pending_order_states; }

QString MainWindowTradeRaysHost::theme_mode() const { return _w._theme; }

TradeRaysHost::Connection MainWindowTradeRaysHost::connection() const {
  const WindowTradeAccounts::ProxyConnection c = _w.trade_accounts()._get_proxy_chart_connection();
  return {c.host, c.port, c.session};
}

std::optional<ChartSymbolMetadata> MainWindowTradeRaysHost::chart_symbol_metadata(const QString& symbol) {
  return _w._store.get_chart_symbol_metadata(symbol);
}

std::int64_t MainWindowTradeRaysHost::now_ms() const {
  // An injected clock wins over the system clock when one is set.
  return _now_ms ? _now_ms() : QDateTime::currentMSecsSinceEpoch();
}

void MainWindowTradeRaysHost::single_shot(int ms, std::function<void()> fn) {
  // Qt drops the call if the context object is destroyed before the time is up, so fn may rely on
  // what lives as long as that object. Exceptions end here because they must not pass through Qt's
  // event loop.
  QTimer::singleShot(ms, _context, [fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
    }
  });
}

}  // namespace orvanta
