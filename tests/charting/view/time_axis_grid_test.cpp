/*
 * Checks the time texts, grid lines and axis sizes of the chart view against worked-out values.
 * The tests set candles, a visible range or a price precision on the fixture's view, then call the
 * view's own formatting and geometry functions or read its grid, axis and label items. Bars are
 * addressed by index on the x axis, so many expected texts come from turning an index into a time
 * through the first bar's time and the bar spacing. One test paints the grid item into an image
 * and compares it with a newly made item.
 */
#include <QDateTime>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTimeZone>
#include <functional>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/chart_grid_overlay_item.h"
#include "charting/view/gapless_time_axis.h"
#include "charting/view/native_view_box.h"
#include "charting/view/price_axis.h"
#include "charting/view/time_axis_overlay_item.h"

namespace orvanta::test {
namespace {

class TimeAxisTest : public ChartTest {
 protected:
  // UTC makes the expected texts independent of the zone of the machine that runs the tests.
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_time_zone("UTC");
  }
};

qint64 utc(int y, int mo, int d, int h, int mi = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()).toSecsSinceEpoch();
}

TEST_F(TimeAxisTest, TickTextFormatFollowsTheVisibleSpan) {
  const double t = static_cast<double>(utc(2024, 3, 8, 21, 5));
  struct Case {
    const char* name;
    qint64 span;
    bool boundary;
    QString want;
  };
  // Both limits are inclusive: 604800 seconds still gives the time and 604801 gives the day, and
  // likewise 10368000 gives the day and 10368001 the month. The boundary flag adds the date line
  // to the time format but changes nothing once the span is past 7 days.
  const Case cases[] = {
      {"7 days exactly: time", 604800, false, "21:05"},
      {"7 days with the day line", 604800, true, "08 Mar\n21:05"},
      {"one second more: day", 604801, false, "08 Mar"},
      {"the flag is ignored above 7 days", 604801, true, "08 Mar"},
      {"120 days exactly: day", 10368000, false, "08 Mar"},
      {"one second more: month", 10368001, false, "2024-03"},
      {"an hour", 3600, false, "21:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view_->_format_time_axis_value(t, c.span, c.boundary), c.want);
  }
}

TEST_F(TimeAxisTest, MonthNamesAreEnglishWhateverTheLocale) {
  // The default locale is shared by the whole process, so it is saved here and put back right
  // after the call; later tests would otherwise run under German. A text that followed the locale
  // would read "03 Mai". The span of 700000 lies between the two limits, which selects the day
  // format.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString text = view_->_format_time_axis_value(static_cast<double>(utc(2024, 5, 3, 9)), 700000, false);
  QLocale::setDefault(before);
  EXPECT_EQ(text, "03 May");
}

TEST_F(TimeAxisTest, CrosshairTimeTextIsTheDateAndMinuteInTheDisplayZone) {
  struct Case {
    const char* name;
    QString zone;
    double ts;
    QString want;
  };
  // Tokyo is nine hours ahead, so 21:05 on 8 March becomes 06:05 on the 9th. The value 59.5 rounds
  // to 60 and so reaches the next minute, where cutting off the fraction would leave 00:00. A time
  // that is not a number gives an empty text.
  const Case cases[] = {
      {"epoch in UTC", "UTC", 0.0, "1970-01-01 00:00"},
      {"fixed offset", "fixed:+03:30", 0.0, "1970-01-01 03:30"},
      {"IANA name", "Asia/Tokyo", static_cast<double>(utc(2024, 3, 8, 21, 5)), "2024-03-09 06:05"},
      {"fraction rounds half to even", "UTC", 59.5, "1970-01-01 00:01"},
      {"not a number", "UTC", std::nan(""), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_time_zone(c.zone);
    EXPECT_EQ(view_->_format_crosshair_time_value(c.ts), c.want);
  }
  // An unknown zone name does not leave the previous zone, UTC from the last case, in force; the
  // id falls back to "system".
  view_->set_time_zone("Not/AZone");
  EXPECT_EQ(view_->_display_time_zone_id, "system");
}

TEST(NiceGridStep, IsOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    double span;
    double lines;
    double want;
  };
  // The step is the span divided by the lines, raised to the next 1, 2 or 5 times a power of ten:
  // 100 / 6 is 16.7 and gives 20, 7 / 1 gives 10, and 30 / 6 is exactly 5 and stays. A negative
  // span counts by its size, and a zero or tiny span gives 1.
  const Case cases[] = {{100, 6, 20},      {30, 6, 5},     {0.0137, 10, 0.002}, {0, 6, 1},
                        {1e-10, 6, 1},     {-100, 6, 20},  {7, 1, 10},          {60, 6, 10},
                        {120, 6, 20},      {1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.span);
    // The tolerance scales with the expected step, because the steps run from 0.002 to 20.
    EXPECT_NEAR(NativeChartView::_nice_grid_step(c.span, c.lines), c.want, c.want * 1e-12);
  }
}

TEST_F(TimeAxisTest, VerticalGridStepIsNeverBelowOneBar) {
  view_->set_candles(make_bars(100));
  // Let the view show only 3 bars: no view box limits, and a zoom limit
  // below 3 bars so the range handler does not widen the view.
  view_->_min_visible_candles = 2;
  view_->view_box()->setLimits(canvas::ViewLimits{});
  // A span of 2.9 bars over 6 lines would give a step of 0.5, that is, lines between bars; the
  // lower limit of one bar raises it to 1.
  set_view(40.2, 43.1, 1.09, 1.11);
  const auto range = view_->_view_range();
  ASSERT_TRUE(range);
  const QList<double> xs = view_->_grid_vertical_scene_positions();
  ASSERT_EQ(xs.size(), 3);  // bars 41, 42 and 43
  const double px_per_bar = view_->_plot_data_scene_rect().width() / range->x.span();
  for (int i = 1; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], px_per_bar, 1e-6);
  // Lines fall on multiples of the step counted from the first bar.
  const double step = std::max(1.0, NativeChartView::_nice_grid_step(range->x.span(), 6));
  for (double x : xs) {
    // The line is mapped back from scene to bar coordinates; the y of 10 does not matter, as x
    // alone is checked.
    const auto plot = view_->_scene_to_point(QPointF(x, 10));
    ASSERT_TRUE(plot);
    EXPECT_NEAR(std::fmod(plot->x(), step), 0.0, 1e-6);
  }
}

