// Chart panel geometry: trade bar, bottom bar, live badge, replay toolbar
// default position and the Magic cancel zone.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/replay_controls.h"
#include "ui/panel/chart_panel_price_scale_toggle.h"
#include "ui/panel/live_feed_badge.h"
#include "ui/panel/trade_bar.h"

namespace orvanta::test {
namespace {

using ChartPanelGeometryTest = ChartPanelTest;

TEST_F(ChartPanelGeometryTest, TradeBarSitsRightOfTheToolsColumnUnderTheHeader) {
  ChartPanel& p = panel();
  p.resize(800, 600);
  p.show();
  QApplication::processEvents();
  // The bar starts at y 34 while the header fills rows 0 to 27, which leaves six rows free between
  // them.
  const QRect g = p._trade_panel->geometry();
  EXPECT_EQ(g.topLeft(), QPoint(51, 34));
  EXPECT_GT(g.width(), 100);
  EXPECT_EQ(p._header->geometry(), QRect(0, 0, p._overlay->width(), 28));
  EXPECT_EQ(p._overlay_layout->contentsMargins().top(), 28);

  // A too small overlay leaves the trade bar where it was.
  p._overlay->resize(40, 30);
  // The overlay was resized on its own, so the placement is called directly; at 40 px wide there
  // is no room right of x 51, and the old rectangle has to survive the call.
  p._position_trade_panel();
  EXPECT_EQ(p._trade_panel->geometry(), g);
}

TEST_F(ChartPanelGeometryTest, ToolsAnchorSitsLeftOfTheTradeBar) {
  ChartPanel& p = shown_panel_with_body(800, 600);
  p._position_trade_panel();
  ASSERT_TRUE(p.view->_tools_panel_anchor_rect.has_value());
  // The anchor covers x 0 to 41, nine pixels short of the trade bar at x 51. Starting at y 7 with
  // a height of the overlay minus 13, it leaves 6 px free at the bottom.
  EXPECT_EQ(*p.view->_tools_panel_anchor_rect, QRect(0, 7, 42, p._overlay->height() - 13));
  // Never narrower than 42 nor lower than 48 px.
  p._overlay->resize(120, 40);
  // Both minimums are forced here: a bar at x 10 leaves less than 42 px to its left, and an
  // overlay 40 px high would give 40 - 13 = 27.
  p._trade_panel->setGeometry(10, 34, 30, 10);
  p._sync_native_tools_panel_anchor();
  EXPECT_EQ(p.view->_tools_panel_anchor_rect->width(), 42);
  EXPECT_EQ(p.view->_tools_panel_anchor_rect->height(), 48);
}

TEST(PriceScaleToggleTest, PaintsTrackAndThumbByState) {
  struct Case {
    bool checked;
    QColor track;
    int thumb_center_x;
    int track_probe_x;
  };
  // Thumb and track are probed at swapped x positions: when checked the thumb is centred at 20 and
  // the bare track is read at 6, and the other way round when unchecked. Row 6 is the middle of
  // the 13 px height.
  for (const Case& c : {Case{true, QColor(160, 200, 120), 20, 6}, Case{false, QColor(210, 210, 210), 6, 20}}) {
    SCOPED_TRACE(c.checked);
    PriceScaleToggle toggle;
    EXPECT_EQ(toggle.sizeHint(), QSize(27, 13));
    EXPECT_EQ(toggle.size(), QSize(27, 13));
    toggle.setChecked(c.checked);
    const QImage img = toggle.grab().toImage();
    EXPECT_EQ(img.pixelColor(c.thumb_center_x, 6), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(c.track_probe_x, 6), c.track);
  }
}

TEST_F(ChartPanelGeometryTest, PriceScaleSwitchMovesTheBottomBar) {
  ChartPanel& p = panel();
  p.resize(800, 600);
  p.show();
  QApplication::processEvents();
  // Both states are set outright, so the differences below hold whatever state the panel starts
  // in.
  p.price_scale_toggle->setChecked(false);
  const QRect off = p._bottom_bar->geometry();
  p.price_scale_toggle->setChecked(true);
  const QRect on = p._bottom_bar->geometry();
  EXPECT_EQ(off.x() - on.x(), 62);
  EXPECT_EQ(off.y() - on.y(), 40);
  // QRect::right() is x + width - 1, hence the final -1. With an overlay 800 px wide the last
  // column of the bar would be 786.
  EXPECT_EQ(off.right(), p._overlay->width() - 3 - 10 - 1);
  // Never closer than 3 px to the left or top edge.
  p._overlay->resize(20, 20);
  p._position_bottom_bar();
  EXPECT_EQ(p._bottom_bar->geometry().topLeft(), QPoint(3, 3));
}

TEST_F(ChartPanelGeometryTest, ReplayToolbarDefaultPositionNextToTheTradeBar) {
  struct Case {
    QSize overlay;
    QRect trade;
    QPoint expected;
  };
  ChartPanel& p = panel();
  p.resize(800, 600);
  p.show();
  // The chart body is deferred when the panel is built, so it has to be attached before p.view is
  // read.
  ASSERT_TRUE(p.ensure_chart_body());
  // In the first case x is the bar's right edge, 51 + 240 = 291, and y is 9 px under it, 34 + 72 +
  // 9 = 115. The same sums give 197 and 106 in the second, which do not fit a 200 x 100 overlay,
  // so the position is held back to 160 and 70.
  for (const Case& c : {Case{{800, 600}, {51, 34, 240, 72}, {291, 115}}, Case{{200, 100}, {51, 34, 146, 63}, {160, 70}}}) {
    p._overlay->resize(c.overlay);
    p._trade_panel->setGeometry(c.trade);
    p.apply_replay_default_position();
    ASSERT_TRUE(p.view->_controls_default_position.has_value());
    EXPECT_EQ(*p.view->_controls_default_position, c.expected);
    EXPECT_EQ(p.view->_replay_controls->pos(), c.expected) << "the hidden toolbar waits there";
  }
}

TEST_F(ChartPanelGeometryTest, LiveBadgeHidesWithoutRoomAndGoesCompactWhenNarrow) {
  ChartPanel& p = panel({"EURUSD"});
  p.resize(900, 400);
  p.show();
  QApplication::processEvents();
  p.arm_live_feed();
  EXPECT_TRUE(p._live_feed_status->isVisible());
  EXPECT_FALSE(p._live_feed_status_compact);
  const QRect trade = p._trade_panel->geometry();
  EXPECT_EQ(p._live_feed_status->geometry().topLeft(), QPoint(trade.x() + trade.width() + 9, trade.y()));

  p.set_live_feed_status("EURUSD", "M1",
                         Json{{"open", 1.0845}, {"high", 1.085}, {"low", 1.084}, {"close", 1.0847}});
  // Narrow: a little more than 40 px beside the trade bar.
  p.price_scale_toggle->setChecked(false);
  // The room is what remains after the badge's left edge and 18 px on the right. Here it is 60,
  // enough to show the badge but in its two-line form; the last step leaves exactly 40, which
  // already hides it.
  p._overlay->resize(trade.x() + trade.width() + 9 + 18 + 60, 400);
  p._position_live_feed_status();
  EXPECT_TRUE(p._live_feed_status->isVisible());
  EXPECT_TRUE(p._live_feed_status_compact);
  EXPECT_TRUE(p._live_feed_status->text().contains("<br/>"));
  // 40 px or less: hidden.
  p._overlay->resize(trade.x() + trade.width() + 9 + 18 + 40, 400);
  p._position_live_feed_status();
  EXPECT_FALSE(p._live_feed_status->isVisible());
}

TEST_F(ChartPanelGeometryTest, MagicReleaseOverTheTradeBarAfterADragSwitchesMagicOff) {
  ChartPanel& p = panel();
  p.resize(800, 600);
  p.show();
  QApplication::processEvents();
  QToolButton* magic = p._trade_panel->magic_btn;
  QWidget* target = p._trade_panel->row_types;

  // A plain press and release does not cancel.
  magic->setChecked(true);
  QTest::mousePress(target, Qt::LeftButton);
  QTest::mouseRelease(target, Qt::LeftButton);
  EXPECT_TRUE(magic->isChecked());

  // A release after the flag was set (the drag passed over the bar) cancels.
  p._magic_drag_over_trade_panel = true;
  // The event is made by hand so that the filter's return value can be checked. A release no
  // longer lists its own button among the held ones, hence NoButton after LeftButton.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  // True means the filter consumes the release, so the button under the cursor does not also get
  // it.
  EXPECT_TRUE(p.eventFilter(target, &release));
  EXPECT_FALSE(magic->isChecked());
  EXPECT_FALSE(p._magic_drag_over_trade_panel);

  // Without Magic armed the release goes on.
  p._magic_drag_over_trade_panel = true;
  // Magic is still off from the step before, so the drag flag alone must not swallow a release
  // meant for the row.
  EXPECT_FALSE(p.eventFilter(target, &release));
}

}  // namespace
}  // namespace orvanta::test
