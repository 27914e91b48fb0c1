/*
 * Checks which bars the chart draws for a given view and what ends up on screen as pixels. Early
 * tests look at the render window, the buffered index range handed to the candle item, and at when
 * a change of view may keep the existing drawing. The shape tests show ten wide bars in strong
 * colours and sample the grabbed image at scene positions computed from bar x and price. The last
 * ones compare partial repaints with full ones and check a complete chart with axes and grid.
 * Tests that sample pixels after moving the view force a window refresh first, so the picture
 * matches the view.
 */
#include <QDir>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QStandardPaths>

#include "chart_fixture.h"
#include "charting/canvas/curve_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/candle_item.h"
#include "charting/view/chart_grid_overlay_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_view_box.h"

namespace orvanta::test {
namespace {

class RenderTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
  }
};

// The window reaches 180 bars beyond each edge and its end is exclusive, then it is cut to the
// data. For the view 5 to 50 that gives 0 and 50 + 180 + 1 = 231. Reversed edges are swapped
// first: 400 - 180 = 220 and 600 + 181 = 781. A view wholly past the data yields a start above the
// end (1020, 1000), so callers must treat start >= end as empty.
TEST_F(RenderTest, RenderWindowCoversTheViewPlusTheBuffer) {
  view_->set_candles(make_bars(1000));
  const int n = 1000;
  struct Case {
    const char* name;
    std::optional<double> left, right;
    std::pair<int, int> want;
  };
  const Case cases[] = {
      {"inside", n - 300.0, n - 100.0, {n - 480, n}},
      {"near the start", 5.0, 50.0, {0, 231}},
      {"no view range: the last bars", std::nullopt, std::nullopt, {0, n}},
      {"reversed edges", 600.0, 400.0, {220, 781}},
      {"wholly right of the data", n + 200.0, n + 400.0, {n + 20, n}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view_->_render_window_for_view(c.left, c.right), c.want);
  }
  // Empties the series directly to reach the case without candles, which has to give (0, 0) even
  // for a valid view.
  view_->_current_candles.clear();
  EXPECT_EQ(view_->_render_window_for_view(1.0, 5.0), std::make_pair(0, 0));
}

