// Drafting new drawings with the mouse on a real chart view: the gestures of
// each kind, the press order, previews and the shapes the commits make.

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include "chart_fixture.h"
#include "charting/canvas/curve_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/freehand_stroke_item.h"
#include "charting/native/chart_factory.h"
#include "charting/view/input_state_provider.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_view_box.h"

namespace orvanta::test {
namespace {

// Buttons and modifiers the test says the application holds.
class DraftingTest : public ChartTest {
 protected:
  // The provider is in place before the window is shown, so whatever reads the application's
  // buttons or modifiers from then on sees held_ and not the real mouse and keyboard.
  void SetUp() override {
    ChartTest::SetUp();
    InputStateProvider::install(&held_);
    show_fixed_window();
  }
  // held_ is a member of the fixture and the provider got only its address, so the address is
  // withdrawn while the fixture still exists.
  void TearDown() override {
    InputStateProvider::install(nullptr);
    ChartTest::TearDown();
  }

  ChartDrawingTools& tools() const { return *view_->drawing_tools(); }
  QWidget* viewport() const { return view_->plot_widget()->viewport(); }
  // Sends one event straight to the viewport. sendEvent returns after the handlers have run, so
  // the next line of a test can check the result. The modifiers come from held_, which keeps the
  // event and the installed provider in agreement when a test sets Shift.
  void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                     : type == QEvent::MouseMove        ? Qt::MouseButtons(Qt::LeftButton)
                                                                        : Qt::MouseButtons(button);
    // As Qt does for real moves, a move names no button of its own and shows the left one only
    // among the buttons held down.
    QMouseEvent ev(type, QPointF(pos), viewport()->mapToGlobal(QPointF(pos)),
                   type == QEvent::MouseMove ? Qt::NoButton : button, buttons, held_.mods);
    QApplication::sendEvent(viewport(), &ev);
  }
  void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, p, b); }
  void move(QPoint p) { mouse(QEvent::MouseMove, p); }
  void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonRelease, p, b); }
  void click(QPoint p) {
    press(p);
    release(p);
  }
  // Two moves, one through the midpoint, give freehand tools samples between the ends: from (100,
  // 200) to (140, 100) the first move goes to (120, 150).
  void drag(QPoint a, QPoint b) {
    press(a);
    move((a + b) / 2);
    move(b);
    release(b);
  }
  QPoint axis_point() const {
    return view_->plot_widget()->mapFromScene(view_->_right_axis_scene_rect().center());
  }
  size_t shape_count() const { return view_->_drawings_payload()["shapes"].size(); }
  // back() needs a non-empty array, so the checks in the gesture table assert the shape count
  // before they call this.
  const Json& last_shape() const { return view_->_drawings_payload()["shapes"].back(); }
  // Counts 0 both without a draft and for a draft that has no "points", such as a two-point one,
  // so it suits only path and freehand drafts.
  size_t draft_points() const {
    return view_->_draft_shape ? view_->_draft_shape->value("points", Json::array()).size() : 0u;
  }
  qint64 bar_time(int i) const { return view_->_all_candles.at(i).time; }
  // The on-screen angle of a committed two-point shape, in degrees.
  double screen_angle(const Json& s) const {
    // Both ends are taken to scene pixels first, because an angle in seconds and price units would
    // change with the zoom.
    const auto a = view_->_scene_pos_for_plot_point(
        view_->_plot_x_for_time(s["t1"].get<double>(), false), s["p1"].get<double>());
    const auto b = view_->_scene_pos_for_plot_point(
        view_->_plot_x_for_time(s["t2"].get<double>(), false), s["p2"].get<double>());
    // Scene y grows downwards, so the sign is turned to make a rising line positive: 120 px right
    // and 70 px up gives atan2(70, 120), about 30 degrees.
    return std::atan2(-(b->y() - a->y()), b->x() - a->x()) * 180.0 / M_PI;
  }

  HeldInput held_;
};

