// Single-blend layers at a place seen for the first time go through scratch
// images instead of straight onto the painter: the frame must be the direct
// paint's byte for byte, and nothing may count as kept.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

#include "charting/canvas/kept_paint.h"
#include "support/image_diff.h"
#include "support/test_fonts.h"

namespace orvanta::canvas {
namespace {

using test::max_channel_diff;

QImage backdrop() {
  QImage img(320, 120, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb((x * 5) % 256, ((x / 9 + y / 4) % 2) ? 180 : 40, (y * 3) % 256));
  }
  return img;
}

TEST(KeptPaintScratch, AFreshPlaceEachFrameIsTheDirectPaint) {
  ASSERT_TRUE(test::load_test_fonts());
  // A text outline of several hundred spans (the engine would hand it to
  // its threads) over a rounded fill, and a hairline drawn between them.
  QPainterPath text;
  text.addText(QPointF(6, 30), test::test_font(test::TEST_SANS_FAMILY, 26), QStringLiteral("1.08450 -12 pips"));
  const QRectF fill(0, 0, text.boundingRect().right() + 8, 42);
  const QRectF bounds[] = {fill, QRectF(), text.boundingRect()};
  auto draw = [&](QPainter* p, int layer) {
    p->setRenderHint(QPainter::Antialiasing, true);
    if (layer == 0) {
      p->setPen(Qt::NoPen);
      p->setBrush(QColor(11, 18, 32, 200));
      p->drawRoundedRect(fill.adjusted(0.5, 0.25, -0.5, -0.25), 5, 5);
    } else if (layer == 1) {
      p->setPen(QPen(QColor(255, 255, 255, 140), 1));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(fill.adjusted(0.5, 0.25, -0.5, -0.25), 5, 5);
    } else {
      p->setPen(Qt::NoPen);
      p->setBrush(QColor("#e2e8f0"));
      p->drawPath(text);
    }
  };
  struct Case {
    const char* name;
    double opacity;
    double rotation;
  };
  const Case cases[] = {{"plain", 1.0, 0.0}, {"faded", 0.6, 0.0}, {"turned", 1.0, -31.76}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeptPaint kept;
    kept.setSingleBlendLayers(true);
    auto paint = [&](QPointF at, bool through) {
      QImage img = backdrop();
      QPainter p(&img);
      p.setClipRect(QRect(2, 3, 310, 112));
      p.setOpacity(c.opacity);
      p.translate(at);
      p.rotate(c.rotation);
      if (through) {
        kept.paintLayers(&p, bounds, 1, draw);
      } else {
        for (int i = 0; i < 3; ++i) draw(&p, i);
      }
      p.end();
      return img;
    };
    // On and on by fractions of a pixel, as a drag pan moves a label.
    for (int frame = 0; frame < 6; ++frame) {
      SCOPED_TRACE(frame);
      const QPointF at(20.3 + 0.37 * frame, 40.6 + 0.11 * frame);
      const QImage got = paint(at, true);
      EXPECT_FALSE(kept.lastPaintReused());
      EXPECT_EQ(max_channel_diff(got, paint(at, false)), 0);
    }
  }
}

}  // namespace
}  // namespace orvanta::canvas
