/*
 * Checks how box and circle drawings are placed, filled, labelled and written back to their stored
 * shapes. Tests load shapes as JSON through set_shapes, fetch the scene items by drawing id and
 * compare them with positions worked out from the current view range; others call the layout,
 * brush or clamping functions directly. Data moves both ways: a stored shape is rendered or synced
 * into an outline, a fill and a label, while _on_drawing_changed turns a moved outline back into
 * stored times and prices. Scene x is a bar index and y a price, so expected times go through
 * bar_time.
 */
#include <cmath>

#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <gtest/gtest.h>

#include "charting/canvas/roi_item.h"
#include "charting/canvas/text_item.h"
#include "charting/view/chart_tables.h"
#include "drawing_overlay_fixture.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

class AreasTest : public DrawingOverlayTest {
 protected:
  canvas::ViewRange range() const { return *view_->_view_range(); }
  // Null when the drawing's main item is not a RoiItem, so use it only for drawings that are built
  // on one.
  canvas::RoiItem* roi(const char* id) { return dynamic_cast<canvas::RoiItem*>(info(id).item); }
  canvas::TextItem* label(const char* id) { return extra<canvas::TextItem>(id); }
  // A box is filled by a rectangle item and a circle by an ellipse item. Both are tried, so one
  // helper serves both kinds, and null means the drawing holds neither.
  QAbstractGraphicsShapeItem* fill(const char* id) {
    if (auto* r = extra<QGraphicsRectItem>(id)) return r;
    return extra<QGraphicsEllipseItem>(id);
  }
  // Turns bar index and price pairs into the [time, price] arrays that path, pen and marker shapes
  // store.
  static Json points(std::initializer_list<std::pair<int, double>> list) {
    Json out = Json::array();
    for (const auto& [b, p] : list) out.push_back(Json::array({bar_time(b), p}));
    return out;
  }
};

// Extension changes only what is drawn: "b" keeps its left edge at bar 120 and grows to the right
// edge of the view, while "w" spans the whole view. The value " BOTH " also shows that extendSide
// is matched without regard to case or outer spaces.
TEST_F(AreasTest, ExtendedBoxReachesTheViewEdgeWhileTheChartScrolls) {
  set_shapes(Json::array({two_point_shape("b", "box", 120, 9.6, 140, 10.2,
                                          Json{{"extendSide", "right"}, {"text", "Zone"}, {"textAlign", "right"}}),
                          two_point_shape("w", "box", 120, 9.6, 140, 10.2, Json{{"extendSide", " BOTH "}})}));
  auto check = [&](const char* when) {
    // Read on each call, so the second check measures against the scrolled range and not the one
    // from the first render.
    const canvas::ViewRange r = range();
    EXPECT_NEAR(roi("b")->pos().x(), 120, 1e-9) << when;
    EXPECT_NEAR(roi("b")->pos().x() + roi("b")->regionSize().width(), r.x.hi, 1e-9) << when;
    ASSERT_NE(fill("b"), nullptr);
    EXPECT_NEAR(dynamic_cast<QGraphicsRectItem*>(fill("b"))->rect().width(), r.x.hi - 120, 1e-9) << when;
    // The label is laid out against the extended rectangle.
    const double pad = std::max(0.5, 0.03 * (r.x.hi - 120));
    // The padding is 3% of the drawn width but at least half a bar. With the right edge at 215 the
    // width is 95, the padding 2.85 and the label sits at 212.15; the stored width of 20 would
    // have given a padding of only 0.6.
    EXPECT_NEAR(label("b")->pos().x(), r.x.hi - pad, 1e-9) << when;
    EXPECT_NEAR(roi("w")->pos().x(), r.x.lo, 1e-9) << when;
    EXPECT_NEAR(roi("w")->regionSize().width(), r.x.hi - r.x.lo, 1e-9) << when;
  };
  check("first render");
  canvas::TextItem* first_label = label("b");
  set_view(110, 215, 9, 11);
  settle();
  check("after a scroll");
  EXPECT_EQ(label("b"), first_label);  // synced in place, not rebuilt
}

