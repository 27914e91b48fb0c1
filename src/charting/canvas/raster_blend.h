#pragma once

// The raster engine's own arithmetic for source-over onto 32-bit
// premultiplied pixels, for code that writes device pixels itself and must
// leave the very bytes the engine leaves.

#include <QtGlobal>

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

}  // namespace orvanta::canvas
