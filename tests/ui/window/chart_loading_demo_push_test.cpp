#include <gtest/gtest.h>

#include "feeds/dp_load_coordinator.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/chart_loading_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"

namespace orvanta::test {
namespace {

using ChartLoadingDemoPushTest = ChartLoadingTest;

struct Pushed {
  QString symbol, timeframe;
  BarRecord bar;
};

// The demo broker takes the newest bar from the coordinator's pair sessions
// and, without a coordinator, from the fallback live path.
TEST_F(ChartLoadingDemoPushTest, NewestBarsReachTheDemoBroker) {
  MainWindow& w = window();
  ASSERT_NE(w.feeds()._dp_load_coordinator, nullptr);
  EXPECT_TRUE(static_cast<bool>(w.feeds()._dp_load_coordinator->demo_push_live_bar()));

  std::vector<Pushed> pushed;
  w.feeds()._demo_push_live_bar = [&pushed](const QString& s, const QString& tf, const BarRecord& bar) {
    pushed.push_back({s, tf, bar});
  };
  const BarList bars{Json{{"time", 60}, {"close", 1.1}}, Json{{"time", 120}, {"close", 1.2}}};
  w.chart_loading().on_live_tail_batch(":EURUSD", "M1", bars);
  EXPECT_TRUE(pushed.empty());  // the coordinator's pair session pushes instead

  // Without it, the live tails that reach an armed panel push their newest
  // bar; snapshots and tails nobody takes push nothing.
  w.feeds()._dp_load_coordinator.reset();
  ChartPanel* panel = open_panels(w, {{QStringLiteral("EURUSD"), QStringLiteral("M1")}}).front();
  ASSERT_TRUE(panel->ensure_chart_body());
  w.chart_loading().on_live_tail_batch(":EURUSD", "M1", bars);
  EXPECT_TRUE(pushed.empty());
  panel->arm_live_feed();
  w.chart_loading().on_live_tail_batch(":EURUSD", "M1", bars);
  w.chart_loading().on_bars_snapshot(":XAUUSD", "H1", bars);
  w.chart_loading().on_bars_snapshot(":XAUUSD", "H1", {});
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].symbol, ":EURUSD");
  EXPECT_EQ(pushed[0].timeframe, "M1");
  EXPECT_EQ(pushed[0].bar["time"], 120);

  // A failing push changes nothing for the window.
  w.feeds()._demo_push_live_bar = [](const QString&, const QString&, const BarRecord&) {
    throw std::runtime_error("broken");
  };
  EXPECT_NO_THROW(w.chart_loading().on_live_tail_batch(":EURUSD", "M1", bars));
  destroy_window();
}

}  // namespace
}  // namespace orvanta::test
