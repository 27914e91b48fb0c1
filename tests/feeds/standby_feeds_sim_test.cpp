/*
 * Runs a push-driven feed and a polling feed side by side on one simulator and one candle table,
 * to show that both fill it. The socket feed has to deliver its snapshot first, is then marked
 * ready, and from there pushed prices move the stored forming bar. The polling feed fills another
 * timeframe of the same symbol on its own. Both work in the background, so the test waits on the
 * shared store for their results.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "feeds/live_feed.h"
#include "feeds/proxy_chart_feed.h"
#include "sim/data_server_ws.h"
#include "sim/market_socket_sim.h"
#include "sim/sim_server_thread.h"
#include "sim/trading_proxy.h"
#include "storage/candle_store.h"

#include "feed_fixture.h"

namespace orvanta {
namespace {

using sim::SimServer;
using test::wait_for_sim;

std::set<std::string> sources_of(const Json& rows) {
  std::set<std::string> out;
  // A row without a source adds an empty string instead of failing.
  for (const auto& r : rows) out.insert(r.value("source", std::string()));
  return out;
}

// Both standby feeds, started, against one simulator and one store: the
// market socket feed on BTCUSD M1, the polling feed on BTCUSD M5 (crypto
// trades at the weekend too).
TEST(StandbyFeedsAgainstSim, BothFeedsFillTheCandleTable) {
  sim::SimServerThread sim;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  CandleStore store(dir.filePath(QStringLiteral("cache.sqlite")));
  const QString full = QStringLiteral(":BTCUSD");
  const QString m1 = QStringLiteral("M1");
  const QString m5 = QStringLiteral("M5");

  int proxy_port = 0;
  sim.run([&](SimServer& s) {
    s.state()["trading_proxy"]["sessions"]["sess-7"] = "1001";
    proxy_port = sim::SimTradingProxy::of(s)->port();
  });

  auto socket_feed = std::make_unique<LiveFeed>(&store, sim.ws_base_url() + QStringLiteral("/ws/market/"));
  // Atomic because the slot runs in the thread that emits the signal, while the test polls the
  // value.
  std::atomic<int> synced{0};
  QObject::connect(socket_feed.get(), &LiveFeed::history_synced, [&](const QString&, const QString&) { ++synced; });
  socket_feed->set_stream_targets({{full, m1}}, 120);
  socket_feed->start();

  auto poll_feed = std::make_unique<ProxyChartFeed>(&store, [proxy_port] {
    return ProxyChartConnection{QStringLiteral("127.0.0.1"), proxy_port, QStringLiteral("sess-7")};
  });
  poll_feed->start();
  poll_feed->set_stream_targets({{full, m5}}, 300);

  ASSERT_TRUE(wait_for_sim([&] { return synced.load() >= 1; }));
  socket_feed->mark_stream_ready(full, m1);  // the host shows the snapshot: pushes may start

  ASSERT_TRUE(wait_for_sim([&] {
    const auto s = sources_of(store.get_bars(full, m1));
    return s.count("handshake") && s.count("post_snapshot");
  })) << "snapshot rows and the post-snapshot catch-up rows are stored";
  // One bar fewer than the 120 asked for is enough.
  EXPECT_GE(store.get_bars(full, m1).size(), 119u);

  // The forming bar follows the pushes: it takes a pushed close, then a later one.
  auto matches_a_push = [&](double& close_out) {
    const auto bar = store.get_current_bar(full, m1);
    if (!bar) return false;
    bool found = false;
    sim.run([&](SimServer& s) {
      for (const auto& p : sim::MarketSocketSim::of(s)->pushes()) {
        // Pushes carry the open time in broker time, so the offset is subtracted before comparing
        // with the stored UTC time. The stored close must equal that of one push exactly, not
        // merely lie near it.
        const std::int64_t utc = p["open_time"].get<std::int64_t>() - sim::SimPriceHistory::BROKER_OFFSET_S;
        if (utc == bar->time && p["close"].get<double>() == bar->close) found = true;
      }
    });
    close_out = bar->close;
    return found;
  };
  double first_close = 0.0;
  ASSERT_TRUE(wait_for_sim([&] { return matches_a_push(first_close); }));
  double later_close = first_close;
  // The order of the operands matters: matches_a_push writes later_close before the comparison
  // reads it.
  EXPECT_TRUE(wait_for_sim([&] { return matches_a_push(later_close) && later_close != first_close; }))
      << "the stored forming bar moves on with the pushes";

  ASSERT_TRUE(wait_for_sim([&] { return store.get_bars(full, m5).size() >= 299u; }))
      << "the polling feed's snapshot is stored too";
  EXPECT_TRUE(store.get_current_bar(full, m5).has_value());
  EXPECT_EQ(poll_feed->get_stats_map()["errors"], 0.0);

  socket_feed->stop();
  poll_feed->stop();
  // The engine may still be running after stop returns, so it is waited for while the store and
  // the counter still exist.
  wait_for_sim([&] { return !socket_feed->engine().is_running(); }, 5000);
}

}  // namespace
}  // namespace orvanta
