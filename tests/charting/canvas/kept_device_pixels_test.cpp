// LineStamp and TextBlitCache write device pixels they kept from an earlier
// paint. Frame after frame, over whatever lies under them, they must leave
// the bytes the engine leaves when it strokes or draws the text itself.

#include <functional>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStaticText>
#include <gtest/gtest.h>

#include "charting/canvas/line_stamp.h"
#include "charting/canvas/text_blit_cache.h"

namespace orvanta::canvas {
namespace {

// Images of this size are painted in pairs and compared. One line case runs from x = -30 to 260
// and y = -20 to 140, so it leaves the image on all four sides.
constexpr QSize kSize(220, 120);

// What lies under the drawing in a frame: a flat colour, or stripes.
void fill_under(QImage& image, int frame) {
  image.fill(QColor(16, 19, 22));
  // Frame 2 alone gets stripes, 3 pixels wide in every 7 and partly transparent. By then a test
  // has painted its lines twice over the flat colour, so kept pixels that had taken in some of
  // that background would differ from a fresh stroke here.
  if (frame == 2) {
    QPainter p(&image);
    for (int x = 0; x < image.width(); x += 7) p.fillRect(QRect(x, 0, 3, image.height()), QColor(200, 40, 90, 140));
  }
}

struct Frame {
  QTransform transform;
  std::function<void(QPainter&)> setup = [](QPainter&) {};
};

// Each case paints five frames twice, once through the stamp and once with drawLines, and compares
// the images. Equal bytes alone would also come from a stamp that strokes every time, so the
// stamps() count is checked as well.
TEST(LineStampTest, EveryFrameLeavesTheStrokesBytes) {
  QPen axis(QColor(217, 221, 227));
  axis.setCosmetic(true);
  QPen dotted(QColor(239, 68, 68));
  dotted.setStyle(Qt::DotLine);
  dotted.setCosmetic(true);
  dotted.setWidthF(0.8);  // thinner than a pixel: blended, not replaced
  QPen translucent(QColor(80, 200, 120, 128));
  translucent.setCosmetic(true);
  QPen wide(QColor(255, 255, 255));
  wide.setWidth(3);
  struct Case {
    const char* name;
    QPen pen;
    std::vector<QLineF> lines;
    QPointF offset;
    bool antialiased = false;
    bool clipped = false;
    bool stamped = true;  // later frames come from the stamp
  };
  const std::vector<QLineF> axis_lines = {
      {{10, 100.5}, {210, 100.5}}, {{30.25, 100.5}, {30.25, 104.5}}, {{90.75, 100.5}, {90.75, 104.5}}};
  // The offset goes into the painter's transform, not into the lines: with {0.37, -0.5} the axis
  // at y = 100.5 lands on 100.0, a pixel border, and the tick at x = 30.25 lands on 30.62. In the
  // first translucent case the second line starts at x = 40 and misses the one at x = 20; in the
  // crossing case it starts at x = 10 and meets it at (20, 60).
  const Case cases[] = {
      {"axis line and ticks", axis, axis_lines, {0, 0}},
      {"at a fraction of a pixel", axis, axis_lines, {0.37, -0.5}},
      {"a dotted thin line", dotted, {{{0, 40.2}, {220, 40.2}}}, {1, 2}},
      {"a translucent pen", translucent, {{{20, 10}, {20, 110}}, {{40, 60}, {200, 60}}}, {0, 0}},
      // Where they cross the pen blends twice, which one value per pixel cannot give.
      {"translucent lines that cross", translucent, {{{20, 10}, {20, 110}}, {{10, 60}, {200, 60}}}, {0, 0}, false,
       false, false},
      {"a slanted wide line", wide, {{{15, 15}, {190, 95}}}, {0.5, 0.25}},
      {"the lines reach past the image", axis, {{{-30, 5}, {260, 5}}, {{200, -20}, {200, 140}}}, {0, 0}},
      {"clipped", axis, axis_lines, {0, 0}, false, true, false},
      {"antialiased", axis, axis_lines, {0, 0}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stamp for each case, so the count below starts at zero and nothing learnt from one pen
    // or batch can serve the next.
    LineStamp stamp;
    for (int frame = 0; frame < 5; ++frame) {
      SCOPED_TRACE(frame);
      QImage got(kSize, QImage::Format_ARGB32_Premultiplied);
      fill_under(got, frame);
      // Copied before either is painted, so both images start from the same background.
      QImage want = got.copy();
      // Both images get the same painter state through this one function; the last call is the
      // only difference between them.
      auto paint = [&](QImage& image, bool stamped) {
        QPainter p(&image);
        p.translate(c.offset);
        p.setRenderHint(QPainter::Antialiasing, c.antialiased);
        // The clip spans x = 40.5 to 140.5, so it cuts the axis line at both ends, leaves the tick
        // at 30.25 out and keeps the one at 90.75. Its edge lies inside a pixel.
        if (c.clipped) p.setClipRect(QRectF(40.5, 0, 100, 120));
        p.setPen(c.pen);
        if (stamped) {
          stamp.draw(&p, c.lines.data(), static_cast<int>(c.lines.size()));
        } else {
          p.drawLines(c.lines.data(), static_cast<int>(c.lines.size()));
        }
      };
      paint(got, true);
      paint(want, false);
      // A mismatch ends the whole test here, so the cases after it are not run.
      ASSERT_EQ(got, want);
    }
    if (c.stamped) {
      EXPECT_GT(stamp.stamps(), 0u);
    } else {
      EXPECT_EQ(stamp.stamps(), 0u);
    }
  }
}

TEST(LineStampTest, ANewPenOrPlaceIsStrokedAgain) {
  // One stamp for a run of batches that differ in one thing at a time.
  QPen pen(QColor(217, 221, 227));
  pen.setCosmetic(true);
  const std::vector<QLineF> lines = {{{10, 50.5}, {200, 50.5}}};
  struct Step {
    const char* name;
    std::function<void(QPainter&, QPen&, std::vector<QLineF>&)> change;
  };
  const Step steps[] = {
      {"as before", [](QPainter&, QPen&, std::vector<QLineF>&) {}},
      {"another colour", [](QPainter&, QPen& p, std::vector<QLineF>&) { p.setColor(QColor(20, 200, 255)); }},
      {"moved by a pixel", [](QPainter& p, QPen&, std::vector<QLineF>&) { p.translate(0, 1); }},
      {"moved by a fraction", [](QPainter& p, QPen&, std::vector<QLineF>&) { p.translate(0.6, 0); }},
      {"longer", [](QPainter&, QPen&, std::vector<QLineF>& l) { l[0].setP2({215, 50.5}); }},
      {"dashed", [](QPainter&, QPen& p, std::vector<QLineF>&) { p.setStyle(Qt::DashLine); }},
  };
  LineStamp stamp;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Two frames over the flat colour, then one over stripes. The first frame of a step meets
    // whatever the stamp holds from the step before, which must not be written for the changed
    // batch.
    for (int frame = 0; frame < 3; ++frame) {
      QImage got(kSize, QImage::Format_ARGB32_Premultiplied);
      fill_under(got, frame);
      QImage want = got.copy();
      for (QImage* image : {&got, &want}) {
        QPainter p(image);
        // Pen and lines are copied afresh for each image, so changes do not add up: "longer" has
        // the first colour and no shift, and differs from "as before" in its end point alone.
        QPen use = pen;
        std::vector<QLineF> batch = lines;
        s.change(p, use, batch);
        p.setPen(use);
        if (image == &got) {
          stamp.draw(&p, batch.data(), static_cast<int>(batch.size()));
        } else {
          p.drawLines(batch.data(), static_cast<int>(batch.size()));
        }
      }
      ASSERT_EQ(got, want);
    }
  }
  // One total for all steps: it shows that some frame came from the stamp, not which one.
  EXPECT_GT(stamp.stamps(), 0u);
}

// A widget's partial paint clips through the engine's system clip. Solid
// lines along the pixel grid are learnt there and written cut to later
// partial paints; others are stroked in those. Either way every frame leaves
// the stroke's bytes.
TEST(LineStampTest, PartialPaintsLeaveTheStrokesBytes) {
  QPen axis(QColor(217, 221, 227));
  axis.setCosmetic(true);
  QPen translucent(QColor(80, 200, 120, 128));
  translucent.setCosmetic(true);
  QPen dashed = axis;
  dashed.setStyle(Qt::DashLine);
  QPen dotted(QColor(239, 68, 68));
  dotted.setStyle(Qt::DotLine);
  dotted.setCosmetic(true);
  dotted.setWidthF(0.8);
  QPen wide(QColor(255, 255, 255));
  wide.setWidth(3);
  QPen wide_dashed = wide;
  wide_dashed.setStyle(Qt::DashLine);
  const std::vector<QLineF> axis_lines = {
      {{10, 100.5}, {210, 100.5}}, {{30.25, 100.5}, {30.25, 104.5}}, {{90.75, 100.5}, {90.75, 104.5}}};
  // Partial, partial, partial, whole, partial, whole; none of the parts holds
  // all the lines.
  const QRect clips[] = {QRect(0, 90, 120, 30), QRect(0, 90, 120, 30), QRect(27, 0, 40, 120), QRect(),
                         QRect(85, 100, 30, 3), QRect()};
  struct Case {
    const char* name;
    QPen pen;
    std::vector<QLineF> lines;
    QPointF offset;
    // An exact number, so learning a frame too early or too late fails even when the bytes agree.
    // Of the frames 0 to 5, learning in frame 1 leaves 2, 3, 4 and 5 to write, hence 4. Learning
    // in the whole frame 3 leaves only 5, since frame 4 is partial and is stroked, hence 1.
    quint64 stamps;  // frames written from the stamp
  };
  const Case cases[] = {
      // Learnt in the second frame, written in the four after it.
      {"axis line and ticks", axis, axis_lines, {0, 0}, 4},
      {"at a fraction of a pixel", axis, axis_lines, {0.37, -0.5}, 4},
      {"a translucent pen", translucent, {{{20, 10}, {20, 110}}, {{40, 100}, {200, 100}}}, {0, 0}, 4},
      // Learnt in the first whole frame, written in the last.
      {"a dashed line", dashed, {{{0, 100.5}, {220, 100.5}}}, {0, 0}, 1},
      {"a dotted thin line", dotted, {{{0, 100.2}, {220, 101.7}}}, {1, 2}, 1},
      {"a slanted line", axis, {{{15, 15}, {190, 105}}, {{5, 110}, {200, 92}}}, {0.5, 0.25}, 1},
      {"a slanted wide line", wide, {{{15, 15}, {190, 105}}}, {0.5, 0.25}, 1},
      {"a wide line along the grid, dashed", wide_dashed, {{{0, 100}, {220, 100}}}, {0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineStamp stamp;
    int frame = 0;
    for (const QRect& clip : clips) {
      SCOPED_TRACE(frame);
      QImage got(kSize, QImage::Format_ARGB32_Premultiplied);
      // Six frames run through the backgrounds 0, 1, 2, 0, 1, 2, so the stripes lie under one
      // partial paint and under the last whole one.
      fill_under(got, frame++ % 3);
      QImage want = got.copy();
      for (QImage* image : {&got, &want}) {
        // The system clip is set on the image's engine before the painter opens, in device pixels,
        // so the translation below does not move it. The painter itself has no clip of its own.
        image->paintEngine()->setSystemClip(clip.isNull() ? QRegion() : QRegion(clip));
        QPainter p(image);
        p.translate(c.offset);
        p.setPen(c.pen);
        if (image == &got) {
          stamp.draw(&p, c.lines.data(), static_cast<int>(c.lines.size()));
        } else {
          p.drawLines(c.lines.data(), static_cast<int>(c.lines.size()));
        }
        // The painter would otherwise stay open to the end of the loop body; it has to finish
        // before the engine's clip is taken away.
        p.end();
        image->paintEngine()->setSystemClip(QRegion());
      }
      ASSERT_EQ(got, want);
    }
    EXPECT_EQ(stamp.stamps(), c.stamps);
  }
}

TEST(TextBlitCacheTest, EveryFrameLeavesTheTextsBytes) {
  const QFont base = QApplication::font();
  QFont larger = base;
  // pointSizeF() is -1 for a font sized in pixels, and then 14 is used. A base of 9 points gives
  // 12.
  larger.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() + 3 : 14);
  struct Frame {
    const char* name;
    QFont font;
    QColor color;
    QPointF at;
    QPointF offset;
    int under;  // the fill_under frame
    bool clipped = false;
  };
  const QColor grey(217, 221, 227);
  // The order matters, as one cache goes through all the frames and each meets what the earlier
  // ones left. An offset of {3, 5} puts the text at (15.3, 25.6), the same fractions of a pixel as
  // (12.3, 20.6); {0.25, 0.5} puts it at (12.55, 21.1), where the glyphs fall differently on the
  // pixels.
  const Frame frames[] = {
      {"first", base, grey, {12.3, 20.6}, {0, 0}, 0},
      {"again", base, grey, {12.3, 20.6}, {0, 0}, 0},
      {"kept", base, grey, {12.3, 20.6}, {0, 0}, 0},
      {"over stripes", base, grey, {12.3, 20.6}, {0, 0}, 2},
      {"kept again", base, grey, {12.3, 20.6}, {0, 0}, 0},
      {"another colour", base, QColor(255, 204, 0), {12.3, 20.6}, {0, 0}, 0},
      {"another colour, kept", base, QColor(255, 204, 0), {12.3, 20.6}, {0, 0}, 0},
      {"another colour, kept twice", base, QColor(255, 204, 0), {12.3, 20.6}, {0, 0}, 0},
      {"another font", larger, grey, {12.3, 20.6}, {0, 0}, 0},
      {"another font, kept", larger, grey, {12.3, 20.6}, {0, 0}, 0},
      {"another font, kept twice", larger, grey, {12.3, 20.6}, {0, 0}, 0},
      {"moved a fraction", base, grey, {12.55, 20.6}, {0, 0}, 0},
      {"offset by whole pixels", base, grey, {12.3, 20.6}, {3, 5}, 0},
      {"offset by a fraction", base, grey, {12.3, 20.6}, {0.25, 0.5}, 0},
      {"offset by a fraction, kept", base, grey, {12.3, 20.6}, {0.25, 0.5}, 0},
      {"offset by a fraction, kept twice", base, grey, {12.3, 20.6}, {0.25, 0.5}, 0},
      {"clipped through the text", base, grey, {12.3, 20.6}, {0, 0}, 0, true},
  };
  TextBlitCache cache;
  const QString line = QStringLiteral("1.08229 Sep 13");
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    // Built anew in each frame and gone at its end, so what the cache keeps cannot rest on this
    // object living on.
    QStaticText text(line);
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), f.font);
    QImage got(kSize, QImage::Format_ARGB32_Premultiplied);
    fill_under(got, f.under);
    QImage want = got.copy();
    for (QImage* image : {&got, &want}) {
      QPainter p(image);
      p.translate(f.offset);
      p.setRenderHint(QPainter::TextAntialiasing, true);
      if (f.clipped) p.setClipRect(QRectF(0, 0, 40, 120));
      p.setFont(f.font);
      p.setPen(f.color);
      if (image == &got) {
        cache.draw(&p, f.at, text, line);
      } else {
        p.drawStaticText(f.at, text);
      }
    }
    ASSERT_EQ(got, want);
  }
  // The kept frames were copied.
  EXPECT_GE(cache.blits(), 4u);
}

}  // namespace
}  // namespace orvanta::canvas
