// Live feed badge: a tick that changes several prices at once is written into
// the kept document in one go and shows the pixels of a badge (and of a plain
// QLabel) given that text from scratch; on screen, a later single price still
// repaints only its part, with the pixels of a whole repaint.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "live_badge_fixture.h"
#include "ui/panel/live_feed_badge.h"

namespace orvanta::test {
namespace {

// Each step after the one before it in one badge.
TEST(LiveBadgeSeveralPricesTest, SeveralPricesAtOnceShowTheFreshPixels) {
  struct Step {
    const char* name;
    QString html;
    QSize size;
    bool in_place;
  };
  const QSize wide(460, 24), tall(220, 42);
  const QString p = QStringLiteral("EURUSD M1");
  const QString amp = QStringLiteral("A&B <X> M5");
  const std::vector<Step> steps = {
      {"first", bar_html(p, "1.1", "1.2", "1.0", "1.15"), wide, false},
      {"high and close", bar_html(p, "1.1", "1.25", "1.0", "1.25"), wide, true},
      {"every price", bar_html(p, "1.2", "1.3", "0.9", "1.2875"), wide, true},
      {"every price shorter", bar_html(p, "1", "2", "0", "1"), wide, true},
      {"low and close to no price", bar_html(p, "1", "2", "--", "--"), wide, true},
      {"one price after several", bar_html(p, "1", "2", "--", "1.5"), wide, true},
      {"symbol and timeframe", bar_html(QStringLiteral("GBPUSD M5"), "1", "2", "--", "1.5"), wide, true},
      {"a word becomes an entity", bar_html(amp, "1", "2", "--", "1.5"), wide, false},
      {"prices beside entities", bar_html(amp, "1.1", "2.2", "--", "1.75"), wide, true},
      {"compact", bar_html(p, "1.1", "1.2", "1.0", "1.15", "#26a69a", true), tall, false},
      {"compact, both lines", bar_html(p, "1.1", "1.3", "1.0", "1.275", "#26a69a", true), tall, true},
      {"compact, every price", bar_html(p, "1.05", "1.4", "0.95", "1.35", "#26a69a", true), tall, true},
  };
  LiveFeedBadge badge;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (badge.size() != s.size) style_badge(badge, DARK, s.size);
    badge.set_rich_text(s.html);
    EXPECT_EQ(badge.text(), s.html);
    EXPECT_EQ(badge.edited_in_place(), s.in_place);
    const QImage shown = badge.grab().toImage();
    EXPECT_TRUE(shown == fresh_badge(s.html, DARK, s.size)) << "differs from a badge given this text at once";
    EXPECT_TRUE(shown == fresh_label(s.html, DARK, s.size)) << "differs from a QLabel given this text";
  }
}

// A price and a change inside a tag together: the text is parsed again,
// never half written in place.
TEST(LiveBadgeSeveralPricesTest, APriceWithAnotherChangeIsParsedAgain) {
  const QSize size(460, 24);
  const QString p = QStringLiteral("EURUSD M1");
  LiveFeedBadge badge;
  style_badge(badge, DARK, size);
  badge.set_rich_text(bar_html(p, "1.1", "1.2", "1.0", "1.15"));
  badge.grab();
  struct Case {
    const char* name;
    QString html;
  };
  const Case cases[] = {
      {"close and a colour", bar_html(p, "1.1", "1.2", "1.0", "1.16").replace(QStringLiteral("#b388ff"), QStringLiteral("#ffffff"))},
      {"close and a new tag", bar_html(p, "1.1", "1.2", "1.0", "1.17")
                                  .replace(QStringLiteral("<span style=\"color:#ef5350;\">L</span>"),
                                           QStringLiteral("<b>L</b>"))},
      {"close and a space more", bar_html(p, "1.1", "1.2", "1.0", "1.18").replace(QStringLiteral("O</span> "), QStringLiteral("O</span>  "))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    badge.set_rich_text(c.html);
    EXPECT_FALSE(badge.edited_in_place());
    EXPECT_TRUE(badge.grab().toImage() == fresh_badge(c.html, DARK, size));
  }
}

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QTest::qWait(30);  // the document's own timers, if any
  QCoreApplication::processEvents();
}

// On screen, over a run of ticks: what the window shows after each equals
// what it shows once the whole badge is repainted; a lone price repaints
// only its part, also right after several changed at once.
TEST(LiveBadgeSeveralPricesTest, OnScreenEveryTickEqualsAWholeRepaint) {
  QWidget window;
  window.resize(520, 60);
  auto* badge = new LiveFeedBadge(&window);
  style_badge(*badge, DARK, QSize(460, 24));
  badge->move(10, 10);
  const QString p = QStringLiteral("XAUUSD H1");
  badge->set_rich_text(bar_html(p, "2000.5", "2001", "1999", "2000.75"));
  badge->show();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  settle();
  struct Step {
    const char* name;
    QString html;
    bool part;
  };
  const Step steps[] = {
      {"close", bar_html(p, "2000.5", "2001", "1999", "2000.8"), true},
      {"close again", bar_html(p, "2000.5", "2001", "1999", "2000.85"), true},
      {"high and close", bar_html(p, "2000.5", "2001.25", "1999", "2001.25"), false},
      {"close after them", bar_html(p, "2000.5", "2001.25", "1999", "2001.2"), true},
      {"low alone", bar_html(p, "2000.5", "2001.25", "1998.5", "2001.2"), true},
      {"close after the low", bar_html(p, "2000.5", "2001.25", "1998.5", "2001.1"), true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    badge->set_rich_text(s.html);
    EXPECT_TRUE(badge->edited_in_place());
    EXPECT_EQ(badge->repainted_part(), s.part);
    settle();
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    badge->update();
    settle();
    EXPECT_TRUE(shown == window.screen()->grabWindow(window.winId()).toImage());
    EXPECT_TRUE(badge->grab().toImage() == fresh_badge(s.html, DARK, QSize(460, 24)));
  }
}

}  // namespace
}  // namespace orvanta::test
