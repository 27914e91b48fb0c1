/*
 * Repeats one opaque pixel value over a rectangle in the image behind a painter. Each check comes
 * before the first write, so a refusal leaves the pixels untouched. The mapped rectangle is cut to
 * the image and the engine's system clip, and the remaining parts are written row by row, large
 * totals with SSE2 streaming stores.
 */
#include "charting/canvas/solid_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QBrush>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include "charting/canvas/direct_image_area.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvanta::canvas {

namespace {

bool g_enabled = true;

// Below this many pixels the fill stays in the cache for the paints after it.
constexpr qint64 kStreamPixels = 256 * 1024;

// The pixel the engine writes for the brush: taken from the engine itself,
// so no conversion of ours can round another way.
quint32 engine_pixel(const QBrush& brush, QImage::Format format) {
  static QBrush last_brush;
  static QImage::Format last_format = QImage::Format_Invalid;
  static quint32 last_pixel = 0;
  // The last answer is kept, so repeated fills with one brush and format paint the 1x1 image once.
  if (format != last_format || brush != last_brush) {
    QImage one(1, 1, format);
    one.fill(0);
    QPainter p(&one);
    p.fillRect(QRectF(0, 0, 1, 1), brush);
    p.end();
    last_pixel = *reinterpret_cast<const quint32*>(one.constScanLine(0));
    last_brush = brush;
    last_format = format;
  }
  return last_pixel;
}

void fill_row(quint32* row, int n, quint32 pixel, bool stream) {
#if defined(__SSE2__)
  if (stream) {
    // Streaming stores need a 16-byte aligned address, so up to three pixels are written singly
    // first.
    while (n > 0 && (reinterpret_cast<std::uintptr_t>(row) & 15) != 0) {
      *row++ = pixel;
      --n;
    }
    const __m128i v = _mm_set1_epi32(static_cast<int>(pixel));
    auto* out = reinterpret_cast<__m128i*>(row);
    // With 37 pixels left, two turns of 16 write 32, the single-vector loop writes 4 and the plain
    // fill at the end writes 1.
    auto* const end = out + n / 16 * 4;
    for (; out != end; out += 4) {
      _mm_stream_si128(out, v);
      _mm_stream_si128(out + 1, v);
      _mm_stream_si128(out + 2, v);
      _mm_stream_si128(out + 3, v);
    }
    n %= 16;
    for (; n >= 4; n -= 4) _mm_stream_si128(out++, v);
    row = reinterpret_cast<quint32*>(out);
  }
#else
  (void)stream;
#endif
  std::fill_n(row, n, pixel);
}

// NaN fails the first comparison; the bound refuses infinity and keeps the later conversion to int
// in range.
bool whole(double v) { return v == std::floor(v) && std::fabs(v) < 1e6; }

}  // namespace

void set_solid_fill_enabled(bool on) { g_enabled = on; }

bool fill_solid_background(QPainter* painter, const QRectF& rect, const QBrush& brush) {
  if (!g_enabled || brush.style() != Qt::SolidPattern || brush.color().alpha() != 255) return false;
  QImage* image = direct_image(painter, DirectImageRules{.full_opacity_only = true});
  if (!image || painter->hasClipping()) return false;
  const QTransform to_device = painter->deviceTransform();
  if (to_device.type() > QTransform::TxTranslate) return false;
  const QRectF mapped = to_device.mapRect(rect.normalized());
  if (!whole(mapped.left()) || !whole(mapped.top()) || !whole(mapped.right()) || !whole(mapped.bottom())) {
    return false;
  }
  const QRect fill = mapped.toRect() & image->rect();
  const QRegion system = painter->paintEngine()->systemClip();
  const QRegion parts = (system.isEmpty() ? QRegion(image->rect()) : system).intersected(fill);
  const quint32 pixel = engine_pixel(brush, image->format());
  qint64 pixels = 0;
  for (const QRect& r : parts) pixels += qint64(r.width()) * r.height();
  // The total over all parts decides: 1920 x 1080 is 2073600 pixels and streams, 640 x 400 is
  // 256000 and does not.
  const bool stream = pixels >= kStreamPixels;
  // The engine writes into the image's own buffer; scanLine() would detach.
  auto* bits = const_cast<uchar*>(image->constBits());
  const qsizetype stride = image->bytesPerLine();
  for (const QRect& r : parts) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      fill_row(reinterpret_cast<quint32*>(bits + y * stride) + r.left(), r.width(), pixel, stream);
    }
  }
#if defined(__SSE2__)
  // Streaming stores are weakly ordered; the fence orders them before any store that follows.
  if (stream) _mm_sfence();
#endif
  return true;
}

}  // namespace orvanta::canvas
