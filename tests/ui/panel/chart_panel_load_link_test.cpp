// The chart panel as the load coordinator sees it.

#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "charting/view/native_chart_view.h"
#include "feeds/dp_load_coordinator_interfaces.h"

namespace orvanta::test {
namespace {

using ChartPanelLoadLinkTest = ChartPanelTest;

BarList bar_list(const Json& bars) {
  BarList out;
  for (const auto& b : bars) out.append(b);
  return out;
}

TEST_F(ChartPanelLoadLinkTest, PanelAndViewCallsReachThePanel) {
  ChartPanel& p = panel({"eurusd"});
  DpLoadPanel* link = p.load_panel();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->panel_object(), &p);
  EXPECT_EQ(link->symbol(), "EURUSD");
  EXPECT_EQ(link->timeframe(), "M1");
  EXPECT_FALSE(link->has_chart_body());
  EXPECT_EQ(link->chart_view(), nullptr);
  EXPECT_FALSE(link->set_bars(bar_list(generated_bars(3))));

  link->reset_live_feed_status("EURUSD", "M1", true, "waiting for first live pack...");
  EXPECT_TRUE(p.accepts_live_feed_packets());
  link->set_reload_in_progress(true, ":EURUSD", "M1");
  EXPECT_TRUE(p.is_reload_in_progress());

  ASSERT_TRUE(p.ensure_chart_body());
  DpLoadChartView* view = link->chart_view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(link->chart_view(), view) << "one view link per view";
  link->set_precision(3, 0.001);
  EXPECT_EQ(p.view->_price_precision, 3);
  EXPECT_TRUE(link->set_bars(bar_list(generated_bars(30))));
  EXPECT_EQ(p.view->_all_candles.size(), 30);
  view->update_candles_batch(bar_list(generated_bars(31)));
  EXPECT_EQ(p.view->_all_candles.size(), 31);
  EXPECT_TRUE(link->apply_live_tail_updates(bar_list(generated_bars(32))));
  view->set_context("XAUUSD", "H1");
  EXPECT_EQ(p.view->_ctx_symbol, "XAUUSD");
}

}  // namespace
}  // namespace orvanta::test
