#include "charting/canvas/kept_paint.h"

#include <QPaintEngine>

#include "charting/canvas/shape_image_paint.h"

namespace orvanta::canvas {

namespace {
constexpr qint64 kMaxKeptPixels = 1'000'000;  // larger ones are drawn through, not kept
}

void KeptPaint::clear() {
  image_ = QImage();
  seen_ = false;
}

void KeptPaint::paint(QPainter* painter, const QRectF& bounds, quint64 generation,
                      const std::function<void(QPainter*)>& draw) {
  last_reused_ = false;
  const QPaintEngine* engine = painter->paintEngine();
  const QPaintDevice* device = painter->device();
  if (!ShapeImagePaint::enabled() || !engine || engine->type() != QPaintEngine::Raster || !device ||
      device->devicePixelRatioF() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
      !painter->hasClipping()) {
    clear();
    draw(painter);
    return;
  }
  const QTransform transform = painter->worldTransform();
  const QRect clip = transform.mapRect(painter->clipBoundingRect()).toAlignedRect();
  // Two pixels for anti-aliased edges and hairlines on the bounds.
  const QRect area = transform.mapRect(bounds).toAlignedRect().adjusted(-2, -2, 2, 2) & clip;
  if (area.isEmpty()) return;
  Key key{area, transform, painter->opacity(), painter->renderHints(), generation};

  if (!image_.isNull() && key == key_) {
    last_reused_ = true;
  } else if (!seen_ || !(key == key_)) {
    // First time in this state: straight onto the painter.
    image_ = QImage();
    key_ = std::move(key);
    seen_ = true;
    draw(painter);
    return;
  } else {
    if (image_.size() != area.size()) image_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    QPainter p(&image_);
    p.setRenderHints(painter->renderHints());
    p.setOpacity(painter->opacity());
    p.setTransform(transform * QTransform::fromTranslate(-area.left(), -area.top()));
    p.setFont(painter->font());
    draw(&p);
    p.end();
  }
  painter->save();
  painter->setWorldTransform(QTransform());
  painter->setOpacity(1.0);
  painter->drawImage(area.topLeft(), image_);
  painter->restore();
  if (static_cast<qint64>(area.width()) * area.height() > kMaxKeptPixels) clear();
}

}  // namespace orvanta::canvas
