/*
 * Feeds bars to the chart view as full replacements, single bars, live tails and pages of older
 * history, then checks the stored candles, the visible range, the repainted area and the history
 * requests that follow. The fixture loads 1000 one-minute bars and listens to the bridge's request
 * signal. Moving the view towards the oldest bar raises a request, which stays open until a page,
 * an error or a full replacement ends it. Bars are plotted at their index, so older bars put in
 * front shift the visible range by their count.
 */
#include <algorithm>
#include <functional>
#include <memory>

#include <QPaintEvent>
#include <QSignalSpy>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/candle_item.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_view_box.h"

namespace orvanta::test {
namespace {

// Time of bar 0 in epoch seconds. Bar i lies at T + 60 * i, so the newest of the 1000 loaded bars
// is at T + 59940.
constexpr qint64 T = 1700000000;

// The tables below hold lambdas that take the fixture as const UpdatesTest&. A test class derived
// from it may reach protected members only through its own type, so whatever those lambdas use has
// to be public.
class UpdatesTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "M1");
    view_->set_price_precision(5, 0.00001);
    view_->set_candles(make_bars(1000, T));
    // Created after the first load, so a request raised while loading is not counted and each test
    // starts from an empty spy.
    spy_ = std::make_unique<QSignalSpy>(view_->chart_bridge(), &NativeChartBridge::history_before_requested);
  }

 public:
  qint64 time_at(int i) const { return T + i * 60; }
  const Candle& newest() const { return view_->_all_candles.constLast(); }
  // Copies bar i with another close and widens high or low where the close falls outside them, so
  // the result is still a well-formed bar whatever close is asked for.
  Json last_bar_with_close(int i, double close) const {
    const Candle& c = view_->_all_candles.at(i);
    return bar(c.time, c.open, std::max(c.high, close), std::min(c.low, close), close);
  }
  canvas::Range x() const { return view_->_view_range()->x; }
  // The signal carries symbol, timeframe, oldest loaded time, bar count and request id, in that
  // order, so the id is argument 4.
  QStringList request_ids() const {
    QStringList ids;
    for (const auto& args : *spy_) ids << args.at(4).toString();
    return ids;
  }
  std::unique_ptr<QSignalSpy> spy_;
};

// ---- live tail --------------------------------------------------------------------------

