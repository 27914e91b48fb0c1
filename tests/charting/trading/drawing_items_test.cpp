/*
 * Checks how stored chart drawings become graphics items, how those items look when selected,
 * locked or moving, and which drawing a scene point hits. Tests put JSON shapes in the view's
 * payload, let the drawing tools render them, and then read the item entries, the scene or a
 * grabbed image. Shapes go in through the normal state entry, which normalises them and clears the
 * selection, or raw where normalising would change the case. A render leaves some work to later
 * event-loop turns, so tests that depend on change connections or the geometry sync settle the
 * view first. A render also replaces items, so they are fetched again after it.
 */
#include <cmath>

#include <QGraphicsEffect>
#include <QGraphicsScene>
#include <QPointer>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "charting/canvas/curve_item.h"
#include "charting/canvas/ellipse_roi.h"
#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/line_segment_roi.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/polygon_item.h"
#include "charting/canvas/rect_roi.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_properties_panel.h"
#include "charting/drawing_tools/editable_path_roi.h"
#include "charting/drawing_tools/interactive_text_item.h"
#include "charting/trading/managed_trade_action_overlay_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/guide_line_item.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

// The bars are one minute apart, so bar 110 is 1700000000 + 6600 = 1700006600. The 60LL makes the
// product and the sum 64-bit before they reach qint64.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

// Screen metrics told by the test.
class MetricsTools : public ChartDrawingTools {
 public:
  using ChartDrawingTools::ChartDrawingTools;
  // Both metrics are optional, and an empty one stands for a view that cannot tell its metrics.
  // The defaults of 14 and 96 lead to the 16 px base size, so handle sizes here do not depend on
  // the screen that runs the tests.
  std::optional<double> _view_font_line_height() const override { return line_height; }
  std::optional<double> _view_logical_dpi() const override { return dpi; }
  std::optional<double> line_height = 14.0;
  std::optional<double> dpi = 96.0;
};

// The view owns the drawing tools; tools_ is a plain pointer to the same object, kept so that a
// test can change the metrics. It is valid only while the view keeps this companion installed.
class DrawingItemsTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    auto tools = std::make_unique<MetricsTools>(*view_);
    // The pointer has to be taken before the move, because the local unique_ptr is null
    // afterwards.
    tools_ = tools.get();
    view_->_install_test_companion(std::move(tools));
    show_fixed_window();
  }

  ChartDrawingTools& d() { return *tools_; }
  void set_shapes(const Json& shapes) {
    // This entry normalises the shapes, clears the selection and renders. A test that needs a
    // selected drawing therefore sets the id after this call and renders again.
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
  }
  // Puts shapes in the payload as they are (no normalising) and renders.
  void render_raw(const Json& shapes) {
    // The normal entry would repair some inputs, for example by giving a one-point pen a second
    // point. Writing into the payload keeps them as given, and the render is then called by hand.
    view_->_edit_drawings_payload()["shapes"] = shapes;
    d()._render_drawings();
  }
  DrawingRenderInfo& info(const char* id) {
    // A failed EXPECT does not end the test, and the [] below then adds and returns an empty entry
    // for the unknown id. The reference points into the container, so fetch it again after
    // anything that renders.
    EXPECT_TRUE(view_->_drawing_items.contains(id)) << id;
    return view_->_drawing_items[id];
  }
  QGraphicsScene* scene() const { return view_->plot_widget()->scene(); }
  // The optional is dereferenced without a check, so the view must already be able to map the
  // point.
  QPointF scene_of(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
  template <class T>
  int count_in_scene() const {
    int n = 0;
    for (QGraphicsItem* item : scene()->items()) {
      // The cast also matches derived classes, so counting RoiItem finds both the segment of a
      // trend and the rectangle of a box.
      if (dynamic_cast<T*>(item)) ++n;
    }
    return n;
  }

  MetricsTools* tools_ = nullptr;
};

Json hline(const char* id, double p, Json style = Json::object()) {
  return Json{{"id", id}, {"type", "hline"}, {"p", p}, {"style", style}};
}
// The default style names a line width of 1, so the expected pen widths in these tests do not rest
// on the style defaults of each kind.
Json two_point(const char* id, const char* type, int b1, double p1, int b2, double p2,
               Json style = Json{{"lineWidth", 1}}) {
  return Json{{"id", id}, {"type", type}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2}, {"style", style}};
}

// ---- readiness and the render entries -------------------------------------------

TEST_F(DrawingItemsTest, ShapesWaitForTheCandlesOfTheirContext) {
  view_->set_context("GBPUSD", "M1");  // the index still belongs to EURUSD
  set_shapes(Json::array({hline("h", 10.0), two_point("t", "trend", 110, 9.5, 150, 10.5)}));
  EXPECT_TRUE(view_->_drawing_items.isEmpty());
  // The new candles give the index the payload was waiting for, and this call alone brings the
  // render; the shapes are not set again.
  view_->set_candles(make_bars(300, 1700000000, 60, 10.0));
  EXPECT_EQ(view_->_drawing_items.size(), 2);
  EXPECT_EQ(info("t").type, "trend");
}

