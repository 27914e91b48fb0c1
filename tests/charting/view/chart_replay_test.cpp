/*
 * Drives chart replay on a real view and checks what the user and other listeners would see: the
 * bars left showing, the visible range, the toolbar and the replay events sent through the chart
 * bridge. Most tests share a fixture that loads 300 one-minute bars, fixes the view and then
 * starts recording events. Replay is entered through direct calls, through mouse events sent to
 * the plot's viewport or through the toolbar's buttons, and all of these end in the same view
 * state. Recorded events pile up until a test clears them, so expected lists depend on where the
 * last clear stands.
 */
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "chart_fixture.h"
#include "charting/canvas/infinite_line_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/region_item.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_view_box.h"
#include "charting/view/replay_controls.h"
#include "charting/view/time_axis_overlay_item.h"

namespace orvanta::test {
namespace {

// Time of bar 0 in these tests. It lies 20 seconds into a minute, so labels cut to the minute read
// 22:13 for it.
constexpr qint64 T = 1700000000;  // 2023-11-14 22:13:20 UTC

// One recorded replay event, reduced to the name and bar time. The equality lets whole lists be
// compared, so a missing, extra or misordered event fails a test.
struct Event {
  QString name;
  qint64 time;
  bool operator==(const Event&) const = default;
};

// GoogleTest finds this by argument lookup and prints a failed comparison as, for example,
// tick@1700000060 instead of raw bytes.
void PrintTo(const Event& e, std::ostream* os) { *os << e.name.toStdString() << "@" << e.time; }

// Fixture with 300 bars, indices 0 to 299, and a view showing bars 100 to 200. Some tests call
// SetUp again inside a loop to give every case a new start.
class ReplayTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(5, 0.00001);
    view_->set_time_zone("UTC");
    view_->set_candles(make_bars(300, T));
    settle();
    view_->_manual_y_zoom_locked = true;
    set_view(100, 200, 1.09, 1.11);
    settle();
    // Made last, so nothing emitted while the bars load is counted. On a repeated SetUp this also
    // replaces the spy with one on the current view's bridge.
    spy_ = std::make_unique<QSignalSpy>(view_->chart_bridge(), &NativeChartBridge::replay_event);
  }

  // Must match the spacing of the loaded bars: bar 10 is at T + 600.
  qint64 time_at(int i) const { return T + i * 60; }
  // Reads the spy without emptying it, and checks on the way that every event carries the
  // context's symbol and timeframe.
  QList<Event> events() const {
    QList<Event> out;
    for (const auto& args : *spy_) {
      EXPECT_EQ(args.at(0).toString(), "EURUSD");
      EXPECT_EQ(args.at(1).toString(), "M1");
      out.append({args.at(2).toString(), args.at(3).toLongLong()});
    }
    return out;
  }
  ReplayControls* controls() const { return view_->_replay_controls; }
  canvas::Range x() const { return view_->_view_range()->x; }
  QWidget* viewport() const { return view_->plot_widget()->viewport(); }
  // Viewport pixel of a bar index. The price 1.10 is the middle of the 1.09 to 1.11 range the
  // tests set, so the point falls inside the plot as long as the bar is in view.
  QPoint viewport_px(double x) const {
    return view_->plot_widget()->mapFromScene(QPointF(scene_px(x, 1.10)));
  }
  // Sends the event straight to the viewport, and its handlers have run on return. The held
  // buttons are set for a press alone: a release reports the button as already up, and a move
  // without a button is a plain hover.
  void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent ev(type, QPointF(pos), viewport()->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &ev);
  }

  std::unique_ptr<QSignalSpy> spy_;
};

// Uses the base fixture, which gets no candles here. Each way into replay, and both steps, must
// leave the state untouched and emit nothing.
TEST_F(ChartTest, ReplayOnAnEmptyChartDoesNothing) {
  QSignalSpy spy(view_->chart_bridge(), &NativeChartBridge::replay_event);
  view_->enter_chart_replay_select_mode();
  EXPECT_FALSE(view_->_replay.selecting);
  EXPECT_FALSE(view_->_selection_line->isVisible());
  view_->start_chart_replay_at_index(3);
  view_->start_chart_replay_at_time(T);
  view_->sync_chart_replay_to_time(T);
  EXPECT_FALSE(view_->_replay_step_forward());
  view_->_replay_step_back();
  EXPECT_FALSE(view_->_replay.active);
  EXPECT_TRUE(view_->_replay_controls->isHidden());
  EXPECT_EQ(spy.count(), 0);
}

