#pragma once

// KeptPaint: paints an item's drawing through kept images of its device
// pixels and blits them again while nothing they depend on changed.
//
// The drawing is split into layers, each one blend (one fill or one stroke).
// A layer is painted with SourceOver into its own transparent image and the
// images blitted with SourceOver in order: one blend into transparency and
// its blit give the bytes of that blend made directly, so the picture is the
// direct one. A single layer holding several overlapping blends may round a
// step per channel where they overlap. A layer with null bounds is drawn
// straight onto the painter every time, in its place: for a blend that is
// not one (a hairline's segments blend again where they meet).
//
// The images are kept while the caller's generation (bumped by every change
// of what the item paints) and the painter's transform, clip, opacity and
// hints stay the same; any move, even by a fraction of a pixel, paints
// afresh. A picture is kept only when it is asked for twice in a row: while
// a pan or a drag moves the item every frame, it paints directly and pays
// nothing for images it would throw away. A pan back to the place painted
// just before (a pan back and forth) keeps it at once, and the picture of
// the other place is kept beside it while the two differ by a move only.
//
// Not for text drawn as glyphs: on a widget the engine may draw glyphs with
// sub-pixel anti-aliasing, into an image only in grey. Text as paths is fine.
//
// Painted directly: another composition mode or paint engine, a device pixel
// ratio other than 1, and everything while ShapeImagePaint::setEnabled(false).
// The images are cut to the painter's clip, or to the device without one.
//
//   paint(painter, bounds, generation, draw)   one layer; bounds and draw in
//                                              the painter's coordinates
//   paintLayers(painter, bounds, generation, draw)
//                                              layer i within bounds[i],
//                                              drawn by draw(painter, i)
//   clear()                                    drops the kept images
//   setSingleBlendLayers(true)                 every layer is one blend (one
//                                              fill): its image is painted
//                                              with CompositionMode_Source,
//                                              which runs the engine's serial
//                                              path and gives the same bytes;
//                                              a paint that keeps nothing goes
//                                              through scratch images that way
//                                              too, not straight onto the
//                                              painter (whose fills of many
//                                              spans wait on its threads)

#include <functional>
#include <span>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

namespace orvanta::canvas {

class KeptPaint {
 public:
  void paint(QPainter* painter, const QRectF& bounds, quint64 generation, const std::function<void(QPainter*)>& draw);
  void paintLayers(QPainter* painter, std::span<const QRectF> bounds, quint64 generation,
                   const std::function<void(QPainter*, int)>& draw);
  void clear();
  void setSingleBlendLayers(bool on) { single_blend_ = on; }

  // Whether the last paint blitted kept images (for tests).
  bool lastPaintReused() const { return last_reused_; }

 private:
  struct Key {
    std::vector<QRect> areas;
    QTransform transform;
    qreal opacity = 1.0;
    QPainter::RenderHints hints;
    quint64 generation = 0;
    bool operator==(const Key&) const = default;
  };

  // Only the place differs: a pan moved the item.
  static bool moved_only(const Key& a, const Key& b);
  void paint_images(QPainter* painter, const Key& key, const std::function<void(QPainter*, int)>& draw);
  // Each layer into its own transparent image of its area.
  void render_layers(QPainter* painter, const Key& key, const std::function<void(QPainter*, int)>& draw,
                     std::vector<QImage>& images) const;
  // The images in layer order, the direct layers drawn between them.
  static void blit_layers(QPainter* painter, std::span<const QRectF> bounds, const Key& key,
                          const std::vector<QImage>& images, const std::function<void(QPainter*, int)>& draw);

  std::vector<QImage> images_;  // painted under key_, one per layer
  Key key_;
  bool seen_ = false;  // key_ was painted directly once
  std::vector<QImage> other_images_;  // painted under other_key_, a move away from key_
  Key other_key_;
  Key before_key_;  // painted directly just before key_, a move away from it
  bool before_seen_ = false;
  std::vector<QImage> scratch_;  // a single-blend paint's layers on its way through
  bool single_blend_ = false;
  bool last_reused_ = false;
};

}  // namespace orvanta::canvas
