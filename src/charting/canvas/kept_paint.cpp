#include "charting/canvas/kept_paint.h"

#include <QPaintEngine>

#include "charting/canvas/shape_image_paint.h"

namespace orvanta::canvas {

namespace {
constexpr qint64 kMaxKeptPixels = 1'000'000;  // larger ones are drawn through, not kept
}

void KeptPaint::clear() {
  images_.clear();
  seen_ = false;
}

void KeptPaint::paint(QPainter* painter, const QRectF& bounds, quint64 generation,
                      const std::function<void(QPainter*)>& draw) {
  paintLayers(painter, std::span<const QRectF>(&bounds, 1), generation, [&draw](QPainter* p, int) { draw(p); });
}

void KeptPaint::paintLayers(QPainter* painter, std::span<const QRectF> bounds, quint64 generation,
                            const std::function<void(QPainter*, int)>& draw) {
  last_reused_ = false;
  const int layers = static_cast<int>(bounds.size());
  auto draw_all = [&](QPainter* p) {
    for (int i = 0; i < layers; ++i) draw(p, i);
  };
  const QPaintEngine* engine = painter->paintEngine();
  const QPaintDevice* device = painter->device();
  if (!ShapeImagePaint::enabled() || !engine || engine->type() != QPaintEngine::Raster || !device ||
      device->devicePixelRatioF() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
    clear();
    draw_all(painter);
    return;
  }
  const QTransform transform = painter->worldTransform();
  // Nothing outside the device shows, so without a clip the device bounds it.
  const QRect clip = painter->hasClipping() ? transform.mapRect(painter->clipBoundingRect()).toAlignedRect()
                                            : QRect(0, 0, device->width(), device->height());
  Key key{{}, transform, painter->opacity(), painter->renderHints(), generation};
  key.areas.reserve(bounds.size());
  qint64 pixels = 0;
  for (const QRectF& b : bounds) {
    // Two pixels for anti-aliased edges and hairlines on the bounds.
    const QRect area = b.isNull() ? QRect() : transform.mapRect(b).toAlignedRect().adjusted(-2, -2, 2, 2) & clip;
    pixels += static_cast<qint64>(area.width()) * area.height();
    key.areas.push_back(area);
  }
  if (pixels == 0) {
    draw_all(painter);  // only direct layers can show
    return;
  }

  if (!images_.empty() && key == key_) {
    last_reused_ = true;
  } else if (!seen_ || !(key == key_)) {
    // First time in this state: straight onto the painter.
    images_.clear();
    key_ = std::move(key);
    seen_ = true;
    draw_all(painter);
    return;
  } else {
    images_.resize(key_.areas.size());
    for (int i = 0; i < layers; ++i) {
      const QRect& area = key_.areas[i];
      QImage& image = images_[i];
      if (area.isEmpty()) {
        image = QImage();
        continue;
      }
      if (image.size() != area.size()) image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setRenderHints(painter->renderHints());
      p.setOpacity(painter->opacity());
      p.setTransform(transform * QTransform::fromTranslate(-area.left(), -area.top()));
      p.setFont(painter->font());
      draw(&p, i);
      p.end();
    }
  }
  for (int i = 0; i < layers;) {
    if (bounds[i].isNull()) {
      draw(painter, i++);
      continue;
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(1.0);
    for (; i < layers && !bounds[i].isNull(); ++i) {
      if (!images_[i].isNull()) painter->drawImage(key_.areas[i].topLeft(), images_[i]);
    }
    painter->restore();
  }
  if (pixels > kMaxKeptPixels) clear();
}

}  // namespace orvanta::canvas
