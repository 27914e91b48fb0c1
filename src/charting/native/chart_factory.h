#pragma once

// create_chart_view: the chart a chart panel attaches as its body. It reads
// the requested engine first; the result is always the native view. A failure
// while building the view reaches the caller.

#include <memory>

namespace orvanta {

class NativeChartView;

std::unique_ptr<NativeChartView> create_chart_view();

}  // namespace orvanta
