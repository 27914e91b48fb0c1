/*
 * Checks that KeptTextLine, called without flags, paints the same pixels as drawText aligned left
 * and centred vertically. One test gives each text a kept line of its own and draws it twice, the
 * other leads a single kept line through changes of text, font, direction and resolution. In both,
 * drawText on an equal blank image is the reference.
 */
#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "charting/canvas/kept_text_line.h"

namespace orvanta::canvas {
namespace {

QImage canvas_image() {
  QImage img(320, 60, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(20, 24, 32));
  return img;
}

// A kept line draws the pixels drawText draws, for every text, size and
// place, and follows a change of text or font in the next draw.
TEST(KeptTextLine, DrawsWhatDrawTextDraws) {
  struct Case {
    const char* text;
    int point_size;
    QRectF rect;
    bool kept;
  };
  // Spaces at either end, boxes too narrow or too low for the font and text beyond ASCII must all
  // still be kept. A line break or a tab must not be, yet the pixels have to agree there too.
  const Case cases[] = {
      {"0.618 (1.23456)", 8, QRectF(10.3, 12.45, 90, 14), true},
      {"TP 1.2500", 12, QRectF(40.0, 20.0, 70, 19), true},
      {"61.8% ", 9, QRectF(7.71, 9.13, 50, 15), true},
      {"  spaced  ", 10, QRectF(3.5, 30.5, 80, 16), true},
      {"a box too narrow", 11, QRectF(5.25, 14.6, 30, 10), true},
      {"too tall", 16, QRectF(120.9, 5.3, 100, 8), true},
      {"\u25b2 1.2 \u00e9\u00df", 8, QRectF(200.2, 22.8, 90, 14), true},
      {"\u05e9\u05dc\u05d5\u05dd 12", 9, QRectF(150.4, 31.1, 90, 14), true},
      {"line\nbreak", 8, QRectF(10, 10, 100, 30), false},
      {"tab\there", 8, QRectF(10, 10, 100, 30), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QFont font;
    font.setPointSize(c.point_size);
    const QString text = QString::fromUtf8(c.text);
    QImage want = canvas_image();
    {
      QPainter p(&want);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setFont(font);
      p.setPen(QColor("#d4af37"));
      p.drawText(c.rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    KeptTextLine kept;
    for (int round = 0; round < 2; ++round) {
      QImage got = canvas_image();
      QPainter p(&got);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setFont(font);
      p.setPen(QColor("#d4af37"));
      kept.draw(&p, c.rect, text);
      // Ends painting before the image is compared, as the painter is still in scope.
      p.end();
      EXPECT_TRUE(got == want) << "round " << round;
      EXPECT_EQ(kept.lastDrawKept(), c.kept);
    }
  }
}

// A layout left over from the step before would show as a difference, so the order of the steps is
// part of the test.
TEST(KeptTextLine, FollowsTextFontAndPainterChanges) {
  struct Step {
    const char* name;
    QString text;
    QFont font;
    Qt::LayoutDirection direction;
    // A font sized in points grows with this: 9 points are 12 pixels at 96 dpi and 24 at 192, so
    // equal text and font do not mean an equal layout.
    int dpi = 96;  // the image's
  };
  QFont base;
  base.setPointSize(9);
  QFont bigger = base;
  bigger.setPointSize(13);
  QFont bold = base;
  bold.setBold(true);
  QFont underlined = base;
  underlined.setUnderline(true);
  QFont spaced = base;
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
  const Step steps[] = {
      {"first", "0.382 (1.1000)", base, Qt::LeftToRight},
      {"new text", "0.500 (1.1500)", base, Qt::LeftToRight},
      {"larger font", "0.500 (1.1500)", bigger, Qt::LeftToRight},
      {"bold", "0.500 (1.1500)", bold, Qt::LeftToRight},
      {"letter spacing", "0.500 (1.1500)", spaced, Qt::LeftToRight},
      {"underlined", "0.500 (1.1500)", underlined, Qt::LeftToRight},
      {"right to left painter", "0.500 (1.1500)", base, Qt::RightToLeft},
      {"left to right painter", "0.500 (1.1500)", base, Qt::LeftToRight},
      {"painter direction from the text", "\u05e9\u05dc\u05d5\u05dd 0.5", base, Qt::LayoutDirectionAuto},
      {"left to right painter, the same text", "\u05e9\u05dc\u05d5\u05dd 0.5", base, Qt::LeftToRight},
      {"a device of twice the dpi", "0.382 (1.1000)", base, Qt::LeftToRight, 192},
      {"back", "0.382 (1.1000)", base, Qt::LeftToRight},
  };
  const QRectF rect(12.6, 18.2, 140, 16);
  KeptTextLine kept;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    auto draw = [&](bool through) {
      QImage img = canvas_image();
      // 96 dpi gives 3779.5, rounded to 3780 dots per metre; 192 gives 7559. This is set before
      // setFont, as the painter fits the font to its device's resolution there.
      const int dots_per_metre = qRound(s.dpi / 0.0254);
      img.setDotsPerMeterX(dots_per_metre);
      img.setDotsPerMeterY(dots_per_metre);
      QPainter p(&img);
      p.setLayoutDirection(s.direction);
      p.setFont(s.font);
      p.setPen(Qt::white);
      if (through) {
        kept.draw(&p, rect, s.text);
      } else {
        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, s.text);
      }
      return img;
    };
    // The two calls may run in either order, since only draw(true) touches the kept line.
    EXPECT_TRUE(draw(true) == draw(false));
  }
}

}  // namespace
}  // namespace orvanta::canvas
