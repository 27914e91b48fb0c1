#include "charting/native/chart_factory.h"

#include "charting/native/chart_engine.h"
#include "charting/native/native_chart_view.h"

namespace orvanta {

std::unique_ptr<NativeChartView> create_chart_view() {
  (void)get_requested_chart_engine();
  return std::make_unique<NativeChartView>();
}

}  // namespace orvanta
