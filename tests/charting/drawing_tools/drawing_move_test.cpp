// Moving drawings on a real chart view: the fib / rr body drag and where it
// may start, the Shift edit of a trend's end, geometry signatures and the
// Ctrl vertex insert on a path.

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QMouseEvent>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/roi_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/editable_path_roi.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/input_state_provider.h"
#include "charting/view/native_chart_bridge.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

// Bars are 60 s apart, so T(130) is 1700007800. The LL suffix keeps the product in 64 bits.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

// Takes bar numbers and stores times, as the payload does. The prices go in unchanged.
Json two_point(const char* id, const char* type, int b1, double p1, int b2, double p2, Json style = Json::object()) {
  return Json{{"id", id}, {"type", type}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2}, {"style", style}};
}

// Sends real Qt mouse events to the plot's viewport while held_ stands in for the keyboard and
// mouse state that code asks for outside an event. Tests set held_.mods themselves before a press,
// and mouse() keeps held_.buttons in step.
class DrawingMoveTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    InputStateProvider::install(&held_);
    show_fixed_window();
  }
  // held_ is a member of the test object, so the provider must drop its pointer before the object
  // is gone.
  void TearDown() override {
    InputStateProvider::install(nullptr);
    ChartTest::TearDown();
  }
  ChartDrawingTools& d() const { return *view_->drawing_tools(); }
  QWidget* viewport() const { return view_->plot_widget()->viewport(); }
  void set_shapes(const Json& shapes) {
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
    settle();
  }
  // Takes scene coordinates and maps them to the viewport, where the event is delivered. sendEvent
  // is synchronous, so the handlers have run on return; work they put off still needs settle().
  void mouse(QEvent::Type type, QPointF scene) {
    const QPointF pos = view_->plot_widget()->viewportTransform().map(scene);
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // Set before the event goes out, so a handler that asks the provider sees the same buttons as
    // the event carries. On a release that is none, as in Qt itself.
    held_.buttons = buttons;
    QMouseEvent ev(type, pos, viewport()->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                   buttons, held_.mods);
    QApplication::sendEvent(viewport(), &ev);
  }
  QPointF scene(double x, double price) const { return *view_->_scene_pos_for_plot_point(x, price); }
  // Returns a reference into the live payload and requires the id to exist. Copy the result to
  // compare it after an edit, since a reference would show the new values or no longer be valid.
  const Json& shape(const char* id) const { return *d()._shape_by_id(id); }
  qsizetype undo_steps() const { return view_->_drawings_history_undo.size(); }
  // A point on the fib's guide at bar 140, moved `px` scene pixels off it
  // at right angles.
  QPointF off_guide(double px) const {
    // The normal is the guide's direction turned by 90 degrees and scaled to length 1, so px is a
    // true distance in pixels. The guide rises to the right, so positive values go up and left and
    // negative ones down and right.
    const QPointF a = scene(120, 9.6);
    const QPointF b = scene(160, 10.4);
    const QPointF mid = (a + b) / 2;
    QPointF n(b.y() - a.y(), a.x() - b.x());
    n /= std::hypot(n.x(), n.y());
    return mid + n * px;
  }

  HeldInput held_;
};

// ---- body drag ------------------------------------------------------------------------

