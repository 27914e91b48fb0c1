// Selecting and focusing drawings on a real chart view: press routing, the
// style bar's and lock badge's places, refills, the interaction flags and
// window transitions.

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_properties_panel.h"
#include "charting/view/input_state_provider.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

// Consecutive bars are 60 apart, so T(120) is 1700000000 + 7200 = 1700007200. The LL suffix makes
// the product 64-bit before it is added.
qint64 T(int bar) { return 1700000000 + 60LL * bar; }

// A horizontal line has one price and no time, so the placement test can read its height at
// whatever bar it likes.
Json hline(const char* id, double p, Json style = Json::object()) {
  return Json{{"id", id}, {"type", "hline"}, {"p", p}, {"style", style}};
}
Json two_point(const char* id, const char* type, int b1, double p1, int b2, double p2,
               Json style = Json{{"lineWidth", 1}}) {
  return Json{{"id", id}, {"type", type}, {"t1", T(b1)}, {"p1", p1}, {"t2", T(b2)}, {"p2", p2}, {"style", style}};
}

// Drives a real chart view with a replaceable input source. Tests reach the drawings through
// set_shapes(), send mouse events to the plot viewport and then read the view's own selection
// state. Held buttons and modifiers come from held_, so a test can change them without sending an
// event.
class DrawingSelectionTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    InputStateProvider::install(&held_);
    show_fixed_window();
  }
  void TearDown() override {
    // The provider was given the address of a fixture member, so it is withdrawn before the
    // fixture goes away, and before the base class takes the chart down.
    InputStateProvider::install(nullptr);
    ChartTest::TearDown();
  }

  ChartDrawingTools& d() const { return *view_->drawing_tools(); }
  QWidget* viewport() const { return view_->plot_widget()->viewport(); }
  DrawingPropertiesPanel* bar() const { return view_->_ensure_drawing_properties_panel(); }
  QLabel* badge() const { return view_->_drawing_lock_badge; }
  // Replaces the whole drawing state, so shapes left by an earlier step or case do not survive,
  // then settles so that queued work is done before the test looks.
  void set_shapes(const Json& shapes) {
    d().set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
    settle();
  }
  // Builds events by Qt's convention: a press or release names the button that changed, a move
  // names none, and the held set is already empty on release. The modifiers are the ones the input
  // provider reports, so both sources agree. sendEvent() delivers synchronously, so a test can
  // check the result straight after the call.
  void mouse(QEvent::Type type, QPoint pos) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent ev(type, QPointF(pos), viewport()->mapToGlobal(QPointF(pos)),
                   type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, held_.mods);
    QApplication::sendEvent(viewport(), &ev);
  }
  void press(QPoint p) { mouse(QEvent::MouseButtonPress, p); }
  void release(QPoint p) { mouse(QEvent::MouseButtonRelease, p); }
  // Viewport point of a plot point, unrounded.
  QPointF vp(double x, double price) const {
    // The scene position is an optional that is dereferenced unchecked, so the view must already
    // be able to map the point.
    return view_->plot_widget()->viewportTransform().map(*view_->_scene_pos_for_plot_point(x, price));
  }
  // Makes the plot viewport w x h and the style bar 300 x 40.
  void size_viewport(int w, int h) {
    // The view is larger than its viewport, so each pass grows or shrinks the view by what the
    // viewport still lacks: at 700 px with 800 wanted, the view gets 100 px wider. Layout may take
    // back part of a change, hence up to three passes.
    for (int i = 0; i < 3 && (viewport()->width() != w || viewport()->height() != h); ++i) {
      view_->resize(view_->width() + w - viewport()->width(), view_->height() + h - viewport()->height());
      settle();
    }
    ASSERT_EQ(viewport()->size(), QSize(w, h));
    // The fixed size gives the placement test its limits. With an 8 px margin in an 800 x 600
    // viewport, the bar's left edge ranges from 8 to 800 - 300 - 8 = 492 and its top edge from 8
    // to 600 - 40 - 8 = 552.
    bar()->setFixedSize(300, 40);
    set_view(100, 200, 9.0, 11.0);
    settle();
  }
  std::optional<QString> selected() const { return view_->_selected_drawing_id; }

  HeldInput held_;
};

// ---- press routing ------------------------------------------------------------------

