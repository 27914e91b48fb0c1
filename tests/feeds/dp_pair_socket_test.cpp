// The pair sockets against the simulated data server on 127.0.0.1.
#include <algorithm>
#include <memory>
#include <vector>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "feeds/dp_chart_feed.h"
#include "feeds/feed_fixture.h"
#include "sim/data_server_ws.h"
#include "sim/sim_server.h"
#include "sim/sim_server_thread.h"

namespace orvanta {
namespace {

using sim::DataServerWs;
using sim::SimServer;
using sim::SimServerThread;

// Runs a real DpChartFeed against a simulated server on its own thread. Tests act on the feed,
// wait for frames or signals with a time limit, and then read what the server recorded. The server
// is reached through sim_.run, and the feed is created anew for each test, so sockets, tokens and
// errors do not carry over.
class DpPairSocketTest : public ::testing::Test {
 protected:
  DpPairSocketTest()
      : sim_([](SimServer& s) { sim::register_data_server_ws_routes(s); }),
        store_(std::make_shared<test::FakeFeedStore>()) {
    // Written the way the window hands it over: with the API path and a trailing "/".
    const QString api_base = sim_.base_url() + QStringLiteral("/backend/api/");
    // The lambda holds its own copy of the base, so it stays valid after the constructor's local
    // is gone.
    feed_ = std::make_unique<DpChartFeed>(store_, [api_base] { return api_base; });
  }

  ~DpPairSocketTest() override {
    // Let the server see every socket close before it goes away.
    feed_.reset();
    // The feed is gone by now, so this watches the server's side of the connections. The wait
    // gives up after 3000 ms, so a socket that stays open delays the test but cannot hang it.
    test::wait_until([&] {
      int open = 0;
      sim_.run([&](SimServer& s) { open = DataServerWs::of(s)->open_connections(); });
      return open == 0;
    }, 3000);
  }

  // Frames the server received on a path, in order.
  std::vector<DataServerWs::Frame> frames(const QString& path) {
    // The lambda fills a local by reference, so run has to finish it before returning. The caller
    // gets copies and can inspect them while the server goes on recording.
    std::vector<DataServerWs::Frame> out;
    sim_.run([&](SimServer& s) {
      for (const auto& f : DataServerWs::of(s)->frames())
        if (f.path == path) out.push_back(f);
    });
    return out;
  }

  // Events are matched on their whole text, such as "subscribed" or "drop", and carry the same
  // at_ms stamp as frames, so the two can be compared in time.
  std::vector<DataServerWs::Frame> events(const QString& path, const QString& what) {
    std::vector<DataServerWs::Frame> out;
    sim_.run([&](SimServer& s) {
      for (const auto& e : DataServerWs::of(s)->events())
        if (e.path == path && e.text == what) out.push_back(e);
    });
    return out;
  }

  // Text that does not parse becomes an empty object, so a lookup with a default yields that
  // default instead of throwing.
  static Json parsed(const DataServerWs::Frame& f) { return json_parse(f.text).value_or(Json::object()); }

  static bool is_subscribe(const DataServerWs::Frame& f) { return parsed(f).value("action", "") == "subscribe"; }

  // Replaces a full chart setup with one chart under a fixed id; this alone is enough to make the
  // feed open both sockets for the pair.
  void target(const QString& symbol, const QString& timeframe) {
    feed_->set_live_chart_targets({{QStringLiteral("chart-1"), {symbol, timeframe}}});
  }

