#pragma once

// RectRoi: a rectangle region (position = the corner at the region's x and y
// origin, size may be negative while a handle is dragged across). It brings
// only the scale handles its caller adds, plus one on the middle of each
// side (about the opposite side) when made with side_scalers. It paints its
// outline in the current pen, filled with the current brush, and takes the
// mouse over its whole area.

#include "charting/canvas/roi_item.h"

namespace orvanta::canvas {

class RectRoi : public RoiItem {
  Q_OBJECT

 public:
  RectRoi(QPointF pos, QSizeF size, bool side_scalers = false, QGraphicsItem* parent = nullptr);
};

}  // namespace orvanta::canvas