TEST_F(DrawingMoveTest, BodyDragStartsOnlyClearOfHandlesAndGuide) {
  set_shapes(Json::array({two_point("f", "fib", 120, 9.6, 160, 10.4),
                          two_point("lockedfib", "fib", 120, 9.6, 160, 10.4),
                          two_point("auto", "rr", 120, 10.0, 160, 9.8, Json{{"tag", "auto_rr_snapshot"}})}));
  (*d()._shape_by_id("lockedfib"))["locked"] = true;
  const QRectF band = d()._drawing_scene_rect("f");
  ASSERT_FALSE(band.isEmpty());
  const auto* roi = dynamic_cast<const canvas::RoiItem*>(view_->_drawing_items["f"].item);
  ASSERT_TRUE(roi && roi->handles().size() >= 2);
  // Handle 1 is taken as the one at the top; the size check above guards the index.
  const QRectF top_handle = roi->handles()[1]->sceneBoundingRect();
  const QPointF a = scene(120, 9.6);
  const QPointF b = scene(160, 10.4);
  // Near the left edge of the band the guide is down at 9.6, so a point at price 10.3 is far from
  // it and only the distance to the band decides.
  const double upper_y = scene(140, 10.3).y();
  struct Case {
    const char* name;
    const char* id;
    QPointF at;
    bool starts;
  };
  // The pairs bracket the limits: the guide blocks at 3 px but not at 6, and the band reaches 1.5
  // px past its left edge but not 2.5. The locked fib is tried at the very point where the first
  // case starts, so only the lock differs.
  const Case cases[] = {
      {"6 px from the guide, far from handles", "f", off_guide(6), true},
      {"6 px the other side", "f", off_guide(-6), true},
      {"3 px from the guide", "f", off_guide(3), false},
      {"5 px above a handle", "f", QPointF(top_handle.center().x(), top_handle.top() - 5), false},
      {"1.5 px left of the band", "f", QPointF(band.left() - 1.5, upper_y), true},
      {"2.5 px left of the band", "f", QPointF(band.left() - 2.5, upper_y), false},
      {"a locked fib", "lockedfib", off_guide(6), false},
      {"an auto risk/reward box", "auto", scene(140, 9.95), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (QString(c.id) == "f" && !QString(c.name).startsWith("3 px")) {
      // Shows that the points tried on "f", other than the 3 px one, are clear of the guide. The
      // refusal above the handle is then due to the handle, not to the guide.
      ASSERT_GT(ChartDrawingTools::_scene_distance_to_segment(c.at, a, b), 4.0);
    }
    EXPECT_EQ(d()._should_begin_fib_rr_footprint_drag(c.id, c.at), c.starts);
  }
}

TEST_F(DrawingMoveTest, BodyDragMovesBothPointsAsOneUndoStep) {
  set_shapes(Json::array({two_point("f", "fib", 120, 9.6, 160, 10.4)}));
  // A copy, because the drag changes the shape that shape() refers to.
  const Json before = shape("f");
  const qsizetype steps = undo_steps();
  const QPointF from = off_guide(8);
  mouse(QEvent::MouseButtonPress, from);
  ASSERT_TRUE(d()._active_fib_rr_footprint_drag());
  EXPECT_EQ(view_->_selected_drawing_id, QString("f"));
  // Ten bars to the right and 0.1 down in price, expressed in pixels. The ends should go from 120
  // and 160 to 130 and 170, and the prices from 9.6 and 10.4 to 9.5 and 10.3.
  const QPointF to = from + QPointF(scene(150, 10).x() - scene(140, 10).x(), scene(140, 9.9).y() - scene(140, 10).y());
  // Two moves, so that the single undo step checked below covers the whole drag and not each
  // event.
  mouse(QEvent::MouseMove, (from + to) / 2);
  mouse(QEvent::MouseMove, to);
  EXPECT_EQ(view_->_moving_drawing_id, QString("f"));
  mouse(QEvent::MouseButtonRelease, to);
  settle();
  EXPECT_FALSE(d()._active_fib_rr_footprint_drag());
  EXPECT_FALSE(view_->_moving_drawing_id);
  const Json& after = shape("f");
  // Times must match exactly, so the drag has to land on whole bars in spite of pixel arithmetic;
  // prices only have to be close.
  EXPECT_EQ(after["t1"].get<qint64>(), T(130));
  EXPECT_EQ(after["t2"].get<qint64>(), T(170));
  EXPECT_NEAR(after["p1"].get<double>(), 9.5, 1e-6);
  EXPECT_NEAR(after["p2"].get<double>(), 10.3, 1e-6);
  EXPECT_EQ(undo_steps(), steps + 1);
  ASSERT_TRUE(d()._undo_drawings_history());
  EXPECT_EQ(shape("f")["t1"], before["t1"]);
  EXPECT_EQ(shape("f")["p2"], before["p2"]);
}

TEST_F(DrawingMoveTest, BodyPressWithoutAMoveChangesNothing) {
  set_shapes(Json::array({two_point("f", "fib", 120, 9.6, 160, 10.4)}));
  const Json before = shape("f");
  const qsizetype steps = undo_steps();
  // The press alone selects the drawing. Without a move in between, the release must neither write
  // the shape nor add to the history.
  mouse(QEvent::MouseButtonPress, off_guide(8));
  mouse(QEvent::MouseButtonRelease, off_guide(8));
  settle();
  EXPECT_EQ(shape("f"), before);
  EXPECT_EQ(undo_steps(), steps);
  EXPECT_EQ(view_->_selected_drawing_id, QString("f"));
  EXPECT_FALSE(view_->_drawing_interaction_active);
}

// ---- trend Shift edit -------------------------------------------------------------------

TEST_F(DrawingMoveTest, ShiftEditStartsWhenExactlyOneEndMoved) {
  set_shapes(Json::array({two_point("t", "trend", 120, 9.6, 160, 10.4)}));
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("t"));
  // Puts the view in the state of a drag in progress, since no mouse event is sent here.
  view_->_moving_drawing_id = "t";
  held_.mods = Qt::ShiftModifier;
  // Shifts a plot point sideways by dx scene pixels and converts it back. The limit under test is
  // in pixels while the method takes plot coordinates.
  const auto px = [&](double x, double p, double dx) { return *view_->_scene_to_point(scene(x, p) + QPointF(dx, 0)); };
  // The whole line moved 4 px: a plain move.
  const QPointF a4 = px(120, 9.6, 4);
  const QPointF b4 = px(160, 10.4, 4);
  EXPECT_FALSE(d()._maybe_begin_trend_shift_edit_session("t", a4.x(), a4.y(), b4.x(), b4.y()));
  // Only 2 px: nothing moved yet.
  const QPointF a2 = px(120, 9.6, 2);
  EXPECT_FALSE(d()._maybe_begin_trend_shift_edit_session("t", a2.x(), 9.6, 160, 10.4));
  held_.mods = Qt::NoModifier;
  EXPECT_FALSE(d()._maybe_begin_trend_shift_edit_session("t", a4.x(), 9.6, 160, 10.4));
  held_.mods = Qt::ShiftModifier;
  // One end is 4 px away, the other is in its stored place and Shift is held: all three conditions
  // at once. Each refusal above lacks one of them.
  ASSERT_TRUE(d()._maybe_begin_trend_shift_edit_session("t", a4.x(), 9.6, 160, 10.4));
  EXPECT_EQ((*view_->_trend_shift_edit_session)["moving_endpoint"], "p1");
  EXPECT_TRUE(view_->has_blocking_chart_interaction());
  ASSERT_TRUE(view_->_draft_shape);
  // The draft keeps the fixed end in t1/p1 and the moving end in t2/p2, whichever end of the
  // stored shape is being moved.
  EXPECT_EQ((*view_->_draft_shape)["t1"].get<qint64>(), T(160));  // the fixed end
  EXPECT_FALSE(view_->_drawing_items["t"].item->isVisible());

  (*view_->_draft_shape)["t2"] = T(110);
  (*view_->_draft_shape)["p2"] = 9.2;
  // Counted after the session has begun, so the one new step comes from finishing it.
  const qsizetype steps = undo_steps();
  ASSERT_TRUE(d()._finish_trend_shift_edit_session());
  const Json& s = shape("t");
  // The draft's second point goes back into the first point of the shape, because "p1" was the
  // moving end. The other end keeps 160 and 10.4, so the order of the points is preserved.
  EXPECT_EQ(s["t1"].get<qint64>(), T(110));
  EXPECT_DOUBLE_EQ(s["p1"].get<double>(), 9.2);
  EXPECT_EQ(s["t2"].get<qint64>(), T(160));
  EXPECT_DOUBLE_EQ(s["p2"].get<double>(), 10.4);
  EXPECT_EQ(undo_steps(), steps + 1);
  // The meta value is itself a string of JSON text, hence the search for fragments instead of a
  // field lookup.
  const QString meta = QString::fromStdString(view_->_drawings_history_undo.front()["meta"].get<std::string>());
  EXPECT_TRUE(meta.contains("\"shape_type\":\"trend\"") && meta.contains("\"shape_id\":\"t\"")) << meta.toStdString();
  EXPECT_FALSE(view_->_trend_shift_edit_session);
  EXPECT_FALSE(view_->_draft_shape);
  EXPECT_FALSE(view_->_moving_drawing_id);
  EXPECT_TRUE(view_->_drawing_items["t"].item->isVisible());
}