// Each gesture from a pointer chart; `act` drives it and `check` reads the
// result with the shape count it started with.
TEST_F(DraftingTest, GesturesMakeTheirDrawings) {
  // The action and the check are separate so that the loop can count the shapes between arming
  // pointer and starting the gesture. The lambdas capture the test's locals by reference and run
  // before it returns.
  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<void(size_t before)> check;
  };
  // From a to b the time runs forward by 30 bars and the price falls, which the checks on the
  // order of t1 and t2 rely on.
  const QPoint a = scene_px(140, 10.2);
  const QPoint b = scene_px(170, 9.6);
  const QList<Case> cases = {
      {"a two-point click commits equal points",
       [&] {
         // A press and release on one pixel is still a drawing: no least distance is asked for,
         // and both ends get the time of bar 140.
         tools()._set_tool_mode("trend");
         press(a);
         EXPECT_FALSE(view_->view_box()->mouseEnabledX());  // the chart holds still while drafting
         release(a);
       },
       [&](size_t before) {
         ASSERT_EQ(shape_count(), before + 1);
         const Json& s = last_shape();
         EXPECT_EQ(s["type"], "trend");
         EXPECT_EQ(s["t1"], s["t2"]);
         EXPECT_EQ(s["p1"], s["p2"]);
         EXPECT_EQ(s["t1"], bar_time(140));
         // A finished two-point drawing hands back to pointer and lets the chart pan again, unlike
         // pen and marker, which stay armed.
         EXPECT_EQ(view_->_tool_mode, "pointer");
         EXPECT_TRUE(view_->view_box()->mouseEnabledX());
         EXPECT_TRUE(view_->_draft_preview_items.isEmpty());
       }},
      {"a box click previews a bar by a minimum move",
       [&] {
         tools()._set_tool_mode("box");
         press(a);
         // A box with equal corners would have an outline of no size, so the preview is widened to
         // 1 bar by 0.01 in price.
         ASSERT_EQ(view_->_draft_preview_items.size(), 1);
         auto* outline = dynamic_cast<canvas::CurveItem*>(view_->_draft_preview_items.first());
         ASSERT_NE(outline, nullptr);
         const QRectF r = outline->points().boundingRect();
         EXPECT_NEAR(r.width(), 1.0, 1e-9);
         EXPECT_NEAR(r.height(), 0.01, 1e-9);
         release(a);
       },
       [&](size_t before) {
         ASSERT_EQ(shape_count(), before + 1);
         // The widening belongs to the preview alone; the stored corners keep the same time.
         EXPECT_EQ(last_shape()["t1"], last_shape()["t2"]);
       }},
      {"a click ray reaches one timeframe on",
       [&] {
         tools()._set_tool_mode("ray");
         click(a);
       },
       [&](size_t before) {
         ASSERT_EQ(shape_count(), before + 1);
         const Json& s = last_shape();
         // Two equal points would give a ray no direction, so the commit moves the second one 60
         // seconds on, at the same price.
         EXPECT_EQ(s["t2"].get<qint64>() - s["t1"].get<qint64>(), 60);
         EXPECT_EQ(s["p1"], s["p2"]);
       }},
      {"a pen click commits two equal points and pen stays armed",
       [&] {
         tools()._set_tool_mode("pen");
         click(a);
       },
       [&](size_t before) {
         // A stroke keeps at least two points, so a click with a single sample stores that sample
         // twice.
         ASSERT_EQ(shape_count(), before + 1);
         const Json& pts = last_shape()["points"];
         ASSERT_EQ(pts.size(), 2u);
         EXPECT_EQ(pts[0], pts[1]);
         EXPECT_EQ(view_->_tool_mode, "pen");
       }},
      {"a repeated path vertex adds nothing",
       [&] {
         tools()._set_tool_mode("path");
         // Each click adds a vertex and its release leaves the path open. The second click falls
         // on the last vertex and is skipped, so the count stays at 1 until b.
         click(a);
         click(a);
         EXPECT_EQ(draft_points(), 1u);
         click(b);
         EXPECT_EQ(draft_points(), 2u);
         press(b, Qt::RightButton);
       },
       [&](size_t before) {
         ASSERT_EQ(shape_count(), before + 1);
         EXPECT_EQ(last_shape()["points"].size(), 2u);
         EXPECT_EQ(view_->_tool_mode, "pointer");
         EXPECT_FALSE(view_->_draft_shape.has_value());
       }},
      {"a right press without a draft makes nothing and sets pointer",
       [&] {
         tools()._set_tool_mode("path");
         // With no draft open, the right press still leaves the path tool, but has nothing to
         // commit.
         press(a, Qt::RightButton);
       },
       [&](size_t before) {
         EXPECT_EQ(shape_count(), before);
         EXPECT_EQ(view_->_tool_mode, "pointer");
       }},
      {"a path of one vertex is discarded",
       [&] {
         tools()._set_tool_mode("path");
         click(a);
         // The move stretches a preview towards b without adding a vertex. The right press then
         // finds one vertex, too few for a path, and must clear the draft, the preview and the
         // interaction flag together.
         move(b);
         press(b, Qt::RightButton);
       },
       [&](size_t before) {
         EXPECT_EQ(shape_count(), before);
         EXPECT_EQ(view_->_tool_mode, "pointer");
         EXPECT_FALSE(view_->_draft_shape.has_value());
         EXPECT_TRUE(view_->_draft_preview_items.isEmpty());
         EXPECT_FALSE(view_->_drawing_interaction_active);
       }},
      {"a tool change keeps an open path",
       [&] {
         tools()._set_tool_mode("path");
         click(a);
         // An open path outlives the change of tool: the click at b becomes its second vertex
         // instead of starting a trend.
         tools()._set_tool_mode("trend");
         click(b);
         EXPECT_EQ(draft_points(), 2u);
         // The right press is 40 px away from the last vertex, and the path still ends with two
         // points, so finishing does not add the place of the press.
         press(b + QPoint(0, 40), Qt::RightButton);
       },
       [&](size_t before) {
         ASSERT_EQ(shape_count(), before + 1);
         EXPECT_EQ(last_shape()["type"], "path");
         EXPECT_EQ(last_shape()["points"].size(), 2u);
       }},
      {"on the price axis trend starts a price-scale drag",
       [&] {
         tools()._set_tool_mode("trend");
         // Over the axis the scale drag comes before a two-point tool: no draft opens, and trend
         // stays armed for the next press.
         press(axis_point());
         EXPECT_TRUE(view_->_price_scale_drag_active);
         EXPECT_FALSE(view_->_draft_shape.has_value());
         release(axis_point());
       },
       [&](size_t before) {
         EXPECT_EQ(shape_count(), before);
         EXPECT_EQ(view_->_tool_mode, "trend");
       }},
      {"on the price axis pen begins a stroke",
       [&] {
         tools()._set_tool_mode("pen");
         // Freehand tools are served before the axis, so the same press that scales prices for
         // trend starts a stroke here.
         press(axis_point());
         EXPECT_FALSE(view_->_price_scale_drag_active);
         EXPECT_TRUE(view_->_draft_shape.has_value());
         release(axis_point());
       },
       [&](size_t before) {
         ASSERT_EQ(shape_count(), before + 1);
         EXPECT_EQ(last_shape()["type"], "pen");
       }},
      {"a second press replaces an open two-point draft",
       [&] {
         tools()._set_tool_mode("fib");
         press(a);  // its release is lost
         tools()._set_tool_mode("hline");  // the open draft's kind still governs
         // The new press starts the draft over: t1 moves from bar 140 to bar 170 and the kind
         // stays fib. The later release at a then sets t2 to bar 140, and only one shape is
         // stored.
         press(b);
         ASSERT_TRUE(view_->_draft_shape.has_value());
         EXPECT_EQ((*view_->_draft_shape)["t1"], bar_time(170));
         release(a);
       },
       [&](size_t before) {
         ASSERT_EQ(shape_count(), before + 1);
         EXPECT_EQ(last_shape()["type"], "fib");
         EXPECT_EQ(last_shape()["t1"], bar_time(170));
         EXPECT_EQ(last_shape()["t2"], bar_time(140));
       }},
      {"a box drawn leftwards keeps t1 after t2",
       [&] {
         tools()._set_tool_mode("box");
         // The corners are stored in the order drawn, with bar 170 as t1 and bar 140 as t2. Code
         // that needs the left edge has to take the smaller time itself.
         drag(b, a);
       },
       [&](size_t before) {
         ASSERT_EQ(shape_count(), before + 1);
         EXPECT_GT(last_shape()["t1"].get<qint64>(), last_shape()["t2"].get<qint64>());
       }},
      {"Shift-drag lands a trend on 45 degrees",
       [&] {
         tools()._set_tool_mode("trend");
         press(a);
         // Shift goes down after the press, so the start is placed freely and only the moving end
         // is turned. The raw angle of about 30 degrees is nearer to 45 than to 0.
         held_.mods = Qt::ShiftModifier;
         move(a + QPoint(120, -70));
         release(a + QPoint(120, -70));
         // Released only after the commit, so that the move and the release both carry Shift, and
         // reset here because held_ is shared with the cases that follow.
         held_.mods = Qt::NoModifier;
       },
       [&](size_t before) {
         ASSERT_EQ(shape_count(), before + 1);
         const double angle = screen_angle(last_shape());
         // remainder gives the distance to the nearest multiple of 45, so 44 yields -1. A flat
         // line would pass this too, which is why the next check asks for more than 20 degrees.
         EXPECT_NEAR(std::remainder(angle, 45.0), 0.0, 2.0) << angle;
         EXPECT_GT(angle, 20.0);
       }},
      {"letting go of Shift lets the end follow the mouse",
       [&] {
         tools()._set_tool_mode("trend");
         press(a);
         held_.mods = Qt::ShiftModifier;
         move(a + QPoint(120, -70));
         held_.mods = Qt::NoModifier;
         // The modifiers are read anew on each move, so one more pixel without Shift is enough to
         // free the end.
         move(a + QPoint(121, -70));
         release(a + QPoint(121, -70));
       },
       [&](size_t before) {
         ASSERT_EQ(shape_count(), before + 1);
         // The price is compared with the one under the mouse at the release, to show that nothing
         // of the 45 degree position is left.
         const auto end = view_->_scene_to_point(QPointF(a + QPoint(121, -70)));
         EXPECT_NEAR(last_shape()["p2"].get<double>(), end->y(), 1e-9);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools()._set_tool_mode("pointer");
    // Shapes pile up from case to case, so each check compares with this count and not with a
    // fixed number.
    const size_t before = shape_count();
    c.act();
    c.check(before);
    // A failed ASSERT leaves only its own lambda and the loop goes on. Arming pointer would not
    // close an open draft, so the leftovers are cleared by hand before the next case.
    view_->_draft_shape.reset();
    tools()._clear_draft_preview();
    view_->_price_scale_drag_active = false;
  }
}

TEST_F(DraftingTest, FreehandSamplesMergeUntilTheMouseMovesOn) {
  tools()._set_tool_mode("marker");
  const QPoint a = scene_px(150, 10.0);
  press(a);
  EXPECT_EQ(draft_points(), 1u);
  // The first sample stays where the press put it, and a move of one pixel already adds a second.
  move(a + QPoint(1, 0));
  EXPECT_EQ(draft_points(), 2u);
  move(a + QPoint(1, 1));  // within the tolerances: the last sample follows
  EXPECT_EQ(draft_points(), 2u);
  const auto followed = view_->_scene_to_point(QPointF(a + QPoint(1, 1)));
  // A point is a pair of time and price, so [1][1] is the price of the second sample, which was
  // overwritten and not joined by a third.
  EXPECT_NEAR((*view_->_draft_shape)["points"][1][1].get<double>(), followed->y(), 1e-12);
  move(a + QPoint(40, 30));
  EXPECT_EQ(draft_points(), 3u);
  ASSERT_EQ(view_->_draft_preview_items.size(), 1);
  EXPECT_NE(dynamic_cast<FreehandStrokeItem*>(view_->_draft_preview_items.first()), nullptr);
  release(a + QPoint(40, 30));
  ASSERT_EQ(shape_count(), 1u);
  // The commit's time tolerance is read against seconds, so the 1 px step
  // (seconds apart) survives the simplification.
  const Json& pts = last_shape()["points"];
  // A bar time lies a whole number of 60 second steps from bar 0 and leaves a remainder of 0; a
  // sample 90.5 seconds on leaves 30.5.
  ASSERT_EQ(pts.size(), 3u);
  // Fractional times straight from the mouse, not bar times.
  EXPECT_NE(std::fmod(pts[1][0].get<double>() - static_cast<double>(bar_time(0)), 60.0), 0.0);
  EXPECT_EQ(view_->_tool_mode, "marker");
}

TEST_F(DraftingTest, AHeldButtonKeepsTheInteractionFlagAfterACommit) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held);
    // The release event itself always says that no button is down. What decides the flag after the
    // commit is the button state from the provider, so the two passes differ only in held_.
    held_.buttons = held ? Qt::LeftButton : Qt::NoButton;
    tools()._set_tool_mode("trend");
    const QPoint a = scene_px(150, 10.0);
    press(a);
    EXPECT_TRUE(view_->_drawing_interaction_active);
    release(a);
    EXPECT_EQ(view_->_drawing_interaction_active, held);
    // The first pass leaves the flag set, so without this reset the second could not show that its
    // own press set it.
    view_->_drawing_interaction_active = false;
  }
  held_.buttons = Qt::NoButton;
}

