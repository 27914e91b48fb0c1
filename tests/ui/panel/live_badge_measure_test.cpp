// Live feed badge: the advances it measures for a run of live texts equal the
// text engine's, in a font whose tables leave the texts unshaped, in one that
// kerns, and at the sizes the badge is drawn in.

#include <QFontMetrics>
#include <gtest/gtest.h>

#include "font_tables_fixture.h"
#include "support/test_fonts.h"
#include "ui/panel/live_feed_badge.h"

namespace orvanta::test {
namespace {

// What the panel measures on every tick: the plain text of a bar, a line of
// the compact form, and texts with kerning pairs or characters outside ASCII.
const char* const TEXTS[] = {
    "EURUSD M1 | O 1.0845 | H 1.085 | L 1.084 | C 1.0847 | Live",
    "EURUSD M1 | O 1.0845 | H 1.085 | L 1.084 | C 1.0848 | Live",
    "EURUSD M1 | O 1.0845 | H 1.0851 | L 1.084 | C 1.0851 | Live",
    "XAUUSD H1 | O 2650 | H 2651.25 | L 2649.5 | C 2651.1 | Live",
    "C 1.0848 | Live",
    "EURUSD M1 | waiting for first live pack...",
    "WAVE AVATAR | To Yo | LT",
    "EURUSD M1 \xc2\xb7 O 1.1 \xc2\xb7 H 1.2",
    "  leading and trailing  ",
    "",
};

TEST(LiveBadgeMeasureTest, AdvancesEqualTheTextEnginesInEveryFont) {
  QString error;
  ASSERT_TRUE(load_test_fonts(&error)) << error.toStdString();
  struct Case {
    const char* family;
    int pixel_size;
  };
  const Case cases[] = {{TEST_MONO_FAMILY, 11}, {TEST_MONO_FAMILY, 14}, {TEST_SANS_FAMILY, 11}, {TEST_SANS_FAMILY, 9}};
  LiveFeedBadge badge;
  int unshaped_texts = 0;
  for (const Case& c : cases) {
    const QFont font = test_font(c.family, c.pixel_size);
    badge.setFont(font);
    // Twice round: the second answers come from what the badge keeps.
    for (int round = 0; round < 2; ++round) {
      for (const char* t : TEXTS) {
        const QString text = QString::fromUtf8(t);
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.pixel_size) + "px, round " +
                     std::to_string(round) + ": " + t);
        EXPECT_EQ(badge.text_advance(text), QFontMetrics(badge.font()).horizontalAdvance(text));
        if (round == 0 && tables_leave_text_unshaped(badge.font(), text)) ++unshaped_texts;
      }
    }
  }
  // The fonts above take both ways of measuring.
  EXPECT_GT(unshaped_texts, 0);
}

// A font set between two measurements of one text gives that font's advance.
TEST(LiveBadgeMeasureTest, ANewFontMeasuresAgain) {
  QString error;
  ASSERT_TRUE(load_test_fonts(&error)) << error.toStdString();
  LiveFeedBadge badge;
  const QString text = QString::fromUtf8(TEXTS[0]);
  for (const QFont& font : {test_font(TEST_MONO_FAMILY, 11), test_font(TEST_MONO_FAMILY, 17),
                            test_font(TEST_SANS_FAMILY, 11), test_font(TEST_MONO_FAMILY, 11, true)}) {
    SCOPED_TRACE(font.toString().toStdString());
    badge.setFont(font);
    EXPECT_EQ(badge.text_advance(text), QFontMetrics(badge.font()).horizontalAdvance(text));
  }
}

}  // namespace
}  // namespace orvanta::test
