// Placeholders for the Fibonacci and risk/reward level bands of drafts.
// Drafts call them by these names; each does the least until its real body
// arrives.

#include <QGraphicsItem>

#include "charting/native/chart_drawing_tools.h"

namespace orvanta {

QList<QGraphicsItem*> ChartDrawingTools::_build_fib_overlay_items(const Json&, bool) { return {}; }

QList<QGraphicsItem*> ChartDrawingTools::_build_rr_overlay_items(const Json&, bool) { return {}; }

}  // namespace orvanta
