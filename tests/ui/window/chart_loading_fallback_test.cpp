/*
 * Tests how the window's chart loading divides work with the load coordinator, and how closing the
 * window ends the feeds. With the coordinator present, direct calls to the window's own snapshot,
 * live tail and reload paths must leave its state and the store empty. Without it, the symbol
 * change guard must not start a timer. The last test loads two panels, waits for the feed to hold
 * both pairs and then checks that close() lets go of them.
 */
#include <functional>

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "feeds/dp_chart_feed.h"
#include "feeds/dp_control_session.h"
#include "feeds/dp_load_coordinator.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_loading_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"

namespace orvanta::test {
namespace {

using ChartLoadingServicesTest = ChartLoadingTest;

// The full form with the leading colon is used for feed and store calls, while panels are given
// the bare symbol.
const QString EURUSD = QStringLiteral(":EURUSD");
const QString M1 = QStringLiteral("M1");

// While the coordinator exists the window's own fallback paths stay quiet:
// nothing is stored, shown or queued by them.
TEST_F(ChartLoadingServicesTest, WithTheCoordinatorTheFallbackPathsStayQuiet) {
  struct Case {
    const char* name;
    std::function<void(WindowChartLoading&)> call;
  };
  Json bars = make_bars(20);
  BarList list;
  for (const Json& bar : bars) list.append(bar);
  // The lambdas hold list by reference, so it has to outlive the table.
  const Case cases[] = {
      {"snapshot", [&](WindowChartLoading& l) { l.on_bars_snapshot(EURUSD, M1, list); }},
      {"live tail", [&](WindowChartLoading& l) { l.on_live_tail_batch(EURUSD, M1, list); }},
      {"last bar", [&](WindowChartLoading& l) { l.on_last_bar(EURUSD, M1, list.back()); }},
      {"Reload Data button", [](WindowChartLoading& l) { l._on_load_data(0); }},
      {"reload", [](WindowChartLoading& l) { l.reload_chart_data(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& w = window();
    instrument(w);
    ASSERT_TRUE(w.feeds()._dp_loader_active());
    ChartPanel* panel = open_panels(w, {{QStringLiteral("EURUSD"), M1}}).front();
    ASSERT_TRUE(panel->ensure_chart_body());
    // A live tail only counts for a panel whose live feed is armed, so without this the live cases
    // would stay quiet for the wrong reason.
    panel->arm_live_feed();
    WindowChartLoading& loading = w.chart_loading();
    // Set by hand so that the window not being ready cannot be what keeps the paths quiet.
    loading._ui_ready_for_chart_init = true;
    c.call(loading);
    EXPECT_TRUE(loading._vexapp_init_active_by_panel.empty());
    EXPECT_TRUE(loading._vexapp_init_pending_by_panel.empty());
    EXPECT_TRUE(loading._live_bar_state.empty());
    EXPECT_TRUE(store_->get_bars(EURUSD, M1).empty());
    destroy_window();
    // loads_ belongs to the fixture and outlives the window of each case.
    loads_.clear();
  }
}

TEST_F(ChartLoadingServicesTest, SymbolChangeGuardSleepsWithoutTheCoordinator) {
  MainWindow& w = window();
  instrument(w);
  w.feeds()._dp_load_coordinator.reset();
  open_panels(w, {{QStringLiteral("EURUSD"), M1}});
  w.chart_loading()._schedule_symbol_change_reload_guard(0, QStringLiteral("EURUSD"), M1);
  // Neither a timer nor a generation entry may be left, since the guard returns before it arms
  // anything.
  EXPECT_EQ(timers_.pending(), 0u);
  EXPECT_TRUE(w.chart_loading()._symbol_change_reload_generation.empty());
}

TEST_F(ChartLoadingServicesTest, ClosingTheWindowStopsTheFeedAndTheControlSession) {
  MainWindow& w = shown_window();
  wait_for_gate(w);
  instrument(w);
  open_panels(w, {{QStringLiteral("EURUSD"), M1}, {QStringLiteral("XAUUSD"), QStringLiteral("H1")}});
  w.chart_loading().reload_chart_data(0);
  w.chart_loading().reload_chart_data(1);
  // Borrowed from the window and still read after close(), so closing may empty the feed but must
  // not destroy it.
  DpChartFeed* feed = w.feeds()._vexapp_chart_feed.get();
  // The pairs reach the feed through the event loop, so the test waits for both; otherwise an
  // empty list after closing would prove nothing.
  ASSERT_TRUE(QTest::qWaitFor([feed] { return feed->client_pairs().size() == 2; }, 10000));
  ASSERT_TRUE(w.feeds()._dp_control_session->is_running());

  w.close();
  EXPECT_TRUE(feed->client_pairs().empty());
  EXPECT_FALSE(w.feeds()._dp_control_session->is_running());
}

}  // namespace
}  // namespace orvanta::test