// All fourteen kinds drawn with the mouse: the payload then holds fourteen
// shapes, each in the form of its kind.
TEST_F(DraftingTest, AllFourteenKindsDrawnWithTheMouse) {
  QSignalSpy spy(view_->chart_bridge(), &NativeChartBridge::drawings_changed);
  const QStringList kinds = {"hline", "vline", "trend", "ray", "arrow", "box", "circle",
                             "text", "fib", "rr", "ruler", "marker", "pen", "path"};
  int row = 0;
  for (const QString& kind : kinds) {
    SCOPED_TRACE(kind.toStdString());
    // row goes up within this line, so the bars below use the new value: the first kind has price
    // 10.6 and bars 114 and 134, the last 9.56 and bars 166 and 186.
    const double price = 10.6 - 0.08 * row++;
    const QPoint a = scene_px(110 + 4 * row, price);
    const QPoint b = scene_px(130 + 4 * row, price - 0.2);
    tools()._set_tool_mode(kind);
    // These four are made by a click. The ray still passes the later check that t1 is before t2,
    // because its second point is set one bar on.
    if (kind == "hline" || kind == "vline" || kind == "ray" || kind == "text") {
      click(a);
    } else if (kind == "path") {
      click(a);
      click(b);
      click(scene_px(150, price));
      press(b, Qt::RightButton);
    } else {
      drag(a, b);
    }
    EXPECT_FALSE(view_->_draft_shape.has_value());
  }
  // One signal for each drawing: arming a tool, previews and the single vertices of the path must
  // not emit it.
  EXPECT_EQ(spy.size(), 14);
  // The exported text is parsed again, so the number types below are those a reader of the saved
  // state gets, not those held in memory.
  const auto payload = json_parse(view_->drawing_tools()->export_drawings_state());
  ASSERT_TRUE(payload.has_value());
  const Json& shapes = (*payload)["shapes"];
  ASSERT_EQ(shapes.size(), 14u);
  // is_number_integer rejects 5.0, while is_number takes both forms, so times must be written as
  // whole numbers and a price may be either.
  const auto is_whole = [](const Json& v) { return v.is_number_integer(); };
  const auto is_real = [](const Json& v) { return v.is_number(); };
  for (size_t i = 0; i < shapes.size(); ++i) {
    const Json& s = shapes[i];
    const QString kind = kinds.at(static_cast<int>(i));
    SCOPED_TRACE(kind.toStdString());
    EXPECT_EQ(s["type"], kind.toStdString());
    EXPECT_TRUE(QString::fromStdString(s["id"].get<std::string>()).startsWith("native-0-"));
    EXPECT_EQ(s["src"], 0);
    EXPECT_EQ(s["locked"], false);
    EXPECT_TRUE(s["style"].is_object());
    if (kind == "hline") {
      EXPECT_TRUE(is_real(s["p"]));
      EXPECT_FALSE(s.contains("t"));
    } else if (kind == "vline") {
      EXPECT_TRUE(is_whole(s["t"]));
    } else if (kind == "text") {
      EXPECT_TRUE(is_whole(s["t"]));
      EXPECT_TRUE(is_real(s["p"]));
      EXPECT_EQ(s["text"], "Text");
    } else if (kind == "pen" || kind == "marker" || kind == "path") {
      ASSERT_TRUE(s["points"].is_array());
      // A stroke may be thinned to its two ends, but the path has three separate clicked vertices
      // and must keep them all.
      EXPECT_GE(s["points"].size(), kind == "path" ? 3u : 2u);
      for (const Json& p : s["points"]) {
        // Times in point lists may be fractional, so they are held only to being numbers, unlike
        // t, t1 and t2.
        EXPECT_TRUE(p.is_array() && p.size() == 2 && is_real(p[0]) && is_real(p[1]));
      }
    } else {
      EXPECT_TRUE(is_whole(s["t1"]) && is_whole(s["t2"]));
      EXPECT_TRUE(is_real(s["p1"]) && is_real(s["p2"]));
      EXPECT_LT(s["t1"].get<qint64>(), s["t2"].get<qint64>());
    }
  }
  // Pen and marker stayed armed; the last path handed back to pointer.
  EXPECT_EQ(view_->_tool_mode, "pointer");
}

}  // namespace
}  // namespace orvanta::test