// A flat range has no span to derive a step from, so the step is the larger of 1.0 and the minimum
// move, and a line appears if the price is a multiple of it. With a move of 0.5 the price 2.5 gets
// no line, although it is a multiple of the move, because the step is 1.0.
TEST_F(TimeAxisTest, HorizontalGridOfAFlatRangeUsesTheMinimumMoveStep) {
  struct Case {
    const char* name;
    double move;
    double price;
    int want_lines;
  };
  const Case cases[] = {
      {"step 1.0: a multiple", 0.5, 3.0, 1},
      {"step 1.0: not a multiple", 0.5, 2.5, 0},
      {"the larger minimum move: a multiple", 2.0, 4.0, 1},
      {"the larger minimum move: not a multiple", 2.0, 3.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_price_precision(2, c.move);
    view_->view_box()->setYRange(c.price, c.price);
    EXPECT_EQ(view_->_grid_horizontal_scene_positions().size(), c.want_lines);
  }
  view_->view_box()->setYRange(1.0, 2.0);
  // Replaces the minimum move of 2.0 left by the last case, which is larger than the 0.1 step
  // expected here. Ten steps with both ends included make 11 lines.
  view_->set_price_precision(2, 0.01);
  const QList<double> ys = view_->_grid_horizontal_scene_positions();
  EXPECT_EQ(ys.size(), 11);  // step 0.1 over 1.0..2.0
}

TEST_F(TimeAxisTest, GridSettingOffHidesTheGrid) {
  view_->set_candles(make_bars(200));
  EXPECT_TRUE(view_->_grid_overlay->isVisible());
  view_->apply_chart_panel_settings(Json{{"showGrid", false}});
  EXPECT_FALSE(view_->_grid_overlay->isVisible());
  EXPECT_TRUE(view_->_grid_overlay->bounds().isEmpty());
  // A range change updates the grid's geometry, and that must not bring a switched-off grid back.
  set_view(10, 150, 1.0, 1.2);
  EXPECT_FALSE(view_->_grid_overlay->isVisible());
  // Settings without the key show the grid again: a missing value means the default, not the value
  // applied before.
  view_->apply_chart_panel_settings(Json::object());
  EXPECT_TRUE(view_->_grid_overlay->isVisible());
  EXPECT_EQ(view_->_grid_overlay->bounds(), view_->_plot_data_scene_rect().adjusted(-1, -1, 1, 1));
}

// The grid item keeps its lines and pen between paints; after each change the
// lines it paints must be the ones a fresh item paints.
TEST_F(TimeAxisTest, GridPaintsTheLinesOfTheCurrentViewAfterEachChange) {
  show_fixed_window();
  // Paints an item into a transparent image of the plot area with a margin of 2 pixels, which
  // leaves room for the item's bounds, 1 pixel wider than the plot on each side. The area is read
  // anew at each call because the resize step changes it.
  auto paint_grid = [&](ChartGridOverlayItem& item) {
    const QRectF area = view_->_plot_data_scene_rect();
    QImage image(area.toAlignedRect().size() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-area.topLeft() + QPointF(2, 2));
    QStyleOptionGraphicsItem option;
    option.exposedRect = item.bounds();
    item.paint(&painter, &option, nullptr);
    return image;
  };
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  // The steps build on one another, so each starts from the state the previous one left. The width
  // step repeats the red colour to make the width its sole change.
  const Step steps[] = {
      {"nothing", [] {}},
      {"pan in time", [&] { set_view(130, 230, 9.0, 11.0); }},
      {"zoom in time", [&] { set_view(150, 170, 9.0, 11.0); }},
      {"price range", [&] { set_view(150, 170, 9.4, 9.9); }},
      {"minimum move", [&] { view_->set_price_precision(1, 0.5); }},
      {"view size", [&] { view_->resize(700, 420); }},
      {"grid colour", [&] { view_->apply_chart_panel_settings(Json{{"gridColor", "#ff0000"}}); }},
      {"grid width", [&] { view_->apply_chart_panel_settings(Json{{"gridColor", "#ff0000"}, {"gridLineWidth", 2}}); }},
      {"theme", [&] { view_->set_theme("light"); }},
  };
  ChartGridOverlayItem& kept = *view_->_grid_overlay;
  paint_grid(kept);  // the cache holds the first view's lines
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    settle();
    // Made after the change, so it cannot hold lines or a pen from an earlier state.
    ChartGridOverlayItem fresh(view_.get());
    fresh.sync_geometry();
    ASSERT_EQ(kept.bounds(), fresh.bounds());
    const QImage want = paint_grid(fresh);
    // Two blank images would also be equal, so the reference must first prove to contain a drawn
    // grid.
    int dots = 0;
    for (int y = 0; y < want.height(); ++y) {
      for (int x = 0; x < want.width(); ++x) dots += qAlpha(want.pixel(x, y)) > 0;
    }
    EXPECT_GT(dots, 50);
    EXPECT_EQ(paint_grid(kept), want);
    EXPECT_EQ(paint_grid(kept), want);  // and again from the cache
  }
}

