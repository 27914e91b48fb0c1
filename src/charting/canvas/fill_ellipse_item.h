#pragma once

// FillEllipseItem: a QGraphicsEllipseItem that paints a whole ellipse through
// a ShapeImagePaint, so a large translucent fill costs one blit while nothing
// about it changed. It paints what the plain item paints; a pie (a span
// short of a full turn) is left to the plain item.

#include <QGraphicsEllipseItem>

#include "charting/canvas/shape_image_paint.h"

namespace orvanta::canvas {

class FillEllipseItem : public QGraphicsEllipseItem {
 public:
  using QGraphicsEllipseItem::QGraphicsEllipseItem;

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  ShapeImagePaint paint_;
};

}  // namespace orvanta::canvas