namespace orvanta::test {
namespace {

// A chart whose router calls are recorded: the context-menu guard and the
// drawing found under every press.
class GuardedView : public NativeChartView {
 public:
  GuardedView() : NativeChartView(&make_chart_companions) {}
  // Records the request without calling the base, so a test sees how often a guard was asked for
  // and for how long.
  void _arm_context_menu_guard(int ms) override { guards << ms; }
  QList<int> guards;
};

class HitEverywhere : public ChartDrawingTools {
 public:
  using ChartDrawingTools::ChartDrawingTools;
  // Ignores the position: once the chart has a shape, the first one is found under any press.
  std::optional<QString> _drawing_id_at_scene_pos(QPointF) const override {
    const Json& shapes = _view._drawings_payload()["shapes"];
    if (shapes.empty()) return std::nullopt;
    return QString::fromStdString(shapes.front()["id"].get<std::string>());
  }
  bool _focus_drawing_for_direct_interaction(const QString& id) override {
    calls << "focus " + id;
    return true;
  }
  void _on_drawing_single_clicked(const QString& id) override { calls << "clicked " + id; }
  QStringList calls;
};

class DraftingRouterTest : public DraftingTest {
 protected:
  // Calls ChartTest::SetUp and not that of DraftingTest, because the view is replaced afterwards
  // and the window has to be set up on the new one. The inherited TearDown still withdraws the
  // provider.
  void SetUp() override {
    ChartTest::SetUp();
    view_ = std::make_unique<GuardedView>();
    view_->resize(900, 560);
    view_->show();
    auto hit = std::make_unique<HitEverywhere>(*view_);
    // The raw pointer is taken before ownership moves to the view; it is for looking only and must
    // not outlive view_.
    hit_ = hit.get();
    view_->_install_test_companion(std::move(hit));
    InputStateProvider::install(&held_);
    show_fixed_window();
  }
  GuardedView& guarded_view() const { return static_cast<GuardedView&>(*view_); }
  HitEverywhere* hit_ = nullptr;
};

TEST_F(DraftingRouterTest, RightPressFinishingAPathArmsTheContextMenuGuard) {
  tools()._set_tool_mode("path");
  click(scene_px(140, 10.2));
  click(scene_px(160, 10.4));
  press(scene_px(160, 10.4), Qt::RightButton);
  // Comparing the whole list checks the 240 ms and also that the guard was armed just once, so the
  // clicks that placed vertices asked for none.
  EXPECT_EQ(guarded_view().guards, QList<int>{240});
  ASSERT_EQ(shape_count(), 1u);
  // A right press with no path tool and no path draft arms nothing.
  tools()._set_tool_mode("trend");
  press(scene_px(160, 10.4), Qt::RightButton);
  EXPECT_EQ(guarded_view().guards, QList<int>{240});
}

TEST_F(DraftingRouterTest, APressOnADrawingInADrawingModeDrawsANewOne) {
  tools()._append_shape(Json{{"type", "hline"}, {"p", 10.0}});
  for (const QString mode : {"trend", "hline", "text", "pen"}) {
    SCOPED_TRACE(mode.toStdString());
    hit_->calls.clear();
    const size_t before = shape_count();
    tools()._set_tool_mode(mode);
    if (mode == "trend" || mode == "pen") {
      drag(scene_px(140, 10.0), scene_px(150, 10.1));
    } else {
      click(scene_px(140, 10.0));
    }
    EXPECT_EQ(shape_count(), before + 1);
    EXPECT_EQ(last_shape()["type"], mode.toStdString());
    // Neither the focus nor the click handler was reached, so an armed tool takes the press before
    // the drawing under it can.
    EXPECT_TRUE(hit_->calls.isEmpty()) << hit_->calls.join(", ").toStdString();
  }
}

}  // namespace
}  // namespace orvanta::test
