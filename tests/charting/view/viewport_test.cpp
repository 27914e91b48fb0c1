#include <cmath>
#include <functional>

#include <QSignalSpy>
#include <QTimer>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_view_box.h"

namespace orvanta::test {
namespace {

constexpr qint64 T = 1700000000;

class ViewportTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(5, 0.00001);
    view_->set_candles(make_bars(1000, T));
  }
  canvas::Range x() const { return view_->_view_range()->x; }
  // Resizes the chart so that the plot canvas viewport is `width` pixels wide.
  void set_viewport_width(int width) {
    settle();
    const int extra = view_->width() - view_->plot_widget()->viewport()->width();
    view_->resize(width + extra, view_->height());
    settle();
    ASSERT_EQ(view_->plot_widget()->viewport()->width(), width);
  }
};

TEST_F(ViewportTest, WheelZoomsAroundTheMiddleWithinTheBarLimits) {
  struct Case {
    const char* name;
    double span;
    int delta;
    double speed;
    double want_span;
  };
  const Case cases[] = {
      {"zoom in by 12 %", 200, 120, 1.0, 176},
      {"zoom out by 12 %", 200, -120, 1.0, 224},
      {"at the minimum nothing more", 24, 120, 1.0, 24},
      {"speed 4 zooms by 36 %", 200, 120, 4.0, 128},
      {"speed above 4 is held at 4", 200, 120, 9.0, 128},
      {"at the maximum nothing more", 1500, -120, 1.0, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->_wheel_zoom_speed = c.speed;
    const double mid = 700;
    set_view(mid - c.span / 2, mid + c.span / 2, 1.0, 1.2);
    // The pointer is far from the middle: the middle is kept anyway.
    canvas::WheelEvent wheel(c.delta, Qt::Vertical, QPointF(5, 5), QPointF(5, 5), Qt::NoModifier);
    view_->view_box()->mouseWheelEvent(wheel, -1);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_NEAR(x().span(), c.want_span, 1e-9);
    EXPECT_NEAR((x().lo + x().hi) / 2, mid, 1e-9);
  }
}

TEST_F(ViewportTest, WheelDoesNothingWhileADraftExists) {
  set_view(600, 800, 1.0, 1.2);
  view_->_draft_shape = Json::object();
  canvas::WheelEvent wheel(120, Qt::Vertical, QPointF(5, 5), QPointF(5, 5), Qt::NoModifier);
  view_->view_box()->mouseWheelEvent(wheel, -1);
  EXPECT_TRUE(wheel.isAccepted());
  EXPECT_DOUBLE_EQ(x().span(), 200);
}

TEST_F(ViewportTest, DragPansFasterThanThePointerAndOnlyVerticallyWhenUnlocked) {
  set_viewport_width(800);
  struct Case {
    const char* name;
    bool unlocked;
    double dx, dy;
    double want_shift_x;
    bool want_y_moved;
  };
  const Case cases[] = {
      {"100 px right brings 47.5 older bars in", false, 100, 0, -47.5, false},
      {"100 px left", false, -100, 0, 47.5, false},
      {"vertical drag without unlock leaves the price range", false, 0, 50, 0, false},
      {"vertical drag with unlock moves the price range", true, 0, 50, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->_vertical_pan_unlocked = c.unlocked;
    view_->_manual_y_zoom_locked = false;
    set_view(600, 800, 1.0, 1.2);
    const auto before = *view_->_view_range();
    ASSERT_TRUE(view_->_apply_view_box_pan_drag(c.dx, c.dy));
    const auto after = *view_->_view_range();
    EXPECT_NEAR(after.x.lo - before.x.lo, c.want_shift_x, 1e-9);
    EXPECT_NEAR(after.x.span(), 200, 1e-9);
    if (c.want_y_moved) {
      // The price range is the user's now: shifted by the drag, not refitted.
      const double want = c.dy / view_->_plot_pixel_height() * before.y.span() * 1.35;
      EXPECT_NEAR(after.y.lo - before.y.lo, want, 1e-12);
    }
    EXPECT_EQ(view_->_manual_y_zoom_locked, c.want_y_moved);
  }
}

TEST_F(ViewportTest, DragEventsPanUnlessAnotherToolOwnsThem) {
  set_viewport_width(800);
  struct Case {
    const char* name;
    QString mode;
    bool draft;
    bool moving_drawing;
    Qt::MouseButton button;
    double want_shift;
    bool want_accepted;
  };
  const Case cases[] = {
      {"pointer mode pans", "pointer", false, false, Qt::LeftButton, -47.5, true},
      {"cursor mode pans with the middle button", "cursor", false, false, Qt::MiddleButton, -47.5, true},
      {"a drawing tool swallows the drag", "trend", false, false, Qt::LeftButton, 0, true},
      {"a draft swallows the drag", "pointer", true, false, Qt::LeftButton, 0, true},
      {"a moving drawing gets the drag", "pointer", false, true, Qt::LeftButton, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->_tool_mode = c.mode;
    view_->_draft_shape = c.draft ? std::optional<Json>(Json::object()) : std::nullopt;
    view_->_moving_drawing_id = c.moving_drawing ? std::optional<QString>("d1") : std::nullopt;
    set_view(600, 800, 1.0, 1.2);
    canvas::DragEvent drag(c.button, c.button, Qt::NoModifier, QPointF(300, 100), QPointF(200, 100),
                           QPointF(200, 100), QPointF(300, 100), QPointF(200, 100), QPointF(200, 100), false, false);
    view_->view_box()->mouseDragEvent(drag, -1);
    EXPECT_EQ(drag.isAccepted(), c.want_accepted);
    EXPECT_NEAR(x().lo - 600, c.want_shift, 1e-9);
  }
}

TEST_F(ViewportTest, RangeHandlerHoldsTheSpanWithinTheZoomLimits) {
  view_->view_box()->setLimits(canvas::ViewLimits{});  // only the handler's clamp remains
  struct Case {
    const char* name;
    double span;
    double want_span;
  };
  const Case cases[] = {
      {"1600 bars become 1500", 1600, 1500},
      {"1500.4 bars are left alone", 1500.4, 1500.4},
      {"23.6 bars are left alone", 23.6, 23.6},
      {"23.4 bars become 24", 23.4, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_view(500 - c.span / 2, 500 + c.span / 2, 1.0, 1.2);
    EXPECT_NEAR(x().span(), c.want_span, 1e-9);
    EXPECT_NEAR((x().lo + x().hi) / 2, 500, 1e-9);
  }
}

TEST_F(ViewportTest, ViewportContractSetsTheVisibleBarMaximum) {
  struct Case {
    const char* name;
    QVariant visible, margin;
    int want_default, want_margin, want_max;
  };
  const Case cases[] = {
      {"defaults", 200, 20, 200, 20, 1500},
      {"small zoom keeps 1500", 50, 0, 50, 0, 1500},
      {"large zoom capped at 10000", 3000, 0, 3000, 0, 10000},
      {"2000 and 50", 2000, 50, 2000, 50, 10000},
      {"500 and 20", 500, 20, 500, 20, 2520},
      {"zero zoom is 200", 0, 20, 200, 20, 1500},
      {"tiny zoom held at 10", 3, -5, 10, 0, 1500},
      {"unreadable values", QString("abc"), QString("x"), 200, 20, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_viewport_contract(c.visible, c.margin);
    EXPECT_EQ(view_->_default_visible_candles, c.want_default);
    EXPECT_EQ(view_->_default_right_margin_bars, c.want_margin);
    EXPECT_EQ(view_->_max_visible_candles, c.want_max);
    EXPECT_DOUBLE_EQ(*view_->view_box()->limits().maxXRange, c.want_max);
  }
}

TEST_F(ViewportTest, ResetToChartEndShowsTheLastBarsWithTheMargin) {
  view_->_manual_y_zoom_locked = true;
  view_->reset_view_to_chart_end(200, 20);
  EXPECT_DOUBLE_EQ(x().lo, 799.5);
  EXPECT_DOUBLE_EQ(x().hi, 1019.5);
  double low = 1e9, high = -1e9;
  for (qsizetype i = 800; i < 1000; ++i) {
    low = std::min(low, view_->_all_candles.at(i).low);
    high = std::max(high, view_->_all_candles.at(i).high);
  }
  const double pad = (high - low) * 0.125;
  EXPECT_NEAR(view_->_view_range()->y.lo, low - pad, 1e-9);
  EXPECT_NEAR(view_->_view_range()->y.hi, high + pad, 1e-9);
  EXPECT_FALSE(view_->_manual_y_zoom_locked);
  EXPECT_TRUE(view_->_lazy_history_suspended);
}

TEST_F(ViewportTest, ResetsTable) {
  struct Case {
    const char* name;
    std::function<void()> reset;
    double want_lo, want_hi;
    bool want_suspended;
  };
  const Case cases[] = {
      {"last zoom: 192 bars", [this] { view_->reset_view_to_last_zoom(); }, 1000 - 192 - 2, 999 + 15, false},
      {"last zoom of 1: 60 bars", [this] { view_->reset_view_to_last_zoom(1); }, 1000 - 60 - 2, 999 + 15, false},
      {"chart start", [this] { view_->reset_view_to_chart_start(100, 0); }, -0.5, 99.5, true},
      {"first zoom 120", [this] { view_->reset_view_to_first_zoom120(); }, -1, 121, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->_lazy_history_suspended = false;
    view_->_lazy_history_resume_timer->stop();
    c.reset();
    EXPECT_DOUBLE_EQ(x().lo, c.want_lo);
    EXPECT_DOUBLE_EQ(x().hi, c.want_hi);
    EXPECT_EQ(view_->_lazy_history_suspended, c.want_suspended);
  }
}

TEST_F(ViewportTest, VisibleCandlesReachOneBarBeyondEachEdge) {
  struct Case {
    const char* name;
    double left, right;
    qsizetype want_first, want_count;
  };
  const Case cases[] = {
      {"inside", 100.5, 300.2, 99, 204},
      {"reversed edges", 300.2, 100.5, 99, 204},
      {"left of the data", -10, 5, 0, 7},
      {"right end", 995, 1010, 994, 6},
      {"wholly right of the data", 1200, 1400, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<Candle> got = view_->_visible_candles_for_range(c.left, c.right);
    ASSERT_EQ(got.size(), c.want_count);
    if (c.want_count > 0) { EXPECT_EQ(got.first().time, view_->_all_candles.at(c.want_first).time); }
  }
}

TEST_F(ViewportTest, ResetGivesThePriceRangeBackToTheFit) {
  view_->_set_vertical_pan_enabled(true);
  view_->_manual_y_zoom_locked = true;
  view_->reset_view_to_chart_end(200, 20);
  EXPECT_FALSE(view_->_vertical_pan_unlocked);
  EXPECT_FALSE(view_->view_box()->mouseEnabledY());
  EXPECT_FALSE(view_->_manual_y_zoom_locked);
  // The forced fit after the current event fits the visible candles.
  view_->view_box()->setYRange(0.5, 2.0, 0.0);
  settle();
  EXPECT_GT(view_->_view_range()->y.lo, 0.5);
}

TEST_F(ViewportTest, PriceFitFollowsPansPastTheThresholdOnly) {
  set_viewport_width(800);
  set_view(600, 800, 1.0, 1.2);
  view_->_reset_auto_fit_tracking();
  view_->_maybe_autofit_visible_y(true);  // fits and records the tracking
  const auto fitted = view_->_view_range()->y;
  ASSERT_NE(fitted.lo, 1.0);
  view_->view_box()->setYRange(0.5, 2.0, 0.0);  // a marker that a refit replaces
  // 200 bars on 800 px: 5 bars are 20 px, under the 24 px threshold.
  set_view(605, 805, 0.5, 2.0);
  EXPECT_DOUBLE_EQ(view_->_view_range()->y.lo, 0.5);
  // 2 bars more: 28 px since the last fit.
  view_->view_box()->setXRange(607, 807, 0.0);
  EXPECT_NE(view_->_view_range()->y.lo, 0.5);
  // A user-owned price range is never fitted.
  view_->_manual_y_zoom_locked = true;
  view_->view_box()->setYRange(0.5, 2.0, 0.0);
  view_->view_box()->setXRange(650, 850, 0.0);
  EXPECT_DOUBLE_EQ(view_->_view_range()->y.lo, 0.5);
}

// ---- view state ------------------------------------------------------------------------

TEST_F(ViewportTest, ViewStateCarriesEdgesAndBarTimesInOrder) {
  view_->set_candles(make_bars(500, T));
  view_->_manual_y_zoom_locked = true;  // keep the given price range
  set_view(100.5, 300.5, 1.05, 1.15);
  const QString text = view_->get_view_state_json();
  EXPECT_TRUE(text.startsWith(QStringLiteral("{\"engine\":\"native\",\"x\":[100.5,300.5],\"x_time\":[%1,%2],\"y\":[")
                                  .arg(T + 6000)
                                  .arg(T + 18000)))
      << text.toStdString();
  const auto parsed = json_parse(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["y"], Json::array({1.05, 1.15}));
}

TEST_F(ViewportTest, ViewStateRestoreTable) {
  view_->set_candles(make_bars(500, T));
  set_view(100.5, 300.5, 1.05, 1.15);
  const QString saved = view_->get_view_state_json();
  struct Case {
    const char* name;
    QString state;
    double want_lo, want_hi;  // after the restore
  };
  const Case cases[] = {
      {"foreign engine ignored", R"({"engine":"web","x":[1,2],"y":[1,2]})", 100.5, 300.5},
      {"not JSON ignored", "{nope", 100.5, 300.5},
      {"x and y only restore raw positions", R"({"engine":"native","x":[10,250],"y":[1.0,1.2]})", 10, 250},
      {"x_time wins over x",
       QStringLiteral(R"({"engine":"native","x":[1,2],"x_time":[%1,%2],"y":[1.0,1.2]})").arg(T + 60 * 20).arg(T + 60 * 220),
       20, 220},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_view(100.5, 300.5, 1.05, 1.15);
    view_->set_pending_view_state(c.state);
    EXPECT_DOUBLE_EQ(x().lo, c.want_lo);
    EXPECT_DOUBLE_EQ(x().hi, c.want_hi);
    EXPECT_FALSE(view_->_pending_view_state.has_value());
  }
  (void)saved;
}

TEST_F(ViewportTest, ViewStateRestoresTheSameBarsAfterOlderBarsWerePrepended) {
  view_->set_candles(make_bars(500, T));
  set_view(100.5, 300.5, 1.05, 1.15);
  const QString saved = view_->get_view_state_json();
  const qint64 left_time = view_->_time_for_plot_x(100.5, false);
  view_->prepend_candles(make_bars(500, T - 500 * 60, 60, 1.1, 3), "native_lazy_0_1", true);
  ASSERT_EQ(view_->_all_candles.size(), 1000);
  set_view(900, 990, 1.0, 1.2);
  view_->set_pending_view_state(saved);
  EXPECT_EQ(view_->_time_for_plot_x(x().lo, false), left_time);
  EXPECT_DOUBLE_EQ(x().lo, 600);
  EXPECT_DOUBLE_EQ(x().hi, 800);
}

TEST_F(ViewportTest, ViewStateIsEmittedOnceAfterTheViewSettles) {
  view_->_view_state_persist_ms = 50;
  QSignalSpy spy(view_->chart_bridge(), &NativeChartBridge::view_state_changed);
  for (int i = 0; i < 5; ++i) view_->view_box()->setXRange(600 + i, 800 + i, 0.0);
  EXPECT_EQ(spy.count(), 0);
  ASSERT_TRUE(spy.wait(2000));
  settle();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toString(), "EURUSD");
  EXPECT_EQ(spy.at(0).at(2).toString(), view_->get_view_state_json());
}

}  // namespace
}  // namespace orvanta::test
