#pragma once

// ShapeImagePaint: paints one rectangle, ellipse or line (a fill or an
// outline, not both) through a kept image of its device pixels.
//
// Qt's raster engine hands a SourceOver blend of more than about a hundred
// spans to its thread pool. A chart's boxes, ellipses and their fills are
// tall and narrow: hundreds of short spans each, and the wake-ups and waits
// cost far more than the blend (tens of times more on a busy machine).
// Filling a transparent image with CompositionMode_Source runs the engine's
// serial path, and that image blitted with SourceOver gives the same bytes a
// direct SourceOver paint gives (the same coverage and the same arithmetic).
//
// The image is kept and blitted again while the shape, pen, brush and the
// painter's transform, clip, opacity and hints are all unchanged, so a
// repaint of an unchanged chart costs one blit per shape.
//
// Painted directly as before: both a pen and a brush (two blends in a row
// would differ), a pen the engine strokes as a hairline (its pixels may be
// blended twice where lines meet), a pattern or gradient, another
// composition mode or paint engine, a device pixel ratio other than 1, or a
// painter without a clip (the image is cut to the clip).
//
//   paint(painter, shape, rect, pen, brush)   rect in the painter's coordinates
//   paintLine(painter, line, pen)
//   clear()                                   drops the kept image
//   setEnabled(false)                         every shape (and every
//                                             CachedDropShadowEffect) paints
//                                             directly: the reference picture
//                                             for tests

#include <QBrush>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QTransform>

namespace orvanta::canvas {

class ShapeImagePaint {
 public:
  enum class Shape { Rect, Ellipse, Line };

  void paint(QPainter* painter, Shape shape, const QRectF& rect, const QPen& pen, const QBrush& brush);
  void paintLine(QPainter* painter, const QLineF& line, const QPen& pen);
  void clear();

  // Whether the last paint blitted a kept image (for tests).
  bool lastPaintReused() const { return last_reused_; }

  static void setEnabled(bool on);
  static bool enabled();

 private:
  struct Key {
    Shape shape = Shape::Rect;
    QRectF rect;
    QPen pen;
    QBrush brush;
    QTransform transform;
    QRect area;
    qreal opacity = 1.0;
    QPainter::RenderHints hints;
    bool operator==(const Key& o) const {
      return shape == o.shape && rect == o.rect && pen == o.pen && brush == o.brush && transform == o.transform &&
             area == o.area && opacity == o.opacity && hints == o.hints;
    }
  };

  static void drawShape(QPainter* painter, Shape shape, const QRectF& rect);

  QImage image_;
  Key key_;
  bool last_reused_ = false;
};

}  // namespace orvanta::canvas
