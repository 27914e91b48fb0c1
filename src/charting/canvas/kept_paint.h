#pragma once

// KeptPaint: paints an item's drawing through a kept image of its device
// pixels and blits that image again while nothing it depends on changed.
//
// The drawing is made with SourceOver into a transparent image and the image
// blitted with SourceOver: that is the direct picture up to a rounding step
// per channel where the item's own blends overlap. The image is kept while
// the caller's generation (bumped by every change of what the item paints)
// and the painter's transform, clip, opacity and hints stay the same; any
// move, even by a fraction of a pixel, paints afresh. A picture is kept only
// when it is asked for twice in a row: while a pan or a drag moves the item
// every frame, it paints directly and pays nothing for an image it would
// throw away.
//
// Not for text drawn as glyphs: on a widget the engine may draw glyphs with
// sub-pixel anti-aliasing, into an image only in grey. Text as paths is fine.
//
// Painted directly: another composition mode or paint engine, a device pixel
// ratio other than 1, a painter without a clip (the image is cut to it), and
// everything while ShapeImagePaint::setEnabled(false).
//
//   paint(painter, bounds, generation, draw)   bounds and draw in the
//                                              painter's coordinates
//   clear()                                    drops the kept image

#include <functional>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

namespace orvanta::canvas {

class KeptPaint {
 public:
  void paint(QPainter* painter, const QRectF& bounds, quint64 generation, const std::function<void(QPainter*)>& draw);
  void clear();

  // Whether the last paint blitted a kept image (for tests).
  bool lastPaintReused() const { return last_reused_; }

 private:
  struct Key {
    QRect area;
    QTransform transform;
    qreal opacity = 1.0;
    QPainter::RenderHints hints;
    quint64 generation = 0;
    bool operator==(const Key&) const = default;
  };

  QImage image_;  // painted under key_
  Key key_;
  bool seen_ = false;  // key_ was painted directly once
  bool last_reused_ = false;
};

}  // namespace orvanta::canvas
