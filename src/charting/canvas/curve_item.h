#pragma once

// CurveItem: a polyline through (x, y) points in data coordinates, drawn with
// a cosmetic pen (its width is in pixels at any zoom). An empty curve paints
// nothing.

#include <QPen>
#include <QPolygonF>
#include <QVector>

#include "charting/canvas/graphics_object.h"

namespace orvanta::canvas {

class CurveItem : public GraphicsObject {
  Q_OBJECT

 public:
  explicit CurveItem(QGraphicsItem* parent = nullptr);

  // Points beyond the shorter of the two lists are dropped.
  void setData(const QVector<double>& xs, const QVector<double>& ys);
  void clear();
  const QPolygonF& points() const { return points_; }

  void setPen(const QPen& pen);
  QPen pen() const { return pen_; }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  void viewTransformChanged() override;

 private:
  QPolygonF points_;
  QRectF data_rect_;
  QPen pen_;
};

}  // namespace orvanta::canvas
