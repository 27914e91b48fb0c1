/*
 * Builds a rectangle region, optionally with two handles that each scale one axis about the
 * opposite side.
 */
#include "charting/canvas/rect_roi.h"

namespace orvanta::canvas {

RectRoi::RectRoi(QPointF pos, QSizeF size, bool side_scalers, QGraphicsItem* parent) : RoiItem(pos, size, parent) {
  if (side_scalers) {
    addScaleHandle(QPointF(1, 0.5), QPointF(0, 0.5));
    addScaleHandle(QPointF(0.5, 1), QPointF(0.5, 0));
  }
}

}  // namespace orvanta::canvas
