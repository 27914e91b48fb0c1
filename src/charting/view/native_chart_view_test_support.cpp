#include "charting/view/native_chart_view.h"

namespace orvanta {

void NativeChartView::_install_test_trading_layer(std::unique_ptr<ChartTradingLayer> layer, ChartTradingTools* typed) {
  if (!layer) return;
  _trading_layer = std::move(layer);
  _trading_tools_typed = typed;
}

void NativeChartView::_install_test_drawing_layer(std::unique_ptr<ChartDrawingLayer> layer, ChartDrawingTools* typed) {
  if (!layer) return;
  _retired_drawing_layers.push_back(std::move(_drawing_layer));
  _drawing_layer = std::move(layer);
  _drawing_tools_typed = typed;
  // The trading companion asks the drawing companion that is in place.
  if (_trading_layer && typed) _trading_layer->_rebind_drawing_tools(*typed);
}

}  // namespace orvanta
