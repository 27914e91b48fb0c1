// The chart's event router, hover, window hooks, price-scale drag, keyboard
// zoom, the zoom box and the timeframe quick input, driven by real events
// against recording companions.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_view_box.h"
#include "charting/view/price_axis.h"

namespace orvanta::test {
namespace {

// Answers per case and logs what the router asked of it.
class RecordingDrawingTools : public ChartDrawingTools {
 public:
  using ChartDrawingTools::ChartDrawingTools;
  // The answer comes from the case, because the router's own result for Ctrl+C depends on it: the
  // "copy refused" row expects the key to pass on, the "copy done" row expects it consumed.
  bool _copy_selected_shape_to_clipboard() override {
    calls << "copy";
    return copy_answer;
  }
  // The source is logged with the call, so a press in cursor mode reads "ruler cursor". Returning
  // true tells the router that the gesture was taken.
  bool _start_transient_ruler_preview(QPointF, const QString& source) override {
    calls << "ruler " + source;
    return true;
  }
  bool _finish_path_draft() override {
    calls << "finish path";
    return true;
  }
  // Logs the kind and builds no draft, so the view's draft state stays as the test left it.
  bool _begin_draft(const QString& kind, QPointF) override {
    calls << "draft " + kind;
    return true;
  }
  void _reset_transient_drawing_state_for_window_transition() override { calls << "reset"; }
  void _restore_after_window_transition() override { calls << "restore"; }
  void _request_undo_shortcut() override { calls << "undo"; }

  bool copy_answer = false;
  QStringList calls;
};

// Stands in for the trading companion. Unlike a plain log it also writes the drag flag back into
// the view, since the router works from view state and not from the companion alone.
class RecordingTradingTools : public ChartTradingTools {
 public:
  using ChartTradingTools::ChartTradingTools;
  // The position is rounded to whole pixels to keep the log entry readable; the test counts the
  // entries that contain "magic" and does not compare coordinates.
  bool _start_magic_trade_drag(QPointF p) override {
    calls << QStringLiteral("magic %1,%2").arg(qRound(p.x())).arg(qRound(p.y()));
    _view._magic_trade_drag_active = true;
    return true;
  }
  // Clears the drag flag but leaves _magic_trade_enabled alone. A test that finds the mode
  // switched off after a cancel therefore knows that the view did it, not this recorder.
  void _cancel_magic_trade_drag(bool) override {
    calls << "cancel magic";
    _view._magic_trade_drag_active = false;
  }
  void _collapse_managed_trade_action_menus() override { calls << "collapse"; }
  QStringList calls;
};

// Puts the two recorders into a real chart view and sends it input. The recorders belong to the
// view once installed; draw_ and trade_ are plain pointers for reading their logs and must not be
// deleted here.
class ChartInputTest : public ChartTest {
 protected:
  // The drawing recorder is made first because the trading recorder takes a reference to it.
  // Moving the unique_ptr does not move the object, so that reference and the raw pointers stay
  // good after the hand-over.
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_price_precision(5, 0.00001);
    view_->set_candles(make_bars(300));
    auto d = std::make_unique<RecordingDrawingTools>(*view_);
    auto t = std::make_unique<RecordingTradingTools>(*view_, *d);
    // Taken before the moves below, which leave d and t empty.
    draw_ = d.get();
    trade_ = t.get();
    view_->_install_test_companion(std::move(d));
    view_->_install_test_companion(std::move(t));
    // Bars 100 to 200 and prices 1.0 to 1.2: a span of 100 bars and 0.2, inside the 300 candles
    // loaded above. The expected numbers in several tests start from this range.
    set_view(100, 200, 1.0, 1.2);
    settle();
  }

  // A graphics view gets its mouse events on its viewport, so events are sent there and positions
  // are in viewport pixels.
  QWidget* viewport() const { return view_->plot_widget()->viewport(); }