// Skipping is allowed only when both edges move inward by at least 90 bars, half the buffer. Going
// from 1000..1600 to 1090..1510 moves each by 90 and keeps the drawing; ending at 1511 moves the
// right one by 89 and redraws. The 2000 bars keep these windows clear of the ends of the data,
// where cutting could hide a change.
TEST_F(RenderTest, OnlyAZoomInThatPullsBothEdgesInSkipsTheRedraw) {
  view_->set_candles(make_bars(2000));
  struct Case {
    const char* name;
    std::pair<double, double> from;
    std::pair<double, double> to;
    bool redraws;
  };
  const Case cases[] = {
      {"pan by one bar", {1000, 1600}, {1001, 1601}, true},
      {"zoom in, both edges pulled in by 200", {1000, 1600}, {1200, 1300}, false},
      {"zoom in, left edge pulled in too little", {1000, 1500}, {1080, 1300}, true},
      {"zoom out", {1200, 1300}, {1000, 1600}, true},
      {"zoom in by exactly 90 bars each side", {1000, 1600}, {1090, 1510}, false},
      {"zoom in by 89 bars on the right", {1000, 1600}, {1090, 1511}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_view(c.from.first, c.from.second, 1.0, 1.2);
    // Forcing the refresh gives each case its own baseline, independent of the view the previous
    // case left behind.
    view_->_refresh_candle_render_window(true);
    const std::size_t before = view_->_candle_item->picture().size();
    const auto window_before = view_->_render_window;
    set_view(c.to.first, c.to.second, 1.0, 1.2);  // the range handler refreshes, not forced
    // The window is stored with the drawing, so a changed window stands for a redraw. When it is
    // unchanged, the picture's size must be unchanged as well.
    const bool redrew = view_->_render_window != window_before;
    EXPECT_EQ(redrew, c.redraws);
    if (!c.redraws) {
      EXPECT_EQ(view_->_candle_item->picture().size(), before);
    }
  }
}

// Bar 700 less the buffer of 180 is 520, past the 500 bars, so even the buffered window holds
// nothing. Either an empty item or an empty window is accepted here; the pixel counts below are
// the stricter check.
TEST_F(RenderTest, AViewFarRightOfTheDataDrawsNoCandles) {
  view_->set_candles(make_bars(500));
  set_view(700, 900, 1.0, 1.2);
  view_->_refresh_candle_render_window(true);
  EXPECT_TRUE(view_->_candle_item->boundingRect().isNull() || view_->_render_window->first >= view_->_render_window->second);
  const QImage image = grab_plot();
  const QRect data = view_->_plot_data_scene_rect().toRect().adjusted(2, 2, -2, -2);
  EXPECT_EQ(count_color(image, data, view_->palette().bull), 0);
  EXPECT_EQ(count_color(image, data, view_->palette().bear), 0);
}

// Bars drawn large enough to read their shapes: 10 bars across the plot.
class CandleShapeTest : public RenderTest {
 protected:
  // Green and magenta share no colour channel and both stand out from black, so a sampled pixel
  // can be assigned to one kind of bar without doubt.
  const QColor up_{"#00ff00"};
  const QColor down_{"#ff00ff"};
  const QColor bg_{"#000000"};

  // Colours, chart type and precision go in before the bars, because cleaning a candle list rounds
  // its prices to the current precision. The x range -0.5 to 9.5 gives each of the ten bars one
  // full unit of width, with bar i centred on x = i.
  void show_bars(const Json& bars, const QString& chart_type, double y0, double y1, int precision, double move) {
    view_->apply_chart_panel_settings(Json{{"upColor", up_.name().toStdString()},
                                           {"downColor", down_.name().toStdString()},
                                           {"backgroundColor", "#000000"},
                                           {"showGrid", false},
                                           {"chartType", chart_type.toStdString()}});
    view_->set_price_precision(precision, move);
    view_->set_candles(bars);
    set_view(-0.5, 9.5, y0, y1);
    view_->_refresh_candle_render_window(true);
  }
  // Pixels of a colour in a column band around bar x over a price band.
  int at(const QImage& image, double x, double half_bars, double p_lo, double p_hi, const QColor& color) {
    // Scene y grows downward, so the higher price gives the top left corner and the lower price
    // the bottom right one.
    const QPoint a = scene_px(x - half_bars, p_hi);
    const QPoint b = scene_px(x + half_bars, p_lo);
    return count_color(image, QRect(a, b), color, 20);
  }
};

// With all four prices equal, the body would have no height and could vanish, so it is drawn
// slightly thickened. No bar falls or rises here, and the test pins that such a bar counts as up.
TEST_F(CandleShapeTest, AFlatBarIsAThinBodyInTheUpColour) {
  Json bars = Json::array();
  for (int i = 0; i < 10; ++i) bars.push_back(bar(60 + 60 * i, 1.1, 1.1, 1.1, 1.1));
  show_bars(bars, "Candlestick", 1.0995, 1.1005, 4, 0.0001);
  const QImage image = grab_plot();
  // Drawn as open - 0.00001 .. open + 0.00001: a body as wide as the candle, a pixel or two high.
  const QPoint left = scene_px(4 - 0.3, 1.1);
  const QPoint right = scene_px(4 + 0.3, 1.1);
  int run = 0;
  for (int x = left.x(); x <= right.x(); ++x) {
    bool hit = false;
    // Looking two rows either way keeps the check independent of the pixel row the thin body is
    // rounded to.
    for (int y = left.y() - 2; y <= left.y() + 2; ++y) hit = hit || image.pixelColor(x, y) == up_;
    run += hit ? 1 : 0;
  }
  // The span has right - left + 1 columns, so this tolerates two missing ones at the antialiased
  // ends.
  EXPECT_GE(run, right.x() - left.x() - 1);
  EXPECT_EQ(at(image, 4, 0.45, 1.0995, 1.1005, down_), 0);
  // Nothing far above or below the price.
  EXPECT_EQ(at(image, 4, 0.45, 1.1002, 1.1005, up_), 0);
  EXPECT_EQ(at(image, 4, 0.45, 1.0995, 1.0998, up_), 0);
}

// Open equals close but the wicks are long, so unlike the flat bar this one gets a line at the
// open instead of a thickened body. The left half is sampled, which is enough because the bar is
// centred on its x.
TEST_F(CandleShapeTest, ADojiIsAWickWithATickLineAndNoBody) {
  Json bars = Json::array();
  for (int i = 0; i < 10; ++i) bars.push_back(bar(60 + 60 * i, 1.1, 1.104, 1.096, 1.1));
  show_bars(bars, "Candlestick", 1.094, 1.106, 4, 0.0001);
  const QImage image = grab_plot();
  const QPoint centre = scene_px(4, 1.1);
  const QPoint tick_left = scene_px(4 - 0.3, 1.1);
  // The tick spans the body width at the open.
  int tick = 0;
  for (int x = tick_left.x(); x <= centre.x(); ++x) tick += image.pixelColor(x, centre.y()) == up_ ? 1 : 0;
  EXPECT_GE(tick, centre.x() - tick_left.x() - 1);
  // Above and below the open only the wick column is coloured.
  const QPoint above = scene_px(4, 1.102);
  int wide = 0;
  // Stopping three pixels short of the centre leaves out the wick, so any coloured pixel counted
  // here would belong to a body.
  for (int x = tick_left.x(); x <= centre.x() - 3; ++x) wide += image.pixelColor(x, above.y()) == up_ ? 1 : 0;
  EXPECT_EQ(wide, 0);
  EXPECT_GE(at(image, 4, 0.05, 1.101, 1.103, up_), 1);
}

// Even bars rise from 1.098 to 1.102 and odd bars fall between the same prices, so bars 4 and 5
// can be sampled at the same height. Running both chart types over the same data shows that only
// the inside of rising bodies depends on the mode.
TEST_F(CandleShapeTest, HollowModeOutlinesUpBodiesAndFillsDownBodies) {
  Json bars = Json::array();
  for (int i = 0; i < 10; ++i) {
    const bool up = i % 2 == 0;
    bars.push_back(up ? bar(60 + 60 * i, 1.098, 1.104, 1.096, 1.102) : bar(60 + 60 * i, 1.102, 1.104, 1.096, 1.098));
  }
  for (const char* type : {"Hollow Candle", "Candlestick"}) {
    SCOPED_TRACE(type);
    const bool hollow = QString(type).contains("Hollow");
    show_bars(bars, type, 1.094, 1.106, 4, 0.0001);
    const QImage image = grab_plot();
    // Inside the body, off the wick column: a quarter bar left of centre.
    const QPoint up_inside = scene_px(4 - 0.2, 1.1);
    const QPoint down_inside = scene_px(5 - 0.2, 1.1);
    // The two checks together require the inside to be exactly the up colour when filled and
    // exactly the background when hollow, not some blend.
    EXPECT_EQ(image.pixelColor(up_inside) == up_, !hollow);
    EXPECT_EQ(image.pixelColor(up_inside) == bg_, hollow);
    EXPECT_EQ(image.pixelColor(down_inside), down_);
    // The hollow body still has its outline.
    const QPoint up_edge = scene_px(4 - 0.35, 1.1);
    // Three pixels around the expected edge allow for rounding of the outline's position.
    EXPECT_GE(count_color(image, QRect(up_edge - QPoint(1, 0), up_edge + QPoint(1, 0)), up_, 20), 1);
  }
}

// Closes alternate between 1.1 and 1.1005, so bar 3 must be the point (3, 1.1005). The highs stay
// at 1.104, which lets the empty band from 1.1025 to 1.1039 prove that wicks are gone.
TEST_F(CandleShapeTest, LineModeDrawsThePolylineOfClosesOnly) {
  Json bars = Json::array();
  for (int i = 0; i < 10; ++i) bars.push_back(bar(60 + 60 * i, 1.098, 1.104, 1.096, 1.1 + 0.0005 * (i % 2)));
  show_bars(bars, "Line", 1.094, 1.106, 4, 0.0001);
  EXPECT_TRUE(view_->_candle_item->boundingRect().isNull());
  ASSERT_TRUE(view_->_line_item->isVisible());
  ASSERT_EQ(view_->_line_item->points().size(), 10);
  EXPECT_EQ(view_->_line_item->points()[3], QPointF(3, 1.1005));
  const QImage image = grab_plot();
  EXPECT_GE(at(image, 3, 0.05, 1.1003, 1.1007, up_), 1);  // the line at the close
  EXPECT_EQ(at(image, 3, 0.05, 1.1025, 1.1039, up_), 0);  // no wick
  EXPECT_EQ(count_color(image, view_->_plot_data_scene_rect().toRect(), down_), 0);
}

// With the 180-bar buffer the first view draws bars 0 to 280 and the second only 0 to 240. The
// rectangle may stay larger than the drawing but must never be smaller, since the scene uses it to
// decide what to repaint. Only emptying the series resets it.
TEST_F(CandleShapeTest, BoundingRectOnlyGrowsWhileBarsAreDrawn) {
  Json bars = make_bars(400);
  show_bars(bars, "Candlestick", 1.09, 1.11, 5, 0.00001);
  set_view(0, 100, 1.09, 1.11);
  view_->_refresh_candle_render_window(true);
  const QRectF wide = view_->_candle_item->boundingRect();
  ASSERT_FALSE(wide.isNull());
  set_view(10, 60, 1.09, 1.11);
  view_->_refresh_candle_render_window(true);
  EXPECT_EQ(view_->_candle_item->boundingRect(), wide);  // kept: it still contains the drawing
  view_->set_candles(Json::array());
  EXPECT_TRUE(view_->_candle_item->boundingRect().isNull());
  EXPECT_EQ(view_->_render_window, std::make_pair(0, 0));
}

// The image a user would see: candles of both colours, axis texts and grid.
// A repaint of a small part (a live bar's column, a badge over the plot) lets
// the candles and the grid skip what lies outside it: inside that part the
// pixels are those of a full paint.
TEST_F(RenderTest, PartialPaintsMatchAFullPaintInsideTheExposedPart) {
  view_->set_candles(make_bars(400));
  set_view(200, 400, 1.085, 1.115);
  settle();
  view_->_refresh_candle_render_window(true);
  const QTransform view_transform = view_->plot_widget()->viewportTransform();
  const QSize size = view_->plot_widget()->viewport()->size();
  struct Case {
    const char* name;
    QGraphicsItem* item;
    QRectF exposed;  // item coordinates
  };
  // Grid positions depend on the current view, so they are read after the range has settled, and
  // the exposed parts are placed relative to them.
  const QList<double> grid_xs = view_->_grid_vertical_scene_positions();
  ASSERT_GE(grid_xs.size(), 2);
  // Scene pixels: a rectangle across one vertical grid line, a column beside another.
  const QRectF scene_part(QPointF(grid_xs[1] - 20, 120), QSizeF(60, 40));
  const Case cases[] = {
      {"candles, a column of bars", view_->_candle_item, QRectF(QPointF(300.2, 1.05), QPointF(302.6, 1.15))},
      {"candles, a column right of the last bar", view_->_candle_item, QRectF(QPointF(399.4, 1.05), QPointF(401, 1.15))},
      {"grid, a small rectangle", view_->_grid_overlay, scene_part},
      {"grid, a thin column", view_->_grid_overlay, QRectF(QPointF(grid_xs[0] - 1, 0), QSizeF(3, 500))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The item is painted by hand rather than by the scene, so it needs the transform that takes
    // its own coordinates to viewport pixels. Candles use bar and price units, while the grid's
    // exposed parts are given in scene pixels.
    const QTransform device = c.item->deviceTransform(view_transform);
    // A null option carries no exposed rectangle and so gives the full paint to compare with. The
    // transparent background lets the alpha channel show later which pixels were drawn.
    auto paint = [&](const QStyleOptionGraphicsItem* option) {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setTransform(device);
      c.item->paint(&p, option, nullptr);
      return image;
    };
    const QImage full = paint(nullptr);
    QStyleOptionGraphicsItem option;
    option.exposedRect = c.exposed;
    const QImage part = paint(&option);
    // Rounded outward to whole pixels and cut to the image, so pixels on the rim of the exposed
    // part are compared too.
    const QRect pixels = device.mapRect(c.exposed).toAlignedRect().intersected(full.rect());
    ASSERT_FALSE(pixels.isEmpty());
    int differing = 0;
    int drawn = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
      for (int x = pixels.left(); x <= pixels.right(); ++x) {
        if (full.pixel(x, y) != part.pixel(x, y)) ++differing;
        if (qAlpha(full.pixel(x, y)) > 0) ++drawn;
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 0);  // the part holds something to compare
  }
}

// An end-to-end check that uses the theme's own colours and broad thresholds, so small changes in
// layout or fonts do not break it.
TEST_F(RenderTest, GrabbedChartShowsCandlesAxesAndGrid) {
  view_->set_time_zone("UTC");
  view_->set_price_precision(5, 0.00001);
  view_->set_candles(make_bars(600, 1700000000, 60, 1.1, 3));
  const QImage image = grab_plot();
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  // The picture is kept for looking at; the result of saving is not checked, so an unwritable
  // folder does not fail the test.
  image.save(QDir(dir).filePath("orvanta_chart_snapshot.png"));

  const QRect data = view_->_plot_data_scene_rect().toRect().adjusted(1, 1, -1, -1);
  EXPECT_GT(count_color(image, data, view_->palette().bull, 6), 200);
  EXPECT_GT(count_color(image, data, view_->palette().bear, 6), 200);
  // Axis texts in the price text colour on both axes.
  const QColor text = view_->palette().text;
  EXPECT_GT(count_color(image, view_->_right_axis_scene_rect().toRect(), text, 60), 30);
  EXPECT_GT(count_color(image, view_->_bottom_axis_scene_rect().toRect(), text, 60), 30);
  // The grid: pixels off the background and off the candles along a grid line.
  const QList<double> xs = view_->_grid_vertical_scene_positions();
  ASSERT_FALSE(xs.isEmpty());
  // The background is sampled from the picture itself, near the top left corner of the plot. This
  // relies on no candle or grid line crossing that point.
  const QColor bg = image.pixelColor(data.left() + 3, data.top() + 3);
  int grid = 0;
  const int gx = static_cast<int>(std::floor(xs.first()));
  for (int y = data.top(); y < data.bottom(); ++y) {
    const QColor c = image.pixelColor(gx, y);
    if (c != bg && c != view_->palette().bull && c != view_->palette().bear) ++grid;
  }
  // One tenth of the height is enough, since candles may cover parts of the line and the line need
  // not be solid.
  EXPECT_GT(grid, data.height() / 10);
  EXPECT_TRUE(view_->_grid_overlay->isVisible());
}

}  // namespace
}  // namespace orvanta::test
