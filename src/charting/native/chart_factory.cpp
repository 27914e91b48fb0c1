/*
 * Builds a chart view whose drawing and trading companions come from a callback handed to the
 * view's constructor.
 */
#include "charting/native/chart_factory.h"

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/native/chart_engine.h"
#include "charting/trading/chart_trading_tools.h"

namespace orvanta {

ChartCompanions make_chart_companions(NativeChartView& view) {
  auto drawing = std::make_unique<ChartDrawingTools>(view);
  auto trading = std::make_unique<ChartTradingTools>(view, *drawing);
  ChartCompanions companions;
  // The plain pointers are taken before the moves below, which leave both local owners null; they
  // point to the objects that companions then owns.
  companions.drawing_tools = drawing.get();
  companions.trading_tools = trading.get();
  companions.drawing = std::move(drawing);
  companions.trading = std::move(trading);
  return companions;
}

std::unique_ptr<NativeChartView> create_chart_view() {
  (void)get_requested_chart_engine();
  return std::make_unique<NativeChartView>(&make_chart_companions);
}

}  // namespace orvanta
