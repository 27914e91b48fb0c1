/*
 * Checks how the chart loader treats cached candles when no load coordinator exists. Tests seed
 * the store with bars placed relative to the fixed clock now_s_, call the loader's steps directly,
 * then read back the store, the panel's candle count and the requests recorded by the scripted
 * feed. Two themes run through them: bars too far ahead or left unconfirmed too long must not
 * reach the chart, and gaps are filled from the store before the feed is asked. Delayed steps run
 * only when timers_ is advanced, so the millisecond values are part of what is tested.
 */
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "core/general_settings.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_fallback_fixture.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_chart_loading.h"

namespace orvanta::test {
namespace {

using FallbackCacheTest = ChartFallbackTest;

// Store and feed use the symbol with a leading colon, while panels are opened with the bare
// "EURUSD".
const QString EURUSD = QStringLiteral(":EURUSD");
const QString M1 = QStringLiteral("M1");

Json current_bar(std::int64_t t) { return Json{{"time", t}, {"open", 1.1}, {"high", 1.2}, {"low", 1.0}, {"close", 1.1}}; }

TEST_F(FallbackCacheTest, ACurrentBarOutOfLineIsPruned) {
  struct Case {
    const char* name;
    const char* tf;
    std::int64_t history_offset;  // newest history bar from now; 0: none
    std::int64_t current_offset;  // current bar from now
    bool kept;
  };
  // Current bars against a history bar well behind the clock, and with no
  // history against the clock's grace of max(10 s, 2 timeframes).
  const Case cases[] = {
      {"2 tf after history", "M1", -3600, -3600 + 120, true},
      {"2 tf + 1 s after history", "M1", -3600, -3600 + 121, false},
      {"2 tf before history", "M1", -3600, -3600 - 120, true},
      {"M1 110 s ahead", "M1", 0, 110, true},
      {"M1 121 s ahead", "M1", 0, 121, false},
      {"M5 600 s ahead", "M5", 0, 600, true},
      {"M5 601 s ahead", "M5", 0, 601, false},
  };
  MainWindow& w = fallback_window();
  WindowChartLoading& loading = w.chart_loading();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a history bar from the previous case would be the reference for the next one,
    // and the cases without history would not test the clock.
    store_->clear_all_candle_cache();
    // With history at -3600 s, the current bar is almost an hour behind the clock either way, so
    // only its distance from that history bar can get it pruned.
    if (c.history_offset != 0) store_->upsert_bars(EURUSD, c.tf, bars_ending(now_s_ + c.history_offset, 1));
    store_->upsert_current_bar(EURUSD, c.tf, current_bar(now_s_ + c.current_offset));
    // The return value says whether a bar was removed, hence the negation. For M5 the grace is
    // max(10, 600) = 600 s, so 600 s ahead stays and 601 s goes; for M1 it is 120 s.
    EXPECT_EQ(loading._prune_invalid_cached_current_bar(EURUSD, c.tf), !c.kept);
    EXPECT_EQ(store_->get_current_bar(EURUSD, c.tf).has_value(), c.kept);
  }
  EXPECT_EQ(loading._chart_diag["last_pruned_current_symbol"], "EURUSD");
}

TEST_F(FallbackCacheTest, HistoryBeyondTheGraceIsCutEvenWhenTheTailIsSound) {
  MainWindow& w = fallback_window();
  Json bars = bars_ending(now_s_ - 60, 100);
  // These bars lie 480, 540 and 600 s ahead of the clock, all past the M1 grace of 120 s. They are
  // evenly spaced among themselves, so looking only at the last steps would find nothing odd, yet
  // the store must return to the first 100 bars.
  for (const Json& bar : bars_ending(now_s_ + 600, 3)) bars.push_back(bar);
  store_->upsert_bars(EURUSD, M1, bars);
  w.chart_loading()._prune_invalid_cached_history_tail(EURUSD, M1);
  const Json stored = store_->get_bars(EURUSD, M1);
  ASSERT_EQ(stored.size(), 100u);
  EXPECT_EQ(stored.back()["time"], now_s_ - 60);
}

TEST_F(FallbackCacheTest, MatureUnconfirmedBars) {
  MainWindow& w = fallback_window();
  WindowChartLoading& loading = w.chart_loading();
  struct Case {
    const char* name;
    Json bar;
    bool mature;
  };
  // Maturity is reached at two timeframes after the open: 2 x 300 = 600 s for M5, with 600
  // included. A bar without the flag does not count as unconfirmed, whatever its age.
  const Case cases[] = {
      {"opened 600 s ago", {{"time", now_s_ - 600}, {"confirmed", false}}, true},
      {"opened 599 s ago", {{"time", now_s_ - 599}, {"confirmed", false}}, false},
      {"confirmed", {{"time", now_s_ - 6000}, {"confirmed", true}}, false},
      {"no flag", {{"time", now_s_ - 6000}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loading._cached_bar_is_mature_unconfirmed("M5", c.bar), c.mature);
  }
  // Two dirty entries share one time, and the last entry is not a bar. The shared time must count
  // once, with the broker time 77 kept from the entry that has it, and the non-bar must end up in
  // neither part.
  const Json list = Json::array({Json{{"time", now_s_ - 1200}, {"confirmed", false}, {"broker_open_ts", 77}},
                                 Json{{"time", now_s_ - 1200}, {"confirmed", false}},
                                 Json{{"time", now_s_ - 900}, {"confirmed", true}}, Json("not a bar")});
  const auto [clean, dirty] = loading._split_mature_unconfirmed_cached_bars("M5", list);
  EXPECT_EQ(clean.size(), 1u);
  EXPECT_EQ(dirty.first_t, now_s_ - 1200);
  EXPECT_EQ(dirty.first_broker_open_ts, 77);
  EXPECT_EQ(dirty.count, 1);
}

TEST_F(FallbackCacheTest, OneDirtyBarRefusesAWholeOlderPage) {
  MainWindow& w = fallback_window();
  Json bars = bars_ending(now_s_ - 3600, 50);
  store_->upsert_bars(EURUSD, M1, bars);
  // The page takes the 20 bars next to the newest of 50, which leaves older ones in the store, so
  // more is true. Index 40, made dirty below, falls inside this page.
  auto [page, more] = w.chart_loading()._get_cached_history_before(EURUSD, M1, now_s_ - 3600, 20);
  EXPECT_EQ(page.size(), 20u);
  EXPECT_TRUE(more);
  bars[40]["confirmed"] = false;
  // The bar has the same time as the stored one, so it replaces it and the number of bars stays
  // the same.
  store_->upsert_bars(EURUSD, M1, Json::array({bars[40]}));
  std::tie(page, more) = w.chart_loading()._get_cached_history_before(EURUSD, M1, now_s_ - 3600, 20);
  // The page is refused as a whole, not shortened, since dropping one bar would leave a hole in
  // the chart. With more false as well, the cache offers nothing further here.
  EXPECT_TRUE(page.empty());
  EXPECT_FALSE(more);
}

TEST_F(FallbackCacheTest, RepairRequestsAndTheirLimits) {
  struct Case {
    const char* name;
    int candles;
    int desired;
    int limit;
  };
  // Both limits fit the larger of the two counts plus 120, capped at 2000: 1950 + 120 = 2070
  // becomes 2000, and 300 + 120 = 420.
  const Case cases[] = {{"1950 candles", 1950, 300, 2000}, {"100 candles, 300 desired", 100, 300, 420}};
  MainWindow& w = fallback_window();
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
  WindowChartLoading& loading = w.chart_loading();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed_->syncs.clear();
    const Json bars = bars_ending(now_s_ - 60, c.candles);
    panel->set_bars(bars);
    loading._schedule_panel_startup_repair(panel, c.desired);
    // The repair is delayed by 80 ms, so nothing may be expected from the feed before this.
    timers_.advance(80);
    ASSERT_EQ(feed_->syncs.size(), 1u);
    EXPECT_EQ(feed_->syncs[0].tag, "startup_repair");
    EXPECT_EQ(feed_->syncs[0].limit, c.limit);
    // The request starts two M1 bars (120 s) before the oldest candle shown, so it overlaps what
    // is already there.
    EXPECT_EQ(feed_->syncs[0].from_t, bars.front()["time"].get<std::int64_t>() - 120);
    EXPECT_FALSE(feed_->syncs[0].baseline_t.has_value());
  }

  // Two schedules within 80 ms send one request, the later one.
  feed_->syncs.clear();
  loading._schedule_panel_startup_repair(panel, 300);
  // The first schedule would fire at 80 ms and the second at 120 ms. Advancing to 240 ms passes
  // both, so a single request shows that the second replaced the first.
  timers_.advance(40);
  loading._schedule_panel_startup_repair(panel, 300);
  timers_.advance(200);
  EXPECT_EQ(feed_->syncs.size(), 1u);

  // A tail sync with no time to start from sends nothing.
  feed_->syncs.clear();
  loading._request_chart_tail_sync(":GBPUSD", M1);
  EXPECT_TRUE(feed_->syncs.empty());
  // Nor does any repair while the feed is not connected.
  feed_->connected = 0.5;
  store_->upsert_bars(":GBPUSD", M1, bars_ending(now_s_ - 60, 5));
  loading._request_chart_tail_sync(":GBPUSD", M1);
  EXPECT_TRUE(feed_->syncs.empty());
  feed_->connected = 1.0;
  loading._request_chart_tail_sync(":GBPUSD", M1);
  ASSERT_EQ(feed_->syncs.size(), 1u);
  EXPECT_EQ(feed_->syncs[0].tag, "startup_local");
  // The newest cached bar is at -60 s, and stepping back two M1 bars gives -180 s.
  EXPECT_EQ(feed_->syncs[0].from_t, now_s_ - 180);
  EXPECT_EQ(feed_->syncs[0].limit, 600);
}

TEST_F(FallbackCacheTest, AllDirtyNewestBarsShowNothingAndAskForTheRepair) {
  MainWindow& w = fallback_window();
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
  // All ten bars are unconfirmed and at least 600 s old, well past the 120 s after which an M1 bar
  // counts as mature, so no clean bar is left to show.
  const Json bars = bars_ending(now_s_ - 600, 10, 60, false);
  store_->upsert_bars(EURUSD, M1, bars);
  EXPECT_FALSE(w.chart_loading()._load_cached_chart_into_panel(panel, EURUSD, M1, 300, true));
  EXPECT_EQ(candle_count(panel), 0);
  ASSERT_EQ(feed_->syncs.size(), 1u);
  const std::int64_t first_t = bars.front()["time"].get<std::int64_t>();
  EXPECT_EQ(feed_->syncs[0].tag, "unconfirmed_cache");
  EXPECT_EQ(feed_->syncs[0].from_t, first_t - 120);
  EXPECT_EQ(feed_->syncs[0].limit, 600);
  // The baseline is the first dirty bar itself, while the request starts two bars earlier.
  EXPECT_EQ(feed_->syncs[0].baseline_t, first_t);
}

TEST_F(FallbackCacheTest, SavedViewEstimates) {
  struct Case {
    const char* name;
    const char* tf;
    QString view;
    int bars;
  };
  const std::int64_t t0 = 1'700'000'000;
  auto x_time = [t0](std::int64_t span) {
    return QStringLiteral("{\"x_time\":[%1,%2]}").arg(t0).arg(t0 + span);
  };
  // Six hours are 360 M1 bars, and the estimate of 480 leaves room to spare. On H1 they are only 6
  // bars, so the floor of 300 applies; 40 days of M1 would be 57600 bars and stop at 2400. Views
  // without a usable time range also give 300.
  const Case cases[] = {
      {"6 h on M1", "M1", x_time(6 * 3600), 480},
      {"6 h on H1", "H1", x_time(6 * 3600), 300},
      {"40 days on M1", "M1", x_time(40 * 86400), 2400},
      {"x only", "M1", "{\"x\":[10.0,160.5]}", 300},
      {"not JSON", "M1", "{", 300},
      {"not an object", "M1", "[1,2]", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowChartLoading::_estimate_saved_view_target_bars(c.tf, c.view), c.bars);
  }
}

TEST_F(FallbackCacheTest, ExpansionTakesLocalPagesThenTheStartupRepair) {
  MainWindow& w = fallback_window();
  set_chart_load_candles(*store_, 1000);
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
  const Json bars = bars_ending(now_s_ - 60, 1300);
  store_->upsert_bars(EURUSD, M1, bars);
  // The panel starts with the newest 300 of 1300 stored bars, so there is more in the store than
  // the target of 1000 needs.
  panel->set_bars(Json(std::vector<Json>(bars.end() - 300, bars.end())));
  WindowChartLoading& loading = w.chart_loading();
  loading._schedule_panel_history_expand(panel, 1000);
  std::vector<int> counts;
  timers_.advance(30);
  counts.push_back(candle_count(panel));
  for (int page = 0; page < 2; ++page) {
    timers_.advance(20);
    counts.push_back(candle_count(panel));
  }
  // Pages of 300 are added until the target is near; the last one brings only the missing 100,
  // though older bars remain in the store.
  EXPECT_EQ(counts, std::vector<int>({600, 900, 1000}));
  EXPECT_TRUE(feed_->syncs.empty());
  // One more 20 ms step finds the target reached and schedules the repair, which has its own delay
  // of 80 ms.
  timers_.advance(20 + 80);
  ASSERT_EQ(feed_->syncs.size(), 1u);
  EXPECT_EQ(feed_->syncs[0].tag, "startup_repair");
  EXPECT_TRUE(feed_->befores.empty());
}

TEST_F(FallbackCacheTest, ADirtyLocalPageSendsOneRemoteRequestForTheWholeMissingCount) {
  MainWindow& w = fallback_window();
  ChartPanel* panel = body_panels({{"EURUSD", M1}}).front();
  Json bars = bars_ending(now_s_ - 60, 600);
  // The panel shows indexes 300 to 599, so the next local page is 0 to 299 and contains this dirty
  // bar. The loader must then ask the feed for all 1000 - 300 = 700 missing candles, starting from
  // the oldest one shown.
  bars[100]["confirmed"] = false;
  store_->upsert_bars(EURUSD, M1, bars);
  panel->set_bars(Json(std::vector<Json>(bars.end() - 300, bars.end())));
  w.chart_loading()._schedule_panel_history_expand(panel, 1000);
  timers_.advance(30);
  EXPECT_EQ(candle_count(panel), 300);
  ASSERT_EQ(feed_->befores.size(), 1u);
  const auto& asked = feed_->befores[0];
  EXPECT_EQ(asked.count, 700);
  EXPECT_EQ(asked.tag, "startup_expand");
  EXPECT_EQ(asked.before_t, bars[300]["time"].get<std::int64_t>());
  // The request id is tied to the panel's slot, so that the answer can be matched to the panel
  // that asked.
  EXPECT_EQ(w.chart_history()._lazy_req_to_panel.at(asked.req_id), 0);
  // The scripted feed never answers. Time passing alone must not send the request again.
  timers_.advance(1000);
  EXPECT_EQ(feed_->befores.size(), 1u);

  // Disconnected, the expansion ends with a startup repair that does nothing.
  feed_->connected = 0.0;
  w.chart_loading()._schedule_panel_history_expand(panel, 1000);
  timers_.advance(1000);
  EXPECT_EQ(feed_->befores.size(), 1u);
  EXPECT_TRUE(feed_->syncs.empty());
}

TEST_F(FallbackCacheTest, AttachNeedsShownOrCachedBars) {
  MainWindow& w = fallback_window();
  QList<ChartPanel*> panels = body_panels({{"EURUSD", M1}, {"GBPUSD", M1}});
  store_->upsert_bars(EURUSD, M1, bars_ending(now_s_ - 60, 20));
  WindowChartLoading& loading = w.chart_loading();
  EXPECT_FALSE(loading._attach_live_feed_to_loaded_panel(panels[1]));
  EXPECT_FALSE(panels[1]->accepts_live_feed_packets());
  EXPECT_TRUE(feed_->syncs.empty());

  // An empty view attaches on the cache: the tail sync carries no baseline,
  // and the expansion stops for lack of candles.
  EXPECT_TRUE(loading._attach_live_feed_to_loaded_panel(panels[0]));
  EXPECT_TRUE(panels[0]->accepts_live_feed_packets());
  EXPECT_EQ(feed_->pair_ready, QStringList({":EURUSD|M1"}));
  ASSERT_EQ(feed_->syncs.size(), 1u);
  EXPECT_EQ(feed_->syncs[0].baseline_t, now_s_ - 60);  // the cached tail decides
  // Long enough for both the 30 ms expansion step and the 80 ms repair delay, so neither of them
  // may have asked for anything.
  timers_.advance(1000);
  EXPECT_EQ(feed_->syncs.size(), 1u);
  EXPECT_TRUE(feed_->befores.empty());
}

}  // namespace
}  // namespace orvanta::test
