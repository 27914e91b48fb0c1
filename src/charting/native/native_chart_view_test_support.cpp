/*
 * Replaces a view's trading or drawing tools with given ones, ignoring null. Former drawing tools
 * move to a retired list, so they stay alive after the swap.
 */
#include "charting/native/chart_drawing_tools.h"
#include "charting/native/chart_trading_tools.h"
#include "charting/native/native_chart_view.h"

namespace orvanta {

void NativeChartView::_install_test_companion(std::unique_ptr<ChartTradingTools> tools) {
  if (tools) _trading_tools = std::move(tools);
}

void NativeChartView::_install_test_companion(std::unique_ptr<ChartDrawingTools> tools) {
  if (!tools) return;
  _retired_drawing_tools.push_back(std::move(_drawing_tools));
  _drawing_tools = std::move(tools);
}

}  // namespace orvanta