// ---- signatures, plain presses and vertex inserts ------------------------------------------

TEST_F(DrawingMoveTest, GeometrySignatures) {
  // The two prices differ by 0.00000000002 and must give the same signature, while the 0.001 in c
  // must not. The ids differ as well, so the id is no part of it.
  const Json a = two_point("a", "trend", 1, 1.23456789012, 2, 2.0);
  const Json b = two_point("b", "trend", 1, 1.23456789014, 2, 2.0);
  Json c = a;
  c["p2"] = 2.001;
  // The time 100.7 comes out as 100, cut off rather than rounded to 101. The wording of a text is
  // not geometry, so changing it leaves the signature alone.
  Json text = Json{{"type", "text"}, {"t", 100.7}, {"p", 1.5}, {"text", "x"}};
  Json moved_text = text;
  moved_text["text"] = "other";
  EXPECT_EQ(d()._shape_geometry_signature(&a), d()._shape_geometry_signature(&b));
  EXPECT_NE(d()._shape_geometry_signature(&a), d()._shape_geometry_signature(&c));
  EXPECT_EQ(d()._shape_geometry_signature(&text), d()._shape_geometry_signature(&moved_text));
  EXPECT_EQ(d()._shape_geometry_signature(&text)[1], 100);
  // Anything that isn't a shape object gives an empty array instead of an error.
  const Json not_shape = Json::array();
  EXPECT_EQ(d()._shape_geometry_signature(&not_shape), Json::array());
}