// The selection line follows the pointer through the router; the click starts
// at the bar under it, keeps the view and shows the toolbar.
TEST_F(ReplayTest, SelectionFollowsThePointerAndTheClickStartsThere) {
  struct Case {
    const char* name;
    std::optional<QPoint> default_position;
    QPoint want_toolbar;
  };
  const Case cases[] = {
      {"panel position", QPoint(300, 40), QPoint(300, 40)},
      {"no panel position", std::nullopt, QPoint(20, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once; running it per case drops the earlier case's
    // replay, toolbar position and events.
    SetUp();
    if (c.default_position) {
      view_->set_replay_controls_default_position(c.default_position->x(), c.default_position->y());
    }
    view_->enter_chart_replay_select_mode();
    ASSERT_TRUE(view_->_replay.selecting);
    EXPECT_TRUE(view_->_selection_line->isVisible());
    for (const int bar : {150, 163}) {
      mouse(QEvent::MouseMove, viewport_px(bar));
      // The preview may be updated after the event handler returns, so the test waits for it
      // instead of reading it at once.
      ASSERT_TRUE(QTest::qWaitFor([&] { return view_->_replay_preview_index == bar; }, 3000)) << bar;
      EXPECT_DOUBLE_EQ(view_->_selection_line->value(), bar);
      EXPECT_TRUE(view_->_replay_selection_axis_overlay->isVisible());
      EXPECT_EQ(view_->_replay_selection_axis_overlay->time_value(), time_at(bar));
      EXPECT_EQ(view_->_replay_selection_axis_overlay->time_text(), view_->_format_crosshair_time_value(time_at(bar)));
    }
    const canvas::Range before = x();
    mouse(QEvent::MouseButtonPress, viewport_px(163), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, viewport_px(163), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view_->_replay.active);
    EXPECT_FALSE(view_->_replay.selecting);
    EXPECT_EQ(view_->_replay.current_index, 163);
    // The replay bar itself stays visible: indices 0 to 163 make 164 candles.
    EXPECT_EQ(view_->_current_candles.size(), 164);
    EXPECT_NEAR(x().lo, before.lo, 1e-6);
    EXPECT_NEAR(x().hi, before.hi, 1e-6);
    EXPECT_FALSE(view_->_selection_line->isVisible());
    EXPECT_FALSE(view_->_replay_mask->isVisible());
    EXPECT_TRUE(controls()->isVisible());
    EXPECT_EQ(controls()->pos(), c.want_toolbar);
    EXPECT_EQ(events(), (QList<Event>{{"started", time_at(163)}}));
  }
}

// Times outside the data are clamped to the first or last bar, and T + 630 falls between bars 10
// and 11 and gives 10. The cases start one after another without a stop, and the single expected
// event shows that a restart does not report a stop first.
TEST_F(ReplayTest, StartAtATimeTakesTheLastBarAtOrBeforeIt) {
  struct Case {
    const char* name;
    qint64 time;
    int want_index;
  };
  const Case cases[] = {
      {"before the first bar", T - 3600, 0},
      {"on a bar", T + 10 * 60, 10},
      {"between two bars", T + 10 * 60 + 30, 10},
      {"after the last bar", T + 1000 * 60, 299},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spy_->clear();
    view_->start_chart_replay_at_time(c.time, {.preserve_view = true});
    EXPECT_EQ(view_->_replay.current_index, c.want_index);
    EXPECT_EQ(events(), (QList<Event>{{"started", time_at(c.want_index)}}));
  }
}

// The two ends differ. A forward step at the last bar returns false and emits nothing, while a
// back step at bar 0 stays there but still emits a tick for it.
TEST_F(ReplayTest, StepsMoveOneBarAndStopAtTheEnds) {
  view_->start_chart_replay_at_index(298, {.preserve_view = true});
  // Drops the started event, leaving the ticks alone to compare.
  spy_->clear();
  EXPECT_TRUE(view_->_replay_step_forward());
  EXPECT_EQ(view_->_current_candles.size(), 300);
  EXPECT_FALSE(view_->_replay_step_forward()) << "at the last bar";
  EXPECT_EQ(events(), (QList<Event>{{"tick", time_at(299)}}));

  view_->start_chart_replay_at_index(1, {.preserve_view = true});
  spy_->clear();
  view_->_replay_step_back();
  view_->_replay_step_back();
  EXPECT_EQ(view_->_replay.current_index, 0);
  EXPECT_EQ(view_->_current_candles.size(), 1);
  EXPECT_EQ(events(), (QList<Event>{{"tick", time_at(0)}, {"tick", time_at(0)}}));

  // The toolbar's buttons reach the same steps.
  spy_->clear();
  controls()->next_button()->click();
  controls()->prev_button()->click();
  EXPECT_EQ(events(), (QList<Event>{{"tick", time_at(1)}, {"tick", time_at(0)}}));
}

TEST_F(ReplayTest, SpeedSetsTheStepIntervalAtOnce) {
  struct Case {
    int speed;
    int want_ms;
    int want_checked;  // the speed button left checked, 0 for none
  };
  // The interval is 700 ms divided by the speed: 3 gives 233 and 10 gives 70. Speed 0 counts as 1,
  // and 20 would give 35 but is held at 60; having no button of its own, it leaves all three
  // unchecked.
  const Case cases[] = {{1, 700, 1}, {3, 233, 3}, {10, 70, 10}, {0, 700, 1}, {20, 60, 0}};
  view_->start_chart_replay_at_index(10, {.preserve_view = true});
  view_->_toggle_replay_play();
  ASSERT_TRUE(view_->_replay.playing);
  EXPECT_EQ(controls()->play_button()->text(), "Pause");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    view_->_set_replay_speed(c.speed);
    // A change of speed while playing must not stop the timer.
    EXPECT_TRUE(view_->_replay_timer->isActive());
    EXPECT_EQ(view_->_replay_timer->interval(), c.want_ms);
    for (const int s : {1, 3, 10}) EXPECT_EQ(controls()->speed_button(s)->isChecked(), s == c.want_checked) << s;
  }
  controls()->speed_button(3)->click();
  EXPECT_EQ(view_->_replay.speed, 3);
  EXPECT_EQ(view_->_replay_timer->interval(), 233);
  view_->_toggle_replay_play();
  EXPECT_FALSE(view_->_replay_timer->isActive());
  EXPECT_EQ(controls()->play_button()->text(), "Play");
}

// A scripted replay: select, click, 10x to the end, Close.
TEST_F(ReplayTest, PlayingRunsToTheEndAndCloseRestoresTheLatestBars) {
  // Brings bar 295 on screen so that it has a pixel to click, four steps before the end.
  set_view(220, 310, 1.09, 1.11);
  view_->enter_chart_replay_select_mode();
  mouse(QEvent::MouseMove, viewport_px(295));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view_->_replay_preview_index == 295; }, 3000));
  mouse(QEvent::MouseButtonPress, viewport_px(295), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, viewport_px(295), Qt::LeftButton);
  ASSERT_TRUE(view_->_replay.active);
  controls()->speed_button(10)->click();
  controls()->play_button()->click();
  // Nothing presses Pause: playing must end by itself at bar 299. Four steps at 70 ms take about
  // 0.3 s, well inside the limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->_replay.playing; }, 5000));
  EXPECT_EQ(view_->_replay.current_index, 299);
  EXPECT_EQ(controls()->play_button()->text(), "Play");
  EXPECT_FALSE(view_->_replay_timer->isActive());
  controls()->close_button()->click();
  EXPECT_EQ(events(), (QList<Event>{{"started", time_at(295)},
                                    {"tick", time_at(296)},
                                    {"tick", time_at(297)},
                                    {"tick", time_at(298)},
                                    {"tick", time_at(299)},
                                    {"stopped", time_at(299)}}));
  EXPECT_FALSE(view_->_replay.active);
  EXPECT_TRUE(controls()->isHidden());
  EXPECT_EQ(view_->_current_candles.size(), 300);
  EXPECT_GT(x().hi, 299) << "reset to the latest bars";
}

