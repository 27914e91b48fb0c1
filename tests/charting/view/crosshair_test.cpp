/*
 * Drives the crosshair by calling the view's guide methods directly, with no pointer events, and
 * reads the result from the lines, the badges and the crosshair_moved signal. SetUp gives each
 * test 300 one-minute bars and a fixed window of x 100 to 200 and price 1.09 to 1.11, and the
 * expected positions rest on those numbers. The spy sees what the chart reports to the outside, so
 * the tests can tell its own crosshair from one set from elsewhere.
 */
#include <QLabel>
#include <QSignalSpy>

#include "chart_fixture.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_view_box.h"

namespace orvanta::test {
namespace {

// Epoch seconds of bar 0. Bar i has the time T + i * 60, so plot x 150 goes with T + 9000.
constexpr qint64 T = 1700000000;

class CrosshairTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(5, 0.00001);
    view_->set_time_zone("UTC");
    view_->set_candles(make_bars(300, T));
    // Settled before set_view, or the pending fit could replace the window chosen below.
    settle();  // the forced fit after the reset
    view_->_manual_y_zoom_locked = true;  // the price range stays as set
    set_view(100, 200, 1.09, 1.11);
    settle();
    // Connected last, so that signals from the setup are not counted and tests can compare exact
    // counts.
    spy_ = std::make_unique<QSignalSpy>(view_->chart_bridge(), &NativeChartBridge::crosshair_moved);
  }
  std::unique_ptr<QSignalSpy> spy_;
};

// Four calls give three reports: two shows and one hide. The second hide finds nothing shown and
// stays silent.
TEST_F(CrosshairTest, ShowReportsEveryMoveAndHideReportsOnce) {
  view_->_apply_local_hover_guides(150, 1.1, T + 150 * 60, true);
  view_->_apply_local_hover_guides(151, 1.101, T + 151 * 60, true);
  EXPECT_TRUE(view_->_crosshair_v->isVisible());
  EXPECT_TRUE(view_->_crosshair_h->isVisible());
  EXPECT_DOUBLE_EQ(view_->_crosshair_v->value(), 151);
  EXPECT_DOUBLE_EQ(view_->_crosshair_h->value(), 1.101);
  view_->_hide_local_crosshair();
  view_->_hide_local_crosshair();
  // Fatal on a mismatch, because at(1) and at(2) need three entries.
  ASSERT_EQ(spy_->count(), 3);
  EXPECT_EQ(spy_->at(1), QVariantList({"EURUSD", "M1", T + 151 * 60, 1.101, true}));
  EXPECT_EQ(spy_->at(2), QVariantList({"EURUSD", "M1", qint64(0), 0.0, false}));
  EXPECT_FALSE(view_->_crosshair_v->isVisible());
  EXPECT_FALSE(view_->_crosshair_time_badge->isVisible());
}