// The fast path leaves the sessions overlay cache alone; the batch path
// resets it with every bar. The key tells the two apart.
TEST_F(UpdatesTest, LiveTailTakesTheFastPathOnlyForTheNewestBars) {
  struct Case {
    const char* name;
    std::function<Json(const UpdatesTest&)> tail;
    QString mode;
    bool replay;
    qsizetype want_size;
    bool want_fast;
  };
  const Case cases[] = {
      {"newest time replaced in place",
       [](const UpdatesTest& t) { return Json::array({t.last_bar_with_close(999, 1.1)}); }, "live_tail", false, 1000,
       true},
      {"newer time appended",
       [](const UpdatesTest& t) {
         return Json::array({t.last_bar_with_close(999, 1.1), bar(t.time_at(1000), 1.1, 1.1002, 1.0998, 1.1001)});
       },
       "live_tail", false, 1001, true},
      {"a bar 40 bars old sends the whole tail to the batch path",
       [](const UpdatesTest& t) {
         // Index 959 is 40 bars before the newest, 999. The two recent bars would qualify alone,
         // but one old bar decides for the whole tail. The mode text also has blanks and capitals
         // around the same name.
         return Json::array({t.last_bar_with_close(959, 1.1), t.last_bar_with_close(998, 1.1),
                             t.last_bar_with_close(999, 1.1)});
       },
       " LIVE_TAIL ", false, 1000, false},
      {"another mode goes through the batch path",
       [](const UpdatesTest& t) { return Json::array({t.last_bar_with_close(999, 1.1)}); }, "full", false, 1000, false},
      {"replay goes through the batch path",
       [](const UpdatesTest& t) { return Json::array({t.last_bar_with_close(999, 1.1)}); }, "live_tail", true, 1000,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh load for each case, because the appending case leaves 1001 bars behind.
    view_->set_candles(make_bars(1000, T));
    view_->_replay.active = c.replay;
    view_->_replay.current_index = c.replay ? 900 : -1;
    const Json tail = c.tail(*this);
    // Planted after the reload and directly before the update, so only the update itself can have
    // cleared it.
    view_->_session_overlay_source_key = QStringLiteral("marker");
    view_->update_candles_live_tail(tail, c.mode);
    EXPECT_EQ(view_->_all_candles.size(), c.want_size);
    EXPECT_EQ(view_->_session_overlay_source_key == QLatin1String("marker"), c.want_fast);
    // Whichever path ran, each bar of the tail must be in the list with its new close.
    for (const Json& b : tail) {
      const qint64 t = b["time"].get<qint64>();
      const auto it = std::find_if(view_->_all_candles.cbegin(), view_->_all_candles.cend(),
                                   [t](const Candle& k) { return k.time == t; });
      ASSERT_NE(it, view_->_all_candles.cend());
      EXPECT_DOUBLE_EQ(it->close, b["close"].get<double>());
    }
    EXPECT_EQ(view_->_timestamps.size(), c.want_size);
    view_->_replay.active = false;
    view_->_replay.current_index = -1;
  }
}

TEST_F(UpdatesTest, AppendedLiveBarMovesTheRightLimitByOneBar) {
  const double before = *view_->view_box()->limits().xMax;
  const canvas::Range x_before = x();
  view_->update_candles_live_tail(Json::array({bar(time_at(1000), 1.1, 1.1002, 1.0998, 1.1001)}));
  EXPECT_DOUBLE_EQ(*view_->view_box()->limits().xMax, before + 1.0);
  // A bar's plot x is its index, so the bar appended to 0..999 sits at exactly 1000.
  EXPECT_DOUBLE_EQ(view_->_plot_x_for_time(static_cast<double>(time_at(1000))), 1000.0);
  EXPECT_EQ(x(), x_before);  // the view does not scroll
}

// The rows share one chart and their sizes build on each other: 1000 after a replacement, 1001
// after an append, 1002 after the insert. The two rejected inputs must leave 1002 as it is.
TEST_F(UpdatesTest, UpdateCandleInsertsReplacesAndRejects) {
  struct Case {
    const char* name;
    Json bar;
    qsizetype want_size;
  };
  const Case cases[] = {
      {"newest replaced", bar(T + 999 * 60, 1.1, 1.1003, 1.0997, 1.1002), 1000},
      {"newer appended", bar(T + 1000 * 60, 1.1, 1.1003, 1.0997, 1.1002), 1001},
      {"gap filled in order", bar(T + 500 * 60 + 30, 1.1, 1.1003, 1.0997, 1.1002), 1002},
      {"not a bar", Json{{"x", 1}}, 1002},
      {"a wild price rejected", bar(T + 1001 * 60, 500.0, 500.0, 500.0, 500.0), 1002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->update_candle(c.bar);
    EXPECT_EQ(view_->_all_candles.size(), c.want_size);
    // Strictly rising times prove two things at once: the bar at T + 500 * 60 + 30 went between
    // bars 500 and 501, and no time is stored twice.
    for (qsizetype i = 1; i < view_->_all_candles.size(); ++i) {
      ASSERT_LT(view_->_all_candles.at(i - 1).time, view_->_all_candles.at(i).time);
    }
    EXPECT_EQ(view_->_timestamps.size(), c.want_size);
  }
}

TEST_F(UpdatesTest, LiveBarNearThePriceTopRefitsUnlessTheUserOwnsTheRange) {
  struct Case {
    const char* name;
    bool manual;
    bool want_refit;
  };
  const Case cases[] = {{"automatic range refits", false, true}, {"user range stays", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round fits the range anew, since the round before has already raised the newest bar's
    // high.
    view_->reset_view_to_chart_end(200, 20);
    settle();
    const auto y = view_->_view_range()->y;
    view_->_manual_y_zoom_locked = c.manual;
    const Candle& last = view_->_all_candles.constLast();
    // Half of the 0.00001 minimum move below the top. The bar still fits the range, so a refit
    // here comes from being too close to the edge, not from crossing it.
    const double high = y.hi - 0.000005;  // within one minimum move of the top
    view_->update_candles_live_tail(Json::array({bar(last.time, last.open, high, last.low, last.close)}));
    EXPECT_EQ(view_->_view_range()->y.hi > y.hi, c.want_refit);
    view_->_manual_y_zoom_locked = false;
  }
}

// Records the regions the plot viewport paints.
class PaintRegions : public QObject {
 public:
  explicit PaintRegions(QWidget* target) { target->installEventFilter(this); }
  // Returning false passes the event on, so the viewport still paints as usual while its regions
  // are added up. Qt drops the filter when this object is destroyed at the end of a round.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
  QRegion painted;
};

// A live tick that keeps the close repaints the column of the bars it
// changed, not the plot.
TEST_F(UpdatesTest, LiveTickRepaintsOnlyTheChangedBarsColumns) {
  struct Case {
    const char* name;
    int first_changed;  // bar index
    std::function<Json(const UpdatesTest&)> tail;
  };
  const Case cases[] = {
      // The ticks keep the close and the bar's direction: a close that moves
      // moves the last price line across the whole plot, a scene change the
      // canvas answers with a full repaint.
      {"newest bar replaced", 999,
       [](const UpdatesTest& t) {
         const Candle& c = t.newest();
         // Halfway between the old low and the bottom of the body, so only the lower wick changes
         // while open, high and close stay.
         const double low = (c.low + std::min(c.open, c.close)) / 2;
         return Json::array({bar(c.time, c.open, c.high, low, c.close)});
       }},
      {"a bar appended", 1000,
       [](const UpdatesTest& t) {
         const Candle& c = t.newest();
         // Puts the open on the same side of the close as in the newest bar. A rising bar that
         // closes at 1.1 gives a rising one from 1.09995 to 1.1.
         const double open = c.close >= c.open ? c.close - 0.00005 : c.close + 0.00005;
         return Json::array({bar(c.time + 60, open, c.close + 0.0001, c.close - 0.0001, c.close)});
       }},
  };
  QWidget* viewport = view_->plot_widget()->viewport();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_candles(make_bars(1000, T));
    view_->reset_view_to_chart_end(200, 20);
    settle();
    // Starts recording only after settle() has let the paints of the load and the view reset pass;
    // otherwise their full repaints would be counted too.
    PaintRegions regions(viewport);
    const Json tail = c.tail(*this);
    const auto y_before = view_->_view_range()->y;
    view_->update_candles_live_tail(tail);
    ASSERT_EQ(view_->_view_range()->y, y_before);  // no refit: that would repaint everything
    settle();
    const QRect painted = regions.painted.boundingRect();
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_LT(painted.width(), viewport->width() / 20);
    EXPECT_LT(painted.height(), viewport->height() / 2);
    // Being small is not enough: the painted area must also cover the column of the changed bar.
    const double x = view_->_scene_pos_for_plot_point(c.first_changed, y_before.lo)->x();
    EXPECT_LE(painted.left(), x);
    EXPECT_GE(painted.right(), x);
    // The newest candle's wick in the picture is the one just given.
    const Candle& last = view_->_all_candles.constLast();
    bool found_high = false;
    bool found_low = false;
    for (const auto& g : view_->_candle_item->picture().groups) {
      for (const QLineF& l : g.lines) {
        // A vertical line at the last index belongs to the newest candle. Exact comparison works
        // because bar indices are whole numbers that a double holds exactly.
        if (l.x1() == l.x2() && l.x1() == static_cast<double>(view_->_all_candles.size() - 1)) {
          // A candle may have several vertical lines, so an earlier match is kept by the trailing
          // operand when a later line ends elsewhere.
          found_high = std::fabs(std::max(l.y1(), l.y2()) - last.high) < 1e-9 || found_high;
          found_low = std::fabs(std::min(l.y1(), l.y2()) - last.low) < 1e-9 || found_low;
        }
      }
    }
    EXPECT_TRUE(found_high);
    EXPECT_TRUE(found_low);
  }
}

// ---- older history ----------------------------------------------------------------------

TEST_F(UpdatesTest, LeftEdgeWithin80BarsOfTheOldestBarRequests) {
  struct Case {
    const char* name;
    double left;
    bool want_request;
  };
  const Case cases[] = {{"at 80", 80, true}, {"at 80.5", 80.5, false}, {"at -5", -5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reload ends the request left open by the case before. Without it the view at -5 would
    // stay silent because the one at 80 is still unanswered.
    view_->set_candles(make_bars(1000, T));
    spy_->clear();
    set_view(c.left, c.left + 200, 1.0, 1.2);
    ASSERT_EQ(spy_->count(), c.want_request ? 1 : 0);
    if (c.want_request) {
      const auto args = spy_->at(0);
      EXPECT_EQ(args.at(0).toString(), "EURUSD");
      EXPECT_EQ(args.at(1).toString(), "M1");
      EXPECT_EQ(args.at(2).toLongLong(), T);
      EXPECT_EQ(args.at(3).toInt(), 300);
    }
  }
}

// The id joins the panel id and a running number. The error answer ends request 1, the pan step
// raises 2, and the reload ends 2 without an answer. The next request is 3, not 1 again, so ids
// stay distinct across loads.
TEST_F(UpdatesTest, RequestIdsRunOnAcrossFullReplacements) {
  view_->set_panel_id(3);
  set_view(50, 250, 1.0, 1.2);
  view_->lazy_load_error("native_lazy_3_1");
  view_->_apply_view_box_pan_drag(10, 0);  // a pan step asks again
  view_->set_candles(make_bars(1000, T));
  set_view(40, 240, 1.0, 1.2);
  EXPECT_EQ(request_ids(), QStringList({"native_lazy_3_1", "native_lazy_3_2", "native_lazy_3_3"}));
}

TEST_F(UpdatesTest, RequestCountIsSizedToTheView) {
  struct Case {
    const char* name;
    double span;
    int want;
  };
  const Case cases[] = {{"200 bars", 200, 300}, {"1000 bars", 1000, 1370}, {"1500 bars", 1500, 1500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The right edge stays at bar 900 and the left one moves. The widest view therefore starts at
    // -600, left of the first bar, and its empty part still counts towards the span.
    set_view(900 - c.span, 900, 1.0, 1.2);
    EXPECT_EQ(view_->_lazy_history_request_count(), c.want);
  }
}

// The first view raises a request; the next view and the pan step are also near the oldest bar but
// stay silent while it is open. An error reported without an id ends it too, so the following pan
// step asks again.
TEST_F(UpdatesTest, OneRequestInFlightUntilAnAnswer) {
  set_view(60, 260, 1.0, 1.2);
  set_view(40, 240, 1.0, 1.2);
  view_->_apply_view_box_pan_drag(50, 0);
  EXPECT_EQ(spy_->count(), 1);
  view_->lazy_load_error();
  view_->_apply_view_box_pan_drag(50, 0);
  EXPECT_EQ(spy_->count(), 2);
}

TEST_F(UpdatesTest, PageKeepsTheViewOnTheSameBars) {
  set_view(10, 210, 1.0, 1.2);
  ASSERT_EQ(spy_->count(), 1);
  // Read before the page arrives, because afterwards x = 10 stands for a different bar.
  const qint64 left_time = view_->_time_for_plot_x(10, false);
  // The page runs from T - 18000 to T - 60 and so joins the old first bar without gap or overlap.
  // Its 300 bars move the view from 10..210 to 310..510.
  view_->prepend_candles(make_bars(300, T - 300 * 60, 60, 1.1, 5), spy_->at(0).at(4).toString(), true);
  EXPECT_EQ(view_->_all_candles.size(), 1300);
  EXPECT_DOUBLE_EQ(x().lo, 310);
  EXPECT_DOUBLE_EQ(x().hi, 510);
  EXPECT_EQ(view_->_time_for_plot_x(310, false), left_time);
  EXPECT_FALSE(view_->_lazy_request_inflight);
  EXPECT_EQ(spy_->count(), 1);  // 310 is far from the new oldest bar
}

// The 50 bars move the left edge from 0 to 50, still within 80 of the oldest bar. The next request
// therefore follows without any user action and carries the new oldest time, T - 3000.
TEST_F(UpdatesTest, SmallPageAsksForTheNextAtOnce) {
  set_view(0, 200, 1.0, 1.2);
  ASSERT_EQ(spy_->count(), 1);
  view_->prepend_candles(make_bars(50, T - 50 * 60, 60, 1.1, 5), "native_lazy_0_1", true);
  EXPECT_DOUBLE_EQ(x().lo, 50);
  ASSERT_EQ(spy_->count(), 2);
  EXPECT_EQ(spy_->at(1).at(2).toLongLong(), T - 50 * 60);
}

TEST_F(UpdatesTest, PageOutcomesTable) {
  struct Case {
    const char* name;
    bool suspended;
    Json page;
    bool has_more;
    bool want_exhausted;
    qsizetype want_size;
  };
  const Case cases[] = {
      {"empty page without more exhausts", false, Json::array(), false, true, 1000},
      {"empty page with more does not", false, Json::array(), true, false, 1000},
      {"a full last page exhausts", false, make_bars(20, T - 20 * 60, 60, 1.1, 5), false, true, 1020},
      {"suspended page is dropped and never exhausts", true, make_bars(20, T - 20 * 60, 60, 1.1, 5), false, false,
       1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Also clears the exhausted mark of the case before; the second row expects it unset right
    // after the first has set it.
    view_->set_candles(make_bars(1000, T));
    view_->_lazy_history_suspended = c.suspended;
    view_->_lazy_request_inflight = true;
    view_->prepend_candles(c.page, "native_lazy_0_9", c.has_more);
    EXPECT_EQ(view_->_lazy_history_exhausted, c.want_exhausted);
    // Holds for the dropped page as well. A flag left set would block later requests.
    EXPECT_FALSE(view_->_lazy_request_inflight);
    EXPECT_EQ(view_->_all_candles.size(), c.want_size);
    view_->_lazy_history_suspended = false;
  }
}

// An empty page with has_more false marks the history as finished even though no request was open.
// Only then does the view move to the left edge, where it would otherwise ask.
TEST_F(UpdatesTest, ExhaustedHistoryAsksNoMoreUntilAFullReplacement) {
  view_->prepend_candles(Json::array(), "", false);
  set_view(0, 200, 1.0, 1.2);
  EXPECT_EQ(spy_->count(), 0);
  view_->set_candles(make_bars(1000, T));
  set_view(0, 200, 1.0, 1.2);
  EXPECT_EQ(spy_->count(), 1);
}

TEST_F(UpdatesTest, SuspensionBlocksRequestsUntilItsTimerFires) {
  view_->suspend_lazy_history_temporarily(120);
  set_view(0, 200, 1.0, 1.2);
  EXPECT_EQ(spy_->count(), 0);
  // The wait runs the event loop so the timer can fire. The view is not moved again, so the
  // request comes from the resume alone.
  ASSERT_TRUE(spy_->wait(3000));  // the resume checks at once
  EXPECT_FALSE(view_->_lazy_history_suspended);
}

// The context already names the new symbol while the bars are still the old ones. A request now
// would pair GBPUSD with the oldest EURUSD time, so neither the restored view at 10 nor the pan
// step may ask.
TEST_F(UpdatesTest, RestoredViewOfAnotherContextAsksNothing) {
  view_->set_context("GBPUSD", "M1");
  view_->set_pending_view_state(
      QStringLiteral(R"({"engine":"native","x":[10,210],"y":[1.0,1.2]})"));
  EXPECT_DOUBLE_EQ(x().lo, 10);
  view_->_apply_view_box_pan_drag(20, 0);
  EXPECT_EQ(spy_->count(), 0);
  // Once the new series is in, requests carry its own oldest time.
  view_->set_candles(make_bars(500, T + 3600));
  set_view(10, 210, 1.0, 1.2);
  ASSERT_EQ(spy_->count(), 1);
  EXPECT_EQ(spy_->at(0).at(0).toString(), "GBPUSD");
  EXPECT_EQ(spy_->at(0).at(2).toLongLong(), T + 3600);
}

// The render window must fall back to (0, 0), since indices kept from the old bars would point
// into an empty list.
TEST_F(UpdatesTest, SetCandlesWithNothingEmptiesTheChartAndKeepsTheView) {
  set_view(300, 500, 1.0, 1.2);
  view_->set_candles(Json::array());
  EXPECT_TRUE(view_->_all_candles.isEmpty());
  EXPECT_DOUBLE_EQ(x().lo, 300);
  EXPECT_EQ(view_->_render_window, std::make_pair(0, 0));
}

TEST_F(UpdatesTest, PageDuringReplayKeepsTheReplayBar) {
  view_->_replay.active = true;
  view_->_replay.current_index = 900;
  const qint64 bar_time = view_->_all_candles.at(900).time;
  view_->prepend_candles(make_bars(300, T - 300 * 60, 60, 1.1, 5), "native_lazy_0_1", true);
  // The index has to move with the bars: 900 plus 300 older ones is 1200. The time comparison
  // shows that it is the same bar, and the visible candles still end there.
  EXPECT_EQ(view_->_replay.current_index, 1200);
  EXPECT_EQ(view_->_all_candles.at(1200).time, bar_time);
  EXPECT_EQ(view_->_current_candles.constLast().time, bar_time);
  view_->_replay.active = false;
}

}  // namespace
}  // namespace orvanta::test
