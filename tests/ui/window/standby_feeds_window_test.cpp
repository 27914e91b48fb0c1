/*
 * Checks the two feeds a window builds but leaves idle, and how the polling feed learns of a proxy
 * connection. The trade account fields reach it through a copy that `_on_proxy_connection_changed`
 * refreshes, so a change to the fields has to be followed by that call.
 */
#include <gtest/gtest.h>

#include "feeds/live_feed.h"
#include "feeds/proxy_chart_feed.h"
#include "feeds/proxy_chart_feed_core.h"
#include "main_window_fixture.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_trade_accounts.h"

namespace orvanta::test {
namespace {

using StandbyFeedsWindowTest = MainWindowTest;

TEST_F(StandbyFeedsWindowTest, BuiltButNeverStarted) {
  WindowFeeds& feeds = window().feeds();
  ASSERT_NE(feeds._data_feed, nullptr);
  ASSERT_NE(feeds._proxy_chart_feed, nullptr);
  EXPECT_FALSE(feeds._data_feed->engine().is_running());
  EXPECT_EQ(feeds._data_feed->get_stats_map()["connected"], 0.0);
  EXPECT_EQ(feeds._proxy_chart_feed->core().job_count(), 0u);
  EXPECT_EQ(feeds._proxy_chart_feed->get_stats_map()["requests"], 0.0);
}

TEST_F(StandbyFeedsWindowTest, PollingFeedReadsACopyRefreshedOnConnectionChange) {
  WindowFeeds& feeds = window().feeds();
  WindowTradeAccounts& accounts = window().trade_accounts();
  // The spaces around the host show that the copy is trimmed: the test expects it back without
  // them.
  accounts._mt5_proxy_host = QStringLiteral(" 127.0.0.1 ");
  accounts._mt5_proxy_port = 4100;
  accounts._mt5_proxy_session = QStringLiteral("s-1");
  // The window's fields alone are not what the feed's threads read.
  EXPECT_EQ(feeds._proxy_chart_feed->get_stats_map()["connected"], 0.0);
  feeds._on_proxy_connection_changed();
  EXPECT_EQ(feeds._proxy_chart_feed->get_stats_map()["connected"], 1.0);
  const ProxyChartConnection copy = feeds.proxy_connection_value()->get();
  EXPECT_EQ(copy.host, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(copy.port, 4100);
  // Losing the session alone is enough to count as disconnected, though host and port are still
  // set.
  accounts._mt5_proxy_session.reset();
  feeds._on_proxy_connection_changed();
  EXPECT_EQ(feeds._proxy_chart_feed->get_stats_map()["connected"], 0.0);
}

}  // namespace
}  // namespace orvanta::test
