/*
 * Checks how colour text is parsed, which text colour is readable on it, and what the swatch
 * button and the chip then show. The button takes the same kinds of text as the parser and keeps
 * the alpha in color(), while its caption and colorName() carry only red, green and blue.
 */
#include "charting/drawing_tools/color_swatch_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

namespace orvanta {
namespace {

// An alpha up to 1 is a fraction, scaled and rounded: 0.5 gives 127.5 and so 128, 0.25 gives 64.
// Above 1 it is a byte value, cut to a whole number and capped at 255, so 200.9 gives 200. A
// channel out of range rejects the whole text, while a bad alpha only makes it opaque.
TEST(SwatchColorParse, ReadsRgbaNamesAndFallsBackToWhite) {
  struct Case {
    const char* text;
    QColor want;
  } cases[] = {
      {"rgba(10, 20, 30, 0.5)", QColor(10, 20, 30, 128)},
      {"rgba(10,20,30,128)", QColor(10, 20, 30, 128)},
      {"rgba(10,20,30,1)", QColor(10, 20, 30, 255)},
      {"RGBA( 10 , 20 , 30 , 0.25 )", QColor(10, 20, 30, 64)},
      {"rgba(10,20,30,200.9)", QColor(10, 20, 30, 200)},
      {"rgba(10,20,30,..)", QColor(10, 20, 30, 255)},  // alpha not a number: opaque
      {"  #22c55e ", QColor(0x22, 0xc5, 0x5e)},
      {"#abc", QColor(0xaa, 0xbb, 0xcc)},
      {"#80ff0000", QColor(255, 0, 0, 128)},  // alpha first
      {"red", QColor(255, 0, 0)},
      {"", QColor(255, 255, 255)},
      {"no colour", QColor(255, 255, 255)},
      {"rgba(300,0,0,1)", QColor(255, 255, 255)},
      {"rgba(99999999999,0,0,1)", QColor(255, 255, 255)},
      {"rgba(1,2,3,99999999999999999999)", QColor(1, 2, 3, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QColor got = parse_swatch_color(QString::fromUtf8(c.text));
    EXPECT_EQ(got.rgba(), c.want.rgba());
  }
  EXPECT_EQ(parse_swatch_color("bogus", QColor(1, 2, 3)).rgba(), QColor(1, 2, 3).rgba());
}

// The limit itself still gets white text; only a value above it turns dark.
TEST(SwatchTextColor, DarkTextOnlyAboveLuminance065) {
  const QColor dark("#111827");
  const QColor white("#ffffff");
  EXPECT_EQ(_text_color_for_luminance(0.65), white);
  EXPECT_EQ(_text_color_for_luminance(0.6500001), dark);
  EXPECT_EQ(_text_color_for_luminance(0.0), white);
  struct Case {
    const char* color;
    QColor want;
  } cases[] = {{"#d4af37", dark}, {"#ffffff", dark}, {"#22c55e", white}, {"#ef4444", white}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    EXPECT_EQ(_ideal_text_color(QColor(c.color)), c.want);
  }
  // Alpha plays no part.
  EXPECT_EQ(_ideal_text_color(QColor(255, 255, 255, 10)), dark);
}

TEST(ColorSwatchButton, TextIsUpperHexOrTheLabel) {
  ColorSwatchButton b;
  EXPECT_EQ(b.text(), "#FFFFFF");
  EXPECT_EQ(b.colorName(), "#ffffff");
  EXPECT_EQ(b.height(), 26);
  EXPECT_GE(b.sizeHint().width(), 110);

  b.setColor("rgba(212,175,55,0.5)");
  EXPECT_EQ(b.text(), "#D4AF37");
  EXPECT_EQ(b.colorName(), "#d4af37");
  EXPECT_EQ(b.color().alpha(), 128);

  // The label is trimmed and hides the hex text, but colour changes go on underneath. Clearing it
  // shows the current colour, not the one from when the label was set.
  b.setDisplayLabel("  BG ");
  b.setColor("#22c55e");
  EXPECT_EQ(b.text(), "BG");
  EXPECT_EQ(b.colorName(), "#22c55e");
  b.setDisplayLabel(QString());
  EXPECT_EQ(b.text(), "#22C55E");
}

TEST(ColorSwatchButton, PaintsItsColourInsideAThemedBorder) {
  ColorSwatchButton b("#22c55e");
  b.resize(120, 26);
  const QImage img = b.grab().toImage();
  // The sampled point has to miss both border and caption, so changing either may mean moving it.
  EXPECT_EQ(QColor(img.pixel(60, 4)), QColor("#22c55e"));

  FibColorChip chip("rgba(10,20,30,0.1)");
  EXPECT_EQ(chip.size(), QSize(46, 24));
  const QImage chip_img = chip.grab().toImage();
  // Painted opaque whatever the alpha of the colour.
  EXPECT_EQ(QColor(chip_img.pixel(23, 12)), QColor(10, 20, 30));
}

}  // namespace
}  // namespace orvanta