TEST_F(DrawingMoveTest, LinePressWithoutMoveCommitsNothing) {
  set_shapes(Json::array({Json{{"id", "h"}, {"type", "hline"}, {"p", 10.0}, {"style", Json::object()}}}));
  const qsizetype steps = undo_steps();
  // Pressing a line marks it as moving at once, before any move event. The release therefore has
  // to clear that mark even when nothing has changed.
  mouse(QEvent::MouseButtonPress, scene(150, 10.0));
  EXPECT_EQ(view_->_moving_drawing_id, QString("h"));
  EXPECT_TRUE(view_->has_blocking_chart_interaction());
  mouse(QEvent::MouseButtonRelease, scene(150, 10.0));
  settle();
  EXPECT_FALSE(view_->_moving_drawing_id);
  EXPECT_EQ(undo_steps(), steps);
  EXPECT_DOUBLE_EQ(shape("h")["p"].get<double>(), 10.0);
}

TEST_F(DrawingMoveTest, CtrlPressOnAPathInsertsAVertexNearItsSegment) {
  const Json path = Json{{"id", "p"},
                         {"type", "path"},
                         {"points", Json::array({Json::array({T(120), 10.0}), Json::array({T(160), 10.0})})},
                         {"style", Json::object()}};
  struct Case {
    double px;
    bool locked;
    size_t points;
  };
  // The press must land on the path's 12 px pick band to find it.
  for (const Case c : {Case{5, false, 3}, Case{5, true, 2}}) {
    SCOPED_TRACE(testing::Message() << c.px << " px, locked " << c.locked);
    set_shapes(Json::array({path}));
    (*d()._shape_by_id("p"))["locked"] = c.locked;
    // The lock is written straight into the payload, so the items are rendered again to take it
    // up.
    d()._render_drawings();
    ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("p"));
    const qsizetype steps = undo_steps();
    held_.mods = Qt::ControlModifier;
    // Scene y grows downwards, so the minus puts the press above the path. The path is level at
    // 10.0, which makes px the exact distance to it.
    const QPointF at = scene(140, 10.0) + QPointF(0, -c.px);
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseButtonRelease, at);
    held_.mods = Qt::NoModifier;
    settle();
    EXPECT_EQ(shape("p")["points"].size(), c.points);
    EXPECT_EQ(undo_steps(), steps + (c.points == 3 ? 1 : 0));
    // Ctrl on a drawing can also start a duplicate; a press on a path must not leave one pending.
    EXPECT_FALSE(view_->_ctrl_drag_duplicate_state);
  }
  // The item's own reach: 10 px inserts, 13 px does not.
  for (const auto& [px, inserted] : {std::pair{10.0, true}, std::pair{13.0, false}}) {
    // The path is loaded afresh in each pass: the vertex inserted at 10 px would otherwise bend it
    // and change the distance measured at 13 px. The item is looked up again too, as loading may
    // replace it.
    set_shapes(Json::array({path}));
    auto* roi = dynamic_cast<EditablePathROI*>(view_->_drawing_items["p"].item);
    ASSERT_TRUE(roi);
    EXPECT_EQ(roi->_insert_point_from_scene_pos(scene(140, 10.0) + QPointF(0, -px)), inserted) << px;
  }
}


// ---- Ctrl-drag duplicate -------------------------------------------------------------------