// Short one-digit prices must give exactly the minimum width. Long prices must give at least the
// text width plus 14 pixels; the last check makes sure that this case really went beyond the
// minimum.
TEST_F(TimeAxisTest, PriceAxisIsAtLeast52PixelsAndFitsItsTexts) {
  view_->set_price_precision(0, 0.0);
  view_->view_box()->setYRange(1, 9);
  view_->_update_right_axis_width();
  EXPECT_EQ(view_->_right_axis->thickness(), 52.0);
  view_->set_price_precision(8, 0.0);
  view_->view_box()->setYRange(12345.5, 12399.5);
  view_->_update_right_axis_width();
  const QFontMetricsF fm(view_->_right_axis->effectiveFont());
  const double text = fm.horizontalAdvance(view_->_format_price_axis_value(12399.5));
  EXPECT_GE(view_->_right_axis->thickness(), text + 14.0 - 1e-6);
  EXPECT_GT(view_->_right_axis->thickness(), 52.0);
}

TEST_F(TimeAxisTest, BottomAxisMarksTheFirstTickOfEachDayWithinAWeek) {
  view_->set_context("EURUSD", "H1");
  // Hourly bars over three days.
  view_->set_candles(make_bars(72, utc(2024, 3, 5, 0), 3600));
  set_view(0, 71, 1.0, 1.2);
  // Ticks are bar indexes, here hours since 5 March 00:00: tick 30 is 06:00 on the 6th and tick 70
  // is 22:00 on the 7th. The date line appears where the day differs from that of the tick before,
  // and on the first tick.
  const QList<double> ticks{0, 6, 12, 18, 24, 30, 48, 70};
  const QStringList texts = view_->_bottom_axis->tickStrings(ticks, 1, 6);
  const QStringList want{"05 Mar\n00:00", "06:00", "12:00", "18:00", "06 Mar\n00:00", "06:00", "07 Mar\n00:00",
                         "22:00"};
  EXPECT_EQ(texts, want);
  // A ten-day view never shows the day line.
  view_->set_candles(make_bars(240, utc(2024, 3, 5, 0), 3600));
  set_view(0, 239, 1.0, 1.2);
  const QStringList wide = view_->_bottom_axis->tickStrings({0, 24, 48}, 1, 24);
  EXPECT_EQ(wide, (QStringList{"05 Mar", "06 Mar", "07 Mar"}));
}

