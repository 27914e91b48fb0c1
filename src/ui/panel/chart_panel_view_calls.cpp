/*
 * Passes the panel's requests on to the drawing tools or trading tools held by a chart view. The
 * tools pointer is asked for again on every call and never kept, so nothing here can outlive a
 * companion that the view drops or replaces. All the functions return void, so a caller cannot
 * tell whether a request reached a companion.
 */
#include "ui/panel/chart_panel_view_calls.h"

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

void view_clear_all_drawings(NativeChartView& view) {
  if (auto* tools = view.drawing_tools()) tools->clear_all_drawings();
}

void view_set_tools_panel_anchor(NativeChartView& view, int left, int top, int width, int height) {
  if (auto* tools = view.drawing_tools()) tools->set_tools_panel_anchor(left, top, width, height);
}

void view_toggle_tools(NativeChartView& view) {
  if (auto* tools = view.drawing_tools()) tools->toggle_tools();
}

void view_set_magic_trade_mode(NativeChartView& view, bool enabled, const QString& order_type) {
  if (auto* tools = view.trading_tools()) tools->set_magic_trade_mode(enabled, order_type);
}

void view_set_parallel_trade_mode(NativeChartView& view, bool enabled) {
  if (auto* tools = view.trading_tools()) tools->set_parallel_trade_mode(enabled);
}

void view_clear_parallel_trade_draft(NativeChartView& view) {
  if (auto* tools = view.trading_tools()) tools->clear_parallel_trade_draft();
}

}  // namespace orvanta