TEST_F(DrawingSelectionTest, PressesSelectKeepOrClearBySpotAndMode) {
  // Box b is the drawing selected before each press; the others are there to be hit or missed. It
  // covers bars 120 to 140 and prices 9.6 to 10.2, so (130, 9.9) is inside it, while (150, 10.0)
  // lies on line h and clear of the box.
  const Json shapes = Json::array(
      {hline("h", 10.0), two_point("b", "box", 120, 9.6, 140, 10.2),
       hline("po", 9.3, Json{{"tag", "trade_pending_order"}, {"role", "order"}}),
       two_point("auto", "rr", 160, 10.5, 180, 10.3, Json{{"tag", "auto_rr_snapshot"}})});
  struct Case {
    const char* name;
    const char* mode;
    double x;
    double price;
    bool on_bar;  // press on the style bar instead of the point
    // The selection expected after the press. It also decides whether the style bar shows, since
    // the bar is visible exactly when something is selected.
    std::optional<QString> after;
    bool draft;
  };
  const Case cases[] = {
      {"pointer on empty chart deselects", "pointer", 110, 9.15, false, std::nullopt, false},
      {"pointer on the style bar keeps", "pointer", 0, 0, true, QString("b"), false},
      {"trend mode deselects and drafts", "trend", 130, 9.9, false, std::nullopt, true},
      {"crosshair mode on the drawing keeps it", "cursor", 130, 9.9, false, QString("b"), false},
      {"a pending-order line neither selects nor clears", "pointer", 110, 9.3, false, QString("b"), false},
      {"a press on an auto risk/reward box clears", "pointer", 170, 10.4, false, std::nullopt, false},
      {"a press on another drawing selects it", "pointer", 150, 10.0, false, QString("h"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have left another tool active, so pointer mode comes back before the
    // shapes are reloaded and b is focused.
    d()._set_tool_mode("pointer");
    set_shapes(shapes);  // a drafted drawing of an earlier case goes
    ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("b"));
    ASSERT_TRUE(bar()->isVisible());
    // The case's mode is set only after b has been focused, so the press meets an existing
    // selection in that mode.
    d()._set_tool_mode(c.mode);
    const QPoint p = c.on_bar ? bar()->geometry().center() : vp(c.x, c.price).toPoint();
    press(p);
    // The press decides, before any release.
    EXPECT_EQ(selected(), c.after);
    EXPECT_EQ(bar()->isVisible(), c.after.has_value());
    EXPECT_EQ(view_->_draft_shape.has_value(), c.draft);
    release(p);
    settle();
    // The trend case leaves a draft behind. Both the draft and its preview are dropped so that the
    // next case's draft check starts from nothing.
    view_->_draft_shape.reset();
    d()._clear_draft_preview();
  }
}

TEST_F(DrawingSelectionTest, ManagedLinesAndAutoBoxesAreNeverFocused) {
  set_shapes(Json::array({hline("h", 10.0), hline("sl", 9.5, Json{{"tag", "trade_sltp"}}),
                          two_point("auto", "rr", 160, 10.5, 180, 10.3, Json{{"tag", "auto_rr_snapshot"}})}));
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("h"));
  // A refusal returns false but does not always touch the selection: a managed line and an unknown
  // id leave h selected.
  EXPECT_FALSE(d()._focus_drawing_for_direct_interaction("sl"));
  EXPECT_EQ(selected(), QString("h"));
  EXPECT_FALSE(d()._focus_drawing_for_direct_interaction("missing"));
  EXPECT_EQ(selected(), QString("h"));
  // An automatic risk/reward box is refused as well, yet it drops the current selection and hides
  // the bar, just as a press on it does.
  EXPECT_FALSE(d()._focus_drawing_for_direct_interaction("auto"));
  EXPECT_FALSE(selected());
  EXPECT_FALSE(bar()->isVisible());
}

TEST_F(DrawingSelectionTest, DoubleClickFocusWaitsForTheNextTurn) {
  set_shapes(Json::array({hline("h", 10.0)}));
  // The call only queues the focus. The selection is still empty right afterwards and appears once
  // settle() has let the queued work run.
  d()._queue_drawing_double_click_focus("h");
  EXPECT_FALSE(selected());
  settle();
  EXPECT_EQ(selected(), QString("h"));
}

// ---- placement ------------------------------------------------------------------------