// A rectangle that fits but sticks out is shifted back at its full size; one that is larger than
// the view is cut to the view on that axis. Each axis is treated on its own.
TEST_F(AreasTest, RectanglesAreKeptInsideTheView) {
  const canvas::ViewRange r = range();
  const double w = r.x.hi - r.x.lo;
  const double h = r.y.hi - r.y.lo;
  struct Case {
    const char* name;
    // Left, bottom, right and top, in the argument order of the call below. In the expected
    // QRectF, top() is the lower price, because y grows with price.
    double l, b, rt, t;
    QRectF want;
  };
  // For example, a box from 5 bars before the right edge to 15 past it keeps its width of 20 and
  // moves left by 15. Swapped corners are put in order first, and a single point grows to the
  // minimum size of 1 bar by 0.01, starting at that point.
  const QList<Case> cases{
      {"inside", 120, 9.5, 140, 10.5, QRectF(120, 9.5, 20, 1)},
      {"reversed corners", 140, 10.5, 120, 9.5, QRectF(120, 9.5, 20, 1)},
      {"past the right edge", r.x.hi - 5, 9.5, r.x.hi + 15, 10.5, QRectF(r.x.hi - 20, 9.5, 20, 1)},
      {"below the bottom", 120, r.y.lo - 0.5, 140, r.y.lo + 0.5, QRectF(120, r.y.lo, 20, 1)},
      {"taller than the view", 120, r.y.lo - 3, 140, r.y.hi + 1, QRectF(120, r.y.lo, 20, h)},
      {"wider than the view", r.x.lo - 50, 9.5, r.x.hi + 50, 10.5, QRectF(r.x.lo, 9.5, w, 1)},
      {"degenerate", 130, 10, 130, 10, QRectF(130, 10, 1, 0.01)},
  };
  for (const Case& c : cases) {
    const QRectF got = d()._constrain_box_plot_rect_to_view(c.l, c.b, c.rt, c.t);
    EXPECT_NEAR(got.left(), c.want.left(), 1e-9) << c.name;
    EXPECT_NEAR(got.top(), c.want.top(), 1e-9) << c.name;
    EXPECT_NEAR(got.width(), c.want.width(), 1e-9) << c.name;
    EXPECT_NEAR(got.height(), c.want.height(), 1e-9) << c.name;
  }
}

TEST_F(AreasTest, BoxResizedTallerThanTheViewIsStoredAtTheVisibleHeight) {
  set_shapes(Json::array({two_point_shape("b", "box", 120, 9.6, 140, 10.2)}));
  const canvas::ViewRange r = range();
  roi("b")->setMaxBounds(QRectF());  // the user's drag is not held here
  roi("b")->setPos(QPointF(120, r.y.lo - 1.0));
  roi("b")->setRegionSize(QSizeF(20, (r.y.hi - r.y.lo) + 3.0));
  d()._on_drawing_changed("b");
  const Json& stored = *d()._shape_by_id("b");
  EXPECT_DOUBLE_EQ(stored["p1"].get<double>(), r.y.lo);
  EXPECT_NEAR(stored["p2"].get<double>() - stored["p1"].get<double>(), r.y.hi - r.y.lo, 1e-9);
  EXPECT_EQ(stored["t1"].get<qint64>(), bar_time(120));
  EXPECT_EQ(stored["t2"].get<qint64>(), bar_time(140));
}

// The left edge on screen is the view edge, not the stored start. Writing it back would replace
// bar 120 with whatever bar happened to be at the edge, so a drag by 5 bars and 0.1 moves only the
// end, 140 to 145, and the prices, 9.6 to 9.7.
TEST_F(AreasTest, LeftExtendedBoxKeepsItsStoredStartAfterADrag) {
  set_shapes(Json::array({two_point_shape("b", "box", 120, 9.6, 140, 10.2, Json{{"extendSide", "left"}})}));
  const canvas::ViewRange r = range();
  ASSERT_NEAR(roi("b")->pos().x(), r.x.lo, 1e-9);
  roi("b")->setPos(roi("b")->pos() + QPointF(5, 0.1));
  d()._on_drawing_changed("b");
  const Json& stored = *d()._shape_by_id("b");
  EXPECT_EQ(stored["t1"].get<qint64>(), bar_time(120));
  EXPECT_EQ(stored["t2"].get<qint64>(), bar_time(145));
  EXPECT_NEAR(stored["p1"].get<double>(), 9.7, 1e-9);
}

