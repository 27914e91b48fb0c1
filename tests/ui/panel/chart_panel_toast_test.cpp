// Chart panel status toast: kinds, durations, fades and placement.

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "ui/panel/chart_panel_price_scale_toggle.h"

namespace orvanta::test {
namespace {

// Shows toasts on a visible panel and reads back their kind, timer, opacity and place. A toast
// fades in, waits for its timer, then fades out and hides; a new message may arrive at any of
// these stages. The panel has to be shown first, because a child of a hidden widget never reports
// itself visible. Tests that check a final opacity wait for the fade to end, as the value changes
// only while events run.
class ChartPanelToastTest : public ChartPanelTest {
 protected:
  ChartPanel& shown(int width = 800, int height = 500) {
    ChartPanel& p = panel();
    p.resize(width, height);
    p.show();
    return p;
  }
  // The animation pointer is null when no fade runs, which is also so before the first one. Ask
  // only after a fade has been started.
  static bool fade_done(const ChartPanel& p) { return p._status_toast_anim.isNull(); }
};

TEST_F(ChartPanelToastTest, KindsMapToSuccessOrError) {
  struct Case {
    const char* name;
    std::optional<QString> kind;
    QString previous;  // kind of the toast before
    QString expected;
  };
  const QList<Case> cases = {
      {"warning is an error kind", QStringLiteral("warning"), "success", "error"},
      {"info is a success kind", QStringLiteral(" Info "), "error", "success"},
      {"ok", QStringLiteral("OK"), "error", "success"},
      {"anything else", QStringLiteral("pending"), "success", "error"},
      {"no kind keeps the previous success", std::nullopt, "success", "success"},
      {"no kind keeps the previous error", std::nullopt, "error", "error"},
  };
  ChartPanel& p = shown();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the kind directly makes each case independent of the toast shown by the one before.
    p._status_toast_kind = c.previous;
    p.show_status_toast(QStringLiteral("Order sent"), 3000, c.kind);
    EXPECT_EQ(p._status_toast_kind, c.expected);
    const bool success = c.expected == "success";
    // The error colour is that of the dark look, so the panel must not be in the light theme here.
    EXPECT_EQ(p._status_toast->styleSheet().contains(success ? "#7DD3FC" : "#FF6B6B"), true);
  }
}

// Positive durations below 1000 ms are raised to it, zero and negative ones become 10000, and
// longer ones such as 20000 pass unchanged.
TEST_F(ChartPanelToastTest, DurationsAreHeldToAtLeastOneSecond) {
  struct Case {
    int duration;
    int expected;
  };
  ChartPanel& p = shown();
  for (const Case& c : {Case{500, 1000}, Case{0, 10000}, Case{-4, 10000}, Case{2500, 2500}, Case{20000, 20000}}) {
    SCOPED_TRACE(c.duration);
    p.show_status_toast(QStringLiteral("Saved"), c.duration, QStringLiteral("success"));
    EXPECT_TRUE(p._status_toast_timer->isActive());
    EXPECT_EQ(p._status_toast_timer->interval(), c.expected);
  }
}

TEST_F(ChartPanelToastTest, EmptyMessageChangesNothing) {
  ChartPanel& p = shown();
  p.show_status_toast(QStringLiteral("first"), 3000);
  // Blanks alone count as empty, so the first toast keeps its text and stays up.
  p.show_status_toast(QStringLiteral("   "), 3000);
  EXPECT_EQ(p._status_toast_label->text(), "first");
  EXPECT_TRUE(p._status_toast->isVisible());
}

TEST_F(ChartPanelToastTest, FadesInAndHidesAfterItsTimer) {
  ChartPanel& p = shown();
  p.show_status_toast(QStringLiteral("Connected"), 1000, QStringLiteral("success"));
  EXPECT_TRUE(p._status_toast->isVisible());
  // No events have run since the call, so the fade has barely begun.
  EXPECT_LT(p._status_toast_fx->opacity(), 0.5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fade_done(p); }, 2000));
  EXPECT_DOUBLE_EQ(p._status_toast_fx->opacity(), 1.0);
  // The wait covers what is left of the 1000 ms timer plus the fade-out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p._status_toast->isVisible(); }, 4000));
  EXPECT_DOUBLE_EQ(p._status_toast_fx->opacity(), 0.0);
}

