#pragma once

// EllipseRoi: the ellipse inscribed in a rectangle region. It comes with one
// scale handle of its own on the upper right corner (about the lower left);
// callers may remove it and add their own. It paints the ellipse in the
// current pen and brush and takes the mouse inside the ellipse.

#include "charting/canvas/roi_item.h"

namespace orvanta::canvas {

class EllipseRoi : public RoiItem {
  Q_OBJECT

 public:
  EllipseRoi(QPointF pos, QSizeF size, QGraphicsItem* parent = nullptr);

  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

}  // namespace orvanta::canvas