TEST_F(AreasTest, FillBrushOpacity) {
  struct Case {
    Json style;
    double alpha;
    QColor rgb;
  };
  const QColor selection = view_->palette().selection;
  // The rules in order: fillOpacity wins over opacity, 0.18 applies when neither is given, and the
  // result is clamped to 0..1, so 3 becomes 1 and -1 becomes 0. A missing or unreadable fillColor
  // falls back to the palette's selection colour.
  const QList<Case> cases{{Json{{"fillOpacity", 0}}, 0, selection},
                          {Json{{"opacity", 0.4}}, 0.4, selection},
                          {Json::object(), 0.18, selection},
                          {Json{{"fillOpacity", 0.5}, {"opacity", 0.2}}, 0.5, selection},
                          {Json{{"fillOpacity", 3}}, 1, selection},
                          {Json{{"fillOpacity", -1}}, 0, selection},
                          {Json{{"fillColor", "#00ff00"}, {"fillOpacity", 1}}, 1, QColor("#00ff00")},
                          {Json{{"fillColor", "nope"}}, 0.18, selection}};
  for (const Case& c : cases) {
    const QBrush brush = d()._shape_fill_brush(Json{{"type", "box"}, {"style", c.style}});
    // Alpha may be rounded to 8 bits, which is off by up to 0.5/255, about 0.002, so the tolerance
    // is slightly wider than that.
    EXPECT_NEAR(brush.color().alphaF(), c.alpha, 0.003) << c.style.dump();
    // rgb() leaves the alpha out, so this compares the colour alone.
    EXPECT_EQ(brush.color().rgb(), c.rgb.rgb()) << c.style.dump();
  }
  // A fully transparent fill is still created, only hidden, so later syncs find an item to update.
  set_shapes(Json::array({two_point_shape("none", "box", 120, 9.6, 140, 10.2, Json{{"fillOpacity", 0}}),
                          two_point_shape("some", "circle", 150, 9.6, 170, 10.2, Json{{"opacity", 0.4}})}));
  ASSERT_NE(fill("none"), nullptr);
  EXPECT_FALSE(fill("none")->isVisible());
  ASSERT_NE(fill("some"), nullptr);
  EXPECT_TRUE(fill("some")->isVisible());
  // As a child of the outline the fill moves along with it, and as it accepts no mouse button,
  // presses on it are left to the outline.
  EXPECT_EQ(fill("some")->parentItem(), info("some").item);
  EXPECT_EQ(fill("some")->acceptedMouseButtons(), Qt::NoButton);
}

