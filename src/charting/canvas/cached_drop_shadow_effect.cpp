/*
 * Reuses a shadow at two levels: draw() first compares the source's cache key and position, then
 * its pixels through kept_index(), and has the base class blur into composed_ only when both fail.
 * kept_ holds at most two results, both made with the colour, blur and offset of the last
 * composition.
 */
#include "charting/canvas/cached_drop_shadow_effect.h"

#include <QPainter>

#include <utility>

#include "charting/canvas/shape_image_paint.h"

namespace orvanta::canvas {

int CachedDropShadowEffect::kept_index(const QPixmap& source) const {
  const QImage pixels = source.toImage();
  for (int i = 0; i < 2; ++i) {
    if (!kept_[i].composed.isNull() && kept_[i].source == pixels) return i;
  }
  return -1;
}

void CachedDropShadowEffect::draw(QPainter* painter) {
  last_reused_ = false;
  if (!ShapeImagePaint::enabled() || painter->opacity() != 1.0 || (blurRadius() <= 0 && offset().isNull())) {
    composed_ = QPixmap();
    kept_[0] = kept_[1] = Kept{};
    QGraphicsDropShadowEffect::draw(painter);
    return;
  }
  QPoint at;
  const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, QGraphicsEffect::PadToEffectiveBoundingRect);
  if (source.isNull()) return;
  const bool same_glow = color() == color_ && blurRadius() == blur_ && offset() == shadow_offset_;
  if (!composed_.isNull() && source.cacheKey() == source_key_ && at == source_offset_ && same_glow) {
    last_reused_ = true;
  } else if (const int i = same_glow ? kept_index(source) : -1; i >= 0) {
    last_reused_ = true;
    if (i == 1) std::swap(kept_[0], kept_[1]);
    composed_ = kept_[0].composed;
    source_key_ = source.cacheKey();
    source_offset_ = at;
  } else {
    composed_ = QPixmap(source.size());
    composed_.fill(Qt::transparent);
    QPainter p(&composed_);
    // The plain effect draws at `at` under no world transform; the window
    // moves that point to the image's origin.
    p.setWindow(QRect(at, source.size()));
    // The viewport has the window's size, so the mapping is a pure shift: with `at` = (40, 25),
    // the point (40, 25) lands on (0, 0).
    p.setViewport(QRect(QPoint(0, 0), source.size()));
    QGraphicsDropShadowEffect::draw(&p);
    p.end();
    source_key_ = source.cacheKey();
    source_offset_ = at;
    color_ = color();
    blur_ = blurRadius();
    shadow_offset_ = offset();
    // After a glow change the older composition no longer matches the settings, so it is dropped
    // rather than moved back.
    kept_[1] = same_glow ? std::move(kept_[0]) : Kept{};
    kept_[0] = Kept{source.toImage(), composed_};
  }
  const QTransform restore = painter->worldTransform();
  // `at` is in device pixels, so the item's own transform must not apply to it.
  painter->setWorldTransform(QTransform());
  painter->drawPixmap(at, composed_);
  painter->setWorldTransform(restore);
}

}  // namespace orvanta::canvas
