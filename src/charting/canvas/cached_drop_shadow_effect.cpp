#include "charting/canvas/cached_drop_shadow_effect.h"

#include <QPainter>

#include "charting/canvas/shape_image_paint.h"

namespace orvanta::canvas {

void CachedDropShadowEffect::draw(QPainter* painter) {
  last_reused_ = false;
  if (!ShapeImagePaint::enabled() || painter->opacity() != 1.0 || (blurRadius() <= 0 && offset().isNull())) {
    composed_ = QPixmap();
    QGraphicsDropShadowEffect::draw(painter);
    return;
  }
  QPoint at;
  const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, QGraphicsEffect::PadToEffectiveBoundingRect);
  if (source.isNull()) return;
  if (!composed_.isNull() && source.cacheKey() == source_key_ && at == source_offset_ && color() == color_ &&
      blurRadius() == blur_ && offset() == shadow_offset_) {
    last_reused_ = true;
  } else {
    composed_ = QPixmap(source.size());
    composed_.fill(Qt::transparent);
    QPainter p(&composed_);
    // The plain effect draws at `at` under no world transform; the window
    // moves that point to the image's origin.
    p.setWindow(QRect(at, source.size()));
    p.setViewport(QRect(QPoint(0, 0), source.size()));
    QGraphicsDropShadowEffect::draw(&p);
    p.end();
    source_key_ = source.cacheKey();
    source_offset_ = at;
    color_ = color();
    blur_ = blurRadius();
    shadow_offset_ = offset();
  }
  const QTransform restore = painter->worldTransform();
  painter->setWorldTransform(QTransform());
  painter->drawPixmap(at, composed_);
  painter->setWorldTransform(restore);
}

}  // namespace orvanta::canvas