TEST_F(ReplayTest, StopReportsTheReplayBarOrZero) {
  // A stop of a replay that is not at the end resets the view to the end.
  view_->start_chart_replay_at_index(120, {.preserve_view = true});
  spy_->clear();
  view_->stop_chart_replay();
  EXPECT_EQ(events(), (QList<Event>{{"stopped", time_at(120)}}));
  EXPECT_GT(x().hi, 299);

  // From select mode: 0, and the view stays.
  set_view(100, 200, 1.09, 1.11);
  view_->enter_chart_replay_select_mode();
  const canvas::Range before = x();
  spy_->clear();
  view_->stop_chart_replay();
  EXPECT_EQ(events(), (QList<Event>{{"stopped", 0}}));
  EXPECT_FALSE(view_->_replay.selecting);
  EXPECT_FALSE(view_->_selection_line->isVisible());
  EXPECT_NEAR(x().lo, before.lo, 1e-6);
  EXPECT_NEAR(x().hi, before.hi, 1e-6);

  // Without an event nothing is emitted.
  view_->start_chart_replay_at_index(50, {.emit_event = false});
  view_->stop_chart_replay({.emit_event = false});
  // The one event left is the stop from select mode, since the spy was not cleared after it.
  EXPECT_EQ(events().size(), 1);
}

