/*
 * Paints one line of text through KeptTextLine with explicit alignment flags and compares the
 * image with what QPainter::drawText gives for the same rectangle. Each case sends two rounds
 * through one kept line, so the second meets whatever the first left behind. lastDrawKept() then
 * tells whether the line drew the text itself or passed it on.
 */
#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "charting/canvas/kept_text_line.h"

namespace orvanta::canvas {
namespace {

// Centred and unclipped lines, as a canvas text item draws them, match
// drawText with the same flags, before and after the layout is kept; flags
// the kept line does not draw itself go to drawText.
TEST(KeptTextLineFlags, DrawsWhatDrawTextDrawsForEachFlagSet) {
  struct Case {
    const char* text;
    int flags;
    QRectF rect;
    // Expected in both rounds, so a supported line counts as kept from its very first draw.
    bool kept;
  };
  constexpr int kCentred = Qt::AlignCenter;
  constexpr int kUnclipped = Qt::AlignCenter | Qt::TextDontClip;
  // The same long text comes with and without TextDontClip: in a box 30 wide it is cut in one case
  // and spills over the sides in the other. The last case shares its flags with kept ones, so
  // there the line break alone decides.
  const Case cases[] = {
      {"12 bars, +0.0150", kCentred, QRectF(10.3, 12.45, 120, 14), true},
      {"12 bars, +0.0150", kUnclipped, QRectF(10.3, 12.45, 120, 14), true},
      {"wider than its box", kCentred, QRectF(40.6, 20.2, 30, 12), true},
      {"wider than its box", kUnclipped, QRectF(40.6, 20.2, 30, 12), true},
      {" trailing ", kUnclipped, QRectF(7.71, 9.13, 70, 15), true},
      {"\u25b2 1.2 \u00e9\u00df", kUnclipped, QRectF(200.2, 22.8, 90, 14), true},
      {"left unclipped", Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, QRectF(5.5, 30.5, 20, 9), true},
      {"right aligned", Qt::AlignRight | Qt::AlignVCenter, QRectF(10, 10, 120, 16), false},
      {"top aligned", Qt::AlignLeft | Qt::AlignTop, QRectF(10, 10, 120, 16), false},
      {"two\nlines", kUnclipped, QRectF(10, 10, 120, 30), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QFont font;
    font.setPointSize(10);
    const QString text = QString::fromUtf8(c.text);
    auto image = [] {
      QImage img(320, 60, QImage::Format_ARGB32_Premultiplied);
      img.fill(QColor(20, 24, 32));
      return img;
    };
    QImage want = image();
    {
      QPainter p(&want);
      p.setFont(font);
      p.setPen(QColor("#e0e0e0"));
      p.drawText(c.rect, c.flags, text);
    }
    KeptTextLine kept;
    for (int round = 0; round < 2; ++round) {
      QImage got = image();
      QPainter p(&got);
      p.setFont(font);
      p.setPen(QColor("#e0e0e0"));
      kept.draw(&p, c.rect, text, c.flags);
      p.end();
      EXPECT_TRUE(got == want) << "round " << round;
      EXPECT_EQ(kept.lastDrawKept(), c.kept);
    }
  }
}

}  // namespace
}  // namespace orvanta::canvas
