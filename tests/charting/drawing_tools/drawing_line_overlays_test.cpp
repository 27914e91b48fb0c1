/*
 * Renders line-like drawings (horizontal and vertical lines, rays, trends, arrows, rulers) on a
 * chart view and checks the extra items drawn with them: text labels, price tags and time tags.
 * The usual course is to load shapes with set_shapes, fetch an item by type and id with extra<>,
 * and compare its position with one worked out from the current view range. Some tests then change
 * the range or call _preview_shape_overlay_items and read the same pointers again, so they rely on
 * items being updated in place, not replaced.
 */
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "charting/canvas/text_item.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/last_price_overlay_item.h"
#include "charting/view/time_axis_overlay_item.h"
#include "drawing_overlay_fixture.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

class LineOverlaysTest : public DrawingOverlayTest {
 protected:
  // Dereferences the view's range unchecked, so the chart must already have one. The result is a
  // copy: call this again after set_view to get the new limits.
  canvas::ViewRange range() const { return *view_->_view_range(); }
  // Red pixels along the row of a price inside the columns of a scene rectangle.
  int red_on_row(const QImage& image, const QRectF& columns, double price) {
    // Only the row matters, so 150 is just some column. The 3 px band tolerates a line drawn one
    // pixel off, and trimming 2 px at both sides keeps the rectangle's edges out: a 40 px wide
    // rectangle is counted over 36 columns.
    const int y = scene_px(150, price).y();
    const QRect band(static_cast<int>(columns.left()) + 2, y - 1, static_cast<int>(columns.width()) - 4, 3);
    return count_color(image, band, QColor("#ff0000"), 40);
  }
};

TEST_F(LineOverlaysTest, HorizontalLineWithoutTextHasOnlyItsPriceTag) {
  set_shapes(Json::array({hline_shape("h", 10.0)}));
  // The line itself plus the tag; a shape without text gets no label item at all, not a hidden
  // one.
  ASSERT_EQ(info("h").items.size(), 2);
  EXPECT_NE(extra<LastPriceOverlayItem>("h"), nullptr);
}

TEST_F(LineOverlaysTest, HorizontalLabelSitsAtTheRightEdgeLessThePaddingAndCutsTheLine) {
  const Json style{{"text", "SUPPORT"}, {"textAlign", "right"}, {"textVAlign", "middle"},
                   {"strokeColor", "#ff0000"}, {"lineWidth", 3}};
  set_shapes(Json::array({hline_shape("h", 10.0, style)}));
  auto* label = extra<AnnotationLabelItem>("h");
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(info("h").items.at(1), label);  // label first, then the tag
  // The padding is 2% of the visible width but at least half a bar: a view 100 bars wide gives 2
  // bars, one of 20 bars gives 0.5 instead of 0.4. With anchor_x at 1.0 the label's right edge
  // sits on that point.
  const double pad = std::max(0.5, 0.02 * (range().x.hi - range().x.lo));
  EXPECT_NEAR(label->pos().x(), scene_of(range().x.hi - pad, 10.0).x(), 1e-6);
  EXPECT_NEAR(label->pos().y(), scene_of(150, 10.0).y(), 1e-6);
  EXPECT_EQ(label->anchor_x(), 1.0);
  EXPECT_EQ(label->anchor_y(), 0.5);
  // The rectangle is kept because the label moves up below; both counts must cover the same
  // columns to be comparable.
  const QRectF cut = label->sceneBoundingRect();
  const int hidden = red_on_row(grab_plot(), cut, 10.0);

  // Standing above the line, the label leaves it whole.
  Json above = style;
  above["textVAlign"] = "top";
  set_shapes(Json::array({hline_shape("h", 10.0, above)}));
  label = extra<AnnotationLabelItem>("h");
  ASSERT_NE(label, nullptr);
  // In a view 2 price units high the share is 0.016, so the floor of 0.02 wins. The padding is
  // added to the price, which puts the label higher on screen.
  const double y_pad = std::max(2 * 0.01, 0.008 * (range().y.hi - range().y.lo));
  EXPECT_NEAR(label->pos().y(), scene_of(150, 10.0 + y_pad).y(), 1e-6);
  const int shown = red_on_row(grab_plot(), cut, 10.0);
  // The lower bound keeps the next check meaningful: with no red found at all, the comparison
  // would say nothing about the cut. It also makes shown / 4 at least 5.
  EXPECT_GT(shown, 20);
  EXPECT_LT(hidden, shown / 4);
}