  // Through the application, so that filters and the graphics view see it.
  void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // A release reports that nothing is held any more, while a press or move reports its button as
    // held, so a move reads as part of a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent ev(type, QPointF(pos), viewport()->mapToGlobal(QPointF(pos)), button, buttons, mods);
    // sendEvent delivers before it returns, so a test can check the effect on the next line and
    // the event can live on the stack.
    QApplication::sendEvent(viewport(), &ev);
  }
  // The middle of the SetUp range: (100 + 200) / 2 = 150 and (1.0 + 1.2) / 2 = 1.1, well away from
  // the axes and edges.
  QPoint data_point() const { return scene_px(150, 1.1); }
  // The axis rectangle is in scene coordinates, so its centre is mapped to the viewport pixels
  // that mouse() expects.
  QPoint axis_point() const {
    const QRectF r = view_->_right_axis_scene_rect();
    return view_->plot_widget()->mapFromScene(r.center());
  }

  RecordingDrawingTools* draw_ = nullptr;
  RecordingTradingTools* trade_ = nullptr;
};

// Key presses on the view: consumed or not, and what they did.
TEST_F(ChartInputTest, KeysFollowTheirRules) {
  // One key press with the state it meets and the outcome it should have. An empty call means that
  // the logs are not checked for that row, not that they must be empty.
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    bool magic;
    bool copy_answer;
    bool consumed;
    bool panel_open;
    QString call;
  };
  // Ctrl or Alt keeps a digit out of the quick input, Shift does not. Acting on a key and
  // consuming it are separate: Escape with nothing armed collapses the trade menus and is still
  // passed on.
  const QList<Case> cases = {
      {"digit", Qt::Key_5, Qt::NoModifier, "5", false, false, true, true, ""},
      {"ctrl digit", Qt::Key_5, Qt::ControlModifier, "5", false, false, false, false, ""},
      {"alt digit", Qt::Key_5, Qt::AltModifier, "5", false, false, false, false, ""},
      {"shift digit", Qt::Key_5, Qt::ShiftModifier, "5", false, false, true, true, ""},
      {"escape idle", Qt::Key_Escape, Qt::NoModifier, "", false, false, false, false, "collapse"},
      {"escape magic", Qt::Key_Escape, Qt::NoModifier, "", true, false, true, false, "cancel magic"},
      {"shift magic", Qt::Key_Shift, Qt::ShiftModifier, "", true, false, true, false, "cancel magic"},
      {"copy refused", Qt::Key_C, Qt::ControlModifier, "", false, false, false, false, "copy"},
      {"copy done", Qt::Key_C, Qt::ControlModifier, "", false, true, true, false, "copy"},
      {"undo", Qt::Key_Z, Qt::ControlModifier, "", false, false, true, false, "undo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts with the panel closed and the logs empty. Otherwise the panel opened by
    // "digit" would still be visible in "ctrl digit", which expects it closed.
    view_->_hide_tf_quick_input(false);
    draw_->calls.clear();
    trade_->calls.clear();
    view_->_magic_trade_enabled = c.magic;
    draw_->copy_answer = c.copy_answer;
    QKeyEvent ev(QEvent::KeyPress, c.key, c.mods, c.text);
    // The filter is called directly because its return value is what says whether the key was
    // consumed.
    EXPECT_EQ(view_->eventFilter(view_.get(), &ev), c.consumed);
    EXPECT_EQ(view_->_tf_quick_panel->isVisible(), c.panel_open);
    if (c.panel_open) {
      EXPECT_EQ(view_->_tf_quick_input->text(), c.text);
    }
    if (!c.call.isEmpty()) {
      // The row does not say which companion is meant, so either log will do, and further calls
      // beside the expected one are allowed.
      EXPECT_TRUE(draw_->calls.contains(c.call) || trade_->calls.contains(c.call));
    }
    if (c.magic) {
      // Cancelling has to disarm the mode as well as end a drag. The recorder touches only the
      // drag flag, so this checks the view's own part.
      EXPECT_FALSE(view_->_magic_trade_enabled);
    }
  }
}

TEST_F(ChartInputTest, PlusAndUnderscoreZoomTheTimeRange) {
  // The first key arrives through the viewport and the second through the view itself, so both
  // objects must be handled by the filter. Shift is set on both, as these characters need it on
  // many keyboards, and must not block the zoom.
  const double before = view_->_view_range()->x.span();
  QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, "+");
  EXPECT_TRUE(view_->eventFilter(viewport(), &plus));
  const double zoomed = view_->_view_range()->x.span();
  EXPECT_NEAR(zoomed, before * 0.88, 1e-6);
  QKeyEvent under(QEvent::KeyPress, Qt::Key_Underscore, Qt::ShiftModifier, "_");
  EXPECT_TRUE(view_->eventFilter(view_.get(), &under));
  // The two steps do not cancel out: 100 bars become 88, and 88 * 1.12 gives 98.56.
  EXPECT_NEAR(view_->_view_range()->x.span(), zoomed * 1.12, 1e-6);
}

