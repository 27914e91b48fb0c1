/*
 * Feeds the window's chart loading handlers by hand with what a chart feed delivers (snapshots,
 * live tails, older pages, history batches and reset demands) and checks what reaches the candle
 * store and what the panel draws. A test opens a window and a panel through the fixture, calls one
 * handler and then reads the stored bars, the candle count and the window's bookkeeping. Store,
 * feed and timers belong to the fixture and outlive a window, so tests that loop over cases set
 * them back after each round.
 */
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_fallback_fixture.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_chart_loading.h"

namespace orvanta::test {
namespace {

using FallbackReceiveTest = ChartFallbackTest;

// The store and the handlers take the symbol with a leading colon; panels and the keys of
// _live_bar_state use it without one.
const QString EURUSD = QStringLiteral(":EURUSD");
const QString M1 = QStringLiteral("M1");

TEST_F(FallbackReceiveTest, ASnapshotOf500BarsShowsAndStoresTheNewest300) {
  MainWindow& w = fallback_window();
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
  const Json bars = bars_ending(now_s_ - 60, 500);
  w.chart_loading().on_bars_snapshot(EURUSD, M1, as_list(bars));
  EXPECT_EQ(candle_count(panel), 300);
  const Json stored = store_->get_bars(EURUSD, M1);
  ASSERT_EQ(stored.size(), 300u);
  // 500 bars less the newest 300 leaves indexes 0 to 199 out, so bars[200] is the oldest one kept.
  EXPECT_EQ(stored.front()["time"], bars[200]["time"]);
  EXPECT_EQ(stored.back()["time"], bars[499]["time"]);
  EXPECT_TRUE(panel->_full_loading_overlay->isHidden());
}

// Live bars are stamped by the trusted clock, whatever the feed marked.
TEST_F(FallbackReceiveTest, LiveBarsTwoTimeframesOldAreStoredAsRecoveredTheRestAsLive) {
  MainWindow& w = fallback_window();
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
  // Only an armed panel takes live tails. Without this call the batch would be dropped whole, as
  // ALiveTailNoPanelTakesIsNeitherStoredNorShown checks.
  panel->arm_live_feed();
  struct Case {
    std::int64_t age_s;
    bool confirmed;
    const char* source;
  };
  // Two M1 bars span 120 s, and that age itself already counts as old: 120 is recovered, 119 is
  // live. The ages run from oldest to newest because the store returns bars by time and the loop
  // below matches them by index.
  const Case cases[] = {{180, true, "live_recovery"}, {120, true, "live_recovery"}, {119, false, "live"},
                        {0, false, "live"}};
  BarList tail;
  // Every bar arrives as confirmed and from "feed", so a stored value that differs can only come
  // from the handler's own stamping.
  for (const Case& c : cases)
    tail.append(Json{{"time", now_s_ - c.age_s}, {"open", 1.1}, {"high", 1.2}, {"low", 1.0}, {"close", 1.15},
                     {"confirmed", true}, {"source", "feed"}});
  w.chart_loading().on_live_tail_batch(EURUSD, M1, tail);
  const Json stored = store_->get_bars(EURUSD, M1);
  ASSERT_EQ(stored.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].age_s);
    EXPECT_EQ(stored[i]["confirmed"], cases[i].confirmed);
    EXPECT_EQ(stored[i]["source"], cases[i].source);
  }
  // The newest bar of the tail becomes the pair's live state, which later tails are measured
  // against.
  EXPECT_EQ(w.chart_loading()._live_bar_state.at({"EURUSD", M1}).time, now_s_);
  EXPECT_EQ(candle_count(panel), 4);
}

