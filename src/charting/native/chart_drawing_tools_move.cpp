// Moving drawings: the start and end of an item move, the body drag of fib
// and rr drawings, the Shift edit of a trend's end and geometry signatures.

#include "charting/native/chart_drawing_tools.h"
#include "charting/native/native_chart_view.h"

namespace orvanta {

bool ChartDrawingTools::_maybe_begin_trend_shift_edit_session(const QString&, double, double, double, double) {
  return false;
}

}  // namespace orvanta
