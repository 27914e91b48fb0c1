// Live feed badge over the chart: a new price repaints the badge from the
// changed price on, and the window then shows what a whole repaint shows.

#include <functional>

#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "ui/panel/live_feed_badge.h"

namespace orvanta::test {
namespace {

constexpr qint64 T0_SEC = 1767614400;  // 2026-01-05 12:00:00 UTC

Json live_bar(double open, double high, double low, double close) {
  return Json{{"time", T0_SEC}, {"open", open}, {"high", high}, {"low", low}, {"close", close}, {"confirmed", false}};
}

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QTest::qWait(30);  // the document's own timers, if any
  QCoreApplication::processEvents();
}

QImage window_image(QWidget& w) { return w.screen()->grabWindow(w.winId()).toImage(); }

class LiveBadgePartialRepaintTest : public ChartPanelTest {
 protected:
  ChartPanel& armed(int width) {
    ChartPanel& p = panel({"EURUSD"});
    p.resize(width, 500);
    p.show();
    EXPECT_TRUE(p.ensure_chart_body());
    p.set_selection(QString(), QStringLiteral("M1"));
    p.arm_live_feed();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&p));
    return p;
  }
};

// Each step's bar after the one before: what is repainted, and the pixels.
TEST_F(LiveBadgePartialRepaintTest, ANewPriceRepaintsFromItsFirstChangeOn) {
  ChartPanel& p = armed(1000);
  p.set_live_feed_status("EURUSD", "M1", live_bar(1.1, 1.2, 1.0, 1.15));
  LiveFeedBadge* badge = p._live_feed_status;
  ASSERT_TRUE(badge->isVisible());
  ASSERT_FALSE(p._live_feed_status_compact);
  settle();
  PaintRecorder recorder;
  badge->installEventFilter(&recorder);
  enum class Repaint { none, part, whole, resized };
  struct Step {
    const char* name;
    Json bar;
    Repaint repaint;
    const char* unchanged;  // for a part: the plain text left of the change
  };
  const Step steps[] = {
      {"new close", live_bar(1.1, 1.2, 1.0, 1.16), Repaint::part, "EURUSD M1 | O 1.1 | H 1.2 | L 1 | C"},
      {"new close again", live_bar(1.1, 1.2, 1.0, 1.17), Repaint::part, "EURUSD M1 | O 1.1 | H 1.2 | L 1 | C"},
      // Two prices with tags between them: parsed again, drawn whole.
      {"new high and close", live_bar(1.1, 1.3, 1.0, 1.29), Repaint::whole, nullptr},
      {"same bar", live_bar(1.1, 1.3, 1.0, 1.29), Repaint::none, nullptr},
      {"wider prices", live_bar(1.1, 1234.5, 1.0, 1234.25), Repaint::resized, nullptr},
      {"new low after the resize", live_bar(1.1, 1234.5, 2.0, 1234.25), Repaint::part,
       "EURUSD M1 | O 1.1 | H 1234.5 | L"},
      {"new open", live_bar(1.2, 1234.5, 2.0, 1234.25), Repaint::part, "EURUSD M1 | O"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const QSize before = badge->size();
    recorder.paints = 0;
    recorder.painted = QRegion();
    p.set_live_feed_status("EURUSD", "M1", s.bar);
    settle();
    EXPECT_EQ(recorder.paints, s.repaint == Repaint::none ? 0 : 1);
    EXPECT_EQ(badge->size() != before, s.repaint == Repaint::resized);
    EXPECT_EQ(badge->repainted_part(), s.repaint == Repaint::part);
    if (s.repaint == Repaint::whole || s.repaint == Repaint::resized) {
      EXPECT_TRUE(recorder.painted.contains(badge->contentsRect()));
    }
    if (s.repaint == Repaint::part) {
      const QRect cr = badge->contentsRect();
      const QFontMetrics fm(badge->font());
      // The text starts half an "x" inside the contents.
      const int text_left = cr.left() + fm.horizontalAdvance(QLatin1Char('x')) / 2;
      const int unchanged_right = text_left + fm.horizontalAdvance(QString::fromLatin1(s.unchanged)) - 2;
      ASSERT_FALSE(recorder.painted.isEmpty());
      EXPECT_GE(recorder.painted.boundingRect().left(), unchanged_right - fm.horizontalAdvance(QLatin1Char(' ')));
      EXPECT_TRUE(recorder.painted.contains(QPoint(cr.right(), cr.center().y())));
      EXPECT_FALSE(recorder.painted.contains(QPoint(text_left, cr.center().y())));
    }
    const QImage shown = window_image(p);
    badge->update();
    settle();
    EXPECT_TRUE(shown == window_image(p));
  }
  badge->removeEventFilter(&recorder);
}

// Two lines in a narrow panel and a new state colour repaint the whole badge, with the same pixels as a whole repaint.
TEST_F(LiveBadgePartialRepaintTest, OtherChangesRepaintTheWholeBadge) {
  ChartPanel& p = armed(430);
  p.set_live_feed_status("EURUSD", "M1", live_bar(1.1, 1.2, 1.0, 1.15));
  LiveFeedBadge* badge = p._live_feed_status;
  ASSERT_TRUE(badge->isVisible());
  ASSERT_TRUE(p._live_feed_status_compact);
  settle();
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"new close in the compact form", [&] { p.set_live_feed_status("EURUSD", "M1", live_bar(1.1, 1.2, 1.0, 1.16)); }},
      {"yellow line", [&] { p.set_global_live_line_state(QStringLiteral("yellow")); }},
      {"green again", [&] { p.set_global_live_line_state(QStringLiteral("green")); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    EXPECT_FALSE(badge->repainted_part());
    settle();
    const QImage shown = window_image(p);
    badge->update();
    settle();
    EXPECT_TRUE(shown == window_image(p));
  }
}

}  // namespace
}  // namespace orvanta::test
