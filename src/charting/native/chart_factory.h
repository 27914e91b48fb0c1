#pragma once

// create_chart_view: the chart a chart panel attaches as its body. It reads
// the requested engine first; the result is always the native view, built
// with its drawing and chart-trading companions. A failure while building
// the view reaches the caller.

#include <memory>

#include "charting/view/native_chart_view.h"

namespace orvanta {

// The drawing companion first, then the chart-trading companion, which is
// given the drawing companion.
ChartCompanions make_chart_companions(NativeChartView& view);

std::unique_ptr<NativeChartView> create_chart_view();

}  // namespace orvanta