TEST_F(ChartPanelToastTest, MessageDuringFadeOutFadesInAgainAndStays) {
  ChartPanel& p = shown();
  p.show_status_toast(QStringLiteral("first"), 5000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fade_done(p); }, 2000));
  p.hide_status_toast(true);
  ASSERT_FALSE(p._status_toast_anim.isNull()) << "a fade-out runs";
  // A hide must stop the timer, or the old timeout could later act on the next message.
  EXPECT_FALSE(p._status_toast_timer->isActive());
  p.show_status_toast(QStringLiteral("second"), 4000);
  EXPECT_EQ(p._status_toast_label->text(), "second");
  // The new fade starts again from 0, not from the opacity the broken-off fade-out had reached.
  EXPECT_DOUBLE_EQ(p._status_toast_fx->opacity(), 0.0);
  ASSERT_FALSE(p._status_toast_anim.isNull());
  // Either fade would make the pointer non-null; the end value proves that this one is a fade-in.
  EXPECT_EQ(p._status_toast_anim->endValue().toDouble(), 1.0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fade_done(p); }, 2000));
  // Had the old fade-out still finished, it would have hidden the toast by now.
  EXPECT_TRUE(p._status_toast->isVisible());
  EXPECT_DOUBLE_EQ(p._status_toast_fx->opacity(), 1.0);
  EXPECT_TRUE(p._status_toast_timer->isActive());
  EXPECT_EQ(p._status_toast_timer->interval(), 4000);
}

TEST_F(ChartPanelToastTest, CloseButtonAndUnanimatedHide) {
  ChartPanel& p = shown();
  p.show_status_toast(QStringLiteral("x"), 5000);
  p.hide_status_toast(false);
  EXPECT_FALSE(p._status_toast->isVisible());
  EXPECT_DOUBLE_EQ(p._status_toast_fx->opacity(), 0.0);
  p.show_status_toast(QStringLiteral("y"), 5000);
  p._status_toast_close->click();
  // The wait of 2000 ms is shorter than the toast's own 5000, so only the click can have hidden
  // it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p._status_toast->isVisible(); }, 2000));
}

TEST_F(ChartPanelToastTest, PlacementFollowsOverlayWidthAndPriceScale) {
  struct Case {
    int width;
    int max_toast;
    int max_label;
  };
  const QString long_text(400, QLatin1Char('w'));
  // The label may be 64 narrower than the toast: 260 - 64 = 196 and 720 - 64 = 656. The wide panel
  // shows the cap, as 720 is well below its 1000.
  for (const Case& c : {Case{300, 260, 196}, Case{1000, 720, 656}}) {
    SCOPED_TRACE(c.width);
    panel_.reset();
    ChartPanel& p = shown(c.width, 400);
    // One break after 40 letters, then a 400-letter word that cannot wrap, so the width limits are
    // really put to use.
    p.show_status_toast(long_text.left(40) + " " + long_text, 5000);
    EXPECT_LE(p._status_toast->width(), c.max_toast);
    EXPECT_GE(p._status_toast->width(), 240);
    EXPECT_EQ(p._status_toast_label->maximumWidth(), c.max_label);
    EXPECT_GE(p._status_toast->height(), 34);
  }
  panel_.reset();
  ChartPanel& p = shown(800, 500);
  const int overlay_h = p._overlay->height();
  p.price_scale_toggle->setChecked(false);
  p.show_status_toast(QStringLiteral("short"), 5000);
  // QRect::bottom() is the last row inside, so adding 1 gives the lower edge. The gap below is 26,
  // and 34 with the price scale on.
  EXPECT_EQ(p._status_toast->geometry().bottom() + 1, overlay_h - 26);
  p.price_scale_toggle->setChecked(true);
  p._position_status_toast();
  EXPECT_EQ(p._status_toast->geometry().bottom() + 1, overlay_h - 34);
  // Plain text keeps markup in a message from being interpreted.
  EXPECT_EQ(p._status_toast_label->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace orvanta::test
