#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "charting/canvas/raster_blend.h"

namespace orvanta::canvas {
namespace {

// A row under the blend with every kind of channel: ramps, black, white,
// translucent and clear pixels.
std::vector<quint32> under_row(int n, int seed) {
  std::vector<quint32> row(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int k = i + seed;
    const quint32 a = (k % 5 == 0) ? 0u : (k % 7 == 0) ? 0x80u : 0xffu;
    const quint32 r = (k * 37u) % (a + 1), g = (k * 91u + 13u) % (a + 1), b = (k * 53u + 200u) % (a + 1);
    row[static_cast<std::size_t>(i)] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  return row;
}

// What the engine leaves: the pixels as one image drawn with drawImage, or a
// solid colour filled over them.
std::vector<quint32> engine_image(const std::vector<quint32>& under, const std::vector<quint32>& src) {
  const int n = static_cast<int>(under.size());
  QImage dst(n, 1, QImage::Format_ARGB32_Premultiplied);
  QImage top(n, 1, QImage::Format_ARGB32_Premultiplied);
  std::copy(under.begin(), under.end(), reinterpret_cast<quint32*>(dst.bits()));
  std::copy(src.begin(), src.end(), reinterpret_cast<quint32*>(top.bits()));
  QPainter p(&dst);
  p.drawImage(0, 0, top);
  p.end();
  const auto* out = reinterpret_cast<const quint32*>(dst.constBits());
  return {out, out + n};
}

std::vector<quint32> engine_fill(const std::vector<quint32>& under, quint32 src) {
  const int n = static_cast<int>(under.size());
  QImage dst(n, 1, QImage::Format_ARGB32_Premultiplied);
  std::copy(under.begin(), under.end(), reinterpret_cast<quint32*>(dst.bits()));
  QPainter p(&dst);
  p.fillRect(QRect(0, 0, n, 1), QColor::fromRgba(qUnpremultiply(src)));
  p.end();
  const auto* out = reinterpret_cast<const quint32*>(dst.constBits());
  return {out, out + n};
}

// Premultiplied values a fill's rows hold: opaque, translucent, faint, and
// ones whose channels sit at their alpha.
const quint32 kValues[] = {0xff38bdf8u, 0x2e0a2228u, 0x01010000u, 0x80808080u, 0xb4b40000u, 0x5a1f3c44u};

// Lengths about the four- and eight-pixel steps.
const int kLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 19, 23, 24, 25, 31, 33};
const RowPath kPaths[] = {RowPath::Best, RowPath::Sse2, RowPath::Plain};

TEST(SourceOverRows, OneValueOverARowIsTheEnginesSolidFill) {
  for (const quint32 v : kValues) {
    for (const int n : kLengths) {
      for (int seed = 0; seed < 3; ++seed) {
        SCOPED_TRACE(testing::Message() << std::hex << v << std::dec << " n " << n << " seed " << seed);
        std::vector<quint32> row = under_row(n, seed);
        std::vector<quint32> per_pixel = row;
        for (quint32& d : per_pixel) d = source_over(d, v);
        // The engine's fill goes through unpremultiplied colour: only values
        // that survive the round trip compare with it.
        const bool exact = qPremultiply(qUnpremultiply(v)) == v;
        const std::vector<quint32> want = exact ? engine_fill(row, v) : per_pixel;
        EXPECT_EQ(per_pixel, want);
        for (const RowPath path : kPaths) {
          SCOPED_TRACE(static_cast<int>(path));
          // Offset by one pixel, so the steps start off the row's alignment;
          // a pixel past the end must stay.
          std::vector<quint32> shifted(row.size() + 2, 0x12345678u);
          std::copy(row.begin(), row.end(), shifted.begin() + 1);
          source_over_const_row(shifted.data() + 1, v, n, path);
          EXPECT_EQ(std::vector<quint32>(shifted.begin() + 1, shifted.end() - 1), want);
          EXPECT_EQ(shifted.front(), 0x12345678u);
          EXPECT_EQ(shifted.back(), 0x12345678u);
        }
      }
    }
  }
}

TEST(SourceOverRows, PixelsOverARowAreTheEnginesImageBlend) {
  // Clear runs inside ink, opaque and translucent pixels, and lengths about
  // the four-pixel steps.
  for (int pattern = 0; pattern < 5; ++pattern) {
    for (const int n : kLengths) {
      SCOPED_TRACE(testing::Message() << "pattern " << pattern << " n " << n);
      std::vector<quint32> src(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        const quint32 v = kValues[(i * 5 + pattern) % 6];
        const bool clear = pattern == 1   ? (i / 8) % 2 == 0
                           : pattern == 2 ? i % 3 == 1
                           : pattern == 3 ? i > n / 2
                                          : pattern == 4 && (i / 4) % 2 == 0;
        src[static_cast<std::size_t>(i)] = clear ? 0u : v;
      }
      const std::vector<quint32> row = under_row(n, pattern);
      const std::vector<quint32> want = engine_image(row, src);
      for (const RowPath path : kPaths) {
        SCOPED_TRACE(static_cast<int>(path));
        std::vector<quint32> got(row.size() + 1, 0x12345678u);
        std::copy(row.begin(), row.end(), got.begin());
        source_over_row(got.data(), src.data(), n, path);
        EXPECT_EQ(got.back(), 0x12345678u);
        got.pop_back();
        EXPECT_EQ(got, want);
      }
    }
  }
}

// Every alpha over every channel value: a rounding step off anywhere shows.
TEST(SourceOverRows, EveryAlphaOverEveryChannelValueRoundsAsTheEngine) {
  std::vector<quint32> under(256);
  for (quint32 i = 0; i < 256; ++i) under[i] = 0xff000000u | (i << 16) | ((255 - i) << 8) | ((i * 7) & 0xff);
  for (int a = 1; a < 255; ++a) {
    SCOPED_TRACE(a);
    const quint32 v = qPremultiply(qRgba(200, 100, 30, a));
    const std::vector<quint32> src(under.size(), v);
    const std::vector<quint32> want = engine_image(under, src);
    for (const RowPath path : kPaths) {
      SCOPED_TRACE(static_cast<int>(path));
      std::vector<quint32> one = under, row = under;
      source_over_const_row(one.data(), v, static_cast<int>(one.size()), path);
      source_over_row(row.data(), src.data(), static_cast<int>(row.size()), path);
      EXPECT_EQ(one, want);
      EXPECT_EQ(row, want);
    }
  }
}

// Spans of both kinds placed in an image give what the engine leaves when
// each is drawn (as an image or a fill) on its own.
TEST(SourceOverRows, SpansAreEachRowsBlend) {
  std::vector<quint32> pixels;
  std::vector<BlendSpan> spans;
  int y = 0;
  for (const int n : kLengths) {
    for (const quint32 v : kValues) {
      spans.push_back({y, 3 + n % 5, n, v, -1});
      spans.push_back({y + 1, 1 + n % 3, n, 0, static_cast<int>(pixels.size())});
      for (int i = 0; i < n; ++i) pixels.push_back(i % 4 == 2 ? 0u : kValues[(i + y) % 6]);
      y += 2;
    }
  }
  QImage under(48, y + 4, QImage::Format_ARGB32_Premultiplied);
  for (int row = 0; row < under.height(); ++row) {
    const std::vector<quint32> pattern = under_row(under.width(), row);
    std::copy(pattern.begin(), pattern.end(), reinterpret_cast<quint32*>(under.scanLine(row)));
  }
  QImage want = under;
  {
    QPainter p(&want);
    for (const BlendSpan& s : spans) {
      QImage piece(s.length, 1, QImage::Format_ARGB32_Premultiplied);
      auto* out = reinterpret_cast<quint32*>(piece.bits());
      for (int i = 0; i < s.length; ++i) out[i] = s.offset < 0 ? s.value : pixels[static_cast<std::size_t>(s.offset + i)];
      p.drawImage(5 + s.x, 2 + s.y, piece);
    }
  }
  for (const RowPath path : kPaths) {
    SCOPED_TRACE(static_cast<int>(path));
    QImage got = under;
    source_over_spans(got.bits(), got.bytesPerLine(), 5, 2, spans.data(), spans.size(), pixels.data(), path);
    EXPECT_TRUE(got == want);
  }
}

}  // namespace
}  // namespace orvanta::canvas