TEST_F(DrawingItemsTest, RenderDuringAMoveWaitsAndRunsOnceAfterIt) {
  set_shapes(Json::array({hline("h", 10.0), two_point("t", "trend", 110, 9.5, 150, 10.5)}));
  settle();  // the geometry sync of the first render
  // Kept only to compare addresses. It must not be dereferenced after the move ends, because the
  // deferred render replaces the item.
  QGraphicsItem* before = info("h").item;
  // Marks the line as being dragged. A render now would take the item away under the pointer, so
  // it may only set the deferred flag. It must not queue a geometry sync either, which is why the
  // first sync was settled above.
  view_->_moving_drawing_id = "h";
  d()._render_drawings();
  EXPECT_EQ(info("h").item, before);
  EXPECT_TRUE(view_->_drawings_render_deferred_while_moving);
  EXPECT_FALSE(view_->_drawings_geometry_sync_pending);
  d()._end_drawing_move();
  EXPECT_FALSE(view_->_drawings_render_deferred_while_moving);
  EXPECT_NE(info("h").item, before);
  QGraphicsItem* after = info("h").item;
  d()._end_drawing_move();  // nothing waits any more
  EXPECT_EQ(info("h").item, after);
}

TEST_F(DrawingItemsTest, RenderingTwiceKeepsOneItemSetPerDrawing) {
  // Guide lines are also used outside the drawings, so the count before the shapes is subtracted;
  // the difference of 1 is the horizontal line's own item.
  const int guide_lines = count_in_scene<GuideLineItem>();
  const Json shapes = Json::array({hline("h", 10.0), two_point("t", "trend", 110, 9.5, 150, 10.5),
                                   two_point("b", "box", 120, 9.6, 140, 10.2),
                                   Json{{"id", "x"}, {"type", "text"}, {"t", T(130)}, {"p", 10.0}, {"text", "a"}}});
  set_shapes(shapes);
  // The second render has unchanged input and must take the first set of items away. Otherwise the
  // counts below would double, for example four RoiItems instead of the two for the trend and the
  // box.
  d()._render_drawings();
  EXPECT_EQ(view_->_drawing_items.size(), 4);
  EXPECT_EQ(count_in_scene<GuideLineItem>() - guide_lines, 1);
  EXPECT_EQ(count_in_scene<canvas::RoiItem>(), 2);
  EXPECT_EQ(count_in_scene<InteractiveTextItem>(), 1);
}

TEST_F(DrawingItemsTest, PurgeDropsStrayDrawingItemsAndKeepsEveryFeaturesOwn) {
  // Five items go into the scene in the same way. Four of them are then registered with a feature,
  // and that registration is the only thing that sets the draft, trade and ruler curves apart from
  // the stray one.
  auto* stray = new canvas::CurveItem();
  auto* draft = new canvas::CurveItem();
  auto* alert = new canvas::InfiniteLineItem(10.0, 0);
  auto* trade = new canvas::CurveItem();
  auto* ruler = new canvas::CurveItem();
  for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(stray), static_cast<QGraphicsItem*>(draft),
                              static_cast<QGraphicsItem*>(alert), static_cast<QGraphicsItem*>(trade),
                              static_cast<QGraphicsItem*>(ruler)}) {
    view_->plot_widget()->addItem(item, true);
  }
  view_->_draft_preview_items.append(draft);
  view_->_price_alert_items.insert(1, alert);
  view_->_trade_position_items.insert("pos", trade);
  view_->_transient_ruler_items.append(ruler);
  // The purge may delete the curve, which would leave the plain pointer dangling. The QPointer
  // turns null in that case, so the check below can accept both deletion and mere removal from the
  // scene.
  QPointer<canvas::CurveItem> stray_ptr(stray);
  set_shapes(Json::array({hline("h", 10.0)}));
  EXPECT_TRUE(stray_ptr.isNull() || stray_ptr->scene() == nullptr);
  // The last two belong to the view itself rather than to a list filled here: a render of the
  // drawings must leave them in the scene as well.
  for (QGraphicsItem* kept : {static_cast<QGraphicsItem*>(draft), static_cast<QGraphicsItem*>(alert),
                              static_cast<QGraphicsItem*>(trade), static_cast<QGraphicsItem*>(ruler),
                              static_cast<QGraphicsItem*>(view_->_line_item),
                              static_cast<QGraphicsItem*>(view_->_crosshair_v)}) {
    EXPECT_EQ(kept->scene(), scene());
  }
}

TEST_F(DrawingItemsTest, ShapesThatCannotBeDrawnGetNoEntry) {
  // These go in raw because normalising would change the one-point pen, and the point is to see
  // the renderer reject it. Blank ids, an unknown type, paths with fewer than two points and an
  // entry that is no object are skipped without stopping the valid line after them.
  render_raw(Json::array({
      Json{{"id", ""}, {"type", "hline"}, {"p", 10.0}},
      Json{{"id", "  "}, {"type", "hline"}, {"p", 10.0}},
      Json{{"id", "odd"}, {"type", "spiral"}, {"t1", T(110)}, {"p1", 10.0}},
      Json{{"id", "path1"}, {"type", "path"}, {"points", Json::array({Json::array({T(110), 10.0})})}},
      Json{{"id", "pen1"}, {"type", "pen"}, {"points", Json::array({Json::array({T(110), 10.0})})}},
      "not a shape",
      hline("ok", 10.0),
  }));
  EXPECT_EQ(view_->_drawing_items.keys(), QStringList{"ok"});
}

