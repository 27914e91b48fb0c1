#include "charting/canvas/kept_paint.h"

#include <QPaintEngine>

#include "charting/canvas/shape_image_paint.h"

namespace orvanta::canvas {

namespace {
constexpr qint64 kMaxKeptPixels = 1'000'000;  // larger ones are drawn through, not kept
}

void KeptPaint::clear() {
  images_.clear();
  scratch_.clear();
  other_images_.clear();
  seen_ = false;
  before_seen_ = false;
}

bool KeptPaint::moved_only(const Key& a, const Key& b) {
  const QTransform& s = a.transform;
  const QTransform& t = b.transform;
  return a.generation == b.generation && a.opacity == b.opacity && a.hints == b.hints &&
         a.areas.size() == b.areas.size() && s.m11() == t.m11() && s.m12() == t.m12() && s.m13() == t.m13() &&
         s.m21() == t.m21() && s.m22() == t.m22() && s.m23() == t.m23() && s.m33() == t.m33();
}

void KeptPaint::paint_images(QPainter* painter, const Key& key, const std::function<void(QPainter*, int)>& draw) {
  // The picture of the place before a move stays for the way back.
  if (!images_.empty() && moved_only(key_, key)) {
    other_images_ = std::move(images_);
    other_key_ = key_;
  } else if (!other_images_.empty() && !moved_only(other_key_, key)) {
    other_images_.clear();
  }
  images_.clear();
  render_layers(painter, key, draw, images_);
  key_ = key;
  seen_ = true;
}

void KeptPaint::render_layers(QPainter* painter, const Key& key, const std::function<void(QPainter*, int)>& draw,
                              std::vector<QImage>& images) const {
  images.resize(key.areas.size());
  for (std::size_t i = 0; i < key.areas.size(); ++i) {
    const QRect& area = key.areas[i];
    if (area.isEmpty()) continue;
    QImage& image = images[i];
    if (image.size() != area.size()) image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(painter->renderHints());
    // Into transparency one fill gives the same bytes either way; Source
    // takes the engine's serial path instead of handing spans to threads.
    if (single_blend_) p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setOpacity(painter->opacity());
    p.setTransform(key.transform * QTransform::fromTranslate(-area.left(), -area.top()));
    p.setFont(painter->font());
    draw(&p, static_cast<int>(i));
    p.end();
  }
}

void KeptPaint::blit_layers(QPainter* painter, std::span<const QRectF> bounds, const Key& key,
                            const std::vector<QImage>& images, const std::function<void(QPainter*, int)>& draw) {
  const int layers = static_cast<int>(bounds.size());
  for (int i = 0; i < layers;) {
    if (bounds[i].isNull()) {
      draw(painter, i++);
      continue;
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(1.0);
    for (; i < layers && !bounds[i].isNull(); ++i) {
      if (!images[i].isNull() && !key.areas[i].isEmpty()) painter->drawImage(key.areas[i].topLeft(), images[i]);
    }
    painter->restore();
  }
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
  } else if (!other_images_.empty() && key == other_key_) {
    std::swap(images_, other_images_);
    std::swap(key_, other_key_);
    // The place just left: if painted only directly, kept on the way back.
    before_key_ = other_key_;
    before_seen_ = true;
    last_reused_ = true;
  } else if (seen_ && key == key_) {
    paint_images(painter, key, draw);
  } else if (before_seen_ && key == before_key_) {
    // Back where it was before the last move: kept at once for the next way back.
    before_key_ = key_;
    paint_images(painter, key, draw);
  } else {
    // First time in this state: straight onto the painter.
    before_seen_ = seen_ && moved_only(key_, key);
    if (before_seen_) before_key_ = key_;
    if (!images_.empty() && moved_only(key_, key)) {
      other_images_ = std::move(images_);
      other_key_ = key_;
    } else {
      other_images_.clear();
    }
    images_.clear();
    key_ = std::move(key);
    seen_ = true;
    if (single_blend_ && pixels <= kMaxKeptPixels) {
      // A direct fill of more than about a hundred spans waits on the
      // engine's thread pool; through a scratch image it runs serially and
      // leaves the same bytes (see setSingleBlendLayers).
      render_layers(painter, key_, draw, scratch_);
      blit_layers(painter, bounds, key_, scratch_, draw);
    } else {
      draw_all(painter);
    }
    return;
  }
  blit_layers(painter, bounds, key_, images_, draw);
  if (pixels > kMaxKeptPixels) clear();
}

}  // namespace orvanta::canvas
