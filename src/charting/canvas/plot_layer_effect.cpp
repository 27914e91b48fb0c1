#include "charting/canvas/plot_layer_effect.h"

#include <QGraphicsItem>
#include <QPaintEngine>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvanta::canvas {

namespace {

bool g_keeping = true;

// A user-data key of QGraphicsItem no other code of the program uses.
constexpr int kCheapToPaintKey = 0x4f72'0001;

void collect(const QGraphicsItem* item, std::vector<PlotLayerEffect::Entry>& out, bool& costly) {
  // childItems() is in stacking order, so a restack changes the sequence.
  const QList<QGraphicsItem*> children = item->childItems();
  for (const QGraphicsItem* child : children) {
    out.push_back({child, child->zValue(), static_cast<int>(child->flags())});
    if (!costly && child->isVisible() && !PlotLayerEffect::cheapToPaint(child)) costly = true;
    collect(child, out, costly);
  }
}

}  // namespace

PlotLayerEffect::PlotLayerEffect(QGraphicsItem* source, QObject* parent)
    : QGraphicsEffect(parent), source_item_(source) {}

void PlotLayerEffect::setKeepingEnabled(bool on) { g_keeping = on; }

bool PlotLayerEffect::keepingEnabled() { return g_keeping; }

void PlotLayerEffect::setCheapToPaint(QGraphicsItem* item, bool cheap) {
  if (item) item->setData(kCheapToPaintKey, cheap ? QVariant(true) : QVariant());
}

bool PlotLayerEffect::cheapToPaint(const QGraphicsItem* item) {
  return item && item->data(kCheapToPaintKey).toBool();
}

void PlotLayerEffect::sourceChanged(ChangeFlags) {
  ++serial_;
  // A stale picture is never shown again; drop its memory now.
  layer_ = QImage();
  under_ = QImage();
}

void PlotLayerEffect::fill_view_key(Key& key, QPainter* painter) const {
  key.serial = serial_;
  key.world = painter->worldTransform();
  const QPaintDevice* device = painter->device();
  key.dpr = device->devicePixelRatio();
  key.pixels = QSize(qRound(device->width() * key.dpr), qRound(device->height() * key.dpr));
  key.hints = painter->renderHints();
  key.font = painter->font();
  key.direction = painter->layoutDirection();
}

bool PlotLayerEffect::same_view(const Key& a, const Key& b) {
  return a.serial == b.serial && a.world == b.world && a.pixels == b.pixels && a.dpr == b.dpr && a.hints == b.hints &&
         a.direction == b.direction && a.font == b.font;
}

void PlotLayerEffect::fill_order(Key& key) {
  key.order.clear();
  key.order.reserve(spare_capacity_);
  key.costly = false;
  if (source_item_) collect(source_item_, key.order, key.costly);
  spare_capacity_ = std::max(spare_capacity_, key.order.size());
}

std::optional<PlotLayerEffect::Target> PlotLayerEffect::target(QPainter* painter, const Key& key) {
  QPaintEngine* engine = painter->paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  // The picture goes back straight into the image's buffer.
  if (!device || device->devType() != QInternal::Image || engine->type() != QPaintEngine::Raster) return std::nullopt;
  auto* image = static_cast<QImage*>(device);
  // Only these are copied back byte for byte.
  if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) {
    return std::nullopt;
  }
  // Ratios whose inverse is exact, so the picture goes back pixel for pixel.
  const int dpr = qRound(key.dpr);
  if ((dpr != 1 && dpr != 2) || dpr != key.dpr) return std::nullopt;
  painter->save();
  painter->setWorldTransform(QTransform());
  // The viewport's own mapping to device pixels: a whole-pixel offset at the ratio.
  const QTransform to_device = painter->deviceTransform();
  const QRectF clip = painter->hasClipping() ? painter->clipBoundingRect() : QRectF(QPointF(0, 0), key.pixels / dpr);
  painter->restore();
  if (to_device.type() > QTransform::TxScale || to_device.m11() != dpr || to_device.m22() != dpr) return std::nullopt;
  const double dx = to_device.dx();
  const double dy = to_device.dy();
  if (dx != std::floor(dx) || dy != std::floor(dy) || std::fabs(dx) > 1e6 || std::fabs(dy) > 1e6) return std::nullopt;
  const QRect area(QPoint(static_cast<int>(dx), static_cast<int>(dy)), key.pixels);
  // The system clip is the paint's region in device pixels.
  const QRegion system = engine->systemClip();
  const QRegion painted = system.isEmpty() ? QRegion(image->rect()) : system;
  if (!image->rect().contains(painted.boundingRect())) return std::nullopt;
  const QRect rect =
      QRectF(QPointF(area.topLeft()) + clip.topLeft() * dpr, clip.size() * dpr).toAlignedRect() & area;
  if (rect.isEmpty()) return std::nullopt;
  const bool whole = image->rect().contains(area) && painted.intersected(area) == QRegion(area);
  return Target{image, painted, area, rect, dpr, whole};
}