// The window ends at 1.09 and 1.11, so prices 1.0 and 1.2 test that the badge is held inside the
// plot while its text still gives the real price.
TEST_F(CrosshairTest, BadgesStayOnTheirAxes) {
  // The badges are widgets placed in panel pixels, so the scene rectangles are converted before
  // comparing.
  const QRect bottom = view_->_scene_rect_to_panel_local_rect(view_->_bottom_axis_scene_rect());
  const QRect right = view_->_scene_rect_to_panel_local_rect(view_->_right_axis_scene_rect());
  const QRect plot = view_->_scene_rect_to_panel_local_rect(view_->_plot_data_scene_rect());
  struct Case {
    const char* name;
    double x, price;
  };
  const Case cases[] = {
      {"middle", 150, 1.1},
      {"near the left end", 100.2, 1.1},
      {"near the right end", 199.9, 1.1},
      {"below the data area", 150, 1.0},
      {"above the data area", 150, 1.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->_apply_local_hover_guides(c.x, c.price, view_->_time_for_plot_x(c.x), true);
    QLabel* time_badge = view_->_crosshair_time_badge;
    QLabel* price_badge = view_->_crosshair_price_badge;
    ASSERT_TRUE(time_badge->isVisible());
    ASSERT_TRUE(price_badge->isVisible());
    EXPECT_GE(time_badge->x(), bottom.left());
    // QRect::right() is left + width - 1; the + 1 here lets the badge reach one pixel past the
    // axis.
    EXPECT_LE(time_badge->geometry().right(), bottom.right() + 1);
    EXPECT_EQ(price_badge->x(), right.left());
    EXPECT_GE(price_badge->y(), plot.top());
    // Uses top + height, as QRect::bottom() is one less than the real edge: top 0 and height 100
    // give bottom() 99.
    EXPECT_LE(price_badge->y() + price_badge->height(), plot.top() + plot.height());
    EXPECT_EQ(price_badge->text(), view_->_format_price_axis_value(c.price));
    EXPECT_GE(time_badge->width(), 44);
    EXPECT_GE(price_badge->height(), 18);
  }
}

// Hiding the price scale takes the time badge away too, but the lines stay.
TEST_F(CrosshairTest, HiddenPriceAxisHidesTheBadges) {
  view_->set_price_scale_visible(false);
  settle();
  view_->_apply_local_hover_guides(150, 1.1, T + 150 * 60, true);
  EXPECT_FALSE(view_->_crosshair_price_badge->isVisible());
  EXPECT_FALSE(view_->_crosshair_time_badge->isVisible());
  EXPECT_TRUE(view_->_crosshair_v->isVisible());
}

// The other chart sends a time, which is turned into a bar index here. The last bar is 299, so T +
// 305 * 60 lies six steps of 60 s after it and gives 305. The hide case comes last so that there
// are visible lines to hide.
TEST_F(CrosshairTest, ExternalCrosshairUsesThisChartsBarIndex) {
  struct Case {
    const char* name;
    qint64 time;
    bool visible;
    double want_x;
  };
  const Case cases[] = {
      {"a loaded bar", T + 120 * 60, true, 120},
      {"after the last bar, one timeframe per step", T + 305 * 60, true, 305},
      {"hide", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_external_crosshair("EURUSD", "M1", c.time, 1.1, c.visible);
    EXPECT_EQ(view_->_external_crosshair_v->isVisible(), c.visible);
    EXPECT_EQ(view_->_external_crosshair_h->isVisible(), c.visible);
    if (c.visible) {
      EXPECT_DOUBLE_EQ(view_->_external_crosshair_v->value(), c.want_x);
      EXPECT_DOUBLE_EQ(view_->_external_crosshair_h->value(), 1.1);
    }
  }
  // A crosshair set from outside must not be reported as this chart's own move.
  EXPECT_EQ(spy_->count(), 0);
  EXPECT_FALSE(view_->_crosshair_time_badge->isVisible());
}

// Scene y grows downwards, so the highest price, 1.11, lies at the top edge.
TEST_F(CrosshairTest, PriceAndSceneYMapping) {
  const QRectF area = view_->_plot_data_scene_rect();
  EXPECT_NEAR(*view_->_scene_y_for_price(1.11), area.top(), 1e-9);
  EXPECT_NEAR(*view_->_scene_y_for_price(1.09), area.bottom(), 1e-9);
  EXPECT_NEAR(*view_->_price_for_scene_y(area.center().y()), 1.1, 1e-12);
  // A range of zero height maps every price to the vertical centre.
  view_->view_box()->setLimits(canvas::ViewLimits{});
  view_->view_box()->setYRange(1.1, 1.1, 0.0);
  // Checked only if the view box really took the zero span.
  if (view_->_view_range()->y.span() == 0) {
    EXPECT_NEAR(*view_->_scene_y_for_price(5.0), area.center().y(), 1e-9);
  }
}

TEST_F(CrosshairTest, RuntimeLinesFollowTheRange) {
  view_->_apply_local_hover_guides(150, 1.1, T + 150 * 60, true);
  const double y_before = view_->_crosshair_h->line_start().y();
  view_->view_box()->setYRange(1.095, 1.115, 0.0);
  EXPECT_NEAR(view_->_crosshair_h->line_start().y(), *view_->_scene_y_for_price(1.1), 1e-9);
  // Without this, the check above would also pass if the range had not changed at all.
  EXPECT_NE(view_->_crosshair_h->line_start().y(), y_before);
}

}  // namespace
}  // namespace orvanta::test