// Follows times given from outside, as a chart synced to another would. The targets step forward,
// jump back and jump to the end, and the extra 5 seconds put each time inside its bar, not on its
// start. The options given at the start must hold through every sync.
TEST_F(ReplayTest, AFollowerNeverShowsAToolbarOrEmits) {
  view_->start_chart_replay_at_time(time_at(40), {.show_controls = false, .closed_only = false, .emit_event = false});
  EXPECT_TRUE(view_->_replay.active);
  for (const int bar : {41, 42, 10, 299}) {
    view_->sync_chart_replay_to_time(time_at(bar) + 5);
    EXPECT_EQ(view_->_replay.current_index, bar);
    EXPECT_EQ(view_->_current_candles.size(), bar + 1);
    EXPECT_TRUE(controls()->isHidden());
  }
  view_->stop_chart_replay({.emit_event = false});
  EXPECT_EQ(spy_->count(), 0);
}

TEST_F(ReplayTest, TheStatusFollowsTheDisplayZone) {
  view_->start_chart_replay_at_index(0, {.preserve_view = true});
  // T + 0 is 2023-11-14 22:13 UTC.
  EXPECT_EQ(controls()->status_label()->text(), "2023-11-14 22:13");
  // The label must change with the zone alone, without a step: 22:13 plus three hours is 01:13 on
  // the next day.
  view_->set_time_zone("fixed:+03:00");
  EXPECT_EQ(controls()->status_label()->text(), "2023-11-15 01:13");
  view_->_replay_step_forward();
  EXPECT_EQ(controls()->status_label()->text(), "2023-11-15 01:14");
}

TEST_F(ReplayTest, ADraggedToolbarKeepsItsPlace) {
  view_->set_replay_controls_default_position(120, 30);
  view_->start_chart_replay_at_index(100, {.preserve_view = true});
  ASSERT_EQ(controls()->pos(), QPoint(120, 30));
  // A press on the title label drags; a press on a button does not.
  QWidget* title = controls()->findChildren<QLabel*>().first();
  const QPoint start = title->rect().center();
  QTest::mousePress(title, Qt::LeftButton, Qt::NoModifier, start);
  const QPointF to(start + QPoint(40, 25));
  // Built by hand so that the move reports the left button as held. The drag of (40, 25) takes the
  // toolbar from (120, 30) to (160, 55).
  QMouseEvent move(QEvent::MouseMove, to, title->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(title, &move);
  QTest::mouseRelease(title, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 25));
  EXPECT_EQ(controls()->pos(), QPoint(160, 55));
  // A step and a resize both follow the drag, and neither may put the toolbar back at its default
  // position.
  view_->_replay_step_forward();
  view_->resize(880, 540);
  settle();
  EXPECT_EQ(controls()->pos(), QPoint(160, 55));
}

// The last shown candle is the replay bar, so the line takes its direction.
TEST_F(ReplayTest, AStepBackRecoloursTheLastPriceLineByThatBar) {
  ASSERT_TRUE(view_->_last_price_line->isVisible());
  const QList<Candle>& all = view_->_all_candles;
  // Finds the first bar whose direction differs from the one before it. Starting at k and stepping
  // back to k - 1 must then change the line's colour, so a colour left over from bar k would be
  // caught.
  int k = 1;
  while (k < all.size() && (all.at(k).close >= all.at(k).open) == (all.at(k - 1).close >= all.at(k - 1).open)) ++k;
  ASSERT_LT(k, all.size());
  view_->start_chart_replay_at_index(k, {.preserve_view = true});
  view_->_replay_step_back();
  const Candle& c = all.at(k - 1);
  const QColor want(c.close >= c.open ? view_->_chart_up_color() : view_->_chart_down_color());
  EXPECT_EQ(view_->_last_price_line->pen().color().name(), want.name());
  EXPECT_DOUBLE_EQ(view_->_last_price_line->value(), c.close);
}

// Calls the fitting step directly, without a running replay. A range 200 bars wide keeps its width
// and ends 3 bars past the replay bar: index 500 gives 303 to 503. Index 100 would give -97 to 103
// and is shifted to 0 to 200. A range that already ends before the replay bar is left as it is.
TEST_F(ReplayTest, FittingTheViewToTheCut) {
  struct Case {
    const char* name;
    int bars;
    double l, r;
    int index;
    double want_l, want_r;
  };
  const Case cases[] = {
      {"right edge pulled to the replay bar", 2000, 900, 1100, 500, 303, 503},
      {"near the start held at 0", 2000, 900, 1100, 100, 0, 200},
      {"replay bar beyond the view keeps the range", 2000, 100, 200, 500, 100, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_candles(make_bars(c.bars, T));
    view_->_restore_replay_view_after_cut(
        c.index, canvas::ViewRange{canvas::Range{c.l, c.r}, canvas::Range{1.0, 1.2}});
    EXPECT_NEAR(x().lo, c.want_l, 1e-6);
    EXPECT_NEAR(x().hi, c.want_r, 1e-6);
  }
}

}  // namespace
}  // namespace orvanta::test
