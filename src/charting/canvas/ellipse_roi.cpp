/*
 * Takes both the hit shape and the painted ellipse from boundingRect(), so the two agree.
 */
#include "charting/canvas/ellipse_roi.h"

#include "charting/canvas/device_stroke.h"

#include <QPainter>
#include <QPainterPath>

namespace orvanta::canvas {

EllipseRoi::EllipseRoi(QPointF pos, QSizeF size, QGraphicsItem* parent) : RoiItem(pos, size, parent) {
  addScaleHandle(QPointF(1, 1), QPointF(0, 0));
}

QPainterPath EllipseRoi::shape() const {
  QPainterPath p;
  p.addEllipse(boundingRect());
  return p;
}

void EllipseRoi::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, antialias());
  QPen pen = currentPen();
  // strokeEllipseInDevice() maps only cosmetic pens to device pixels; another pen would be drawn
  // under the item's transform.
  pen.setCosmetic(true);
  strokeEllipseInDevice(painter, pen, currentBrush(), boundingRect(), outlinePaint());
  painter->restore();
}

}  // namespace orvanta::canvas