class DrawingDuplicateTest : public DrawingMoveTest {
 protected:
  void SetUp() override {
    DrawingMoveTest::SetUp();
    set_shapes(Json::array({two_point("t", "trend", 120, 9.6, 160, 10.4)}));
    ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("t"));
    // Read last, so nothing done during the set-up counts as a step of the test.
    steps_ = undo_steps();
  }
  // Presses the trend's middle with Ctrl and drags it right by `dx` px.
  void ctrl_drag(double dx, bool release = true) {
    // Bar 140 at 10.0 is the midpoint of the trend from (120, 9.6) to (160, 10.4), so the press
    // lands on the line and away from its ends.
    held_.mods = Qt::ControlModifier;
    const QPointF from = scene(140, 10.0);
    mouse(QEvent::MouseButtonPress, from);
    if (dx != 0) {
      mouse(QEvent::MouseMove, from + QPointF(dx / 2, 0));
      mouse(QEvent::MouseMove, from + QPointF(dx, 0));
    }
    if (release) {
      mouse(QEvent::MouseButtonRelease, from + QPointF(dx, 0));
      // Ctrl is let go only after the release event, so the drag ends with the key still down.
      // With release set to false neither is undone, and the caller has to reset held_.
      held_.mods = Qt::NoModifier;
      settle();
    }
  }
  qsizetype steps_ = 0;
};

TEST_F(DrawingDuplicateTest, CtrlDragLeavesTheSourceAndRecordsTheCopy) {
  const Json source = shape("t");
  ctrl_drag(scene(150, 10).x() - scene(140, 10).x());
  ASSERT_EQ(view_->_drawings_payload()["shapes"].size(), 2u);
  EXPECT_EQ(shape("t"), source);
  // The copy is appended, so it is the last shape. It takes over the selection, while the source
  // keeps its place and values.
  const Json copy = view_->_drawings_payload()["shapes"].back();
  EXPECT_NE(copy["id"], source["id"]);
  EXPECT_GT(copy["t1"].get<qint64>(), source["t1"].get<qint64>());
  EXPECT_EQ(view_->_selected_drawing_id, QString::fromStdString(copy["id"].get<std::string>()));
  EXPECT_EQ(undo_steps(), steps_ + 1);
  EXPECT_EQ(view_->_drawings_history_undo.front()["op"], "create");
  EXPECT_FALSE(view_->_ctrl_drag_duplicate_state);
  EXPECT_EQ(view_->_drawing_items.size(), 2);
  // The whole gesture is one "create" entry, so a single undo removes the copy and leaves the
  // source as it was.
  ASSERT_TRUE(d()._undo_drawings_history());
  ASSERT_EQ(view_->_drawings_payload()["shapes"].size(), 1u);
  EXPECT_EQ(shape("t"), source);
}

TEST_F(DrawingDuplicateTest, CtrlClickWithoutAMoveCreatesNothing) {
  ctrl_drag(0);
  EXPECT_EQ(view_->_drawings_payload()["shapes"].size(), 1u);
  EXPECT_EQ(undo_steps(), steps_);
  EXPECT_EQ(view_->_selected_drawing_id, QString("t"));
  EXPECT_FALSE(view_->_ctrl_drag_duplicate_state);
}

TEST_F(DrawingDuplicateTest, DeactivatingMidDragDropsTheCloneSilently) {
  int emitted = 0;
  // Connected after the set-up has loaded its shape, so the count covers just the drag and the
  // reset.
  QObject::connect(view_->chart_bridge(), &NativeChartBridge::drawings_changed, [&emitted] { ++emitted; });
  ctrl_drag(40, false);
  ASSERT_TRUE(view_->_ctrl_drag_duplicate_state);
  // The clone is already in the payload during the drag, before any undo step exists. The reset
  // must therefore take it out again and give the selection back to the source.
  ASSERT_EQ(view_->_drawings_payload()["shapes"].size(), 2u);
  d()._reset_transient_drawing_state_for_window_transition();
  // ctrl_drag returned without a release, so the held state is put back by hand.
  held_.mods = Qt::NoModifier;
  held_.buttons = Qt::NoButton;
  EXPECT_FALSE(view_->_ctrl_drag_duplicate_state);
  EXPECT_EQ(view_->_drawings_payload()["shapes"].size(), 1u);
  EXPECT_EQ(view_->_selected_drawing_id, QString("t"));
  EXPECT_EQ(view_->_drawing_items.size(), 1);
  EXPECT_EQ(emitted, 0);
}

}  // namespace
}  // namespace orvanta::test