TEST_F(LineOverlaysTest, PriceTagHidesAboveTheRangeAndReturnsAfterAScroll) {
  set_shapes(Json::array({hline_shape("h", 11.5, Json{{"strokeColor", "#22aa44"}, {"opacity", 0.6}})}));
  auto* tag = extra<LastPriceOverlayItem>("h");
  ASSERT_NE(tag, nullptr);
  // Out of range means hidden, not missing: the tag exists with its text and colours already set,
  // so a scroll only has to show it.
  EXPECT_FALSE(tag->isVisible());
  EXPECT_EQ(tag->price_text(), view_->_format_price_axis_value(11.5));
  EXPECT_EQ(tag->fill_color(), QColor("#22aa44"));
  EXPECT_EQ(tag->line_color(), QColor("#22aa44"));
  EXPECT_EQ(tag->text_color(), QColor(view_->_chart_last_price_text_color()));
  EXPECT_TRUE(tag->time_text().isEmpty());

  // 11.5 lies inside 10.5 to 12.5 and the tag appears; going back to 9 to 11 must hide the same
  // item again.
  set_view(100, 200, 10.5, 12.5);
  settle();
  EXPECT_TRUE(tag->isVisible());
  EXPECT_EQ(tag->zValue(), 210);
  EXPECT_DOUBLE_EQ(tag->opacity(), 0.6);
  set_view(100, 200, 9, 11);
  settle();
  EXPECT_FALSE(tag->isVisible());
}

// A range change lays the extras of a drawing out from the first shape of
// its id (ids trimmed), whatever stands later in the payload.
TEST_F(LineOverlaysTest, RangeChangeTakesTheFirstShapeOfAnId) {
  // The id has blanks around it, so after trimming it competes with "h". The three candidates
  // differ in both price and text, which shows which one was used.
  Json later = hline_shape(" h ", 10.5, Json{{"text", "LATER"}});
  Json last = hline_shape("h", 10.8, Json{{"text", "LAST"}});
  set_shapes(Json::array({hline_shape("h", 10.2, Json{{"text", "FIRST"}}), later, hline_shape("x", 10.4), last}));
  auto* tag = extra<LastPriceOverlayItem>("h");
  auto* label = extra<AnnotationLabelItem>("h");
  ASSERT_NE(tag, nullptr);
  ASSERT_NE(label, nullptr);
  // Starting at 95 makes the first pass a real range change, and 100 makes the second one. The
  // pointers fetched above stay in use, so the items have to survive both.
  for (const double lo : {95.0, 100.0}) {
    SCOPED_TRACE(lo);
    set_view(lo, lo + 100, 9, 12);
    settle();
    EXPECT_EQ(tag->price_text(), view_->_format_price_axis_value(10.2));
    EXPECT_EQ(label->text(), "FIRST");
    EXPECT_NEAR(label->pos().y(), scene_of(150, 10.2).y(), 1e-6);
  }
}

