#pragma once

// FillRectItem: a QGraphicsRectItem that paints through a ShapeImagePaint, so
// a large translucent fill costs one blit while nothing about it changed. It
// paints what the plain item paints.

#include <QGraphicsRectItem>

#include "charting/canvas/shape_image_paint.h"

namespace orvanta::canvas {

class FillRectItem : public QGraphicsRectItem {
 public:
  using QGraphicsRectItem::QGraphicsRectItem;

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  ShapeImagePaint paint_;
};

}  // namespace orvanta::canvas
