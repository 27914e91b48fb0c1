// The local crosshair and its badges go when the pointer leaves the chart,
// driven by real pointer moves on the offscreen window in both themes.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/rate_limited_relay.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/native_chart_bridge.h"

namespace orvanta::test {
namespace {

class CrosshairLeaveTest : public ChartTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_theme(GetParam());
    view_->set_time_zone("UTC");
    show_fixed_window();
    spy_ = std::make_unique<QSignalSpy>(view_->chart_bridge(), &NativeChartBridge::crosshair_moved);
  }

  QWidget* viewport() const { return view_->plot_widget()->viewport(); }
  // A point of the data area, in viewport pixels.
  QPoint inside(double x, double price) const { return scene_px(x, price); }

  // The middle button switches to the crosshair; it shows at once.
  void enter_crosshair_mode(QPoint at) {
    QTest::mouseMove(viewport(), at);
    QTest::mouseClick(viewport(), Qt::MiddleButton, Qt::NoModifier, at);
    settle();
    ASSERT_EQ(view_->_tool_mode, "cursor");
  }
  // The pointer goes off the window: the window system reports a leave.
  void leave_window() {
    QTest::mouseMove(view_.get(), QPoint(-60, -60));
    settle();
  }
  bool crosshair_shown() const {
    return view_->_crosshair_v->isVisible() || view_->_crosshair_h->isVisible() ||
           view_->_crosshair_time_badge->isVisible() || view_->_crosshair_price_badge->isVisible();
  }
  // Pixels that differ between two grabs of the same size.
  static int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
  }

  std::unique_ptr<QSignalSpy> spy_;
};

TEST_P(CrosshairLeaveTest, LeavingTheChartTakesTheCrosshairAndItsBadgesAway) {
  const QImage before = grab_plot();
  const QPoint at = inside(150, 10.2);
  enter_crosshair_mode(at);
  QTest::mouseMove(viewport(), at + QPoint(7, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view_->_crosshair_v->isVisible(); }, 2000));
  ASSERT_TRUE(view_->_crosshair_price_badge->isVisible());
  ASSERT_TRUE(view_->_crosshair_time_badge->isVisible());
  const QImage shown = grab_plot();
  // The lines and both badges are on the picture.
  const QRect price_badge = view_->_crosshair_price_badge->geometry();
  const QRect time_badge = view_->_crosshair_time_badge->geometry();
  EXPECT_GT(differing(before.copy(price_badge), shown.copy(price_badge)), price_badge.width() * 2);
  EXPECT_GT(differing(before.copy(time_badge), shown.copy(time_badge)), time_badge.width() * 2);
  EXPECT_GT(differing(before, shown), before.height() / 2);

  leave_window();
  EXPECT_FALSE(crosshair_shown());
  ASSERT_GE(spy_->count(), 1);
  EXPECT_EQ(spy_->last(), QVariantList({"EURUSD", "M1", qint64(0), 0.0, false}));
  EXPECT_FALSE(view_->_hover_scene_mouse_pos.has_value());
  // Nothing of the crosshair is left: the picture is the one from before.
  EXPECT_EQ(differing(before, grab_plot()), 0);

  // Back over the chart, the crosshair follows the pointer again.
  QTest::mouseMove(viewport(), at);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view_->_crosshair_v->isVisible(); }, 2000));
}

TEST_P(CrosshairLeaveTest, NothingBringsItBackWhileThePointerIsAway) {
  // A slow relay, so that the second move waits in it when the pointer leaves.
  ASSERT_TRUE(view_->_rebuild_mouse_proxy(5));
  QSignalSpy delivered(view_->_mouse_proxy, &canvas::RateLimitedRelay::delivered);
  const QPoint at = inside(140, 9.8);
  enter_crosshair_mode(at);
  QTest::mouseMove(viewport(), at + QPoint(20, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view_->_crosshair_v->isVisible(); }, 2000));
  const QImage shown = grab_plot();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->_mouse_proxy->hasPending(); }, 2000));
  delivered.clear();
  // The first move may pass at once; the next one within the interval waits.
  for (int i = 0; i < 3 && !view_->_mouse_proxy->hasPending(); ++i) {
    QTest::mouseMove(viewport(), at + QPoint(40 + 3 * i, 10));
  }
  ASSERT_TRUE(view_->_mouse_proxy->hasPending());
  delivered.clear();

  leave_window();
  EXPECT_FALSE(crosshair_shown());
  // The held move arrives after the leave and is dropped.
  ASSERT_TRUE(delivered.wait(2000));
  EXPECT_FALSE(crosshair_shown());
  // Settings applied meanwhile redraw the crosshair only where the pointer is.
  view_->apply_perf_config(Json{{"magnetMode", "hard"}});
  EXPECT_FALSE(crosshair_shown());
  const QImage after = grab_plot();
  const QRect badge = view_->_crosshair_price_badge->geometry();
  EXPECT_GT(differing(shown.copy(badge), after.copy(badge)), badge.width() * 2);
}

INSTANTIATE_TEST_SUITE_P(Themes, CrosshairLeaveTest, ::testing::Values("dark", "light"));

}  // namespace
}  // namespace orvanta::test
