#pragma once

// The view's background fill written straight into the device image, with
// the bytes the raster engine's own fill of that brush gives: an opaque
// solid brush on a 32-bit image at ratio 1, a whole-pixel rectangle and no
// clip but the paint's region. A full viewport is written with streaming
// stores, which skip reading the old pixels first (the dear part of a frame
// on a machine short of memory bandwidth).
//
//   fill_solid_background(painter, rect, brush)  true when done; false when
//                                                the caller must fill through
//                                                the engine (nothing written)

#include <QRectF>

class QBrush;
class QPainter;

namespace orvanta::canvas {

bool fill_solid_background(QPainter* painter, const QRectF& rect, const QBrush& brush);

// Off: every fill goes through the engine (tests' reference).
void set_solid_fill_enabled(bool on);

}  // namespace orvanta::canvas