bool PlotLayerEffect::put_if_unchanged(const Target& t) const {
  if (t.image->format() != under_.format() || t.rect != kept_rect_) return false;
  // The engine writes into the image's own buffer; scanLine() would detach.
  auto* bits = const_cast<uchar*>(t.image->constBits());
  const qsizetype stride = t.image->bytesPerLine();
  const int bpp = 4;
  // Each row is compared and, while it is still in the cache, given the
  // kept picture's row: outside the painter's clip the picture holds the
  // pixels under the items, which the compare just found on the device, so
  // writing the whole row gives the bytes a clipped put gives.
  const QRegion parts = t.system.intersected(t.rect);
  auto row = [&](const QRect& r, int y, const QImage& from) {
    return from.constScanLine(y - kept_rect_.top()) + (r.left() - kept_rect_.left()) * bpp;
  };
  for (auto r = parts.begin(); r != parts.end(); ++r) {
    const std::size_t n = static_cast<std::size_t>(r->width()) * bpp;
    for (int y = r->top(); y <= r->bottom(); ++y) {
      uchar* device = bits + y * stride + r->left() * bpp;
      if (std::memcmp(device, row(*r, y, under_), n) == 0) {
        std::memcpy(device, row(*r, y, layer_), n);
        continue;
      }
      // Changed under the items: the rows already put back get their own
      // pixels again (the kept ones under the items, just found equal).
      for (auto done = parts.begin(); done != std::next(r); ++done) {
        const std::size_t m = static_cast<std::size_t>(done->width()) * bpp;
        const int last = done == r ? y - 1 : done->bottom();
        for (int z = done->top(); z <= last; ++z) {
          std::memcpy(bits + z * stride + done->left() * bpp, row(*done, z, under_), m);
        }
      }
      return false;
    }
  }
  return true;
}

void PlotLayerEffect::draw(QPainter* painter) {
  last_reused_ = false;
  if (!g_keeping) {
    // Leaves the kept state alone, so a reference frame cannot hide a stale one.
    drawSource(painter);
    return;
  }
  // The stacking walk is the dear part of the key: a frame whose items
  // reported a change (a drag, a pan, a tick) can neither reuse a picture
  // nor be the steady frame before one, so it skips the walk.
  Key now;
  fill_view_key(now, painter);
  bool walked = false;
  if (!layer_.isNull() && same_view(now, layer_key_)) {
    fill_order(now);
    walked = true;
    if (now.order == layer_key_.order) {
      const std::optional<Target> t = target(painter, now);
      // A part of the viewport (a badge's repaint over the plot) is put back
      // from the picture where the pixels under it are the kept ones; else it
      // is painted directly and the picture stays for the next whole frame.
      const bool reuse = t && put_if_unchanged(*t);
      if (reuse || !t || !t->whole) {
        if (reuse) {
          last_reused_ = true;
        } else {
          drawSource(painter);
        }
        last_ = std::move(now);
        last_walked_ = true;
        have_last_ = true;
        return;
      }
    }
  }
  layer_ = QImage();
  under_ = QImage();

  const bool same_as_last = have_last_ && same_view(now, last_);
  if (same_as_last && !walked) {
    fill_order(now);
    walked = true;
  }
  // Only items that paint dearer than the check and the copy are worth a picture.
  const bool steady = same_as_last && last_walked_ && now.costly && now.order == last_.order;
  const std::optional<Target> t = steady ? target(painter, now) : std::nullopt;
  // A picture is made from whole frames only: a part lacks the items elsewhere.
  if (t && t->whole) {
    // What lies under the items now, and the items painted over it by the
    // direct paint itself: painted into an image of its own, a line leaving
    // the clip would be cut at that image's edge and not at the device's,
    // and its pixels all along would round another way.
    under_ = t->image->copy(t->rect);
    drawSource(painter);
    layer_ = t->image->copy(t->rect);
    layer_key_ = now;
    kept_rect_ = t->rect;
  } else {
    drawSource(painter);
  }
  last_ = std::move(now);
  last_walked_ = walked;
  have_last_ = true;
}

}  // namespace orvanta::canvas