  const QString history_path = QStringLiteral("/ws/proxy/history/");
  const QString live_path = QStringLiteral("/ws/proxy/live/");
  // Declared before feed_, so it is also destroyed after it.
  SimServerThread sim_;
  std::shared_ptr<test::FakeFeedStore> store_;
  std::unique_ptr<DpChartFeed> feed_;
};

TEST_F(DpPairSocketTest, FirstFrameIsTheExactSubscribeOnBothSockets) {
  // The token has to be in the store before the target is set, because the handshake headers
  // checked below are sent on connecting.
  store_->set_token(QStringLiteral("tok-123"));
  // Prefix and lower case are deliberate input: "fx:eurusd" with "m1" must reach the server as
  // EURUSD and M1.
  target(QStringLiteral("fx:eurusd"), QStringLiteral("m1"));
  ASSERT_TRUE(test::wait_until([&] { return !frames(history_path).empty() && !frames(live_path).empty(); }));
  // Compared as text and not as parsed JSON, so key order and the spaces after colons and commas
  // count too.
  const QString expected = QStringLiteral(R"({"action": "subscribe", "symbol": "EURUSD", "timeframe": "M1"})");
  EXPECT_EQ(frames(history_path).front().text, expected);
  EXPECT_EQ(frames(live_path).front().text, expected);

  // The handshake carried the token three ways, on the socket path of the API base's host.
  bool saw_history_upgrade = false;
  // The loop skips requests that do not match, so without the flag it would pass with no upgrade
  // seen at all.
  for (const auto& request : sim_.requests()) {
    if (!request.websocket || request.path != history_path) continue;
    saw_history_upgrade = true;
    EXPECT_EQ(request.header("User-Agent"), "Orvanta-NEXO");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("X-User-Token"), "tok-123");
    EXPECT_EQ(request.header("X-Desktop-Token"), "tok-123");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok-123");
  }
  EXPECT_TRUE(saw_history_upgrade);
}

TEST_F(DpPairSocketTest, ActionsQueuedBeforeConnectingWaitForSubscribedAndKeepTheirOrder) {
  // The delay opens a window between subscribe and its confirmation in which an action sent too
  // early would show up.
  sim_.run([](SimServer& s) { DataServerWs::of(s)->options().subscribe_delay_ms = 300; });
  QSignalSpy batches(feed_.get(), &DpChartFeed::history_batch);
  QSignalSpy older(feed_.get(), &DpChartFeed::history_before);
  // Both go in before the client has even connected.
  const QString preload_id = feed_->send_chart_handshake(QStringLiteral("EURUSD"), QStringLiteral("M1"), 50);
  feed_->request_history_before_broker(QStringLiteral("EURUSD"), QStringLiteral("M1"), 4'000'000'000LL, 20,
                                       QStringLiteral("older-1"));

  ASSERT_TRUE(test::wait_until([&] { return batches.count() == 1 && older.count() == 1; }));
  const auto sent = frames(history_path);
  // Exactly three frames also rules out a second subscribe or a repeated action.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(is_subscribe(sent[0]));
  EXPECT_EQ(parsed(sent[1]).value("action", ""), "preload");
  EXPECT_EQ(parsed(sent[1]).value("request_id", ""), preload_id.toStdString());
  EXPECT_EQ(parsed(sent[1]).value("limit", 0), 50);
  EXPECT_EQ(parsed(sent[2]).value("action", ""), "older");
  const auto subscribed = events(history_path, QStringLiteral("subscribed"));
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_GE(sent[1].at_ms, subscribed[0].at_ms);
  EXPECT_GE(sent[1].at_ms - sent[0].at_ms, 300);  // held back for the whole delay

  // The payload is the third argument of the signal, hence index 2.
  const auto payload = batches.at(0).at(2).value<HistoryBatchPayload>();
  EXPECT_EQ(payload.request_id, preload_id);
  EXPECT_EQ(payload.mode, "preload");
  EXPECT_EQ(payload.bars.size(), 50);
}

TEST_F(DpPairSocketTest, DroppedConnectionSubscribesAfreshAfterThePause) {
  sim_.run([](SimServer& s) { DataServerWs::of(s)->options().drop_history_after_subscribe = 1; });
  target(QStringLiteral("EURUSD"), QStringLiteral("M1"));
  ASSERT_TRUE(test::wait_until([&] {
    const auto sent = frames(history_path);
    return std::count_if(sent.begin(), sent.end(), is_subscribe) >= 2;
  }));
  const auto drops = events(history_path, QStringLiteral("drop"));
  // A single drop shows that the second connection was left open, so the second subscribe belongs
  // to the reconnect being timed.
  ASSERT_EQ(drops.size(), 1u);
  std::vector<DataServerWs::Frame> subscribes;
  for (const auto& f : frames(history_path))
    if (is_subscribe(f)) subscribes.push_back(f);
  // Both stamps come from the server. With a drop at 1000, the second subscribe has to arrive from
  // 1750 up to, but not including, 3500.
  const qint64 gap = subscribes[1].at_ms - drops[0].at_ms;
  EXPECT_GE(gap, 750);
  EXPECT_LT(gap, 2500);
  EXPECT_EQ(subscribes[1].text, subscribes[0].text);
  // The error text survives the successful reconnect, so it can still be read here.
  EXPECT_EQ(feed_->get_stats().last_error, "dp history EURUSD/M1: history websocket closed");
}

TEST_F(DpPairSocketTest, MalformedGapCountEmitsNothingAndReconnects) {
  sim_.run([](SimServer& s) {
    DataServerWs::of(s)->options().malformed_next_batch = true;
    DataServerWs::of(s)->options().garbage_before_reply = true;  // ignored without a reconnect
  });
  QSignalSpy batches(feed_.get(), &DpChartFeed::history_batch);
  QSignalSpy snapshots(feed_.get(), &DpChartFeed::bars_snapshot);
  QSignalSpy synced(feed_.get(), &DpChartFeed::history_synced);
  const QString id = feed_->send_chart_handshake(QStringLiteral("EURUSD"), QStringLiteral("M1"), 10);
  // A second subscribe is the sign that the feed gave up the first connection; the signal counts
  // are read after it, when the bad batch has been dealt with.
  ASSERT_TRUE(test::wait_until([&] {
    const auto sent = frames(history_path);
    return std::count_if(sent.begin(), sent.end(), is_subscribe) >= 2;
  })) << feed_->get_stats().last_error.toStdString() << " frames " << frames(history_path).size();
  EXPECT_EQ(batches.count(), 0);
  EXPECT_EQ(snapshots.count(), 0);
  EXPECT_EQ(synced.count(), 0);
  // The failed request is not carried over to the new connection, which is why the test sends a
  // fresh one below.
  EXPECT_FALSE(feed_->has_pending_request(id));
  const QString error = feed_->get_stats().last_error;
  EXPECT_TRUE(error.startsWith(QStringLiteral("dp history EURUSD/M1: "))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("gap_count"))) << error.toStdString();

  // The new connection serves the next request normally.
  feed_->send_chart_handshake(QStringLiteral("EURUSD"), QStringLiteral("M1"), 10);
  // wait reports signals that arrive while it runs; the count covers a batch that came in before
  // it started.
  ASSERT_TRUE(batches.wait(5000) || batches.count() == 1);
  EXPECT_EQ(batches.at(0).at(2).value<HistoryBatchPayload>().bars.size(), 10);
}

}  // namespace
}  // namespace orvanta
