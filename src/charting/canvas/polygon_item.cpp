#include "charting/canvas/polygon_item.h"

#include <algorithm>

#include <QPainter>

namespace orvanta::canvas {

PolygonItem::PolygonItem(QGraphicsItem* parent) : GraphicsObject(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
}

void PolygonItem::setPolygon(const QPolygonF& polygon) {
  prepareGeometryChange();
  polygon_ = polygon;
  update();
}

void PolygonItem::setPoints(const QList<double>& xs, const QList<double>& ys) {
  QPolygonF poly;
  const qsizetype n = std::min(xs.size(), ys.size());
  for (qsizetype i = 0; i < n; ++i) poly.append(QPointF(xs[i], ys[i]));
  setPolygon(poly);
}

void PolygonItem::setPen(const QPen& pen) {
  pen_ = pen;
  update();
}

void PolygonItem::setBrush(const QBrush& brush) {
  brush_ = brush;
  update();
}

QRectF PolygonItem::boundingRect() const { return polygon_.boundingRect(); }

void PolygonItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (polygon_.isEmpty()) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(pen_);
  painter->setBrush(brush_);
  painter->drawPolygon(polygon_);
  painter->restore();
}

}  // namespace orvanta::canvas