// Between range changes the payload may change under the rendered items: each
// range change lays the extras out from the payload as it stands then.
TEST_F(LineOverlaysTest, RangeChangeReadsThePayloadAsItNowStands) {
  set_shapes(Json::array({hline_shape("x", 10.4), hline_shape("h", 10.2, Json{{"text", "FIRST"}})}));
  auto* tag = extra<LastPriceOverlayItem>("h");
  auto* label = extra<AnnotationLabelItem>("h");
  ASSERT_NE(tag, nullptr);
  ASSERT_NE(label, nullptr);
  struct Step {
    const char* name;
    std::function<void(Json&)> edit;
    double price;
    const char* text;
  };
  // The steps build on one another. "x" stands at index 0, so the drawing under test is shapes[1];
  // the inserted shape pushes it to index 2 and the erase brings it back. After the swap it is
  // first, still with 10.6 and "SECOND". All prices stay within 9 to 12, so the tag is never out
  // of range.
  const Step steps[] = {
      {"unchanged", [](Json&) {}, 10.2, "FIRST"},
      {"price moved", [](Json& shapes) { shapes[1]["p"] = 10.6; }, 10.6, "FIRST"},
      {"text changed", [](Json& shapes) { shapes[1]["style"]["text"] = "SECOND"; }, 10.6, "SECOND"},
      {"an earlier shape of the id",
       [](Json& shapes) { shapes.insert(shapes.begin(), hline_shape("h", 9.8, Json{{"text", "EARLIER"}})); }, 9.8,
       "EARLIER"},
      {"the earlier one gone", [](Json& shapes) { shapes.erase(shapes.begin()); }, 10.6, "SECOND"},
      {"shapes reordered", [](Json& shapes) { std::swap(shapes[0], shapes[1]); }, 10.6, "SECOND"},
  };
  double lo = 100;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Edits the stored payload directly instead of calling set_shapes, so that the range change
    // below is what brings the edit to the label and the tag.
    s.edit(view_->_edit_drawings_payload()["shapes"]);
    // Alternates between 97 and 100, starting with 97, so each step sets a range other than the
    // one before it. Repeating a range might trigger no layout.
    lo = lo == 100 ? 97 : 100;
    set_view(lo, lo + 100, 9, 12);
    settle();
    EXPECT_EQ(tag->price_text(), view_->_format_price_axis_value(s.price));
    EXPECT_EQ(label->text(), s.text);
    EXPECT_NEAR(label->pos().y(), scene_of(150, s.price).y(), 1e-6);
  }
}

TEST_F(LineOverlaysTest, PendingEntryLineHasNoExtrasItsStopAndTargetDo) {
  struct Case {
    const char* role;
    int labels;
    int tags;
  };
  // The role is matched without regard to case or surrounding blanks, as " ORDER " shows. The text
  // is the same in all four cases, so the missing label comes from the role and not from a blank
  // text.
  const QList<Case> cases{{"order", 0, 0}, {" ORDER ", 0, 0}, {"sl", 1, 1}, {"tp", 1, 1}};
  for (const Case& c : cases) {
    set_shapes(Json::array(
        {hline_shape("p", 10.2, Json{{"tag", "trade_pending_order"}, {"role", c.role}, {"text", "Buy limit"}})}));
    EXPECT_EQ(count_extras<AnnotationLabelItem>("p"), c.labels) << c.role;
    EXPECT_EQ(count_extras<LastPriceOverlayItem>("p"), c.tags) << c.role;
  }
}

TEST_F(LineOverlaysTest, NonPositivePriceHasNoExtrasAndItsPreviewAsksForARebuild) {
  set_shapes(Json::array({hline_shape("h", 10.0, Json{{"text", "x"}})}));
  // Line, label and tag. These are the items the previews below work on.
  ASSERT_EQ(info("h").items.size(), 3);
  EXPECT_TRUE(d()._build_hline_overlay_items(hline_shape("z", 0.0, Json{{"text", "x"}}), false).isEmpty());
  EXPECT_TRUE(d()._build_hline_overlay_items(hline_shape("z", -1.0), false).isEmpty());
  // False means the preview could not be done on the existing items. The text is still present
  // here, so the zero price alone causes the refusal.
  EXPECT_FALSE(d()._preview_shape_overlay_items("h", hline_shape("h", 0.0, Json{{"text", "x"}}), false));
  EXPECT_TRUE(d()._preview_shape_overlay_items("h", hline_shape("h", 10.5, Json{{"text", "x"}}), true));
  // Passing true as the last argument raises the tag to 214, against the 210 seen after a plain
  // range change.
  EXPECT_EQ(extra<LastPriceOverlayItem>("h")->zValue(), 214);
  EXPECT_EQ(extra<AnnotationLabelItem>("h")->zValue(), 124);
}

TEST_F(LineOverlaysTest, PreviewsNeverMakeAMissingExtra) {
  set_shapes(Json::array({hline_shape("h", 10.0), two_point_shape("t", "trend", 110, 9.5, 150, 10.5)}));
  ASSERT_EQ(info("h").items.size(), 2);
  ASSERT_EQ(info("t").items.size(), 1);
  // The preview still reports success although the new text has no label to go to. A caller
  // therefore can't take true to mean that the text is on screen.
  EXPECT_TRUE(d()._preview_shape_overlay_items("h", hline_shape("h", 10.1, Json{{"text", "new"}}), false));
  EXPECT_TRUE(d()._preview_shape_overlay_items(
      "t", two_point_shape("t", "trend", 110, 9.5, 150, 10.5, Json{{"text", "new"}}), false));
  EXPECT_EQ(info("h").items.size(), 2);
  EXPECT_EQ(info("t").items.size(), 1);
}