TEST_F(AreasTest, BoxLabelLayouts) {
  // Box over bars 120..140 and 9.6..10.2: x padding max(0.5, 0.6), y padding max(0.02, 0.036).
  struct Case {
    Json style;
    double x, y, ax, ay;
  };
  // These are 3% of the 20 bars and 6% of the 0.6 price span; both exceed their minimums here.
  const double xp = 0.6;
  const double yp = 0.036;
  // Inside placement insets the label from the chosen edges; outside placement puts it beyond the
  // top or bottom edge. Outside has no middle, so that case lands above the box at 10.2 + 0.036.
  // Unknown words fall back to a centred label inside.
  const QList<Case> cases{
      {Json::object(), 130, 9.9, 0.5, 0.5},
      {Json{{"textAlign", "left"}, {"textVAlign", "top"}}, 120 + xp, 10.2 - yp, 0, 1},
      {Json{{"textAlign", "right"}, {"textVAlign", "bottom"}}, 140 - xp, 9.6 + yp, 1, 0},
      {Json{{"textPlacement", "outside"}, {"textVAlign", "middle"}}, 130, 10.2 + yp, 0.5, 1},
      {Json{{"textPlacement", "outside"}, {"textVAlign", "bottom"}}, 130, 9.6 - yp, 0.5, 0},
      {Json{{"textAlign", "sideways"}, {"textPlacement", "elsewhere"}}, 130, 9.9, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    const auto [x, y, ax, ay] = d()._box_text_layout(two_point_shape("b", "box", 120, 9.6, 140, 10.2, c.style));
    EXPECT_NEAR(x, c.x, 1e-9) << c.style.dump();
    EXPECT_NEAR(y, c.y, 1e-9) << c.style.dump();
    EXPECT_EQ(ax, c.ax) << c.style.dump();
    EXPECT_EQ(ay, c.ay) << c.style.dump();
  }
}

TEST_F(AreasTest, CircleLabelLayouts) {
  // Circle over bars 120..160 and 9.5..10.5: x padding 1.2, y padding 0.06.
  const double irx = 20 - 1.2;
  const double iry = 0.5 - 0.06;
  // Corner labels move by the same number of units in x and y until they meet that inner ellipse,
  // so t must solve t²/irx² + t²/iry² = 1. Here t is about 0.44, and a top left label sits near
  // (139.56, 10.44).
  const double travel = 1.0 / std::sqrt(1.0 / (irx * irx) + 1.0 / (iry * iry));
  struct Case {
    Json style;
    double x, y, ax, ay;
  };
  // Note the anchors: a left label has ax 0 inside but 1 outside, so its text runs away from the
  // circle rather than over it.
  const QList<Case> cases{
      {Json::object(), 140, 10, 0.5, 0.5},
      {Json{{"textAlign", "left"}, {"textVAlign", "middle"}}, 140 - irx, 10, 0, 0.5},
      {Json{{"textAlign", "left"}, {"textVAlign", "top"}}, 140 - travel, 10 + travel, 0, 1},
      {Json{{"textAlign", "right"}, {"textVAlign", "bottom"}}, 140 + travel, 10 - travel, 1, 0},
      {Json{{"textVAlign", "top"}}, 140, 10 + iry, 0.5, 1},
      {Json{{"textAlign", "left"}, {"textPlacement", "outside"}}, 120 - 1.2, 10, 1, 0.5},
      {Json{{"textAlign", "right"}, {"textVAlign", "top"}, {"textPlacement", "outside"}}, 160 + 1.2, 10.5 + 0.06, 0, 1},
  };
  for (const Case& c : cases) {
    const auto [x, y, ax, ay] =
        d()._circle_text_layout(two_point_shape("c", "circle", 120, 9.5, 160, 10.5, c.style));
    EXPECT_NEAR(x, c.x, 1e-9) << c.style.dump();
    EXPECT_NEAR(y, c.y, 1e-9) << c.style.dump();
    EXPECT_EQ(ax, c.ax) << c.style.dump();
    EXPECT_EQ(ay, c.ay) << c.style.dump();
  }
  // The rendered label must land where the layout function says, not just the function's own
  // result.
  set_shapes(Json::array({two_point_shape("c", "circle", 120, 9.5, 160, 10.5,
                                          Json{{"text", "Cycle"}, {"textAlign", "left"}, {"textVAlign", "top"}})}));
  ASSERT_NE(label("c"), nullptr);
  EXPECT_NEAR(label("c")->pos().x(), 140 - travel, 1e-9);
  EXPECT_NEAR(label("c")->pos().y(), 10 + travel, 1e-9);
  EXPECT_EQ(label("c")->anchor(), QPointF(0, 1));
  // The sync stacks it just above its outline (a render restacks it).
  EXPECT_TRUE(d()._preview_shape_overlay_items("c", *d()._shape_by_id("c"), false));
  EXPECT_DOUBLE_EQ(label("c")->zValue(), info("c").item->zValue() + 0.25);
}

// Syncing in place must keep the same item pointers through every style edit, since other code may
// hold them during an interaction.
TEST_F(AreasTest, InPlaceSyncKeepsTheItemsAndShowsStyleChanges) {
  set_shapes(Json::array({two_point_shape("b", "box", 120, 9.6, 140, 10.2, Json{{"text", "Zone"}, {"opacity", 0.3}})}));
  QGraphicsItem* root = info("b").item;
  canvas::TextItem* text = label("b");
  ASSERT_NE(text, nullptr);
  EXPECT_DOUBLE_EQ(text->opacity(), 1.0);  // zone labels are opaque
  EXPECT_EQ(text->anchor(), QPointF(0.5, 0.5));

  // A reference into the stored shapes, so the edits below change the drawing itself and not a
  // copy.
  Json& stored = *d()._shape_by_id("b");
  stored["style"]["textAlign"] = "left";
  ASSERT_TRUE(d()._apply_box_item_in_place("b", stored, info("b")));
  EXPECT_EQ(info("b").item, root);
  EXPECT_EQ(label("b"), text);
  EXPECT_EQ(text->anchor().x(), 0.0);
  // The left edge at 120 plus the 0.6 padding. Only textAlign changed, so the vertical anchor is
  // not checked again.
  EXPECT_NEAR(text->pos().x(), 120.6, 1e-9);
  EXPECT_DOUBLE_EQ(text->opacity(), 1.0);

  // Text of nothing but spaces counts as empty: the label is hidden but stays in the item list,
  // ready for reuse.
  stored["style"]["text"] = "  ";
  ASSERT_TRUE(d()._apply_box_item_in_place("b", stored, info("b")));
  EXPECT_FALSE(text->isVisible());
  EXPECT_EQ(label("b"), text);  // hidden, still held
  stored["style"]["text"] = "Again";
  ASSERT_TRUE(d()._apply_box_item_in_place("b", stored, info("b")));
  EXPECT_TRUE(text->isVisible());
  EXPECT_EQ(text->text(), "Again");
  // Still three after hiding and showing, so no second label was added. The order of root, fill
  // and label is part of what is checked.
  ASSERT_EQ(info("b").items.size(), 3);
  EXPECT_NE(dynamic_cast<QGraphicsRectItem*>(info("b").items[1]), nullptr);  // root, fill, label
  EXPECT_EQ(info("b").items[2], text);

  // A box built without text gets its label on the first sync with one.
  set_shapes(Json::array({two_point_shape("n", "box", 120, 9.6, 140, 10.2)}));
  // Only the outline and the fill exist until there is text to show.
  ASSERT_EQ(info("n").items.size(), 2);
  Json& plain = *d()._shape_by_id("n");
  plain["style"]["text"] = "Late";
  EXPECT_TRUE(d()._preview_shape_overlay_items("n", plain, false));
  ASSERT_NE(label("n"), nullptr);
  EXPECT_EQ(label("n")->text(), "Late");
  // The sync of another kind's shape answers false.
  EXPECT_FALSE(d()._sync_circle_overlay_items_in_place(info("n"), plain, false));
}

TEST_F(AreasTest, DispatcherAnswersFalseForKindsWithoutPreviews) {
  set_shapes(Json::array({two_point_shape("arrow", "arrow", 110, 9.5, 150, 10.5),
                          Json{{"id", "text"}, {"type", "text"}, {"t", bar_time(130)}, {"p", 10.0}, {"text", "a"}},
                          Json{{"id", "path"}, {"type", "path"}, {"points", points({{176, 10.5}, {182, 10.7}})}},
                          Json{{"id", "pen"}, {"type", "pen"}, {"points", points({{105, 9.9}, {108, 9.8}})}},
                          Json{{"id", "marker"}, {"type", "marker"}, {"points", points({{112, 9.5}, {116, 9.6}})}},
                          two_point_shape("box", "box", 120, 9.6, 140, 10.2)}));
  for (const char* id : {"arrow", "text", "path", "pen", "marker"}) {
    // Proves that the drawing was rendered, so the false below comes from its kind and not from a
    // missing item.
    ASSERT_TRUE(view_->_drawing_items.contains(id)) << id;
    EXPECT_FALSE(d()._preview_shape_overlay_items(id, *d()._shape_by_id(id), false)) << id;
  }
  // A known shape does not help when the id is unknown or blank. Ids are trimmed first, which is
  // why " box " is found below.
  EXPECT_FALSE(d()._preview_shape_overlay_items("missing", *d()._shape_by_id("box"), false));
  EXPECT_FALSE(d()._preview_shape_overlay_items("  ", *d()._shape_by_id("box"), false));
  EXPECT_TRUE(d()._preview_shape_overlay_items(" box ", Json(), false));  // the stored shape stands in
}

}  // namespace
}  // namespace orvanta::test