TEST_F(DrawingSelectionTest, StyleBarAndBadgePlaces) {
  size_viewport(800, 600);
  set_shapes(Json::array({hline("h", 10.0), two_point("top", "box", 120, 10.6, 140, 11.2),
                          two_point("mid", "box", 150, 9.6, 170, 10.0),
                          Json{{"id", "pen"}, {"type", "pen"},
                               {"points", Json::array({Json::array({T(175), 9.5}), Json::array({T(185), 9.7})})},
                               {"style", Json::object()}}}));
  // An hline's anchor is the chart's left edge: x held at 8, 50 px above.
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("h"));
  // The line is level, so bar 150 serves as well as another. Expected places round with
  // nearbyint(), which by default takes halves to the even number: 100.5 gives 100, where
  // toPoint() would give 101.
  const int line_y = static_cast<int>(std::nearbyint(vp(150, 10.0).y()));
  EXPECT_EQ(bar()->pos(), QPoint(8, std::clamp(line_y - 50, 8, 552)));
  EXPECT_FALSE(badge()->isVisible());

  // A box at the top has no room above: 10 px below its bottom edge.
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("top"));
  // The horizontal centre comes from the rectangle as displayed, not from the stored times.
  const QRectF top_rect = d()._box_display_plot_rect(*d()._shape_by_id("top"));
  const double cx = top_rect.left() + top_rect.width() / 2;
  // Guards the premise of this case: the box's top edge at 11.2 is above the view's upper price of
  // 11.0, so a bar 50 px higher would break the 8 px margin.
  ASSERT_LT(vp(cx, 11.2).y() - 50, 8);
  EXPECT_EQ(bar()->pos().y(), static_cast<int>(std::nearbyint(vp(cx, 10.6).y() + 10)));
  // Half of the 300 px bar is taken off the centre, then the result is held between the side
  // margins.
  EXPECT_EQ(bar()->pos().x(), std::clamp(static_cast<int>(std::nearbyint(vp(cx, 11.2).x() - 150)), 8, 492));

  // Locked: the badge sits 30 px above the computed place, over the anchor,
  // wherever the user dragged the bar.
  (*d()._shape_by_id("mid"))["locked"] = true;
  // An offset stored under the shape's id is added to the computed anchor, and the sum is clamped
  // again. The badge ignores it and keeps to the anchor's height.
  view_->_drawing_properties_panel_offsets_by_shape_id["mid"] = QPoint(120, 200);
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("mid"));
  const QPoint anchor = view_->_drawing_properties_panel_anchor;
  EXPECT_EQ(bar()->pos(), QPoint(std::clamp(anchor.x() + 120, 8, 492), std::clamp(anchor.y() + 200, 8, 552)));
  ASSERT_TRUE(badge()->isVisible());
  // Only the x of this point is used below, so the price passed here does not matter.
  const QPointF first = vp(std::get<0>(d()._shape_plot_points(*d()._shape_by_id("mid"))), 9.6);
  EXPECT_EQ(badge()->pos(), QPoint(static_cast<int>(std::nearbyint(first.x())) - 12, anchor.y() - 30));

  // A pen takes the offset a marker or pen left behind.
  view_->_drawing_properties_panel_offsets_by_family["marker_pen"] = QPoint(20, 30);
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("pen"));
  // No clamp appears in this expectation, so it holds only while the anchor plus the offset stays
  // inside the margins.
  EXPECT_EQ(bar()->pos(), view_->_drawing_properties_panel_anchor + QPoint(20, 30));
  EXPECT_FALSE(badge()->isVisible());
}

TEST_F(DrawingSelectionTest, StyleChangesRefillAndPansOnlyMove) {
  set_shapes(Json::array({two_point("b", "box", 120, 9.6, 140, 10.2)}));
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("b"));
  EXPECT_EQ(bar()->state().value("kind", std::string()), "box");
  // Mark the bar's state to see whether the next refresh hands a new one.
  bar()->set_state("marked", Json::object(), false, Json::object(), Json::array());
  const QPoint before = bar()->pos();
  // A pan in time and price: the full-width bar may sit at the left margin
  // either way, so the price change is what shows the move.
  set_view(110, 210, 8.5, 11.5);
  d()._refresh_drawing_focus_ui(false);
  d()._refresh_drawing_focus_ui(true);
  EXPECT_EQ(bar()->state().value("kind", std::string()), "marked");
  EXPECT_NE(bar()->pos(), before);

  (*d()._shape_by_id("b"))["style"]["color"] = "#ff0000";
  d()._refresh_drawing_focus_ui();
  EXPECT_EQ(bar()->state().value("kind", std::string()), "box");
  EXPECT_EQ(bar()->state()["style"].value("color", std::string()), "#ff0000");
}

