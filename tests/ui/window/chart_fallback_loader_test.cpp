/*
 * Follows the first load of a panel through the loader's own queue, used when there is no load
 * coordinator. A request for a panel slot waits until one of two job places is free, then shows
 * cached bars or sends a handshake to the feed. The tests play the server: they pass snapshots to
 * on_bars_snapshot, or let the fake clock run into the time-out. A finished job frees its place
 * for the next, and the panel goes on to the live feed or to retries.
 */
#include <gtest/gtest.h>

#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_fallback_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"

namespace orvanta::test {
namespace {

using FallbackLoaderTest = ChartFallbackTest;

const QString M1 = QStringLiteral("M1");

QStringList handshake_symbols(const ScriptedFallbackFeed& feed) {
  QStringList out;
  for (const auto& h : feed.handshakes) out.append(h.full_symbol);
  return out;
}

TEST_F(FallbackLoaderTest, TheTestSwitchBuildsTheWindowWithoutTheCoordinator) {
  MainWindow& w = fallback_window();
  EXPECT_EQ(w.feeds()._dp_load_coordinator, nullptr);
  EXPECT_FALSE(w.feeds()._dp_loader_active());
  // Only the coordinator is left out; the load host must still be there.
  EXPECT_NE(w.feeds()._load_host, nullptr);
}

// Newest first, two at once: 0 and 1 start, then 3 before 2.
TEST_F(FallbackLoaderTest, NewestRequestIsServedFirstTwoAtATime) {
  MainWindow& w = fallback_window();
  body_panels({{"EURUSD", M1}, {"GBPUSD", M1}, {"XAUUSD", M1}, {"USDJPY", M1}});
  WindowChartLoading& loading = w.chart_loading();
  for (int idx = 0; idx < 4; ++idx) loading._queue_vexapp_init_load(idx);
  EXPECT_EQ(handshake_symbols(*feed_), QStringList({":EURUSD", ":GBPUSD"}));
  EXPECT_EQ(feed_->handshakes.front().count, 300);
  // Slot 2 was queued first, but slot 3 came later and stands in front of it.
  EXPECT_EQ(loading._vexapp_init_queue, QList<int>({3, 2}));

  loading.on_bars_snapshot(":EURUSD", M1, as_list(bars_ending(now_s_ - 60, 5)));
  // The next job is started by a zero-delay timer, not inside the snapshot call, so the fake
  // timers have to run once.
  timers_.advance(0);
  EXPECT_EQ(handshake_symbols(*feed_), QStringList({":EURUSD", ":GBPUSD", ":USDJPY"}));
  loading.on_bars_snapshot(":GBPUSD", M1, as_list(bars_ending(now_s_ - 60, 5)));
  timers_.advance(0);
  EXPECT_EQ(handshake_symbols(*feed_).last(), ":XAUUSD");
}

TEST_F(FallbackLoaderTest, ARepeatRequestForARunningSlotStartsRightAfterIt) {
  MainWindow& w = fallback_window();
  body_panels({{"EURUSD", M1}, {"GBPUSD", M1}, {"XAUUSD", M1}});
  WindowChartLoading& loading = w.chart_loading();
  for (int idx = 0; idx < 3; ++idx) loading._queue_vexapp_init_load(idx);
  // The repeat must neither start a second job for the slot nor join the queue. It is held as
  // pending for panel 0 until the running job ends, and then goes ahead of slot 2, which has
  // waited longer.
  loading._queue_vexapp_init_load(0);  // while its job runs
  ASSERT_EQ(feed_->handshakes.size(), 2u);
  EXPECT_EQ(loading._vexapp_init_queue, QList<int>({2}));
  EXPECT_TRUE(loading._vexapp_init_pending_by_panel.count(0));

  loading.on_bars_snapshot(":EURUSD", M1, as_list(bars_ending(now_s_ - 60, 5)));
  timers_.advance(0);
  EXPECT_EQ(handshake_symbols(*feed_), QStringList({":EURUSD", ":GBPUSD", ":EURUSD"}));
  EXPECT_EQ(loading._vexapp_init_queue, QList<int>({2}));
}

TEST_F(FallbackLoaderTest, OneSnapshotEndsBothJobsOfAPairAndOneTimeOutFailsBoth) {
  for (bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "snapshot" : "time-out");
    MainWindow& w = fallback_window();
    // Both panels show the same pair but have a job each, which takes up both places.
    QList<ChartPanel*> panels = body_panels({{"EURUSD", M1}, {"EURUSD", M1}});
    WindowChartLoading& loading = w.chart_loading();
    loading._queue_vexapp_init_load(0);
    loading._queue_vexapp_init_load(1);
    ASSERT_EQ(loading._vexapp_init_active_by_panel.size(), 2u);
    if (answered) {
      loading.on_bars_snapshot(":EURUSD", M1, as_list(bars_ending(now_s_ - 60, 5)));
      EXPECT_TRUE(loading._vexapp_init_active_by_panel.empty());
      timers_.advance(12000);  // the time-outs find nothing to fail
      for (ChartPanel* panel : panels) EXPECT_FALSE(status_of(panel).contains("failed"));
    } else {
      // The time-out is 12 s: both jobs must still be active 1 ms before it and gone at it.
      timers_.advance(11999);
      EXPECT_EQ(loading._vexapp_init_active_by_panel.size(), 2u);
      timers_.advance(1);
      EXPECT_TRUE(loading._vexapp_init_active_by_panel.empty());
      for (ChartPanel* panel : panels) {
        EXPECT_EQ(status_of(panel),
                  "EURUSD M1 | history load failed: Timed out waiting for the initial chart snapshot.");
        EXPECT_TRUE(panel->_full_loading_overlay->isHidden());
        EXPECT_FALSE(panel->is_reload_in_progress());
      }
    }
    // The second pass needs a clean start. Resetting feed_ makes fallback_window() set up the new
    // window, and the cache is cleared because stored bars would let a panel load without a
    // handshake, leaving nothing to time out.
    destroy_window();
    feed_.reset();
    timers_ = FakeTimers();
    store_->clear_all_candle_cache();
  }
}

TEST_F(FallbackLoaderTest, CachedBarsShowWithoutASnapshotAndGoLive) {
  MainWindow& w = fallback_window();
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
  store_->upsert_bars(":EURUSD", M1, bars_ending(now_s_ - 60, 50));
  // No timer is advanced here: showing the cache, ending the job and going live all happen within
  // this call.
  w.chart_loading()._queue_vexapp_init_load(0);
  EXPECT_TRUE(feed_->handshakes.empty());
  EXPECT_TRUE(w.chart_loading()._vexapp_init_active_by_panel.empty());
  EXPECT_TRUE(w.chart_loading()._vexapp_init_pending_by_panel.empty());
  EXPECT_EQ(candle_count(panel), 50);
  EXPECT_TRUE(panel->accepts_live_feed_packets());
  EXPECT_EQ(feed_->pair_ready, QStringList({":EURUSD|M1"}));
  ASSERT_FALSE(feed_->syncs.empty());
  EXPECT_EQ(feed_->syncs.front().tag, "startup_local");
  // The sync starts from the cache, so its baseline is the newest of the 50 stored bars.
  EXPECT_EQ(feed_->syncs.front().baseline_t, now_s_ - 60);
  EXPECT_FALSE(panel->is_reload_in_progress());
}

TEST_F(FallbackLoaderTest, AFailingSnapshotRequestEndsTheJobAndTheNextStarts) {
  MainWindow& w = fallback_window();
  QList<ChartPanel*> panels = body_panels({{"EURUSD", M1}, {"GBPUSD", M1}, {"XAUUSD", M1}});
  WindowChartLoading& loading = w.chart_loading();
  feed_->fail_handshake = true;
  loading._queue_vexapp_init_load(0);
  // The exception must not leave the job active, as it would hold one of the two places and keep
  // the loading overlay on screen.
  EXPECT_TRUE(loading._vexapp_init_active_by_panel.empty());
  EXPECT_TRUE(panels[0]->_full_loading_overlay->isHidden());
  feed_->fail_handshake = false;
  loading._queue_vexapp_init_load(1);
  // The failed call was not recorded, so the list holds only the second panel's handshake.
  EXPECT_EQ(handshake_symbols(*feed_), QStringList({":GBPUSD"}));
}

// Delays of 1.2 s times the attempt, at most 6 s, for eight attempts.
TEST_F(FallbackLoaderTest, AnEmptySnapshotRetriesLiveWithGrowingDelaysThenGivesUp) {
  MainWindow& w = fallback_window();
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
  WindowChartLoading& loading = w.chart_loading();
  loading._queue_vexapp_init_load(0);
  ASSERT_EQ(feed_->handshakes.size(), 1u);
  // The fifth attempt reaches the limit with 5 x 1.2 = 6 s; the sixth would be 7.2 s and is cut to
  // 6 s.
  const int delays[] = {1200, 2400, 3600, 4800, 6000, 6000, 6000, 6000};
  for (int attempt = 1; attempt <= 8; ++attempt) {
    SCOPED_TRACE(attempt);
    loading.on_bars_snapshot(":EURUSD", M1, {});
    EXPECT_EQ(status_of(panel), QStringLiteral("EURUSD M1 | live unavailable | retrying %1/8").arg(attempt));
    const std::size_t asked = feed_->handshakes.size();
    // Stopping 1 ms short proves the delay exactly: no handshake yet, then one with the next
    // millisecond.
    timers_.advance(delays[attempt - 1] - 1);
    EXPECT_EQ(feed_->handshakes.size(), asked);
    timers_.advance(1);
    ASSERT_EQ(feed_->handshakes.size(), asked + 1);
    EXPECT_EQ(status_of(panel), "EURUSD M1 | retrying live attach...");
  }
  // The ninth empty answer finds all eight retries used. The total stays at 1 first handshake + 8
  // retries = 9, even after another minute.
  loading.on_bars_snapshot(":EURUSD", M1, {});
  EXPECT_EQ(status_of(panel), "EURUSD M1 | live unavailable");
  EXPECT_TRUE(loading._vexapp_live_retry_by_panel.empty());
  timers_.advance(60000);
  EXPECT_EQ(feed_->handshakes.size(), 9u);
}

TEST_F(FallbackLoaderTest, ARetryOfAPanelNowOnAnotherSymbolAsksNothing) {
  MainWindow& w = fallback_window();
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
  WindowChartLoading& loading = w.chart_loading();
  loading._queue_vexapp_init_load(0);
  loading.on_bars_snapshot(":EURUSD", M1, {});
  ASSERT_EQ(loading._vexapp_live_retry_by_panel.size(), 1u);
  // The symbol changes while the retry is waiting. When it fires after 1.2 s it must notice that
  // the panel no longer shows the pair it was meant for, and remove itself without a handshake.
  panel->set_selection("GBPUSD", M1);
  timers_.advance(1200);
  EXPECT_EQ(feed_->handshakes.size(), 1u);
  EXPECT_TRUE(loading._vexapp_live_retry_by_panel.empty());
}

// The attach after a snapshot marks the chart ready 240 ms later, unless a
// new request for the panel came in between.
TEST_F(FallbackLoaderTest, APendingLiveAttachIsVoidAfterANewRequest) {
  for (bool new_request : {false, true}) {
    SCOPED_TRACE(new_request ? "new request" : "undisturbed");
    MainWindow& w = fallback_window();
    ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
    WindowChartLoading& loading = w.chart_loading();
    loading._queue_vexapp_init_load(0);
    loading.on_bars_snapshot(":EURUSD", M1, as_list(bars_ending(now_s_ - 60, 20)));
    EXPECT_TRUE(panel->accepts_live_feed_packets());
    EXPECT_EQ(status_of(panel), "EURUSD M1 | waiting for first live pack...");
    // Kept from before the new request, so the check below is about the chart id of the first
    // attach.
    const QString chart_id = panel->_stream_chart_id;
    timers_.advance(239);
    EXPECT_FALSE(feed_->ready.contains(chart_id));
    // The new request comes 1 ms before the attach is due, the latest moment at which it can still
    // cancel it.
    if (new_request) loading._queue_vexapp_init_load(0);
    timers_.advance(1);
    EXPECT_EQ(feed_->ready.contains(chart_id), !new_request);
    destroy_window();
    feed_.reset();
    timers_ = FakeTimers();
  }
}

}  // namespace
}  // namespace orvanta::test
