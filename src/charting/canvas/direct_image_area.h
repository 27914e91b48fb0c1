#pragma once

// Where a paint may write straight into the device image instead of going
// through the raster engine, so that the bytes come out as the engine's own:
// a 32-bit image at ratio 1 painted by the raster engine with plain
// source-over. Anything else gives null and the caller paints through the
// engine as usual.

#include <QPoint>
#include <QRect>

class QImage;
class QPainter;

namespace orvanta::canvas {

struct DirectImageArea {
  QImage* image = nullptr;
  QPoint offset;  // logical to device pixels
  QRect area;     // device pixels a write may touch
};

struct DirectImageRules {
  bool accept_unpremultiplied = false;  // Format_ARGB32 as well
  bool full_opacity_only = false;       // the painter's opacity must be 1
};

// The device image itself, or null.
QImage* direct_image(QPainter* painter, DirectImageRules rules);

// The image with a whole-pixel device offset and the part of it inside the
// painter's and the system's clip when each is one rectangle. Read with the
// painter's world transform reset.
DirectImageArea direct_image_area(QPainter* painter, DirectImageRules rules);

}  // namespace orvanta::canvas
