#pragma once

// The raster engine's own arithmetic for source-over onto 32-bit
// premultiplied pixels, for code that writes device pixels itself and must
// leave the very bytes the engine leaves.

#include <QtGlobal>

#include <cstddef>

namespace orvanta::canvas {

// Each channel of x times a / 255, rounded the engine's way (its BYTE_MUL).
inline quint32 byte_mul(quint32 x, quint32 a) {
  quint32 t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}

// A premultiplied pixel drawn over dst at a painter opacity of
// int_opacity / 256 (the opacity times 256, cut toward zero), as drawImage
// and a span of a solid fill leave it.
inline quint32 source_over(quint32 dst, quint32 src, int int_opacity = 256) {
  if (int_opacity >= 256) {
    if (src >= 0xff000000u) return src;
    if (src == 0) return dst;
    return src + byte_mul(dst, 255 - (src >> 24));
  }
  if (int_opacity <= 0) return dst;
  const quint32 s = byte_mul(src, static_cast<quint32>(int_opacity * 255) >> 8);
  return s + byte_mul(dst, 255 - (s >> 24));
}

// How the row blends below step: eight pixels at a time where the processor
// has AVX2, else four (SSE2), and the tails pixel by pixel. Each path gives
// the same bytes; tests run them all.
enum class RowPath { Best, Sse2, Plain };

// Source-over of n premultiplied pixels, each as source_over() leaves it;
// clear source pixels leave dst as it is.
void source_over_row(quint32* dst, const quint32* src, int n, RowPath path = RowPath::Best);

// Source-over of one premultiplied pixel onto n pixels, each as
// source_over() leaves it (a solid span's blend).
void source_over_const_row(quint32* dst, quint32 src, int n, RowPath path = RowPath::Best);

// A run of one row: one value over `length` pixels (offset -1), or the
// pixels from `offset` on in a separate array.
struct BlendSpan {
  int y, x, length;
  quint32 value;
  int offset;
};

// source_over_row / source_over_const_row of each span, the spans placed at
// (dx, dy) in the 32-bit pixels at `bits`.
void source_over_spans(uchar* bits, qsizetype stride, int dx, int dy, const BlendSpan* spans, std::size_t count,
                       const quint32* pixels, RowPath path = RowPath::Best);

}  // namespace orvanta::canvas
