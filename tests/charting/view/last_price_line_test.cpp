// The last price line and its label on the price axis: colours by the last
// shown candle, the parked label, the countdown line and the axis room.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTimer>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/chart_tables.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/last_price_overlay_item.h"

namespace orvanta::test {
namespace {

class LastPriceLineTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(2, 0.01);
  }
  // Bars around 10 whose last one opens at `open` and closes at `close`.
  void show_bars(double open, double close) {
    Json bars = make_bars(120, 1700000000, 60, 10.0);
    bars.push_back(bar(1700000000 + 120 * 60, open, std::max(open, close) + 0.05, std::min(open, close) - 0.05, close));
    view_->set_candles(bars);
    settle();
  }
  LastPriceOverlayItem* label() const { return view_->_last_price_overlay; }
  GuideLineItem* line() const { return view_->_last_price_line; }
  QColor up() const { return *parse_chart_color(view_->_chart_up_color()); }
  QColor down() const { return *parse_chart_color(view_->_chart_down_color()); }
};

TEST_F(LastPriceLineTest, LineAndLabelFollowTheLastShownCandle) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool line_shown;
    bool label_shown;
    std::optional<double> close;  // the line's value and the label's price
    bool up_colour;
  };
  const QList<Case> cases = {
      {"no candles hides both", [this] { view_->set_candles(Json::array()); }, false, false,
       std::nullopt, true},
      {"a doji takes the up colour", [this] { show_bars(10.2, 10.2); }, true, true, 10.2, true},
      {"a falling bar takes the down colour", [this] { show_bars(10.3, 10.1); }, true, true, 10.1,
       false},
      {"axis hidden: line shown, label hidden",
       [this] {
         show_bars(10.1, 10.3);
         view_->set_price_scale_visible(false);
       },
       true, false, 10.3, true},
      {"a replay cut shows the bar before it",
       [this] {
         Json bars = make_bars(50, 1700000000, 60, 10.0);
         bars.push_back(bar(1700000000 + 50 * 60, 10.4, 10.5, 10.0, 10.05));
         bars.push_back(bar(1700000000 + 51 * 60, 10.05, 10.6, 10.0, 10.55));
         view_->set_candles(bars);
         view_->_current_candles.show_first(51);
         view_->set_last_price_countdown_text("00:12");  // runs the update
       },
       true, true, 10.05, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.arrange();
    EXPECT_EQ(line()->isVisible(), c.line_shown);
    EXPECT_EQ(label()->isVisible(), c.label_shown);
    if (!c.close) continue;
    EXPECT_NEAR(line()->value(), *c.close, 1e-9);
    EXPECT_NEAR(label()->price(), *c.close, 1e-9);
    EXPECT_EQ(label()->price_text(), view_->_format_price_axis_value(*c.close));
    const QColor want = c.up_colour ? up() : down();
    EXPECT_EQ(line()->pen().color(), want);
    EXPECT_EQ(line()->pen().style(), Qt::DotLine);
    EXPECT_TRUE(line()->pen().isCosmetic());
    EXPECT_DOUBLE_EQ(line()->pen().widthF(), 0.8);
    EXPECT_EQ(label()->fill_color(), want);
    EXPECT_EQ(label()->line_color(), want);
    EXPECT_EQ(label()->text_color(), QColor("#ffffff"));
  }
}

TEST_F(LastPriceLineTest, LabelParksAtThePlotEdgesWithItsStubAtItsCentre) {
  show_bars(10.1, 10.3);
  view_->_manual_y_zoom_locked = true;
  struct Case {
    const char* name;
    double y0, y1;
    const char* edge;  // "top", "bottom" or "" for centred on the price
  };
  for (const Case& c : {Case{"close inside the range", 10.0, 10.6, ""}, Case{"close above the range", 9.0, 9.5, "top"},
                        Case{"close below the range", 11.0, 12.0, "bottom"}}) {
    SCOPED_TRACE(c.name);
    set_view(60, 130, c.y0, c.y1);
    settle();
    const QRectF plot = view_->_plot_data_scene_rect();
    const QRectF axis = view_->_right_axis_scene_rect();
    const QRectF r = label()->label_rect();
    ASSERT_TRUE(label()->isVisible());
    EXPECT_DOUBLE_EQ(r.height(), 18.0);
    EXPECT_DOUBLE_EQ(r.left(), axis.left());
    EXPECT_DOUBLE_EQ(r.width(), axis.width());
    if (std::string(c.edge) == "top") {
      EXPECT_DOUBLE_EQ(r.top(), plot.top());
    } else if (std::string(c.edge) == "bottom") {
      EXPECT_DOUBLE_EQ(r.bottom(), plot.bottom());
    } else {
      EXPECT_NEAR(r.center().y(), *view_->_scene_y_for_price(10.3), 1e-9);
    }
    EXPECT_DOUBLE_EQ(label()->stub_y(), r.center().y());
    EXPECT_DOUBLE_EQ(label()->stub_left(), plot.right());
    EXPECT_DOUBLE_EQ(label()->stub_right(), r.left());
    EXPECT_TRUE(label()->boundingRect().contains(r));
  }
}

