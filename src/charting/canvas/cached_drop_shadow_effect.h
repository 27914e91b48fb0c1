#pragma once

// CachedDropShadowEffect: a QGraphicsDropShadowEffect that keeps its blurred
// result. Qt keeps the item's source pixmap between repaints but blurs it
// again on every one; here the shadow and the source are composed once into
// an image and blitted while the source pixmap (Qt makes a new one whenever
// the item or its transform changes), the colour, the blur and the offset
// stay the same. Under a painter opacity below 1 it draws as the plain effect
// (the two blends would not compose the same).
//
// A pan gives a new source pixmap; where its pixels are those of a kept one
// (a whole-pixel pan, or a pan back) the kept composition is blitted at the
// new place: the blur reads nothing but those pixels.

#include <QColor>
#include <QImage>
#include <QGraphicsDropShadowEffect>
#include <QPixmap>
#include <QPoint>
#include <QPointF>

namespace orvanta::canvas {

class CachedDropShadowEffect : public QGraphicsDropShadowEffect {
  Q_OBJECT

 public:
  using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

  // Whether the last draw blitted the kept image (for tests).
  bool lastDrawReused() const { return last_reused_; }

 protected:
  void draw(QPainter* painter) override;

 private:
  // Which kept composition was made from these pixels, or -1.
  int kept_index(const QPixmap& source) const;

  QPixmap composed_;
  qint64 source_key_ = 0;
  QPoint source_offset_;
  // Kept compositions by their source's pixels: [0] the current one, [1] the
  // one before a pan.
  struct Kept {
    QImage source;
    QPixmap composed;
  };
  Kept kept_[2];
  QColor color_;
  qreal blur_ = -1.0;
  QPointF shadow_offset_;
  bool last_reused_ = false;
};

}  // namespace orvanta::canvas
