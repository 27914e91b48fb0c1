#include <functional>
#include <set>

#include <QTest>
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "feeds/dp_chart_feed.h"
#include "sim/sim_server_thread.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_loading_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"

namespace orvanta::test {
namespace {

using ChartLoadingSimTest = ChartLoadingTest;

// The whole road of a load against the local simulator: the reload queues
// the body, the coordinator asks the feed, the feed's answer comes back
// through the window's handlers to the coordinator, and the bars show.
TEST_F(ChartLoadingSimTest, ReloadedPanelsShowTheServersHistory) {
  sim::SimServerThread sim;
  ScopedEnv site(config::SITE_BASE_OVERRIDE_ENV, sim.base_url().toUtf8());
  config::reset_current_site_for_testing();
  // The window goes before the simulator, also when an assertion ends the
  // test early.
  struct ScopeExit {
    std::function<void()> run;
    ~ScopeExit() { run(); }
  } window_first{[this] {
    destroy_window();
    config::reset_current_site_for_testing();
  }};

  MainWindow& w = shown_window();
  wait_for_gate(w);
  ASSERT_TRUE(w.feeds()._dp_loader_active());
  const QList<ChartPanel*> panels = open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M5")},
                                                    {QStringLiteral("EURUSD"), QStringLiteral("M5")},
                                                    {QStringLiteral("XAUUSD"), QStringLiteral("H1")}});
  WindowChartLoading& loading = w.chart_loading();
  for (int idx = 0; idx < panels.size(); ++idx) loading.reload_chart_data(idx, true, true, QStringLiteral("load"));

  const bool shown = QTest::qWaitFor(
      [&panels] {
        for (ChartPanel* panel : panels)
          if (WindowChartLoading::_panel_rendered_candle_count(panel) == 0) return false;
        return true;
      },
      30000);
  ASSERT_TRUE(shown);
  for (ChartPanel* panel : panels) {
    EXPECT_TRUE(panel->has_chart_body());
    EXPECT_GE(WindowChartLoading::_panel_rendered_candle_count(panel), 60);
  }
  const std::vector<DpPairKey> pairs = w.feeds()._vexapp_chart_feed->client_pairs();
  EXPECT_EQ(std::set<DpPairKey>(pairs.begin(), pairs.end()),
            (std::set<DpPairKey>{{QStringLiteral(":EURUSD"), QStringLiteral("M5")},
                                 {QStringLiteral(":XAUUSD"), QStringLiteral("H1")}}));
}

}  // namespace
}  // namespace orvanta::test