TEST_F(LastPriceLineTest, CountdownTextIsTheLabelsSecondLine) {
  show_bars(10.1, 10.3);
  EXPECT_DOUBLE_EQ(label()->label_rect().height(), 18.0);
  EXPECT_EQ(view_->last_price_countdown_display_text(), "");

  view_->set_last_price_countdown_text(" 00:40 ");
  EXPECT_EQ(view_->last_price_countdown_display_text(), "00:40");
  EXPECT_DOUBLE_EQ(label()->label_rect().height(), 34.0);

  // The same text again runs no update: a close changed behind the chart's
  // back stays unseen until a different text comes.
  view_->_all_candles.last().close = 10.25;
  view_->set_last_price_countdown_text("00:40");
  EXPECT_NEAR(label()->price(), 10.3, 1e-9);
  view_->set_last_price_countdown_text("00:39");
  EXPECT_NEAR(label()->price(), 10.25, 1e-9);

  view_->set_last_price_countdown_text("");
  EXPECT_EQ(view_->last_price_countdown_display_text(), "");
  EXPECT_DOUBLE_EQ(label()->label_rect().height(), 18.0);
}

TEST_F(LastPriceLineTest, AxisRoomIsAtLeast52AndGrowsWithTheWiderText) {
  show_bars(1234.5, 1234.56);
  const double empty_width = label()->minimum_axis_width();
  EXPECT_GE(empty_width, 52.0);

  QFont time_font = QApplication::font();
  time_font.setPointSizeF(10.0);
  time_font.setBold(true);
  const QFontMetricsF fm(time_font);
  view_->set_last_price_countdown_text("167:59:59");
  const double wide = label()->minimum_axis_width();
  EXPECT_GT(wide, empty_width);
  EXPECT_DOUBLE_EQ(wide, std::max(52.0, std::max(fm.horizontalAdvance("167:59:59"),
                                                 fm.horizontalAdvance(label()->price_text())) + 18.0));

  // The price axis takes that room at its next fit.
  view_->_update_right_axis_width();
  EXPECT_GE(view_->_right_axis_scene_rect().width() + 0.5, wide);

  // A bare item with no texts asks for the width of "0" plus padding, never under 52.
  LastPriceOverlayItem bare(view_.get());
  EXPECT_DOUBLE_EQ(bare.minimum_axis_width(), 52.0);
}

struct PaintRegions : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
  QRegion painted;
};

// The plot canvas repaints its whole viewport for any dirty item: a new
// countdown text or a moved close must repaint only the label and the strips
// of the line it left and reached, so a live chart does not repaint the whole
// plot every second and every tick.
TEST_F(LastPriceLineTest, ChangesRepaintOnlyTheLabelAndTheLineStrips) {
  struct Case {
    const char* name;
    double close;             // the last bar's close after the change
    const char* countdown;    // the countdown text after the change
  };
  for (const Case& c : {Case{"a new countdown text", 10.3, "00:39"}, Case{"a higher close", 10.45, "00:40"},
                        Case{"a close under the open turns the colour", 10.05, "00:40"}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    show_bars(10.1, 10.3);
    view_->_manual_y_zoom_locked = true;
    set_view(60, 130, 10.0, 10.6);
    view_->set_last_price_countdown_text("00:40");
    settle();
    ASSERT_TRUE(line()->isVisible());
    ASSERT_TRUE(label()->isVisible());
    const QRectF plot = view_->_plot_data_scene_rect();
    const double old_y = *view_->_scene_y_for_price(10.3);
    const QRectF old_label = label()->label_rect();
    PaintRegions regions;
    view_->plot_widget()->viewport()->installEventFilter(&regions);
    // The refresh every second picks up the close.
    QSignalSpy ticks(view_->_last_price_timer, &QTimer::timeout);
    view_->_all_candles.last().close = c.close;
    view_->set_last_price_countdown_text(c.countdown);
    ASSERT_TRUE(ticks.wait(5000));
    settle();
    view_->plot_widget()->viewport()->removeEventFilter(&regions);
    const auto at = [this](double x, double y) { return view_->plot_widget()->mapFromScene(QPointF(x, y)); };
    const double new_y = *view_->_scene_y_for_price(c.close);
    EXPECT_NEAR(line()->line_start().y(), new_y, 1e-9);
    EXPECT_TRUE(regions.painted.contains(at(label()->label_rect().center().x(), label()->label_rect().center().y())));
    EXPECT_TRUE(regions.painted.contains(at(old_label.center().x(), old_label.center().y())));
    // Nothing near the plot's top and bottom edges is repainted.
    for (const QPointF p : {QPointF(plot.center().x(), plot.top() + 5), QPointF(plot.center().x(), plot.bottom() - 5)}) {
      EXPECT_FALSE(regions.painted.contains(at(p.x(), p.y()))) << p.x() << "," << p.y();
    }
    if (c.close == 10.3) {
      EXPECT_FALSE(regions.painted.contains(at(plot.center().x(), old_y)));
      continue;
    }
    // The old and the new line across the plot.
    for (const double x : {plot.left() + 2, plot.center().x(), plot.right() - 2}) {
      EXPECT_TRUE(regions.painted.contains(at(x, old_y))) << x;
      EXPECT_TRUE(regions.painted.contains(at(x, new_y))) << x;
    }
    EXPECT_FALSE(regions.painted.contains(at(plot.center().x(), (old_y + new_y) / 2)));
  }
}

// The refresh every second with nothing changed paints nothing, so an idle
// chart stays idle.
TEST_F(LastPriceLineTest, UnchangedRefreshPaintsNothing) {
  show_bars(10.1, 10.3);
  view_->set_last_price_countdown_text("00:40");
  settle();
  PaintRegions regions;
  view_->plot_widget()->viewport()->installEventFilter(&regions);
  QSignalSpy ticks(view_->_last_price_timer, &QTimer::timeout);
  ASSERT_TRUE(ticks.wait(5000));
  settle();
  EXPECT_TRUE(regions.painted.isEmpty()) << regions.painted.boundingRect().width();
  EXPECT_TRUE(line()->isVisible());
  EXPECT_TRUE(label()->isVisible());
}

}  // namespace
}  // namespace orvanta::test
