#pragma once

// Strokes outlines given in item coordinates straight in device pixels.
//
// A cosmetic pen wider than one pixel under a scaling world transform goes
// through Qt's general path stroker and a path fill for every line, which
// costs tens of microseconds a line on a chart. Mapping the points to the
// device first and drawing with the same pen under no transform gives the
// same picture through the raster engine's line fast path.
//
//   strokeLinesInDevice(p, pen, lines, n)   the lines, in item coordinates
//   strokeRectInDevice(p, pen, brush, r)    a rectangle's outline and fill
//   strokeEllipseInDevice(p, pen, brush, r) an ellipse within r
//
// Only cosmetic pens are mapped this way (a non-cosmetic width would change
// with the transform), outlines only with a solid pen (their dashes would
// start elsewhere); under a rotating or shearing transform the shapes are
// drawn as given. With `through`, a single line, a rectangle or an ellipse
// mapped this way is painted through that ShapeImagePaint (same pixels,
// without the engine's threaded blends).

#include <QBrush>
#include <QLineF>
#include <QPen>
#include <QRectF>

class QPainter;

namespace orvanta::canvas {

class ShapeImagePaint;

void strokeLinesInDevice(QPainter* painter, const QPen& pen, const QLineF* lines, int count,
                         ShapeImagePaint* through = nullptr);
void strokeRectInDevice(QPainter* painter, const QPen& pen, const QBrush& brush, const QRectF& rect,
                        ShapeImagePaint* through = nullptr);
void strokeEllipseInDevice(QPainter* painter, const QPen& pen, const QBrush& brush, const QRectF& rect,
                           ShapeImagePaint* through = nullptr);

}  // namespace orvanta::canvas