TEST_F(DrawingSelectionTest, SignatureFollowsStateNotKeyOrder) {
  // The two shapes differ only in the order their style members are written. The accented value
  // sends non-ASCII text through the signature too.
  const Json a = Json{{"id", "x"}, {"type", "box"}, {"style", Json{{"a", 1}, {"b", "é"}}}};
  const Json b = Json{{"id", "x"}, {"type", "box"}, {"style", Json{{"b", "é"}, {"a", 1}}}};
  const Json templates = Json::array({Json{{"id", 3}, {"name", "Mine"}}});
  EXPECT_EQ(d()._drawing_focus_panel_signature("x", a, Json::object(), templates, 0),
            d()._drawing_focus_panel_signature("x", b, Json::object(), templates, 0));
  // Shape and template list are equal here; changing the last argument from 0 to 3 is enough to
  // give another signature.
  EXPECT_NE(d()._drawing_focus_panel_signature("x", a, Json::object(), templates, 0),
            d()._drawing_focus_panel_signature("x", a, Json::object(), templates, 3));
  Json locked = a;
  locked["locked"] = true;
  EXPECT_NE(d()._drawing_focus_panel_signature("x", a, Json::object(), templates, 0),
            d()._drawing_focus_panel_signature("x", locked, Json::object(), templates, 0));
}

TEST_F(DrawingSelectionTest, ClearingHidesTheFocusUi) {
  set_shapes(Json::array({two_point("b", "box", 120, 9.6, 140, 10.2, Json{{"lineWidth", 1}})}));
  (*d()._shape_by_id("b"))["locked"] = true;
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("b"));
  ASSERT_TRUE(badge()->isVisible());
  d()._clear_selected_drawing();
  EXPECT_FALSE(selected());
  EXPECT_FALSE(bar()->isVisible());
  EXPECT_FALSE(badge()->isVisible());
  // The stored signature goes as well, leaving a later focus nothing old to match.
  EXPECT_FALSE(view_->_drawing_focus_panel_state_signature);
}

// ---- interaction flags and window transitions ----------------------------------------

TEST_F(DrawingSelectionTest, DeferredRefreshKeepsTheInteractionActive) {
  d()._mark_chart_interaction_active();
  // A pending refresh keeps the interaction active without blocking. The idle check must leave the
  // flag alone until this and the emit-only flag are both down.
  view_->_drawings_refresh_pending = true;
  EXPECT_TRUE(view_->has_active_chart_interaction());
  EXPECT_FALSE(view_->has_blocking_chart_interaction());
  d()._clear_chart_interaction_if_idle();
  EXPECT_TRUE(view_->_drawing_interaction_active);
  view_->_drawings_refresh_pending = false;
  view_->_drawings_emit_only_pending = true;
  d()._clear_chart_interaction_if_idle();
  EXPECT_TRUE(view_->_drawing_interaction_active);
  view_->_drawings_emit_only_pending = false;
  // Only the provider reports this button; no mouse event is sent. It is enough to turn an active
  // interaction into a blocking one.
  held_.buttons = Qt::LeftButton;
  EXPECT_TRUE(view_->has_blocking_chart_interaction());
  held_.buttons = Qt::NoButton;
  d()._clear_chart_interaction_if_idle();
  EXPECT_FALSE(view_->has_active_chart_interaction());
}

TEST_F(DrawingSelectionTest, MinimisingDuringABodyDragEndsIt) {
  set_shapes(Json::array({two_point("f", "fib", 120, 9.6, 160, 10.4)}));
  ASSERT_TRUE(d()._focus_drawing_for_direct_interaction("f"));
  // The drag is set up by writing its state directly, so the test does not depend on how mouse
  // moves start one. No button is held, so the blocking result below does not come from the input
  // provider.
  view_->_fib_rr_footprint_drag_state = Json{{"shape_id", "f"}, {"move_initialized", true}};
  view_->_moving_drawing_id = "f";
  d()._mark_chart_interaction_active();
  ASSERT_TRUE(view_->has_blocking_chart_interaction());
  view_->window()->setWindowState(Qt::WindowMinimized);
  settle();
  EXPECT_FALSE(view_->_fib_rr_footprint_drag_state);
  EXPECT_FALSE(view_->_moving_drawing_id);
  EXPECT_FALSE(view_->_drawing_interaction_active);
  EXPECT_FALSE(view_->has_blocking_chart_interaction());
  EXPECT_EQ(selected(), QString("f"));  // the selection outlives the transition
  // Called directly while the window is still minimised; afterwards no last mouse position may be
  // remembered.
  d()._restore_after_window_transition();
  EXPECT_FALSE(view_->_last_scene_mouse_pos);
}

}  // namespace
}  // namespace orvanta::test