TEST_F(DrawingItemsTest, TradeLinesGetTheActionItemLastAndKeepItThere) {
  struct Case {
    const char* name;
    Json style;
    bool action;
  };
  // The tag alone does not decide. A pending order gets the action item on its entry line, role
  // "order", but not on its stop, while a position line gets it without naming a role.
  const Case cases[] = {
      {"position line", Json{{"tag", "trade_sltp"}}, true},
      {"pending entry", Json{{"tag", "trade_pending_order"}, {"role", "order"}}, true},
      {"pending stop", Json{{"tag", "trade_pending_order"}, {"role", "sl"}}, false},
      {"plain line", Json::object(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render_raw(Json::array({hline("h", 10.0, c.style)}));
    DrawingRenderInfo& i = info("h");
    EXPECT_EQ(i.managed_trade_action_item != nullptr, c.action);
    if (!c.action) continue;
    // Items are stacked by their index in this list, 0.01 apart, so the last place puts the action
    // item above the line's other parts.
    EXPECT_EQ(i.items.last(), i.managed_trade_action_item);
    // Refreshing the overlays changes the item list, and anything appended after the action item
    // would cover it. The entry is fetched again because the old reference may not outlive the
    // refresh.
    d()._refresh_shape_overlay_items("h");
    EXPECT_EQ(info("h").items.last(), info("h").managed_trade_action_item);
  }
}

TEST_F(DrawingItemsTest, GeometrySyncIsQueuedOnlyForKindsThatFollowTheView) {
  set_shapes(Json::array({two_point("t", "trend", 110, 9.5, 150, 10.5), two_point("b", "box", 120, 9.6, 140, 10.2)}));
  // A trend and a box alone queue nothing. One horizontal line in the set below is enough to queue
  // the sync, even though the trend beside it does not need it.
  EXPECT_FALSE(view_->_drawings_geometry_sync_pending);
  set_shapes(Json::array({two_point("t", "trend", 110, 9.5, 150, 10.5), hline("h", 10.0)}));
  EXPECT_TRUE(view_->_drawings_geometry_sync_pending);
  settle();
  EXPECT_FALSE(view_->_drawings_geometry_sync_pending);
}

TEST_F(DrawingItemsTest, DraggedRayKeepsItsSecondPointAfterTheAnchor) {
  set_shapes(Json::array({two_point("r", "ray", 120, 10.0, 121, 10.0)}));
  auto* ray = dynamic_cast<HorizontalRayItem*>(info("r").item);
  ASSERT_NE(ray, nullptr);
  // The anchor moves from bar 120 to bar 130, past the stored second point at bar 121. Reading the
  // item back must move that point to bar 131, one bar after the anchor, and give it the anchor's
  // price, or the ray would run backwards.
  ray->setAnchor(130.0, 10.25);
  d()._sync_shape_from_item("r");
  const Json* shape = d()._shape_by_id("r");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ((*shape)["t1"].get<qint64>(), T(130));
  EXPECT_EQ((*shape)["t2"].get<qint64>(), T(131));
  EXPECT_DOUBLE_EQ((*shape)["p2"].get<double>(), 10.25);
}

TEST_F(DrawingItemsTest, ChangesWhileItemsAreBuiltNeverCommit) {
  set_shapes(Json::array({two_point("t", "trend", 110, 9.5, 150, 10.5), hline("h", 10.0)}));
  auto* roi = dynamic_cast<canvas::LineSegmentRoi*>(info("t").item);
  auto* line = dynamic_cast<GuideLineItem*>(info("h").item);
  ASSERT_TRUE(roi && line);
  // Remembered as a value, since the commits further down change the shape this is read from.
  const qint64 t2 = (*d()._shape_by_id("t"))["t2"].get<qint64>();
  // Same turn as the render: the commit connections are not made yet.
  roi->handles()[1]->setPos(roi->handles()[1]->pos() + QPointF(10, 0));
  roi->stateChanged(true);
  emit line->sigPositionChangeFinished();
  EXPECT_EQ((*d()._shape_by_id("t"))["t2"].get<qint64>(), t2);
  EXPECT_FALSE(view_->_selected_drawing_id.has_value());  // a commit selects its drawing
  settle();
  // Once the connections exist, the same kind of change commits. The handle still stands where the
  // first move left it, so the end goes from bar 150 through 160 to 170, and that is the time
  // stored.
  roi = dynamic_cast<canvas::LineSegmentRoi*>(info("t").item);
  roi->handles()[1]->setPos(roi->handles()[1]->pos() + QPointF(10, 0));
  roi->stateChanged(true);
  EXPECT_EQ((*d()._shape_by_id("t"))["t2"].get<qint64>(), T(170));  // both moves, read back once
  EXPECT_EQ(view_->_selected_drawing_id, QString("t"));
  // A trend's commit schedules a new render, so the line's item is fetched only after that has
  // run.
  settle();
  emit dynamic_cast<GuideLineItem*>(info("h").item)->sigPositionChangeFinished();
  EXPECT_EQ(view_->_selected_drawing_id, QString("h"));
}

TEST_F(DrawingItemsTest, DraggedAreasStayWhereTheyAreDragged) {
  for (const char* kind : {"box", "circle"}) {
    SCOPED_TRACE(kind);
    set_shapes(Json::array({two_point("a", kind, 120, 9.6, 140, 10.2)}));
    settle();  // the change connections
    auto* roi = dynamic_cast<canvas::RoiItem*>(info("a").item);
    ASSERT_NE(roi, nullptr);
    // The step is small in plot units: 5 bars and 0.1 in price. The handler of an unfinished
    // change may react to it but must not put the area back at its stored place, or the drag would
    // fight the pointer.
    const QPointF moved = roi->pos() + QPointF(5, 0.1);
    roi->setPos(moved);
    roi->stateChanged(false);  // a drag step, not its end
    EXPECT_EQ(roi->pos(), moved);
  }
}

// ---- item state ------------------------------------------------------------------

TEST_F(DrawingItemsTest, ItemStateByDrawingState) {
  // One row per state, with what the root item must show. Selection adds 1 to the pen and raises
  // the drawing from 90 to 120; a lock keeps the glow but takes the handles and the dragging away.
  // While moving, the glow and handles are off but the raised order stays. Trade lines get no
  // selection look, and an automatic risk/reward box shows handles yet cannot be dragged.
  struct Case {
    const char* name;
    Json shape;
    bool selected, moving;
    double pen_width;
    bool glow, handles, movable;
    double z;
  };
  const Json trend = two_point("d", "trend", 110, 9.5, 150, 10.5);
  Json locked = trend;
  locked["locked"] = true;
  const Json trade = hline("d", 10.0, Json{{"tag", "trade_sltp"}, {"lineWidth", 1}});
  const Json auto_rr = two_point("d", "rr", 110, 10.0, 150, 9.5, Json{{"tag", "auto_rr_snapshot"}, {"lineWidth", 1}});
  const Case cases[] = {
      {"unselected", trend, false, false, 1, false, false, true, 90},
      {"selected", trend, true, false, 2, true, true, true, 120},
      {"selected and locked", locked, true, false, 2, true, false, false, 120},
      {"moving", trend, true, true, 1, false, false, true, 120},
      {"trade line", trade, true, false, 1, false, false, true, 120},
      {"trade line moving", trade, true, true, 1, false, false, true, 120},
      {"auto risk/reward", auto_rr, true, false, 2, true, true, false, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->_selected_drawing_id.reset();
    // Cleared before the render, because a moving id left over from the previous row would make
    // the render wait and leave the old items in place.
    view_->_moving_drawing_id.reset();
    render_raw(Json::array({c.shape}));
    if (c.selected) view_->_selected_drawing_id = "d";
    if (c.moving) view_->_moving_drawing_id = "d";
    DrawingRenderInfo& i = info("d");
    // The state is set after the render and applied by a direct call, so the result comes from
    // this method and not from what the render did with an earlier selection.
    d()._apply_drawing_item_state("d", c.shape, i);
    QGraphicsItem* root = i.item;
    bool movable = false;
    // Starts at a value no pen has, so a root that is neither a region nor an interactive line
    // fails the width check instead of passing by accident.
    double width = -1;
    bool any_handle_visible = false;
    if (auto* roi = dynamic_cast<canvas::RoiItem*>(root)) {
      movable = roi->translatable();
      width = roi->pen().widthF();
      for (canvas::RoiHandle* h : roi->handles()) any_handle_visible |= h->isVisible();
    } else if (auto* line = dynamic_cast<InteractiveLineItem*>(root)) {
      movable = line->isMovable();
      width = line->pen().widthF();
    }
    EXPECT_DOUBLE_EQ(width, c.pen_width);
    EXPECT_EQ(root->graphicsEffect() != nullptr, c.glow);
    EXPECT_EQ(any_handle_visible, c.handles);
    EXPECT_EQ(movable, c.movable);
    EXPECT_DOUBLE_EQ(root->zValue(), c.z);
    // The parts are layered just above the root in list order: for a selected drawing, items[1] is
    // at 120.01 and items[2] at 120.02. The steps are small enough to keep the parts of a drawing
    // between the levels 90 and 120.
    for (int k = 1; k < i.items.size(); ++k) EXPECT_DOUBLE_EQ(i.items[k]->zValue(), c.z + 0.01 * k);
    // Shown again it lays itself out, and hides while chart trading has nothing for it.
    if (i.managed_trade_action_item && c.moving) { EXPECT_FALSE(i.managed_trade_action_item->isVisible()); }
  }
}

TEST_F(DrawingItemsTest, GlowUsesTheSelectionColour) {
  set_shapes(Json::array({two_point("t", "trend", 110, 9.5, 150, 10.5)}));
  // Set after the shapes, since applying them clears the selection; the render that follows puts
  // the glow on.
  view_->_selected_drawing_id = "t";
  d()._render_drawings();
  auto* glow = dynamic_cast<QGraphicsDropShadowEffect*>(info("t").item->graphicsEffect());
  ASSERT_NE(glow, nullptr);
  QColor expected = view_->palette().selection;
  // Comparing colours includes their alpha, so the opaque palette colour is given the alpha of the
  // glow first.
  expected.setAlpha(110);
  EXPECT_EQ(glow->color(), expected);
  EXPECT_DOUBLE_EQ(glow->blurRadius(), 16.0);
  EXPECT_EQ(glow->offset(), QPointF(0, 0));
}

TEST_F(DrawingItemsTest, FilledHandlePaintIsInstalledOnce) {
  set_shapes(Json::array({two_point("b", "box", 120, 9.6, 140, 10.2)}));
  view_->_selected_drawing_id = "b";
  const Json shape = *d()._shape_by_id("b");
  // The state is applied on many occasions, so it must be repeatable. After three calls each
  // handle has still changed its paint mode once, while the brush carries the current selection
  // colour.
  for (int k = 0; k < 3; ++k) d()._apply_drawing_item_state("b", shape, info("b"));
  auto* roi = dynamic_cast<canvas::RoiItem*>(info("b").item);
  ASSERT_NE(roi, nullptr);
  ASSERT_EQ(roi->handles().size(), 8);
  for (canvas::RoiHandle* h : roi->handles()) {
    EXPECT_TRUE(h->_orvanta_fill_paint_patched);
    EXPECT_EQ(h->paintMode(), canvas::RoiHandle::PaintMode::Filled);
    EXPECT_EQ(h->paintModeChanges(), 1);
    EXPECT_EQ(h->currentBrush().color(), view_->palette().selection);
  }
}

TEST_F(DrawingItemsTest, HandleSizeFollowsDpiAndFont) {
  struct Case {
    double dpi, line_height, diameter;
  };
  // The size is 16 px scaled by dpi / 96, or the line height if that is larger, held between 12
  // and 24. So 120 dpi gives 20, 192 dpi would give 32 and is cut to 24, a line height of 22 wins
  // over 16, and 40 is cut to 24.
  const Case cases[] = {{96, 14, 16}, {120, 14, 20}, {144, 14, 24}, {192, 14, 24}, {96, 22, 22}, {96, 40, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, line " << c.line_height);
    tools_->dpi = c.dpi;
    tools_->line_height = c.line_height;
    EXPECT_DOUBLE_EQ(d()._rem_like_px(1.0, 12, 24), c.diameter);
    canvas::RectRoi box(QPointF(0, 0), QSizeF(4, 2));
    d()._configure_box_handles(&box);
    d()._style_roi_handles(&box);
    ASSERT_EQ(box.handles().size(), 8);
    EXPECT_DOUBLE_EQ(box.handles()[0]->radius(), c.diameter / 2.0);
  }
  tools_->dpi.reset();  // unknown metrics keep the 16 px base
  tools_->line_height.reset();
  EXPECT_DOUBLE_EQ(d()._rem_like_px(1.0, 12, 24), 16.0);
}

TEST_F(DrawingItemsTest, BoxAndCircleHandlesStandInTableOrder) {
  canvas::RectRoi box(QPointF(0, 0), QSizeF(4, 2));
  d()._configure_box_handles(&box);
  // Corners come first, then the middles of the sides, both going round from the origin. Code and
  // tests address handles by index, so the order is part of the contract. With size 4 by 2, index
  // 5 is the middle of the side at x = 4.
  const QList<QPointF> box_places{{0, 0}, {4, 0}, {4, 2}, {0, 2}, {2, 0}, {4, 1}, {2, 2}, {0, 1}};
  EXPECT_EQ(box.handlePositions(), box_places);
  canvas::EllipseRoi circle(QPointF(0, 0), QSizeF(4, 2));
  d()._configure_circle_handles(&circle);
  const QList<QPointF> circle_places{{2, 0}, {4, 1}, {2, 2}, {0, 1}};
  EXPECT_EQ(circle.handlePositions(), circle_places);
  // The scale centre is a fraction of the size: (0.5, 1) is the point (2, 2), where handle 2
  // stands. Dragging handle 0 thus keeps the opposite side fixed.
  EXPECT_EQ(circle.handles()[0]->scaleCenter(), QPointF(0.5, 1));
}

// ---- arrow heads -----------------------------------------------------------------

// Length and width of a head outline in scene pixels.
std::pair<double, double> head_size(const DrawingItemsTest* t, const QPolygonF& poly,
                                    const std::function<QPointF(double, double)>& to_scene) {
  // An outline that is not four points, such as the tip alone, measures as zero. Points 0 to 2 are
  // the tip and the two base corners; the fourth is not needed.
  if (poly.size() != 4) return {0, 0};
  // The outline is in plot units, where a bar and a price step have different pixel lengths. It
  // has to be mapped to the scene before lengths mean anything.
  const QPointF tip = to_scene(poly[0].x(), poly[0].y());
  const QPointF l = to_scene(poly[1].x(), poly[1].y());
  const QPointF r = to_scene(poly[2].x(), poly[2].y());
  const QPointF mid = (l + r) / 2.0;
  (void)t;
  return {std::hypot(tip.x() - mid.x(), tip.y() - mid.y()), std::hypot(l.x() - r.x(), l.y() - r.y())};
}

TEST_F(DrawingItemsTest, ArrowHeadSizeFollowsThePen) {
  struct Case {
    const char* name;
    int line_width;
    bool selected;
    double length, width;
  };
  // The numbers fit a length of 5.5 and a width of 5.2 times the pen, with minimums of 14 and 10,
  // where selection makes the pen 1 wider. A selected width of 1 gives pen 2: 11 is raised to 14,
  // and the width is 10.4. A selected width of 4 gives pen 5: 27.5 and 26.
  const Case cases[] = {
      {"width 1", 1, false, 14, 10},
      {"width 1 selected", 1, true, 14, 10.4},
      {"width 4 selected", 4, true, 27.5, 26},
  };
  auto to_scene = [this](double x, double y) { return scene_of(x, y); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->_selected_drawing_id.reset();
    if (c.selected) view_->_selected_drawing_id = "a";
    set_shapes(Json::array({two_point("a", "arrow", 110, 9.6, 160, 10.4, Json{{"lineWidth", c.line_width}})}));
    if (c.selected) {
      // Setting the shapes has cleared the selection, so it is set again and rendered; otherwise
      // the head would be built for the unselected pen.
      view_->_selected_drawing_id = "a";
      d()._render_drawings();
    }
    auto* head = dynamic_cast<canvas::PolygonItem*>(info("a").arrow_child);
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->pen().isCosmetic());
    EXPECT_EQ(head->pen().joinStyle(), Qt::MiterJoin);
    EXPECT_EQ(head->pen().capStyle(), Qt::FlatCap);
    // Half a step above the line, so the line's end does not show over the head.
    EXPECT_DOUBLE_EQ(head->zValue(), info("a").item->zValue() + 0.5);
    const auto [length, width] = head_size(this, head->polygon(), to_scene);
    EXPECT_NEAR(length, c.length, 1e-6);
    EXPECT_NEAR(width, c.width, 1e-6);
  }
}

TEST_F(DrawingItemsTest, CoincidentArrowPointsGiveATipOnly) {
  // Without a distance between the points there is no direction to spread the base along, so the
  // result is one point and not a polygon of undefined numbers.
  const auto [xs, ys] = d()._arrow_head_polygon(120.0, 10.0, 120.0, 10.0, 1.0);
  EXPECT_EQ(xs, QList<double>{120.0});
  EXPECT_EQ(ys, QList<double>{10.0});
}

// ---- hits ------------------------------------------------------------------------

TEST_F(DrawingItemsTest, ProximityMatchesWithinTwoPixelsInclusive) {
  set_shapes(Json::array({hline("h", 10.0)}));
  const QPointF on = scene_of(150, 10.0);
  // A distance of exactly 2.0 still counts on either side of the line, and 2.1 does not.
  EXPECT_EQ(d()._drawing_id_by_proximity(on - QPointF(0, 2.0)), QString("h"));
  EXPECT_EQ(d()._drawing_id_by_proximity(on + QPointF(0, 2.0)), QString("h"));
  EXPECT_EQ(d()._drawing_id_by_proximity(on - QPointF(0, 2.1)), std::nullopt);
}

TEST_F(DrawingItemsTest, OfTwoEqualDrawingsTheLaterWins) {
  set_shapes(Json::array({hline("first", 10.0), hline("second", 10.0)}));
  EXPECT_EQ(d()._drawing_id_by_proximity(scene_of(150, 10.0)), QString("second"));
  set_shapes(Json::array({two_point("b1", "box", 120, 9.6, 140, 10.2), two_point("b2", "box", 125, 9.7, 145, 10.3)}));
  // Bar 130 at 10.0 lies inside both boxes, 120 to 140 and 125 to 145. The tie goes to the shape
  // that comes later in the list.
  EXPECT_EQ(d()._drawing_id_by_proximity(scene_of(130, 10.0)), QString("b2"));
}

TEST_F(DrawingItemsTest, TrendIsFoundOnItsSegmentAndHandlesOnly) {
  set_shapes(Json::array({two_point("t", "trend", 110, 10.0, 190, 10.0)}));
  // The drawing is selected because an unselected trend shows no handles, and the last check below
  // needs one.
  view_->_selected_drawing_id = "t";
  d()._render_drawings();
  const QPointF mid = scene_of(150, 10.0);
  EXPECT_EQ(d()._drawing_id_at_scene_pos(mid + QPointF(0, 1.5)), QString("t"));
  EXPECT_EQ(d()._drawing_id_at_scene_pos(mid + QPointF(0, 5.0)), std::nullopt);
  // Left of the first end: off the segment, on the handle.
  const QPointF end = scene_of(110, 10.0) - QPointF(5.0, 0);
  // The point is 5 px from the segment's end, beyond the 2 px margin, so distance alone finds
  // nothing. The search at a scene position also looks at the items, and the 16 px handle reaches
  // 8 px from the end.
  EXPECT_EQ(d()._drawing_id_by_proximity(end), std::nullopt);
  EXPECT_EQ(d()._drawing_id_at_scene_pos(end), QString("t"));
}

TEST_F(DrawingItemsTest, RayDistanceLeftOfItsAnchorIsToTheAnchor) {
  set_shapes(Json::array({two_point("r", "ray", 120, 10.0, 121, 10.0)}));
  const QPointF anchor = scene_of(120, 10.0);
  EXPECT_EQ(d()._drawing_id_by_proximity(anchor + QPointF(-1.5, 0)), QString("r"));
  EXPECT_EQ(d()._drawing_id_by_proximity(anchor + QPointF(-1.5, 1.5)), std::nullopt);  // 2.12 px
  // The ray goes on far past its stored second point at bar 121, so 300 px to the right only the
  // vertical distance of 1.9 counts.
  EXPECT_EQ(d()._drawing_id_by_proximity(anchor + QPointF(300, 1.9)), QString("r"));
}

TEST_F(DrawingItemsTest, CircleRingScoresUpToTheMargin) {
  set_shapes(Json::array({two_point("c", "circle", 120, 9.5, 140, 10.5)}));
  // The rightmost point of the ellipse, at the middle price of 9.5 and 10.5. On the inner side 3
  // px still hit, although that is more than the margin; on the outer side the 2 px limit applies.
  const QPointF right = scene_of(140, 10.0);
  EXPECT_EQ(d()._drawing_id_by_proximity(right - QPointF(3, 0)), QString("c"));
  EXPECT_EQ(d()._drawing_id_by_proximity(right + QPointF(1.5, 0)), QString("c"));
  EXPECT_EQ(d()._drawing_id_by_proximity(right + QPointF(2.5, 0)), std::nullopt);
}

TEST_F(DrawingItemsTest, NothingIsHitOverThePriceAxis) {
  set_shapes(Json::array({hline("h", 10.0)}));
  const QRectF axis = view_->_right_axis_scene_rect();
  ASSERT_FALSE(axis.isEmpty());
  // Takes the line's own height but an x on the axis, so the point would match by distance if the
  // axis were not excluded.
  const QPointF p(axis.center().x(), scene_of(150, 10.0).y());
  EXPECT_EQ(d()._drawing_id_by_proximity(p), std::nullopt);
  // The line's price tag stands on the axis at its price and is one of its
  // items; elsewhere on the axis nothing is hit.
  EXPECT_EQ(d()._drawing_id_at_scene_pos(p), QString("h"));
  const QPointF off_tag(axis.center().x(), scene_of(150, 10.6).y());
  EXPECT_EQ(d()._drawing_id_by_proximity(off_tag), std::nullopt);
  EXPECT_EQ(d()._drawing_id_at_scene_pos(off_tag), std::nullopt);
}

TEST_F(DrawingItemsTest, HiddenStyleBarIsNeverHit) {
  DrawingPropertiesPanel* bar = view_->_ensure_drawing_properties_panel();
  ASSERT_NE(bar, nullptr);
  bar->setGeometry(20, 20, 120, 30);
  bar->show();
  // The point (60, 35) is inside the bar at 20, 20 with size 120 by 30. Hiding a widget does not
  // change its geometry, so the second check fails if only the rectangle is tested.
  const QPointF inside = view_->plot_widget()->mapToScene(QPoint(60, 35));
  EXPECT_TRUE(d()._scene_hits_focus_ui(inside));
  bar->hide();
  EXPECT_FALSE(d()._scene_hits_focus_ui(inside));
}

TEST_F(DrawingItemsTest, LevelBandsCoverTheirLevelsWithLabelRoom) {
  struct Case {
    const char* name;
    Json shape;
    double top_price, bottom_price;  // outermost levels
    int right_bar;
    double right_pad;
  };
  const Json hidden = Json::array({Json{{"value", 0.5}, {"visible", false}}});
  // Default fib levels end at the two points. With each level hidden the band falls back to those
  // points, so it stays hittable. For risk/reward the risk is 0.1: the buy reaches three risks up
  // to 10.3, and the sell with two targets reaches 9.8. The right margin makes room for labels, 16
  // + 4 * 8 = 48 px for fib at text size 8, and shrinks to 8 px without texts.
  const Case cases[] = {
      {"fib, default levels", two_point("f", "fib", 120, 10.2, 140, 9.8), 10.2, 9.8, 140, 16 + 4 * 8},
      {"fib, every level hidden", two_point("f", "fib", 120, 10.3, 140, 9.9, Json{{"fibLevels", hidden}}), 10.3, 9.9,
       140, 16 + 4 * 8},
      {"fib without texts, size 12", two_point("f", "fib", 120, 10.2, 140, 9.8,
                                                Json{{"fibShowText", false}, {"fibTextSize", 12}}),
       10.2, 9.8, 140, 8},
      {"rr buy, default targets", two_point("f", "rr", 120, 10.0, 140, 9.9), 10.3, 9.9, 140, 16 + 3.5 * 8},
      {"rr sell, two targets", two_point("f", "rr", 120, 10.0, 140, 10.1, Json{{"tpLevels", 2}}), 10.1, 9.8, 140,
       16 + 3.5 * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_shapes(Json::array({c.shape}));
    const QRectF r = d()._drawing_scene_rect("f");
    const double text = c.shape["style"].value("fibTextSize", 8);
    // Half a label stands above the top level and below the bottom one: size 8 gives 12 px and
    // size 12 gives 15 px. Scene y grows downwards, so the top edge subtracts this and the bottom
    // edge adds it.
    const double vpad = 6 + 0.75 * text;
    EXPECT_NEAR(r.left(), scene_of(120, 10).x() - 4, 1e-6);
    EXPECT_NEAR(r.right(), scene_of(c.right_bar, 10).x() + c.right_pad, 1e-6);
    EXPECT_NEAR(r.top(), scene_of(120, c.top_price).y() - vpad, 1e-6);
    EXPECT_NEAR(r.bottom(), scene_of(120, c.bottom_price).y() + vpad, 1e-6);
  }
}

// ---- text ------------------------------------------------------------------------

TEST_F(DrawingItemsTest, DrawingTextShowsAsTyped) {
  for (const char* typed : {"<b>x</b>", "<img src=\"/etc/passwd\">", "a & b\nc"}) {
    SCOPED_TRACE(typed);
    set_shapes(Json::array({Json{{"id", "x"}, {"type", "text"}, {"t", T(130)}, {"p", 10.0}, {"text", typed}}}));
    auto* text = dynamic_cast<InteractiveTextItem*>(info("x").item);
    ASSERT_NE(text, nullptr);
    // The item may hand a line break back as a Unicode line separator, so it is turned into a
    // newline before comparing with the typed text.
    EXPECT_EQ(text->toPlainText().replace(QChar::LineSeparator, '\n'), QString(typed));
    // The text is shown through markup, so typed angle brackets must be escaped there. The plain
    // text above proves they are still shown.
    EXPECT_FALSE(text->markup().contains("<img"));
    EXPECT_FALSE(text->markup().contains("<b>"));
  }
}

// ---- all kinds -------------------------------------------------------------------

TEST_F(DrawingItemsTest, AllFourteenKindsRender) {
  auto pts = [](std::initializer_list<std::pair<int, double>> list) {
    Json out = Json::array();
    for (const auto& [b, p] : list) out.push_back(Json::array({T(b), p}));
    return out;
  };
  // Each id equals its kind, which lets the loop below look up entries by the names in
  // DRAWING_KINDS. The places are spread out so that drawings do not cover the pixels that are
  // probed.
  const Json shapes = Json::array({
      hline("hline", 10.8, Json{{"lineWidth", 2}}),
      Json{{"id", "vline"}, {"type", "vline"}, {"t", T(195)}, {"style", {{"lineWidth", 2}}}},
      two_point("trend", "trend", 104, 9.2, 130, 9.9, Json{{"lineWidth", 2}}),
      two_point("ray", "ray", 150, 10.6, 151, 10.6, Json{{"lineWidth", 2}}),
      two_point("arrow", "arrow", 135, 9.2, 160, 9.7, Json{{"lineWidth", 2}}),
      two_point("box", "box", 108, 10.1, 125, 10.5, Json{{"lineWidth", 2}}),
      two_point("circle", "circle", 165, 9.15, 185, 9.55, Json{{"lineWidth", 2}}),
      Json{{"id", "text"}, {"type", "text"}, {"t", T(170)}, {"p", 10.35}, {"text", "<b>text</b>"}},
      two_point("fib", "fib", 130, 10.0, 148, 10.5, Json{{"lineWidth", 2}}),
      two_point("rr", "rr", 150, 9.9, 165, 9.75, Json{{"lineWidth", 2}}),
      two_point("ruler", "ruler", 170, 9.8, 190, 10.1, Json{{"lineWidth", 2}}),
      Json{{"id", "marker"}, {"type", "marker"}, {"points", pts({{112, 9.5}, {116, 9.65}, {120, 9.55}, {124, 9.7}})}},
      Json{{"id", "pen"}, {"type", "pen"}, {"points", pts({{105, 9.9}, {108, 9.8}, {111, 9.95}, {114, 9.85}})}},
      Json{{"id", "path"}, {"type", "path"}, {"points", pts({{176, 10.5}, {182, 10.75}, {188, 10.55}, {194, 10.7}})}},
  });
  set_shapes(shapes);
  view_->_selected_drawing_id = "box";
  d()._render_drawings();
  EXPECT_EQ(view_->_drawing_items.size(), 14);
  for (const QString& kind : DRAWING_KINDS) EXPECT_TRUE(view_->_drawing_items.contains(kind)) << kind.toStdString();

  const QImage image = grab_plot();
  // The image is written only when the environment variable names a path, for looking at the
  // result by eye.
  if (const QByteArray path = qgetenv("ORVANTA_DRAWINGS_GRAB"); !path.isEmpty()) image.save(QString::fromUtf8(path));
  // The selected box shows its filled handles in the selection colour.
  const QPoint corner = scene_px(108, 10.1);
  // The square around the corner has 81 pixels. Asking for more than 20 allows for smooth edges
  // and the outline, but fails for a hollow handle.
  EXPECT_GT(count_color(image, QRect(corner - QPoint(4, 4), QSize(9, 9)), view_->palette().selection, 24), 20);
  // The glow tints the background just outside the outline, between two handles.
  const QPoint top_left = scene_px(108, 10.5);
  const QPoint top_mid = scene_px(116.5, 10.5);
  // Lies 4 px above the top side, midway between the corner handle and the middle one, so that
  // neither handle colours it. That is well within the glow's blur radius of 16.
  const QPoint probe((top_left.x() + top_mid.x()) / 2, top_left.y() - 4);
  const QColor bg = image.pixelColor(scene_px(150, 9.35));
  const QColor near = image.pixelColor(probe);
  // Compares with an empty spot of the same image, so the check does not depend on the background
  // colour itself, only on the glow adding blue to it.
  EXPECT_GT(near.blue() - bg.blue(), 6) << near.name().toStdString() << " over " << bg.name().toStdString();
}

}  // namespace
}  // namespace orvanta::test
