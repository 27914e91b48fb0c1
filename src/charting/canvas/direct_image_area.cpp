/*
 * Decides whether a painter's target may be written directly, and where. direct_image() tests
 * engine, device, format, ratio and blending; direct_image_area() then asks for a whole-pixel
 * shift and single-rectangle clips. The result is filled in only at the end, so each refusal
 * returns a null image.
 */
#include "charting/canvas/direct_image_area.h"

#include <cmath>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

namespace orvanta::canvas {

QImage* direct_image(QPainter* painter, DirectImageRules rules) {
  QPaintEngine* engine = painter->paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format f = image->format();
  const bool format_ok = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied ||
                         (rules.accept_unpremultiplied && f == QImage::Format_ARGB32);
  if (!format_ok) return nullptr;
  // For a widget, the engine's image and painter->device() can be different devices, so both
  // ratios are tested.
  if (image->devicePixelRatio() != 1.0 || painter->device()->devicePixelRatioF() != 1.0) return nullptr;
  if (painter->compositionMode() != QPainter::CompositionMode_SourceOver) return nullptr;
  if (rules.full_opacity_only && painter->opacity() != 1.0) return nullptr;
  return image;
}

DirectImageArea direct_image_area(QPainter* painter, DirectImageRules rules) {
  DirectImageArea out;
  QImage* image = direct_image(painter, rules);
  if (!image) return out;
  QPaintEngine* engine = painter->paintEngine();
  const QTransform to_device = painter->deviceTransform();
  if (to_device.type() > QTransform::TxTranslate) return out;
  const double dx = to_device.dx();
  const double dy = to_device.dy();
  // An offset of 12 passes and 12.5 is refused; the 1e6 limit keeps the casts within int.
  if (dx != std::floor(dx) || dy != std::floor(dy) || std::fabs(dx) > 1e6 || std::fabs(dy) > 1e6) return out;
  const QPoint offset(static_cast<int>(dx), static_cast<int>(dy));
  QRect area = image->rect();
  const QRegion system = engine->systemClip();
  // An empty system clip means that none is set.
  if (!system.isEmpty()) {
    if (system.rectCount() != 1) return out;
    area &= system.boundingRect();
  }
  if (painter->hasClipping()) {
    const QRegion clip = painter->clipRegion();
    // An empty clip has no rectangles and is refused too. The clip is in logical coordinates: 50 x
    // 40 at (0, 0) with offset (10, 20) ends up as 48 x 38 at (11, 21).
    if (clip.rectCount() != 1) return out;
    // A pixel of margin for any rounding of a clip path between the region
    // and the engine's own clip.
    area &= clip.boundingRect().translated(offset).adjusted(1, 1, -1, -1);
  }
  if (area.isEmpty()) return out;
  out.image = image;
  out.offset = offset;
  out.area = area;
  return out;
}

}  // namespace orvanta::canvas
