#pragma once

// PolygonItem: a filled polygon in data coordinates (say, an arrow head).
// It takes no mouse buttons and no hover, so presses fall through to the
// items under it. The pen is drawn as given (make it cosmetic for a pixel
// width at any zoom).

#include <QBrush>
#include <QList>
#include <QPen>
#include <QPolygonF>

#include "charting/canvas/graphics_object.h"

namespace orvanta::canvas {

class PolygonItem : public GraphicsObject {
  Q_OBJECT

 public:
  explicit PolygonItem(QGraphicsItem* parent = nullptr);

  void setPolygon(const QPolygonF& polygon);
  // Pairs of xs and ys; extra values of the longer list are dropped.
  void setPoints(const QList<double>& xs, const QList<double>& ys);
  QPolygonF polygon() const { return polygon_; }
  void setPen(const QPen& pen);
  QPen pen() const { return pen_; }
  void setBrush(const QBrush& brush);
  QBrush brush() const { return brush_; }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QPolygonF polygon_;
  QPen pen_;
  QBrush brush_;
};

}  // namespace orvanta::canvas
