/*
 * Checks the fixed size of ThemeToggle at several scales and that only a left click released
 * inside it flips its state. Each case builds a new toggle, so no state carries over.
 */
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "widgets/theme_toggle.h"

namespace orvanta {
namespace {

TEST(ThemeToggleTest, SizeFollowsScale) {
  struct Case {
    double scale;
    QSize expected;
  };
  // The base size is 62 x 26. At 0.56 it is 34.72 x 14.56, giving 35 wide and the least height of
  // 16; at 0.1 both least values apply, 28 x 16. A scale of 0 counts as 1.
  const Case cases[] = {
      {1.0, {62, 26}}, {0.56, {35, 16}}, {0.5, {31, 16}}, {0.0, {62, 26}}, {2.0, {124, 52}}, {0.1, {28, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    ThemeToggle toggle(nullptr, true, c.scale);
    EXPECT_EQ(toggle.size(), c.expected);
    EXPECT_EQ(toggle.sizeHint(), c.expected);
    // Equal minimum and maximum sizes keep a layout from stretching the toggle.
    EXPECT_EQ(toggle.minimumSize(), c.expected);
    EXPECT_EQ(toggle.maximumSize(), c.expected);
    EXPECT_FALSE(toggle.isChecked());
  }
}

TEST(ThemeToggleTest, OnlyALeftReleaseInsideFlips) {
  struct Case {
    const char* name;
    Qt::MouseButton button;
    bool release_inside;
    int expected_toggles;
  };
  const Case cases[] = {
      {"left click inside", Qt::LeftButton, true, 1},
      {"left press released outside", Qt::LeftButton, false, 0},
      {"right click inside", Qt::RightButton, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThemeToggle toggle(nullptr, true, 0.56);
    toggle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toggle));
    QSignalSpy spy(&toggle, &ThemeToggle::toggled);
    const QPoint inside = toggle.rect().center();
    const QPoint outside(toggle.width() + 10, toggle.height() / 2);
    QTest::mousePress(&toggle, c.button, {}, inside);
    // A release outside the toggle must cancel the click and still leave the button up.
    QTest::mouseRelease(&toggle, c.button, {}, c.release_inside ? inside : outside);
    EXPECT_EQ(spy.count(), c.expected_toggles);
    EXPECT_EQ(toggle.isChecked(), c.expected_toggles == 1);
    EXPECT_FALSE(toggle.isDown());
    if (c.expected_toggles == 1) {
      // The signal carries the new state, and a fresh toggle starts unchecked.
      EXPECT_TRUE(spy.first().first().toBool());
    }
  }
}

}  // namespace
}  // namespace orvanta