TEST_F(LineOverlaysTest, RayLabelFollowsTheVisiblePart) {
  const Json left{{"text", "R"}, {"textAlign", "left"}};
  set_shapes(Json::array({two_point_shape("r", "ray", 50, 10.0, 60, 10.0, left)}));
  auto* label = extra<AnnotationLabelItem>("r");
  ASSERT_NE(label, nullptr);
  EXPECT_NE(extra<LastPriceOverlayItem>("r"), nullptr);
  // The ray starts at bar 50 and runs to the right, so its visible part begins at the left edge of
  // the view if that edge lies beyond 50. The label is placed from there, not from the ray's own
  // start.
  const double pad = std::max(0.5, 0.02 * (range().x.hi - range().x.lo));
  EXPECT_NEAR(label->pos().x(), scene_of(range().x.lo + pad, 10).x(), 1e-6);

  // Started within the view, a "left" label stays by the start.
  set_shapes(Json::array({two_point_shape("r", "ray", 150, 10.0, 160, 10.0, left)}));
  // The padding is now a share of the part from 150 to the right edge, not of the whole view: with
  // the edge at 200 that is 0.02 * 50 = 1 bar, so the label stands at 151.
  const double part_pad = std::max(0.5, 0.02 * (range().x.hi - 150));
  EXPECT_NEAR(extra<AnnotationLabelItem>("r")->pos().x(), scene_of(150 + part_pad, 10).x(), 1e-6);

  // Started right of the view: the visible part is one bar wide.
  set_shapes(Json::array({two_point_shape("r", "ray", 250, 10.0, 260, 10.0, Json{{"text", "R"}})}));
  // The part taken runs from 250 to 251, and without an alignment the label goes to its middle,
  // 250.5. The position stays well defined even though nothing of the ray is in view.
  EXPECT_NEAR(extra<AnnotationLabelItem>("r")->pos().x(), scene_of(250.5, 10).x(), 1e-6);
}

TEST_F(LineOverlaysTest, VerticalLabelTurnsAndItsTimeTagShowsTheDisplayTime) {
  view_->set_time_zone("UTC");
  view_->set_candles(make_bars(300, 1710504000, 60, 10.0));  // from 2024-03-15 12:00 UTC
  settle();
  set_view(100, 200, 9, 11);
  // Bar 150 at one minute a bar is 2 h 30 min after 12:00, hence the 14:30 expected below. The
  // second line stands 600 s, or 10 bars, later.
  const qint64 t = 1710504000 + 150 * 60;
  set_shapes(Json::array(
      {Json{{"id", "v"}, {"type", "vline"}, {"t", t}, {"style", Json{{"text", "NFP"}, {"textAlign", "center"}, {"textVAlign", "middle"}}}},
       Json{{"id", "w"}, {"type", "vline"}, {"t", t + 600}, {"style", Json{{"text", "top"}}}}}));
  auto* tag = extra<TimeAxisOverlayItem>("v");
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->time_text(), "2024-03-15 14:30");
  EXPECT_EQ(tag->time_value(), t);
  auto* label = extra<AnnotationLabelItem>("v");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->rotation(), 90);
  EXPECT_NEAR(label->pos().y(), scene_of(150, (range().y.lo + range().y.hi) / 2).y(), 1e-6);
  EXPECT_NEAR(label->pos().x(), scene_of(view_->_plot_x_for_time(t, false), 10).x(), 1e-6);
  // No vertical alignment: near the top, the padding below the edge.
  auto* top = extra<AnnotationLabelItem>("w");
  ASSERT_NE(top, nullptr);
  // 4% of the visible height with a floor of 0.02: in the 9 to 11 view this is 0.08, so the label
  // stands at 10.92.
  const double y_pad = std::max(0.02, 0.04 * (range().y.hi - range().y.lo));
  EXPECT_NEAR(top->pos().y(), scene_of(150, range().y.hi - y_pad).y(), 1e-6);
}

