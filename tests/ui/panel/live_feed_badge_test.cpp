// Live feed badge: the measured advance of its texts.

#include <QFontMetrics>
#include <gtest/gtest.h>

#include "ui/panel/live_feed_badge.h"

namespace orvanta::test {
namespace {

// Kept answers follow the text and the font: more texts than it keeps,
// repeats, and a new font for a text it already measured.
TEST(LiveFeedBadgeTest, TextAdvanceFollowsTextAndFont) {
  LiveFeedBadge badge;
  QFont small = badge.font();
  small.setPixelSize(9);
  QFont large = small;
  large.setPixelSize(23);
  struct Step {
    const char* text;
    const QFont* font;
  };
  const char* a = "EURUSD M1 · O 1.10000 · H 1.20000";
  const char* b = "L 1.00000 · C 1.15000";
  for (const Step& s : {Step{a, &small}, Step{a, &small}, Step{b, &small}, Step{"Live", &small}, Step{"WAV", &small},
                        Step{"iiii", &small}, Step{a, &small}, Step{a, &large}, Step{b, &large}, Step{a, &small},
                        Step{"", &small}}) {
    SCOPED_TRACE(std::string(s.text) + " at " + std::to_string(s.font->pixelSize()));
    badge.setFont(*s.font);
    const QString text = QString::fromUtf8(s.text);
    EXPECT_EQ(badge.text_advance(text), QFontMetrics(*s.font).horizontalAdvance(text));
  }
}

}  // namespace
}  // namespace orvanta::test
