#pragma once

// CachedDropShadowEffect: a QGraphicsDropShadowEffect that keeps its blurred
// result. Qt keeps the item's source pixmap between repaints but blurs it
// again on every one; here the shadow and the source are composed once into
// an image and blitted while the source pixmap (Qt makes a new one whenever
// the item or its transform changes), the colour, the blur and the offset
// stay the same. Under a painter opacity below 1 it draws as the plain effect
// (the two blends would not compose the same).

#include <QColor>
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
  QPixmap composed_;
  qint64 source_key_ = 0;
  QPoint source_offset_;
  QColor color_;
  qreal blur_ = -1.0;
  QPointF shadow_offset_;
  bool last_reused_ = false;
};

}  // namespace orvanta::canvas
