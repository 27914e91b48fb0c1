// Live feed badge: a rich text written into the kept document shows the
// pixels of a badge (and of a plain QLabel) given that text from scratch.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "live_badge_fixture.h"
#include "ui/panel/live_feed_badge.h"

namespace orvanta::test {
namespace {

// A run of live ticks, with a theme switch, a compact form, a new symbol and
// a new state among them: after each, the same pixels as from scratch, and
// price-only changes go into the kept document.
TEST(LiveBadgeUpdateTest, EveryStepShowsTheFreshPixels) {
  struct Step {
    const char* name;
    QString html;
    bool in_place;
    const Look* look;
    QSize size;
  };
  const QSize wide(430, 24), tall(200, 42);
  const QString p = QStringLiteral("EURUSD M1");
  const std::vector<Step> steps = {
      {"first", bar_html(p, "1.1", "1.2", "1.0", "1.15"), false, &DARK, wide},
      {"close moves", bar_html(p, "1.1", "1.2", "1.0", "1.1502"), true, &DARK, wide},
      {"close shrinks", bar_html(p, "1.1", "1.2", "1.0", "1.1"), true, &DARK, wide},
      {"high and close", bar_html(p, "1.1", "1.25", "1.0", "1.25"), false, &DARK, wide},
      {"low alone", bar_html(p, "1.1", "1.25", "0.99", "1.25"), true, &DARK, wide},
      {"no price", bar_html(p, "1.1", "1.25", "0.99", "--"), true, &DARK, wide},
      {"state colour", bar_html(p, "1.1", "1.25", "0.99", "--", "#f6c344"), false, &DARK, wide},
      {"theme switch", bar_html(p, "1.1", "1.25", "0.99", "--", "#f6c344"), false, &LIGHT, wide},
      {"after the switch", bar_html(p, "1.1", "1.25", "0.99", "1.2", "#f6c344"), true, &LIGHT, wide},
      {"state back", bar_html(p, "1.1", "1.25", "0.99", "1.2"), false, &LIGHT, wide},
      {"compact", bar_html(p, "1.1", "1.25", "0.99", "1.2", "#26a69a", true), false, &LIGHT, tall},
      {"compact close", bar_html(p, "1.1", "1.25", "0.99", "1.21", "#26a69a", true), true, &LIGHT, tall},
      {"escaped symbol", bar_html(QStringLiteral("A&B <X> M5"), "1", "2", "0.5", "1.5"), false, &DARK, wide},
      {"after an entity", bar_html(QStringLiteral("A&B <X> M5"), "1", "2", "0.5", "1.75"), true, &DARK, wide},
      {"symbol", bar_html(QStringLiteral("GBPUSD M5"), "1", "2", "0.5", "1.75"), false, &DARK, wide},
      {"first word", bar_html(QStringLiteral("USDJPY M5"), "1", "2", "0.5", "1.75"), true, &DARK, wide},
      {"styled run", QStringLiteral("M1 | <span style=\"color:#b388ff;font-weight:700;\">C 1.5 up</span> | ") + dot("#26a69a"),
       false, &DARK, wide},
      {"styled word", QStringLiteral("M1 | <span style=\"color:#b388ff;font-weight:700;\">C 1.625 up</span> | ") +
                          dot("#26a69a"), true, &DARK, wide},
      {"plain message", QStringLiteral("EURUSD M1 | live line disconnected | ") + dot("#ef5350"), false, &DARK, wide},
      {"other message", QStringLiteral("EURUSD M1 | live line idle | ") + dot("#ef5350"), false, &DARK, wide},
  };
  LiveFeedBadge badge;
  const Look* look = nullptr;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (look != s.look || badge.size() != s.size) {
      style_badge(badge, *s.look, s.size);
      look = s.look;
    }
    badge.set_rich_text(s.html);
    EXPECT_EQ(badge.text(), s.html);
    EXPECT_EQ(badge.textFormat(), Qt::RichText);
    if (s.in_place) { EXPECT_TRUE(badge.edited_in_place()); }
    const QImage shown = badge.grab().toImage();
    EXPECT_TRUE(shown == fresh_badge(s.html, *s.look, s.size)) << "differs from a badge given this text at once";
    EXPECT_TRUE(shown == fresh_label(s.html, *s.look, s.size)) << "differs from a QLabel given this text";
  }
}

// Counts the badge's paints.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// On screen: the same text again paints nothing; a new price paints the
// badge, and what it shows is the fresh badge's pixels.
TEST(LiveBadgeUpdateTest, OnlyANewTextRepaints) {
  QWidget window;
  window.resize(500, 80);
  auto* badge = new LiveFeedBadge(&window);
  style_badge(*badge, DARK, QSize(430, 24));
  badge->move(10, 10);
  const QString p = QStringLiteral("XAUUSD H1");
  badge->set_rich_text(bar_html(p, "2000.5", "2001", "1999", "2000.75"));
  badge->show();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  PaintCounter counter;
  badge->installEventFilter(&counter);
  badge->set_rich_text(bar_html(p, "2000.5", "2001", "1999", "2000.75"));
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  const QString next = bar_html(p, "2000.5", "2001", "1999", "2000.8");
  badge->set_rich_text(next);
  EXPECT_TRUE(badge->edited_in_place());
  QApplication::processEvents();
  EXPECT_GE(counter.paints, 1);
  badge->removeEventFilter(&counter);
  EXPECT_TRUE(badge->grab().toImage() == fresh_badge(next, DARK, QSize(430, 24)));
}

}  // namespace
}  // namespace orvanta::test