// A tag keeps the measure of its text for later layouts (a pan moves the
// same text): each new text is measured again, so every layout matches a tag
// made for it.
TEST_F(LineOverlaysTest, TimeTagBoxFollowsEachNewText) {
  const double t = static_cast<double>(bar_time(150));
  // The first text comes back after a longer one, so a width kept from the longer text would show
  // up as a difference from the fresh tag.
  const char* texts[] = {"2024-03-15 14:30", "W", "2024-03-15 14:30 and a much longer text", "2024-03-15 14:30", ""};
  TimeAxisOverlayItem kept(view_.get(), true);
  QList<double> widths;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    kept.set_state(t, text, Qt::red, Qt::red, Qt::white, true);
    TimeAxisOverlayItem fresh(view_.get(), true);
    fresh.set_state(t, text, Qt::red, Qt::red, Qt::white, true);
    EXPECT_EQ(kept.label_rect(), fresh.label_rect());
    EXPECT_EQ(kept.boundingRect(), fresh.boundingRect());
    EXPECT_EQ(kept.isVisible(), fresh.isVisible());
    widths.append(kept.label_rect().width());
  }
  // The texts do give different boxes (the short one the least width).
  EXPECT_EQ(widths[1], 54.0);
  // Without different widths the comparisons in the loop would also pass for a tag that never
  // measured again.
  EXPECT_GT(widths[2], widths[0]);
  EXPECT_GT(widths[0], widths[1]);
}

TEST_F(LineOverlaysTest, TrendLabelLiesAlongTheLine) {
  struct Case {
    const char* valign;
    const char* align;
    double fraction;
    double y_offset_pads;
  };
  // A fraction of -1 means that the expected point comes from _segment_text_anchor_point.
  // Otherwise it is worked out by hand: 0.5 gives bar 110 + 40 = 150 at price 10.0. The last
  // number counts paddings in price, so 1 is higher on screen and -1 lower.
  const QList<Case> cases{{"middle", "center", 0.5, 0}, {"top", "center", 0.5, 1}, {"bottom", "center", 0.5, -1},
                          {"middle", "left", -1, 0}};
  for (const Case& c : cases) {
    set_shapes(Json::array({two_point_shape("t", "trend", 110, 9.5, 190, 10.5,
                                            Json{{"text", "Trend"}, {"textVAlign", c.valign}, {"textAlign", c.align}})}));
    auto* label = extra<AnnotationLabelItem>("t");
    ASSERT_NE(label, nullptr) << c.valign;
    const double angle = d()._segment_text_rotation_degrees(110, 9.5, 190, 10.5);
    // Scene y grows downwards and Qt turns clockwise for positive angles, so a rising line has a
    // negative one.
    EXPECT_LT(angle, 0);  // rising to the right on screen
    EXPECT_NEAR(label->rotation(), angle, 1e-9);
    EXPECT_EQ(label->anchor_x(), 0.5);  // centred whatever the stored alignment
    const QPointF base = c.fraction < 0 ? d()._segment_text_anchor_point(110, 9.5, 190, 10.5, c.align)
                                        : QPointF(110 + c.fraction * 80, 9.5 + c.fraction * 1.0);
    if (c.fraction < 0) { EXPECT_LT(base.x(), 150); }  // near the first point
    const double y_pad = std::max(0.02, 0.01 * (range().y.hi - range().y.lo));
    const QPointF want = scene_of(base.x(), base.y() + c.y_offset_pads * y_pad);
    EXPECT_NEAR(label->pos().x(), want.x(), 1e-6) << c.valign << " " << c.align;
    EXPECT_NEAR(label->pos().y(), want.y(), 1e-6) << c.valign << " " << c.align;
  }
  // A blank text hides the label in the preview.
  EXPECT_TRUE(d()._preview_shape_overlay_items("t", two_point_shape("t", "trend", 110, 9.5, 190, 10.5), false));
  // The label is only hidden, and extra<> still finds it. A later preview with text can use it
  // again.
  EXPECT_FALSE(extra<AnnotationLabelItem>("t")->isVisible());
}

