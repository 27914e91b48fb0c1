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
// A pan moves the shape's device picture as a whole: where it moved by whole
// pixels (a drag pan moves by the mouse delta) the kept image is blitted at
// the new place, which gives the bytes a fresh paint there gives. The picture
// before a pan is kept beside the current one while they differ only by a
// translation, so a pan back and forth by fractions of a pixel blits too; a
// repaint that did not move drops it.
//
// A picture blitted a second time is packed into runs of its rows' pixels
// that are not clear, a long run of one value kept as that value (a fill's
// inside), and written from them straight into the device image: the same
// source-over of each pixel, without reading the clear pixels or the repeats
// (a pan back and forth blits every shape every frame).
//
// An outline (a stroke without a fill) covers only a rim of its rectangle:
// its image is cleared and blitted only in bands that hold every pixel the
// stroke may touch (the strips along a rectangle's sides, rows of an
// ellipse's rim, pieces along a line), so the pixels inside and beside it
// cost nothing.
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

#include <optional>
#include <vector>

#include "charting/canvas/raster_blend.h"

namespace orvanta::canvas {

class ShapeImagePaint {
 public:
  enum class Shape { Rect, Ellipse, Line };

  void paint(QPainter* painter, Shape shape, const QRectF& rect, const QPen& pen, const QBrush& brush);
  void paintLine(QPainter* painter, const QLineF& line, const QPen& pen);
  void clear();

  // Whether the last paint blitted a kept image (for tests).
  bool lastPaintReused() const { return last_reused_; }
  // Whether it was written from the packed picture (for tests).
  bool lastPaintPacked() const { return last_packed_; }

  static void setEnabled(bool on);
  static bool enabled();

  // Disjoint device rectangles within `area` that hold every pixel an
  // outline of `shape` drawn by `pen` under `transform` may touch; the whole
  // area where no tighter cover is known.
  static std::vector<QRect> outlineBands(Shape shape, const QRectF& rect, const QTransform& transform,
                                         const QPen& pen, const QRect& area);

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
    QRectF clip;         // in device pixels
    bool whole = false;  // area is not cut by the clip
  };

  static void drawShape(QPainter* painter, Shape shape, const QRectF& rect);
  // `bands` of `image` (in its pixels) with the image's origin at `at`, under
  // no world transform and full opacity.
  static void blit_bands(QPainter* painter, const QImage& image, QPoint at, const std::vector<QRect>& bands);

  // One row's run of the bands' pixels that are not clear.
  using Span = BlendSpan;
  struct Kept {
    QImage image;
    Key key;  // as painted: shifts are measured from it, so none build up
    std::vector<QRect> bands;  // disjoint parts of the image that hold the shape
    // The bands packed into spans, made when the picture is first blitted again.
    bool packed = false;
    std::vector<Span> spans;
    std::vector<quint32> pixels;
    QRect packed_box;  // holds every span
  };
  static void pack(Kept& kept);
  // Writes the spans straight into the device image when it takes them all
  // (with the image's origin at `at`, under no world transform).
  static bool blit_packed(QPainter* painter, const Kept& kept, QPoint at);
  // The device translation that takes `from`'s picture to `to`'s, when they
  // differ by nothing else (before the cut to the clip).
  static std::optional<QPointF> translation(const Key& from, const Key& to);
  // Where `kept`'s image gives `key`'s picture, if it does.
  static std::optional<QPoint> blit_at(const Kept& kept, const Key& key);

  Kept kept_[2];  // [0] painted last; [1] the picture before a pan
  std::optional<QPoint> last_at_;  // where the last paint blitted
  bool last_reused_ = false;
  bool last_packed_ = false;
};

}  // namespace orvanta::canvas
