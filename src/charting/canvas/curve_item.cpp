/*
 * Keeps the points with bounds worked out once per setData(). The margin for the pen is added at
 * each query, because its size in data units depends on the zoom; hence viewTransformChanged()
 * announces a geometry change.
 */
#include "charting/canvas/curve_item.h"

#include <cmath>

#include <QPainter>

namespace orvanta::canvas {

CurveItem::CurveItem(QGraphicsItem* parent) : GraphicsObject(parent), pen_(Qt::white) {
  pen_.setCosmetic(true);
  setAcceptedMouseButtons(Qt::NoButton);
}

void CurveItem::setData(const QVector<double>& xs, const QVector<double>& ys) {
  // Must come before the points change, while boundingRect() still gives the old area.
  prepareGeometryChange();
  points_.clear();
  const qsizetype n = std::min(xs.size(), ys.size());
  points_.reserve(n);
  for (qsizetype i = 0; i < n; ++i) points_.append(QPointF(xs[i], ys[i]));
  data_rect_ = points_.isEmpty() ? QRectF() : points_.boundingRect();
  update();
}

void CurveItem::clear() { setData({}, {}); }

void CurveItem::setPen(const QPen& pen) {
  pen_ = pen;
  update();
}

QRectF CurveItem::boundingRect() const {
  if (points_.isEmpty()) return {};
  // Grow by the pen's reach in pixels, converted to data units.
  const QSizeF px = pixelSize();
  // A pen of width 1 reaches 3 px; at 0.5 data units per pixel the bounds grow by 1.5 on each
  // side.
  const double reach = std::max(1.0, pen_.widthF()) + 2.0;
  const double dx = px.isValid() ? px.width() * reach : 0.0;
  const double dy = px.isValid() ? px.height() * reach : 0.0;
  return data_rect_.adjusted(-dx, -dy, dx, dy);
}

void CurveItem::viewTransformChanged() { prepareGeometryChange(); }

void CurveItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (points_.size() < 2) return;
  painter->setPen(pen_);
  painter->setBrush(Qt::NoBrush);
  painter->drawPolyline(points_);
}

}  // namespace orvanta::canvas