// Left presses on the viewport and who takes them.
TEST_F(ChartInputTest, PressesGoToTheGestureFirstInLine) {
  const QPoint data = data_point();
  // Magic armed: its drag starts at the point and nothing reaches the scene.
  view_->_magic_trade_enabled = true;
  mouse(QEvent::MouseButtonPress, data, Qt::LeftButton);
  // Exactly one drag start, so the press was not handled twice on its way through the filters and
  // the graphics view.
  ASSERT_EQ(trade_->calls.filter("magic").size(), 1);
  EXPECT_FALSE(view_->_price_scale_drag_active);
  EXPECT_TRUE(draw_->calls.filter("ruler").isEmpty());
  mouse(QEvent::MouseButtonRelease, data, Qt::LeftButton);
  view_->_magic_trade_enabled = false;
  // The recorder clears the drag flag only when asked to cancel, so both flags are put back by
  // hand before the next gesture on the same view.
  view_->_magic_trade_drag_active = false;

  // Cursor mode: the ruler, also with Ctrl+Shift, and no zoom box.
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
    draw_->calls.clear();
    view_->_tool_mode = "cursor";
    mouse(QEvent::MouseButtonPress, data, Qt::LeftButton, mods);
    // Compares the whole log, so a second companion call from the same press would fail too.
    EXPECT_EQ(draw_->calls, QStringList{"ruler cursor"});
    EXPECT_FALSE(view_->_zoom_box_active);
    mouse(QEvent::MouseButtonRelease, data, Qt::LeftButton, mods);
  }

  // Pointer with Ctrl+Shift: the zoom box; on the price axis the price-scale drag.
  view_->_tool_mode = "pointer";
  mouse(QEvent::MouseButtonPress, data, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(view_->_zoom_box_active);
  EXPECT_TRUE(view_->_zoom_box_band->isVisible());
  // Cancelled rather than released, so no zoom is applied and the axis press below meets an
  // unchanged range.
  view_->_cancel_zoom_box();
  // The same button and modifiers as the zoom box above. Only the place differs, and on the axis
  // the price-scale drag comes first.
  mouse(QEvent::MouseButtonPress, axis_point(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(view_->_zoom_box_active);
  EXPECT_TRUE(view_->_price_scale_drag_active);
  // Horizontal mouse handling is off during the drag, so pulling on the scale cannot shift the
  // time range as well.
  EXPECT_FALSE(view_->view_box()->mouseEnabledX());
  mouse(QEvent::MouseButtonRelease, axis_point(), Qt::LeftButton);
  EXPECT_FALSE(view_->_price_scale_drag_active);
  // After the drag, vertical panning stays unlocked; the zoom box test shows that a view reset
  // locks it again.
  EXPECT_TRUE(view_->_vertical_pan_unlocked);
  EXPECT_TRUE(view_->view_box()->mouseEnabledY());

  // Middle button toggles pointer and cursor.
  mouse(QEvent::MouseButtonPress, data, Qt::MiddleButton);
  EXPECT_EQ(view_->_tool_mode, "cursor");
  mouse(QEvent::MouseButtonRelease, data, Qt::MiddleButton);
  // The toggle happens on the press. The release in between ends the first click, so this counts
  // as a new one.
  mouse(QEvent::MouseButtonPress, data, Qt::MiddleButton);
  EXPECT_EQ(view_->_tool_mode, "pointer");
  mouse(QEvent::MouseButtonRelease, data, Qt::MiddleButton);

  // A right press in path mode finishes the path and is consumed.
  view_->_tool_mode = "path";
  // Earlier steps have logged ruler calls, and the comparison below is with the whole log.
  draw_->calls.clear();
  mouse(QEvent::MouseButtonPress, data, Qt::RightButton);
  EXPECT_EQ(draw_->calls, QStringList{"finish path"});
}

TEST_F(ChartInputTest, ZoomBoxZoomsOrRefuses) {
  // Returns a copy of the range, so a value saved before a gesture does not change along with the
  // view.
  const auto range = [&] { return *view_->_view_range(); };
  const Qt::KeyboardModifiers cs = Qt::ControlModifier | Qt::ShiftModifier;
  // Letting go of Ctrl cancels at the next move.
  mouse(QEvent::MouseButtonPress, scene_px(120, 1.15), Qt::LeftButton, cs);
  ASSERT_TRUE(view_->_zoom_box_active);
  // The left button is still down and Shift is still held; the missing Ctrl alone ends the box.
  mouse(QEvent::MouseMove, scene_px(160, 1.05), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_FALSE(view_->_zoom_box_active);
  EXPECT_FALSE(view_->_zoom_box_band->isVisible());

  // 11 px wide: nothing.
  const auto before = range();
  const QPoint o = scene_px(150, 1.15);
  ASSERT_TRUE(view_->_start_zoom_box(o));
  // An offset of 10 covers 11 pixels when both ends are counted. The height of 80 is ample, so the
  // width is what gets the box refused.
  view_->_finish_zoom_box(o + QPoint(10, 80));
  EXPECT_EQ(range().x.lo, before.x.lo);
  // A refused box must leave no lock behind, or the chart would be treated as zoomed by hand
  // although nothing moved.
  EXPECT_FALSE(view_->_manual_y_zoom_locked);
  // Narrower than a bar (bars are 9 px here at 100 bars over ~840 px? use a
  // zoomed view so 20 px is less than one bar).
  set_view(150, 154, 1.0, 1.2);
  const auto narrow_before = range();
  ASSERT_TRUE(view_->_start_zoom_box(scene_px(151, 1.15)));
  // Four bars over some 840 px make about 210 px per bar, so 20 px is about a tenth of a bar. It
  // is wider than the box refused above, which leaves the bar rule as the reason.
  view_->_finish_zoom_box(scene_px(151, 1.15) + QPoint(20, 80));
  EXPECT_EQ(range().x.lo, narrow_before.x.lo);
  EXPECT_FALSE(view_->_manual_y_zoom_locked);

  // A near-flat box: the time range and one minimum move above and below.
  set_view(100, 200, 1.0, 1.2);
  view_->set_price_precision(5, 0.00001);
  const QPoint a = scene_px(120, 1.1);
  ASSERT_TRUE(view_->_start_zoom_box(a));
  // The box spans bars 120 to 160, above the 24-bar minimum, but is just 12 px tall.
  view_->_finish_zoom_box(QPoint(scene_px(160, 1.1).x(), a.y() + 12));
  const auto zoomed = range();
  // The corners are whole pixels and a bar is about 8 px wide here, so rounding can shift an edge
  // by a fraction of a bar.
  EXPECT_NEAR(zoomed.x.lo, 120, 0.2);
  EXPECT_NEAR(zoomed.x.hi, 160, 0.2);
  EXPECT_TRUE(view_->_manual_y_zoom_locked);
  EXPECT_FALSE(view_->_zoom_box_band->isVisible());

  // A view reset clears the lock and refits after the event.
  view_->reset_view_to_chart_end();
  // Checked with no event processing in between: the flags must fall within the call itself, even
  // though the refit comes later.
  EXPECT_FALSE(view_->_manual_y_zoom_locked);
  EXPECT_FALSE(view_->_vertical_pan_unlocked);
}

TEST_F(ChartInputTest, ZoomBoxIsRefusedWithADraft) {
  // A bare type without any points is already enough to count as a draft.
  view_->_draft_shape = Json::object({{"type", "trend"}});
  EXPECT_FALSE(view_->_start_zoom_box(QPoint(100, 100)));
  EXPECT_FALSE(view_->_zoom_box_active);
  view_->_draft_shape.reset();
}

TEST_F(ChartInputTest, PriceScaleAreaIsAtLeast56PixelsWide) {
  // The first number is the axis width set, the second the width of the area that should react,
  // max(axis, 56). With an axis of 40 the area reaches 16 px into the plot.
  for (const auto& [axis, area] : QList<std::pair<double, double>>{{70, 70}, {40, 56}}) {
    SCOPED_TRACE(axis);
    view_->_right_axis->setWidth(axis);
    settle();
    const QRectF r = view_->_right_axis_scene_rect();
    // Makes sure that the layout really took the requested width; without that the probes below
    // would be measured from the wrong size.
    ASSERT_NEAR(r.width(), axis, 0.5);
    const double y = r.center().y();
    // The area is measured leftwards from the axis's right edge. The two probes sit 1.5 px on
    // either side of its border, far enough apart to absorb the 0.5 px tolerance above.
    EXPECT_TRUE(view_->_is_in_price_scale_area(QPointF(r.right() - area + 1.5, y)));
    EXPECT_FALSE(view_->_is_in_price_scale_area(QPointF(r.right() - area - 1.5, y)));
  }
  view_->set_price_scale_visible(false);
  EXPECT_FALSE(view_->_is_in_price_scale_area(QPointF(890, 200)));
}

TEST_F(ChartInputTest, PriceScaleDragScalesTheSpanAroundItsCentre) {
  const double h = viewport()->height();
  // A start range, a vertical drag in pixels and the price span that must result.
  struct Case {
    double low, high, dy, span;
  };
  // With this precision a flat start range counts as 0.01 high, so the last case expects 0.01 *
  // 3.2 = 0.032.
  view_->set_price_precision(2, 0.01);
  // The factor is 1 + 2.2 * dy / height, held between 0.12 and 8. A full height down gives 3.2, 40
  // % up gives 1 - 0.88 = 0.12, and ten heights would give 23 and are cut to 8.
  const QList<Case> cases = {
      {1.0, 1.2, h, 0.2 * 3.2},       // full height down
      {1.0, 1.2, -0.4 * h, 0.2 * 0.12},  // 40 % up: the floor
      {1.0, 1.2, 10 * h, 0.2 * 8.0},  // never past 8
      {1.1, 1.1, h, 0.01 * 3.2},      // zero-height start still scales
  };
  for (const Case& c : cases) {
    // Origin and start range are set by hand in place of a press. The result is worked out from
    // them and not from the current range, so the cases do not build on each other.
    view_->_price_scale_drag_origin = QPointF(880, 100);
    view_->_price_scale_drag_start_range = std::make_pair(c.low, c.high);
    view_->_apply_price_scale_drag(QPointF(880, 100 + c.dy));
    const auto r = *view_->_view_range();
    EXPECT_NEAR(r.y.span(), c.span, 1e-9);
    EXPECT_NEAR((r.y.lo + r.y.hi) / 2, (c.low + c.high) / 2, 1e-9);
    // The time range must stay exactly as it was, hence no tolerance.
    EXPECT_EQ(r.x.lo, 100);
  }
  // Without a start range nothing changes.
  const auto before = *view_->_view_range();
  view_->_price_scale_drag_start_range.reset();
  view_->_apply_price_scale_drag(QPointF(880, 500));
  EXPECT_EQ(view_->_view_range()->y.lo, before.y.lo);
}

TEST_F(ChartInputTest, KeyboardZoomStepsAndLimits) {
  // At the minimum range it stays.
  set_view(100, 124, 1.0, 1.2);
  // True zooms in and false zooms out. At 24 bars a step inwards would go below the minimum, so
  // the range is left alone.
  view_->_apply_keyboard_zoom(true);
  EXPECT_NEAR(view_->_view_range()->x.span(), 24, 1e-6);
  // Wheel speed 4: 36 % per step.
  set_view(100, 300, 1.0, 1.2);
  view_->_wheel_zoom_speed = 4.0;
  view_->_apply_keyboard_zoom(false);
  // 200 * 1.36 = 272. The steps in the plus and underscore test are 12 %, so the wheel speed
  // setting applies to the keyboard as well.
  EXPECT_NEAR(view_->_view_range()->x.span(), 272, 1e-6);
  // The zoom keeps the middle of the range: 200 - 136 = 64 and 200 + 136 = 336, which may run past
  // the last candle.
  EXPECT_NEAR(view_->_view_range()->x.lo + view_->_view_range()->x.span() / 2, 200, 1e-6);
  view_->_apply_keyboard_zoom(true);
  EXPECT_NEAR(view_->_view_range()->x.span(), 272 * 0.64, 1e-6);
}

TEST_F(ChartInputTest, LeavingThePlotHidesTheCrosshairOnce) {
  view_->_tool_mode = "cursor";
  QSignalSpy spy(view_->chart_bridge(), &NativeChartBridge::crosshair_moved);
  view_->_on_mouse_moved(QPointF(scene_px(150, 1.1)));
  ASSERT_GE(spy.size(), 1);
  // The signal's fifth argument tells whether the crosshair is shown.
  EXPECT_TRUE(spy.last().at(4).toBool());
  // Cleared so that the count below covers just the move out of the plot.
  spy.clear();
  view_->_on_mouse_moved(QPointF(-50, -50));
  ASSERT_EQ(spy.size(), 1);
  EXPECT_FALSE(spy.first().at(4).toBool());
  // The remembered position must go too, or later hover work would still use a point that the
  // mouse has left.
  EXPECT_FALSE(view_->_hover_scene_mouse_pos.has_value());
}

TEST_F(ChartInputTest, WindowDeactivationResetsAtOnceActivationRestoresLater) {
  // A second top-level window is needed to take the activation away from the chart. Not every
  // platform allows that, hence the skip below.
  QWidget other;
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  QApplication::processEvents();
  if (view_->isActiveWindow()) GTEST_SKIP() << "the platform keeps the chart window active";
  // Real activation changes during processEvents may already have been logged; what counts is the
  // event sent next.
  draw_->calls.clear();
  // The event itself does not say in which direction activation changed, so the view has to be
  // truly inactive at this point for it to mean a deactivation.
  QEvent deactivate(QEvent::ActivationChange);
  QApplication::sendEvent(view_.get(), &deactivate);
  EXPECT_EQ(draw_->calls, QStringList{"reset"});

  view_->activateWindow();
  QApplication::processEvents();
  draw_->calls.clear();
  ASSERT_TRUE(view_->isActiveWindow());
  QEvent activate(QEvent::ActivationChange);
  QApplication::sendEvent(view_.get(), &activate);
  // Nothing may happen inside the event itself; the restore runs when the event loop next turns,
  // which processEvents brings about.
  EXPECT_TRUE(draw_->calls.isEmpty());
  QApplication::processEvents();
  // A looser check than for the reset, since other calls may be logged during the same turn.
  EXPECT_TRUE(draw_->calls.contains("restore"));
}

TEST_F(ChartInputTest, QuickInputAppliesOnlyValidTimeframes) {
  QSignalSpy spy(view_->chart_bridge(), &NativeChartBridge::timeframe_minutes_requested);
  struct Case {
    QString typed;
    int emitted;  // 0: nothing
  };
  // 7 is a number but not a timeframe on offer, and 10080 is a week in minutes (7 * 24 * 60). The
  // last row types an Arabic-Indic five, which must be read as 5.
  const QList<Case> cases = {{"15", 15}, {"7", 0}, {"0", 0}, {"10080", 10080}, {QString::fromUtf8("٥"), 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    spy.clear();
    view_->_show_tf_quick_input(c.typed);
    ASSERT_TRUE(view_->_tf_quick_panel->isVisible());
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return goes to the input, which has the typed text, not to the view as in the key test.
    QApplication::sendEvent(view_->_tf_quick_input, &ret);
    // The panel closes and empties for refused entries as well, so old text cannot turn up at the
    // next opening.
    EXPECT_FALSE(view_->_tf_quick_panel->isVisible());
    EXPECT_TRUE(view_->_tf_quick_input->text().isEmpty());
    if (c.emitted) {
      ASSERT_EQ(spy.size(), 1);
      EXPECT_EQ(spy.first().at(0).toInt(), c.emitted);
    } else {
      EXPECT_EQ(spy.size(), 0);
    }
  }
}

TEST_F(ChartInputTest, QuickPanelWidgetsPlacementAndClicks) {
  EXPECT_EQ(view_->_tf_quick_hint->objectName(), "nativeTfQuickHint");
  EXPECT_EQ(view_->_tf_quick_hint->text(), "Timeframe (min)");
  EXPECT_EQ(view_->_tf_quick_input->objectName(), "nativeTfQuickInput");
  // Five characters are just enough for 10080.
  EXPECT_EQ(view_->_tf_quick_input->maxLength(), 5);
  EXPECT_EQ(view_->_tf_quick_input->placeholderText(), "1 / 15 / 60");
  // Typing through the input: a sixth character is refused.
  view_->_show_tf_quick_input("1008");
  for (const char* ch : {"0", "1"}) {
    // The digit key codes follow one another, so '1' gives Key_0 + 1. The text is passed as well
    // because a line edit inserts the event's text, not its key code.
    QKeyEvent ev(QEvent::KeyPress, Qt::Key_0 + (ch[0] - '0'), Qt::NoModifier, ch);
    QApplication::sendEvent(view_->_tf_quick_input, &ev);
  }
  EXPECT_EQ(view_->_tf_quick_input->text(), "10080");

  const QRect g = view_->_tf_quick_panel->geometry();
  EXPECT_GE(g.width(), 150);
  EXPECT_GE(g.height(), 74);
  // Twice the left edge plus the width should equal the viewport width. Doubling avoids halves: a
  // panel of 150 in a viewport of 601 sits at 225, and 450 + 150 = 600 is off by the allowed 1.
  const auto centred = [&] {
    const QRect r = view_->_tf_quick_panel->geometry();
    EXPECT_LE(std::abs(2 * r.x() + r.width() - viewport()->width()), 1);
    EXPECT_LE(std::abs(2 * r.y() + r.height() - viewport()->height()), 1);
  };
  centred();
  // Odd sizes, to bring rounding into play. The panel has to follow the resize without being shown
  // again.
  view_->resize(701, 433);
  settle();
  centred();

  // A click inside keeps it; outside closes it.
  mouse(QEvent::MouseButtonPress, view_->_tf_quick_panel->geometry().center(), Qt::LeftButton);
  // The press was sent to the viewport at a point under the panel, so it is the router that must
  // see that the point lies inside.
  EXPECT_TRUE(view_->_tf_quick_panel->isVisible());
  mouse(QEvent::MouseButtonRelease, view_->_tf_quick_panel->geometry().center(), Qt::LeftButton);
  // A corner of the viewport, far from the centred panel.
  mouse(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
  EXPECT_FALSE(view_->_tf_quick_panel->isVisible());
  mouse(QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton);
}

// A scripted Ctrl+Shift box and a price-scale drag on an offscreen chart: the
// candles come out zoomed and stretched. Set ORVANTA_GRAB_DIR to keep the
// pictures.
TEST_F(ChartInputTest, GrabbedChartShowsZoomedAndStretchedCandles) {
  // Counts pixels close to the up or down candle colour. The area is drawn in by 2 px to keep the
  // plot's border out of the count.
  const auto candle_pixels = [&](const QImage& img) {
    const QRect area = view_->_plot_data_scene_rect().toAlignedRect().adjusted(2, 2, -2, -2);
    return count_color(img, area, QColor(view_->_chart_up_color()), 30) +
           count_color(img, area, QColor(view_->_chart_down_color()), 30);
  };
  const QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR");
  const QImage before = grab_plot();
  const Qt::KeyboardModifiers cs = Qt::ControlModifier | Qt::ShiftModifier;
  // The box over bars 130..170 (more than the 24-bar minimum) and the prices they span.
  double low = 1e9, high = -1e9;
  for (int i = 130; i <= 170; ++i) {
    low = std::min(low, view_->_all_candles.at(i).low);
    high = std::max(high, view_->_all_candles.at(i).high);
  }
  // One price span is left free above and below, so the box covers the middle third of the view
  // and both of its corners can be reached with the mouse.
  set_view(100, 200, low - (high - low), high + (high - low));
  settle();
  const QImage wide = grab_plot();
  // Scene y grows downwards, so the high price gives the top left corner and the low price the
  // bottom right.
  const QPoint a = scene_px(130, high);
  const QPoint b = scene_px(170, low);
  mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, cs);
  mouse(QEvent::MouseMove, (a + b) / 2, Qt::LeftButton, cs);
  mouse(QEvent::MouseMove, b, Qt::LeftButton, cs);
  mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, cs);
  const auto boxed = *view_->_view_range();
  EXPECT_NEAR(boxed.x.lo, 130, 0.5);
  EXPECT_NEAR(boxed.x.hi, 170, 0.5);
  EXPECT_TRUE(view_->_manual_y_zoom_locked);
  const QImage zoomed = grab_plot();

  // Drag the price scale up by a fifth of the height: the span narrows.
  const QPoint start = axis_point();
  const QPoint end = start - QPoint(0, viewport()->height() / 5);
  mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
  mouse(QEvent::MouseMove, end, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, end, Qt::LeftButton);
  const auto stretched_range = *view_->_view_range();
  // A fifth of the height upwards gives 1 - 0.44 = 0.56 of the boxed span. The tolerance covers
  // the integer division that cut the drag to whole pixels.
  EXPECT_NEAR(stretched_range.y.span(), boxed.y.span() * (1 - 0.2 * 2.2), boxed.y.span() * 0.02);
  EXPECT_EQ(stretched_range.x.lo, boxed.x.lo);
  const QImage stretched = grab_plot();
  if (!dir.isEmpty()) {
    before.save(QDir(dir).filePath("input_before.png"));
    zoomed.save(QDir(dir).filePath("input_zoom_box.png"));
    stretched.save(QDir(dir).filePath("input_price_scale.png"));
  }
  // The boxed bars now fill the plot: 40 bars instead of 100 across and about a third of the price
  // span, so candles cover more pixels. Narrowing the span to 0.56 then makes them taller still.
  EXPECT_GT(candle_pixels(zoomed), candle_pixels(wide));
  EXPECT_GT(candle_pixels(stretched), candle_pixels(zoomed));
}

// One-click tools build their drawing on a press and hand back to pointer.
TEST_F(ChartInputTest, OneClickToolsAddTheirDrawing) {
  // The M5 timeframe sets the distance between the ray's two points, checked as 300 seconds below.
  view_->set_context("EURUSD", "M5");
  const int bar = 150;
  const qint64 bar_time = view_->_all_candles.at(bar).time;
  for (const QString mode : {"hline", "ray", "vline", "text"}) {
    SCOPED_TRACE(mode.toStdString());
    // Goes through the tools' own setter, since the previous round has handed the mode back to
    // pointer.
    view_->drawing_tools()->_set_tool_mode(mode);
    ASSERT_EQ(view_->_tool_mode, mode);
    const QPoint at = scene_px(bar, 1.1);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    EXPECT_EQ(view_->_tool_mode, "pointer");
    // The new drawing is left selected, and that is how the test learns its id.
    ASSERT_TRUE(view_->_selected_drawing_id.has_value());
    const Json* shape = view_->drawing_tools()->_shape_by_id(*view_->_selected_drawing_id);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->value("type", ""), mode.toStdString());
    // The fallback is true on purpose: a shape without the key would fail, so "locked" must be
    // written out as false.
    EXPECT_EQ(shape->value("locked", true), false);
    EXPECT_TRUE(shape->contains("style"));
    if (mode == "hline") {
      // The click lands on a whole pixel, so the price can be slightly off 1.1.
      EXPECT_NEAR(shape->value("p", 0.0), 1.1, 0.001);
    }
    if (mode == "vline") {
      EXPECT_NEAR(static_cast<double>(shape->value("t", qint64(0))), bar_time, 60);
    }
    if (mode == "ray") {
      // One timeframe (5 minutes) between its two points.
      EXPECT_EQ(shape->value("t2", qint64(0)) - shape->value("t1", qint64(0)), 300);
      // Equal prices make the ray level. The value is the same for both points, so it is compared
      // exactly.
      EXPECT_EQ(shape->value("p2", 0.0), shape->value("p1", 0.0));
    }
    if (mode == "text") {
      EXPECT_EQ(shape->value("text", ""), "Text");
    }
  }
}

TEST_F(ChartInputTest, QuickInputClosesOnTheTurnAfterLosingFocus) {
  view_->activateWindow();
  view_->_show_tf_quick_input("3");
  // Lets the focus changes from activating and opening settle first, so that the event below is
  // the one being tested.
  QApplication::processEvents();
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(view_->_tf_quick_input, &out);
  // Still open straight after the event: closing waits for the next turn of the event loop, which
  // the following processEvents runs.
  EXPECT_TRUE(view_->_tf_quick_panel->isVisible());
  QApplication::processEvents();
  EXPECT_FALSE(view_->_tf_quick_panel->isVisible());
  EXPECT_TRUE(view_->_tf_quick_input->text().isEmpty());
}

}  // namespace
}  // namespace orvanta::test