// With a previous live time of 12:10 on M1, bars before 12:08 are left out;
// one beyond the grace ahead of the trusted clock is forgotten.
TEST_F(FallbackReceiveTest, ThePreviousLiveTimeCutsOldTailBarsUnlessItLiesBeyondTheGrace) {
  struct Case {
    const char* name;
    std::int64_t previous_offset;  // from the 12:10 bar
    std::size_t stored;
  };
  // The tail has six bars. A previous time of 12:10 keeps 12:08, 12:09, 12:10 and 12:11, which
  // makes 4; an offset of 3600 s gives 13:10, which is forgotten, so all 6 stay.
  const Case cases[] = {{"12:10", 0, 4}, {"far in the future", 3600, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& w = fallback_window();
    ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
    panel->arm_live_feed();
    const std::int64_t t1210 = now_s_ - 60;  // the tail runs 12:06 .. 12:11
    w.chart_loading()._live_bar_state[{"EURUSD", M1}] = {t1210 + c.previous_offset, 1.1, 1.2, 1.0, 1.1};
    w.chart_loading().on_live_tail_batch(EURUSD, M1, as_list(bars_ending(now_s_, 6)));
    const Json stored = store_->get_bars(EURUSD, M1);
    ASSERT_EQ(stored.size(), c.stored);
    if (c.stored == 4) { EXPECT_EQ(stored.front()["time"], t1210 - 120); }
    // In the second round this also shows the state moving back from 13:10 to 12:11, so a time
    // from the future does not stick.
    EXPECT_EQ(w.chart_loading()._live_bar_state.at({"EURUSD", M1}).time, now_s_);
    // The window goes first, before the feed and timers it worked with are replaced. The emptied
    // cache makes the next round's count come from its own tail alone.
    destroy_window();
    feed_.reset();
    timers_ = FakeTimers();
    store_->clear_all_candle_cache();
  }
}

TEST_F(FallbackReceiveTest, ALiveTailNoPanelTakesIsNeitherStoredNorShown) {
  MainWindow& w = fallback_window();
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();  // not armed
  w.chart_loading().on_live_tail_batch(EURUSD, M1, as_list(bars_ending(now_s_, 3)));
  EXPECT_TRUE(store_->get_bars(EURUSD, M1).empty());
  EXPECT_EQ(candle_count(panel), 0);
  EXPECT_TRUE(w.chart_loading()._live_bar_state.empty());
}

TEST_F(FallbackReceiveTest, AnOlderPageIsStoredAndCompletedButShownOnlyOnItsPair) {
  for (bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "panel moved to another symbol" : "panel on its pair");
    MainWindow& w = fallback_window();
    ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
    // Ten M1 bars ending at now - 60 start at now - 600. The page below ends at now - 660, one bar
    // earlier, so it joins without overlap and the panel can grow to exactly 15.
    panel->set_bars(bars_ending(now_s_ - 60, 10));
    WindowChartHistory& history = w.chart_history();
    // The outstanding request is written by hand in the three places that track it: its details by
    // id, the active id and the pending mark of panel 0. Completing the page has to clear all of
    // them, or the queue would stay blocked.
    history._vexapp_lazy_request_meta["lazy-1"] = FallbackLazyRequest{0, EURUSD, M1, now_s_ - 600, 5};
    history._vexapp_lazy_active_req_id = "lazy-1";
    history._lazy_pending[0] = 1.0;
    // The panel moves after the request went out and before its answer arrives. Its ten drawn bars
    // stay, so a count of 10 means the page was kept off the wrong chart.
    if (moved) panel->set_selection("GBPUSD", M1);

    HistoryBatchPayload page;
    page.request_id = "lazy-1";
    page.mode = "older";
    page.bars = as_list(bars_ending(now_s_ - 660, 5));
    page.has_more = true;
    w.chart_loading().on_history_before(EURUSD, M1, page);
    // Five and not fifteen, because set_bars only draws and writes nothing to the store.
    EXPECT_EQ(store_->get_bars(EURUSD, M1).size(), 5u);
    EXPECT_EQ(candle_count(panel), moved ? 10 : 15);
    EXPECT_TRUE(history._vexapp_lazy_request_meta.empty());
    EXPECT_TRUE(history._vexapp_lazy_active_req_id.isEmpty());
    EXPECT_TRUE(history._lazy_pending.empty());
    destroy_window();
    feed_.reset();
    timers_ = FakeTimers();
    store_->clear_all_candle_cache();
  }
}

// An empty last page still reaches the view, which then stops asking.
TEST_F(FallbackReceiveTest, AnEmptyLastPageEndsTheViewsOlderHistory) {
  MainWindow& w = fallback_window();
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
  panel->set_bars(bars_ending(now_s_ - 60, 10));
  // This id is known only in the map from request to panel, so the page has to find panel 0
  // through that map.
  w.chart_history()._lazy_req_to_panel["lazy-2"] = 0;
  ASSERT_FALSE(panel->view->_lazy_history_exhausted);
  HistoryBatchPayload page;
  page.request_id = "lazy-2";
  page.mode = "older";
  page.has_more = false;
  w.chart_loading().on_history_before(EURUSD, M1, page);
  EXPECT_TRUE(panel->view->_lazy_history_exhausted);
  EXPECT_TRUE(w.chart_history()._lazy_req_to_panel.empty());
  EXPECT_EQ(candle_count(panel), 10);
}

TEST_F(FallbackReceiveTest, HistoryBatchesAndResetDemands) {
  MainWindow& w = fallback_window();
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
  // The drawn bars end at now - 300 and the batch covers now - 240 to now - 60. The four bars
  // follow on without overlap, which gives 14 after the recovery.
  panel->set_bars(bars_ending(now_s_ - 300, 10));
  WindowChartLoading& loading = w.chart_loading();

  HistoryBatchPayload batch;
  batch.bars = as_list(bars_ending(now_s_ - 60, 4));
  batch.mode = "preload";  // its snapshot does the work
  loading.on_vexapp_history_batch(EURUSD, M1, batch);
  EXPECT_TRUE(store_->get_bars(EURUSD, M1).empty());
  EXPECT_EQ(candle_count(panel), 10);

  // The mode is compared without regard to outer spaces or case, so this counts as "recover".
  batch.mode = " Recover ";
  // The overlay is raised first, so that finding it hidden below shows the batch took it down.
  panel->set_loading(true);
  loading.on_vexapp_history_batch(EURUSD, M1, batch);
  EXPECT_EQ(store_->get_bars(EURUSD, M1).size(), 4u);
  EXPECT_EQ(candle_count(panel), 14);
  EXPECT_TRUE(panel->_full_loading_overlay->isHidden());

  // A reset demand deletes the pair's cache, shown or not, and reloads.
  store_->upsert_bars(":XAUUSD", "H1", bars_ending(now_s_ - 3600, 3, 3600));
  // Timeframe and symbol arrive in lower case here and in the next demand, and must still match
  // the stored keys.
  loading.on_vexapp_history_reset_required(":XAUUSD", "h1", {});
  EXPECT_TRUE(store_->get_bars(":XAUUSD", "H1").empty());
  loading.on_vexapp_history_reset_required("eurusd", M1, {});
  EXPECT_TRUE(store_->get_bars(EURUSD, M1).empty());
  // Two demands but one handshake: XAUUSD has no panel, so its cache is deleted and nothing is
  // asked for again.
  ASSERT_EQ(feed_->handshakes.size(), 1u);
  EXPECT_EQ(feed_->handshakes.front().full_symbol, EURUSD);
  EXPECT_EQ(candle_count(panel), 0);  // cleared for the fresh load
}

}  // namespace
}  // namespace orvanta::test
