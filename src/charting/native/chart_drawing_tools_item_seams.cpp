// Placeholders for items that other drawing work builds (arrow heads, the
// Fibonacci and risk/reward guide pens and level bands). Drafts call them
// by these names; each does the least until its real body arrives.

#include <QGraphicsItem>

#include "charting/native/chart_drawing_tools.h"

namespace orvanta {

std::pair<QVector<double>, QVector<double>> ChartDrawingTools::_arrow_head_polygon(double, double, double, double,
                                                                                 double) const {
  return {};
}

QGraphicsItem* ChartDrawingTools::_build_arrow_head_item(const QColor&, double) { return nullptr; }

void ChartDrawingTools::_set_arrow_head_item_points(QGraphicsItem*, const QVector<double>&, const QVector<double>&) {}

QPen ChartDrawingTools::_fib_guide_pen(const Json& shape, bool selected) const {
  return _shape_pen(shape, selected).value_or(QPen());
}

QPen ChartDrawingTools::_rr_guide_pen(const Json& shape, bool selected) const {
  return _shape_pen(shape, selected).value_or(QPen());
}

QList<QGraphicsItem*> ChartDrawingTools::_build_fib_overlay_items(const Json&, bool) { return {}; }

QList<QGraphicsItem*> ChartDrawingTools::_build_rr_overlay_items(const Json&, bool) { return {}; }

}  // namespace orvanta
