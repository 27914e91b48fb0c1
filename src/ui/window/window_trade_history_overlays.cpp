// The trade history's records on the chart views: one list per panel from
// the closed rows whose symbol is the panel's.
#include <algorithm>

#include "charting/trading/chart_trading_tools.h"
#include "charting/view/native_chart_view.h"
#include "ui/history/trade_history_overlays.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

constexpr int INTERACTION_REDRAW_MS = 30;

ChartTradingTools* tools_of(ChartPanel* panel) {
  if (panel == nullptr || panel->view == nullptr) return nullptr;
  return panel->view->trading_tools();
}

}  // namespace

int WindowTradeHistory::_trade_history_rr_candle_count() const {
  return _trade_history_rr_candles >= 1 ? _trade_history_rr_candles : 3;
}

void WindowTradeHistory::_clear_trade_history_chart_overlays() {
  for (ChartPanel* panel : w.workspace()._panels) {
    if (ChartTradingTools* tools = tools_of(panel)) guarded([tools] { tools->clear_history_trade_overlays(); });
  }
}

void WindowTradeHistory::_refresh_trade_history_chart_overlays() {
  const QList<ChartPanel*> panels = w.workspace()._panels;
  if (panels.isEmpty()) return;
  if (!_trade_history_show_on_chart_enabled) {
    _clear_trade_history_chart_overlays();
    return;
  }
  if (_trade_history_chart_interaction_active()) {
    // The redraw ends with this rebuild once the drag or press is over.
    _schedule_trade_history_window_refresh(INTERACTION_REDRAW_MS);
    return;
  }
  const Json rows = _trade_history_rows;
  const std::int64_t selected = _trade_history_selected_trade_id;
  const int candles = _trade_history_rr_candle_count();
  const QString theme = w._theme;
  for (ChartPanel* panel : panels) {
    ChartTradingTools* tools = tools_of(panel);
    if (tools == nullptr) continue;
    guarded([&] {
      tools->set_history_trade_overlays(
          _trade_history_overlay_items_for_symbol(rows, panel->symbol(), selected, candles, theme));
    });
  }
}

}  // namespace orvanta