TEST_F(LineOverlaysTest, ArrowShowsNoLabel) {
  set_shapes(Json::array({two_point_shape("a", "arrow", 110, 9.5, 150, 10.5, Json{{"text", "no"}})}));
  EXPECT_EQ(info("a").items.size(), 1);
}

TEST_F(LineOverlaysTest, RulerTexts) {
  view_->set_context("EURUSD", "H1");
  // With a step of 0.0001, a move of 0.0050 reads as 50 pt; with H1 a bar is 3600 s.
  view_->set_price_precision(4, 0.0001);
  const qint64 t0 = 1700000000;
  const qint64 h = 3600;
  struct Case {
    double p1;
    double p2;
    qint64 dt;
    const char* text;
  };
  // The percentage is relative to the first price: 0.0050 / 1.1000 gives 0.45%, and a first price
  // of zero gives 0.00% instead of a division by zero. Bars are counted from the absolute time
  // difference, rounded, and never below 1: -3 h gives 3, while 0 and a third of an hour both give
  // 1. The percentage carries a plus sign, the points don't.
  const QList<Case> cases{
      {1.1000, 1.1050, 12 * h, "50 pt | +0.45% | 12 bars"},
      {1.1050, 1.1000, 12 * h, "-50 pt | -0.45% | 12 bars"},
      {1.1000, 1.1050, 0, "50 pt | +0.45% | 1 bars"},
      {1.1000, 1.100125, -3 * h, "1.25 pt | +0.01% | 3 bars"},
      {1.1000, 1.10125, 3 * h, "12.5 pt | +0.11% | 3 bars"},
      {1.1000, 1.1000, h, "0 pt | +0.00% | 1 bars"},
      {0.0, 0.0050, h, "50 pt | +0.00% | 1 bars"},
      {1.1000, 1.1050, 5 * h / 2, "50 pt | +0.45% | 2 bars"},  // halves go to the even neighbour
      {1.1000, 1.1050, 7 * h / 2, "50 pt | +0.45% | 4 bars"},
      {1.1000, 1.1050, h / 3, "50 pt | +0.45% | 1 bars"},
  };
  for (const Case& c : cases) {
    const Json ruler{{"type", "ruler"}, {"t1", t0}, {"p1", c.p1}, {"t2", t0 + c.dt}, {"p2", c.p2}};
    EXPECT_EQ(d()._ruler_label_text(ruler), c.text) << c.p1 << " -> " << c.p2 << " over " << c.dt;
  }
}

TEST_F(LineOverlaysTest, RulerLabelStandsAboveTheHigherEndMidway) {
  set_shapes(Json::array({two_point_shape("m", "ruler", 120, 10.4, 160, 9.6, Json{{"strokeColor", "#ff8800"}})}));
  auto* label = extra<canvas::TextItem>("m");
  ASSERT_NE(label, nullptr);
  // Anchored at its bottom centre, the label stands on the point (140, 10.4): the mean of bars 120
  // and 160, at the higher of the two prices. Its position is in plot coordinates, unlike the
  // annotation labels above, which are compared in scene pixels.
  EXPECT_EQ(label->anchor(), QPointF(0.5, 1.0));
  EXPECT_NEAR(label->pos().x(), 140, 1e-9);
  EXPECT_NEAR(label->pos().y(), 10.4, 1e-9);
  EXPECT_EQ(label->color(), QColor("#ff8800"));
  EXPECT_EQ(label->font().pointSizeF(), 10);
  EXPECT_EQ(label->text(), d()._ruler_label_text(*d()._shape_by_id("m")));

  // A preview re-texts and moves the label it has.
  const Json moved = two_point_shape("m", "ruler", 120, 10.0, 180, 10.6);
  // The second end is now the higher one, so the label moves to 10.6 at bar (120 + 180) / 2 = 150.
  // The moved shape has no strokeColor, and the label takes the palette's selection colour.
  EXPECT_TRUE(d()._preview_shape_overlay_items("m", moved, true));
  EXPECT_NEAR(label->pos().x(), 150, 1e-9);
  EXPECT_NEAR(label->pos().y(), 10.6, 1e-9);
  EXPECT_EQ(label->font().pointSizeF(), 11);
  EXPECT_EQ(label->text(), d()._ruler_label_text(moved));
  EXPECT_EQ(label->color(), view_->palette().selection);
}

}  // namespace
}  // namespace orvanta::test