TEST_F(TimeAxisTest, TicksLeftOfTheDataExtrapolateAndNonPositiveTimesAreBlank) {
  view_->set_context("EURUSD", "M1");
  view_->set_candles(make_bars(100, 600, 60));
  set_view(-20, 80, 1.0, 1.2);
  // Bar 0 is at 600 seconds and bars are 60 apart, so tick -5 is at 300 seconds, 00:05. Tick -10
  // falls on 0 and tick -11 on -60, and both give an empty text.
  const QStringList texts = view_->_bottom_axis->tickStrings({-5, -10, -11}, 1, 5);
  // The first tick with a date carries the day line.
  EXPECT_EQ(texts, (QStringList{"01 Jan\n00:05", "", ""}));
}

TEST_F(TimeAxisTest, TimeLabelSitsOnTheAxisUnderItsTime) {
  view_->set_context("EURUSD", "M1");
  view_->set_candles(make_bars(300, 6000, 60));
  set_view(100, 200, 1.0, 1.2);
  TimeAxisOverlayItem* label = view_->_replay_selection_axis_overlay;
  const QRectF axis = view_->_bottom_axis_scene_rect();
  const QRectF plot = view_->_plot_data_scene_rect();
  struct Case {
    const char* name;
    double time;
    bool visible;
    bool shown;
  };
  // The view shows bars 100 to 200 of 300. Bar 150 is inside it, bar 50 is left of it, and bar 600
  // has no candle, so its position is extrapolated and lies off the plot. The label shows if it is
  // both asked for and inside.
  const Case cases[] = {
      {"inside the view", 6000 + 150 * 60, true, true},
      {"asked hidden", 6000 + 150 * 60, false, false},
      {"left of the plot hides", 6000 + 50 * 60, true, false},
      {"beyond the last bar, extrapolated, off the plot", 6000 + 600 * 60, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    label->set_state(c.time, "12:30", QColor("#38bdf8"), QColor("#38bdf8"), QColor("#ffffff"), c.visible);
    EXPECT_EQ(label->isVisible(), c.shown);
    if (!c.shown) continue;
    // The price 1.1 merely completes the point; the label is compared by its x.
    const auto p = view_->_scene_pos_for_plot_point(view_->_plot_x_for_time(c.time, false), 1.1);
    ASSERT_TRUE(p);
    EXPECT_NEAR(label->label_rect().center().x(), p->x(), 0.5);
    EXPECT_EQ(label->label_rect().top(), axis.top());
    EXPECT_EQ(label->line_top(), plot.bottom());
    EXPECT_GE(label->label_rect().width(), 54.0);
  }
  // Near the right end of the axis the label ends at the axis's right edge.
  set_view(100, 400, 1.0, 1.2);
  // Bar 399 also lies past the last candle, 299, but inside the widened view, so an extrapolated
  // time can carry a label.
  label->set_state(6000 + 399 * 60, "12:30", QColor("#38bdf8"), QColor("#38bdf8"), QColor("#ffffff"), true);
  ASSERT_TRUE(label->isVisible());
  EXPECT_LE(label->label_rect().right(), axis.right() + 1e-9);
  // With the time axis hidden, the label hides.
  view_->plot_widget()->showAxis(canvas::AxisItem::Bottom, false);
  // The state set above still asks for a visible label, so the hiding comes from the axis alone.
  label->sync_geometry();
  EXPECT_FALSE(label->isVisible());
}

}  // namespace
}  // namespace orvanta::test
