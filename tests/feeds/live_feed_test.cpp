/*
 * Checks request frames, streaming state, catch-up retries, polling and message processing through
 * a rig with a recording socket and clocks that tests move by hand. Frame tests act on the feed
 * and read the socket's log, clearing it first where earlier frames would get in the way. Retry,
 * stale-chart and queue tests call engine steps such as _state_pass and _process_once themselves,
 * so timing and order are exact. A StateLoopMemory must be carried from pass to pass, because it
 * holds what the loop remembers. The polling and deletion tests let real threads run and wait for
 * their effects.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <atomic>

#include <functional>
#include <string>
#include <vector>

#include "feed_fixture.h"
#include "feeds/live_feed.h"
#include "live_feed_fixture.h"

namespace orvanta {
namespace {

using test::LiveFeedRig;

// The stored form of a pair, with a leading colon and upper case, as used for keys in the engine's
// maps. Frames carry the symbol without the colon.
const LiveFeedEngine::Pair EURUSD{QStringLiteral(":EURUSD"), QStringLiteral("M1")};

// Table-driven: setup brings the feed into a state, action sends, and frames lists the exact text
// expected. Since text is compared, key order and number formatting count as well.
TEST(LiveFeedRequests, EachMessageFrame) {
  struct Case {
    const char* name;
    std::function<void(LiveFeed&)> setup;
    std::function<void(LiveFeed&)> action;
    std::vector<std::string> frames;
  };
  const auto none = [](LiveFeed&) {};
  const std::vector<Case> cases = {
      {"handshake", none,
       [](LiveFeed& f) { f.send_chart_handshake(QStringLiteral(" :eurusd "), QStringLiteral("m5"), 500); },
       {R"({"type":"chart_handshake","symbol":"EURUSD","timeframe":"M5","count":500})"}},
      {"load complete", [](LiveFeed& f) { f.set_stream_targets({EURUSD}, 300); },
       [](LiveFeed& f) { f.mark_stream_ready(QStringLiteral(":EURUSD"), QStringLiteral("M1")); },
       {R"({"type":"load_complete","symbol":"EURUSD","timeframe":"M1"})"}},
      {"one unsubscribe per removed pair",
       [](LiveFeed& f) { f.set_stream_targets({EURUSD, {QStringLiteral(":GBPUSD"), QStringLiteral("H1")}}); },
       [](LiveFeed& f) { f.set_stream_targets({EURUSD, {QStringLiteral(":USDJPY"), QStringLiteral("M1")}}); },
       {R"({"type":"chart_unsubscribe","symbol":"GBPUSD","timeframe":"H1"})"}},
      {"catch-up with sync id", none,
       [](LiveFeed& f) {
         // The limit is left unset and goes out as 600. The symbol is accepted without its colon
         // and in lower case.
         ChartSyncOptions o;
         o.tag = QStringLiteral("reconnect");
         o.resubscribe = false;
         o.sync_id = QStringLiteral("s-1");
         f.request_chart_sync(QStringLiteral("eurusd"), QString(), 1'700'000'000, o);
       },
       {R"({"type":"chart_sync","symbol":"EURUSD","timeframe":"M1","from_t":1700000000,"limit":600,"tag":"reconnect","resubscribe":false,"sync_id":"s-1"})"}},
      {"catch-up limits", none,
       [](LiveFeed& f) {
         // A limit of 0 becomes 600 and 100000 is capped at 60000.
         ChartSyncOptions o;
         o.limit = 0;
         o.sync_id = QString();
         f.request_chart_sync(QStringLiteral(":EURUSD"), QStringLiteral("M1"), 10, o);
         o.limit = 100000;
         // The second request follows at once for the same pair, so without force the cooldown
         // would swallow it.
         o.force = true;
         f.request_chart_sync(QStringLiteral(":EURUSD"), QStringLiteral("M1"), 10, o);
       },
       {R"({"type":"chart_sync","symbol":"EURUSD","timeframe":"M1","from_t":10,"limit":600,"tag":"","resubscribe":true})",
        R"({"type":"chart_sync","symbol":"EURUSD","timeframe":"M1","from_t":10,"limit":60000,"tag":"","resubscribe":true})"}},
      {"get with the feed's defaults", none,
       [](LiveFeed& f) { f.request_bars(QStringLiteral(":eurusd"), QStringLiteral("m1")); },
       {R"({"type":"get","symbol":"EURUSD","timeframe":"M1","count":100,"tag":"poll"})"}},
      {"get count at least 1", none,
       [](LiveFeed& f) { f.request_bars(QStringLiteral(":EURUSD"), QStringLiteral("H4"), -3, QStringLiteral("x")); },
       {R"({"type":"get","symbol":"EURUSD","timeframe":"H4","count":1,"tag":"x"})"}},
      {"older history", none,
       [](LiveFeed& f) {
         // A count of 0 is sent as 2000, and the spaces around the request id are trimmed.
         f.request_history_before(QStringLiteral(":EURUSD"), QStringLiteral("M1"), 1'700'000'000, 0,
                                  QStringLiteral(" r1 "));
         // A start time of 0 sends nothing, which is why one frame is expected from two calls.
         f.request_history_before(QStringLiteral(":EURUSD"), QStringLiteral("M1"), 0);
       },
       {R"({"type":"history_before","symbol":"EURUSD","timeframe":"M1","before_t":1700000000,"count":2000,"tag":"lazy","req_id":"r1"})"}},
      {"subscribe", none, [](LiveFeed& f) { f.subscribe(QStringLiteral(":EURUSD"), QStringLiteral("M1")); },
       {R"({"type":"subscribe","symbol":"EURUSD","timeframe":"M1","days":3})"}},
      {"sync", none,
       [](LiveFeed& f) { f.request_sync(QStringLiteral(":EURUSD"), QStringLiteral("M1"), 1'700'000'000); },
       {R"({"type":"sync","symbol":"EURUSD","timeframe":"M1","from_open_time":1700000000})"}},
      {"provider state from the state loop", none,
       [](LiveFeed& f) {
         // Both passes share this memory, which records when the provider was last asked. The
         // clock stands still between them, so the second pass sends nothing.
         StateLoopMemory memory;
         f.engine()._state_pass(memory);
         f.engine()._state_pass(memory);  // within the 2 s poll interval
       },
       {R"({"type":"provider_state"})"}},
      {"non-ASCII symbols kept", none,
       [](LiveFeed& f) { f.request_bars(QString::fromUtf8(":gold€"), QStringLiteral("M1"), 5); },
       {"{\"type\":\"get\",\"symbol\":\"GOLD\xE2\x82\xAC\",\"timeframe\":\"M1\",\"count\":5,\"tag\":\"poll\"}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig per case keeps cooldowns and targets from leaking into the next one.
    LiveFeedRig rig;
    c.setup(*rig.feed);
    // Drops whatever setup sent, so the comparison sees the frames of the action alone.
    rig.socket->clear();
    c.action(*rig.feed);
    EXPECT_EQ(rig.socket->frames(), c.frames);
  }
}

TEST(LiveFeedRequests, DroppedWithoutSocketButCounted) {
  // The second argument leaves the rig without an attached socket.
  LiveFeedRig rig(nullptr, false);
  rig.feed->request_bars(QStringLiteral(":EURUSD"), QStringLiteral("M1"));
  rig.feed->send_chart_handshake(QStringLiteral(":EURUSD"), QStringLiteral("M1"));
  rig.feed->set_ws_url(QStringLiteral("ws://127.0.0.1:10/ws/market/"));
  EXPECT_EQ(rig.feed->ws_url(), QStringLiteral("ws://127.0.0.1:10/ws/market/"));
  EXPECT_TRUE(rig.socket->frames().empty());
  // The rate is bytes divided by the time since the last reading. The two frames below have 74 and
  // 73 bytes, so 147 bytes over 2 s give 73.5.
  rig.advance(2.0);
  const std::string get = R"({"type":"get","symbol":"EURUSD","timeframe":"M1","count":100,"tag":"poll"})";
  const std::string hs = R"({"type":"chart_handshake","symbol":"EURUSD","timeframe":"M1","count":300})";
  const Json stats = rig.feed->get_stats_map();
  // The bytes count towards bps_up although no frame reached a socket. provider_online is -1.0
  // while the provider's state is unknown.
  EXPECT_EQ(stats, (Json{{"connected", 0.0},
                         {"bps_down", 0.0},
                         {"bps_up", static_cast<double>(get.size() + hs.size()) / 2.0},
                         {"source", "orvanta_server"},
                         {"mode", "websocket"},
                         {"provider_online", -1.0},
                         {"provider_last_seen_ms", 0.0},
                         {"stream_targets", 0.0},
                         {"poll_targets", 0.0}}));
  // The next call measures from this one.
  rig.advance(0.5);
  EXPECT_EQ(rig.feed->get_stats_map()["bps_up"], 0.0);
  EXPECT_FALSE(rig.engine().is_running());
  // stop() must shut the poll pool down even though the feed was never started.
  rig.feed->stop();
  EXPECT_TRUE(rig.engine().poll_pool_shut_down());
}

TEST(LiveFeedStreaming, CountsAndReadiness) {
  LiveFeedRig rig;
  LiveFeedEngine& e = rig.engine();
  // A count of 0 selects 300, and one above the limit is cut to 60000.
  rig.feed->set_stream_targets({EURUSD}, 0);
  EXPECT_EQ(e.stream_count(), 300);
  rig.feed->set_stream_targets({EURUSD}, 100000);
  EXPECT_EQ(e.stream_count(), 60000);

  // A handshake's count also becomes the stream count: it is 60000 before these two calls and 300
  // after the second, which gives no count.
  rig.feed->send_chart_handshake(QStringLiteral(":EURUSD"), QStringLiteral("M1"), 100000);
  rig.feed->send_chart_handshake(QStringLiteral(":EURUSD"), QStringLiteral("M1"));
  const auto handshakes = rig.socket->of_type("chart_handshake");
  ASSERT_EQ(handshakes.size(), 2u);
  EXPECT_EQ(handshakes[0]["count"], 60000);
  EXPECT_EQ(handshakes[1]["count"], 300);
  EXPECT_EQ(e.stream_count(), 300);
  // A count that is not a number falls back to 300 instead of failing.
  e.send_chart_handshake(QStringLiteral(":EURUSD"), QStringLiteral("M1"), Json("lots"));
  EXPECT_EQ(rig.socket->of_type("chart_handshake").back()["count"], 300);

  // Three marks give one load_complete. The second names the same pair in lower case, and the
  // third is not a stream target, so it is remembered as loaded but not announced.
  rig.feed->mark_stream_ready(QStringLiteral(":EURUSD"), QStringLiteral("M1"));
  rig.feed->mark_stream_ready(QStringLiteral(":eurusd"), QStringLiteral("m1"));
  rig.feed->mark_stream_ready(QStringLiteral(":GBPUSD"), QStringLiteral("M1"));
  EXPECT_EQ(rig.socket->of_type("load_complete").size(), 1u);
  EXPECT_EQ(e._stream_loaded.count({QStringLiteral(":GBPUSD"), QStringLiteral("M1")}), 1u);

  // A pair that leaves and comes back must be made ready again.
  rig.feed->set_stream_targets({});
  rig.feed->set_stream_targets({EURUSD});
  // Leaving the targets cleared the loaded mark; otherwise the mark below would send nothing and
  // the total would stay at one.
  EXPECT_EQ(e._stream_loaded.count(EURUSD), 0u);
  rig.feed->mark_stream_ready(QStringLiteral(":EURUSD"), QStringLiteral("M1"));
  EXPECT_EQ(rig.socket->of_type("load_complete").size(), 2u);
  EXPECT_EQ(rig.socket->of_type("chart_unsubscribe").size(), 1u);
}

TEST(LiveFeedStreaming, AnchorOnlyMovesForward) {
  LiveFeedRig rig;
  LiveFeedEngine& e = rig.engine();
  // The time is a whole minute, and the rejected bars below are placed around it.
  const Json bar{{"time", 1'700'000'040}, {"open", 1.0}, {"high", 1.0}, {"low", 1.0}, {"close", 1.0}};
  rig.feed->seed_chart_anchor(QStringLiteral(":EURUSD"), QStringLiteral("M1"), bar);
  EXPECT_EQ(e.chart_last_t(EURUSD), 1'700'000'040);
  // The rejected inputs are a bar one minute older, a time of 0, a newer time given as a string,
  // and a value that is not an object. None may replace the time or the bar.
  for (const Json& ignored : {Json{{"time", 1'699'999'980}, {"close", 2.0}}, Json{{"time", 0}, {"close", 2.0}},
                              Json{{"time", "1700000100"}, {"close", 2.0}}, Json::array({1, 2})}) {
    SCOPED_TRACE(ignored.dump());
    e.seed_chart_anchor(QStringLiteral(":EURUSD"), QStringLiteral("M1"), ignored);
    EXPECT_EQ(e.chart_last_t(EURUSD), 1'700'000'040);
    EXPECT_DOUBLE_EQ(e.chart_bar0(EURUSD)->close, 1.0);
  }
}

TEST(LiveFeedCatchUp, CooldownUnlessForced) {
  LiveFeedRig rig;
  // Returns the running total of chart_sync frames, so an unchanged number means the request was
  // suppressed.
  auto sync = [&](bool force) {
    ChartSyncOptions o;
    o.force = force;
    rig.feed->request_chart_sync(QStringLiteral("EURUSD"), QStringLiteral("M1"), 100, o);
    return rig.socket->of_type("chart_sync").size();
  };
  EXPECT_EQ(sync(false), 1u);
  rig.advance(7.9);
  EXPECT_EQ(sync(false), 1u);
  EXPECT_EQ(sync(true), 2u);  // and restarts the cooldown
  // The cooldown is 8 s and counts from the forced request at 7.9 s. At 15.8 s the request is
  // still blocked, and at 15.9 s it goes out.
  rig.advance(7.9);
  EXPECT_EQ(sync(false), 2u);
  rig.advance(0.1);
  EXPECT_EQ(sync(false), 3u);
}

TEST(LiveFeedCatchUp, RetriesBackOffThenHandshake) {
  LiveFeedRig rig;
  LiveFeedEngine& e = rig.engine();
  rig.feed->set_stream_targets({EURUSD}, 500);
  const double t0 = rig.wall->load();
  ChartSyncOptions o;
  o.tag = QStringLiteral("stale");
  o.min_bars = 4;
  // The record made here drives the retries: it keeps the from time, the minimum bar count and the
  // tag, which gains a _retryN suffix.
  rig.feed->request_chart_sync(QStringLiteral(":EURUSD"), QStringLiteral("M1"), 1000, o);
  ASSERT_TRUE(e.pending_chart_sync(EURUSD));
  EXPECT_EQ(e.pending_chart_sync(EURUSD)->min_bars, 4);

  std::vector<std::pair<std::string, double>> sent;
  double handshake_at = 0.0;
  StateLoopMemory memory;
  // 280 passes of 0.25 s cover 70 s, enough to pass the handshake at 61 s. A quarter second is
  // exact in binary, so adding the steps brings no rounding and the times can be compared for
  // equality.
  for (int pass = 0; pass < 4 * 70; ++pass) {
    rig.advance(0.25);
    // Cleared before the pass, so a frame found afterwards belongs to this moment.
    rig.socket->clear();
    e._state_pass(memory);
    for (const Json& m : rig.socket->of_type("chart_sync")) {
      sent.emplace_back(m["tag"].get<std::string>(), rig.wall->load() - t0);
      EXPECT_EQ(m["from_t"], 1000);
    }
    if (!rig.socket->of_type("chart_handshake").empty()) {
      // Still 0.0 at this point, which proves that the handshake is sent just once.
      EXPECT_EQ(handshake_at, 0.0);
      handshake_at = rig.wall->load() - t0;
      EXPECT_EQ(rig.socket->of_type("chart_handshake")[0]["count"], 500);
    }
  }
  // The gaps are 2, 2, 4, 8, 15 and 15 s. After the sixth retry another 15 s pass, and then the
  // full handshake replaces the catch-up.
  const std::vector<std::pair<std::string, double>> expected = {
      {"stale_retry1", 2.0},   {"stale_retry2", 4.0},   {"stale_retry3", 8.0},
      {"stale_retry4", 16.0},  {"stale_retry5", 31.0},  {"stale_retry6", 46.0}};
  EXPECT_EQ(sent, expected);
  EXPECT_DOUBLE_EQ(handshake_at, 61.0);
  // The handshake ends the series, so no record is left to retry.
  EXPECT_FALSE(e.pending_chart_sync(EURUSD));
}

TEST(LiveFeedCatchUp, RetryRecordRules) {
  LiveFeedRig rig;
  LiveFeedEngine& e = rig.engine();
  rig.feed->set_stream_targets({EURUSD});
  ChartSyncOptions o;
  // Needed for the repeats below, which come within the 8 s cooldown and would otherwise be
  // refused before they touch the record.
  o.force = true;
  rig.feed->request_chart_sync(QStringLiteral(":EURUSD"), QStringLiteral("M1"), 1000, o);
  StateLoopMemory memory;
  // The first retry is due 2 s after the request. No tag was given, so its name is built on sync.
  rig.advance(2.0);
  e._state_pass(memory);
  EXPECT_EQ(e.pending_chart_sync(EURUSD)->attempt, 1);
  EXPECT_EQ(rig.socket->of_type("chart_sync").back()["tag"], "sync_retry1");

  // The same from time and limit keeps the attempts but moves the next retry.
  rig.feed->request_chart_sync(QStringLiteral(":EURUSD"), QStringLiteral("M1"), 1000, o);
  EXPECT_EQ(e.pending_chart_sync(EURUSD)->attempt, 1);
  // Counted from the repeated request, not from the retry that was just sent.
  EXPECT_DOUBLE_EQ(e.pending_chart_sync(EURUSD)->next_ts, rig.wall->load() + 2.0);
  // Another from time starts afresh.
  rig.feed->request_chart_sync(QStringLiteral(":EURUSD"), QStringLiteral("M1"), 1060, o);
  // The from time differs, so this is a new series and its next retry would again be number 1.
  EXPECT_EQ(e.pending_chart_sync(EURUSD)->attempt, 0);

  // A pair that is no longer streamed keeps its record, untouched.
  rig.feed->set_stream_targets({});
  // 30 s is far past the due time, so the missing stream target is the one thing that holds the
  // retry back.
  rig.advance(30.0);
  rig.socket->clear();
  e._state_pass(memory);
  EXPECT_TRUE(rig.socket->of_type("chart_sync").empty());
  EXPECT_EQ(e.pending_chart_sync(EURUSD)->attempt, 0);

  // A handshake drops the record and the cooldown.
  rig.feed->send_chart_handshake(QStringLiteral(":EURUSD"), QStringLiteral("M1"));
  EXPECT_FALSE(e.pending_chart_sync(EURUSD));
  // With the time of the last catch-up gone, a new request would not have to wait out the
  // cooldown.
  EXPECT_FALSE(e.last_chart_sync_time(EURUSD));
}

TEST(LiveFeedStateLoop, ProviderBackOnlyFromOfflineToOnline) {
  LiveFeedRig rig;
  LiveFeedEngine& e = rig.engine();
  rig.feed->set_stream_targets({EURUSD});
  rig.feed->seed_chart_anchor(QStringLiteral(":EURUSD"), QStringLiteral("M1"),
                              Json{{"time", 1'700'000'040}, {"close", 1.0}});
  StateLoopMemory memory;
  // Sets the provider state, moves on by one quarter second, runs one pass and returns its
  // catch-ups. Provider polls from the same pass are filtered out by type.
  auto pass_with = [&](std::optional<bool> online) {
    e._provider_online = online;
    rig.advance(0.25);
    rig.socket->clear();
    e._state_pass(memory);
    return rig.socket->of_type("chart_sync");
  };
  EXPECT_TRUE(pass_with(std::nullopt).empty());
  EXPECT_TRUE(pass_with(true).empty());  // unknown, then online
  EXPECT_TRUE(pass_with(false).empty());
  EXPECT_TRUE(pass_with(std::nullopt).empty());  // unknown keeps offline as seen
  // The states seen were unknown, online, offline, unknown, online. The remembered offline
  // survives the unknown, so this pass counts as a return.
  const auto back = pass_with(true);
  ASSERT_EQ(back.size(), 1u);
  // The catch-up starts 120 s before the anchor, which is two M1 bars, so the newest known bars
  // are fetched again.
  EXPECT_EQ(back[0], (Json{{"type", "chart_sync"},
                           {"symbol", "EURUSD"},
                           {"timeframe", "M1"},
                           {"from_t", 1'700'000'040 - 120},
                           {"limit", 600},
                           {"tag", "provider_back"},
                           {"resubscribe", true}}));
  EXPECT_TRUE(pass_with(true).empty());

  // Not connected: nothing at all.
  e._detach_socket();
  // Set to offline so that the next pass would count as a return; being detached is what must
  // suppress it.
  memory.seen_provider_online = false;
  EXPECT_TRUE(pass_with(true).empty());
}

TEST(LiveFeedStateLoop, StaleCharts) {
  LiveFeedRig rig;
  LiveFeedEngine& e = rig.engine();
  rig.feed->set_stream_targets({EURUSD});
  e._provider_online = true;
  StateLoopMemory memory;
  // A last request this far in the future means the next provider poll is not due.
  memory.last_provider_request = 1e18;  // keep provider polls out of the way
  auto stale_syncs = [&] {
    rig.socket->clear();
    e._state_pass(memory);
    return rig.socket->of_type("chart_sync");
  };
  rig.feed->seed_chart_anchor(QStringLiteral(":EURUSD"), QStringLiteral("M1"),
                              Json{{"time", 1'700'000'040}, {"close", 1.0}});
  // Seeding an anchor does not count as receiving a bar, so a chart without a receive time is not
  // stale however long it waits.
  rig.advance(500.0);
  EXPECT_TRUE(stale_syncs().empty());  // never received a bar

  const double received = rig.wall->load();
  e._chart_last_recv[EURUSD] = received;
  // The limit is 180 s and inclusive: 179 s is still quiet, and one second more sends the
  // catch-up.
  rig.advance(179.0);
  EXPECT_TRUE(stale_syncs().empty());
  rig.advance(1.0);
  const auto stale = stale_syncs();
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0]["tag"], "stale");
  EXPECT_EQ(stale[0]["from_t"], 1'700'000'040 - 120);

  // While the symbol ticks, 5 s of silence is enough (after the cooldown).
  e._chart_last_recv[EURUSD] = rig.wall->load();
  // 8 s covers the cooldown started by the catch-up above and exceeds the 5 s limit. The tick from
  // 1 s ago makes that shorter limit apply; under the 180 s rule nothing would be sent.
  rig.advance(8.0);
  e._symbol_last_tick_recv[QStringLiteral(":EURUSD")] = rig.wall->load() - 1.0;
  ASSERT_EQ(stale_syncs().size(), 1u);
}

TEST(LiveFeedLifecycle, StopShutsThePollPoolForGood) {
  LiveFeedRig rig;
  LiveFeedEngine& e = rig.engine();
  rig.feed->stop();
  EXPECT_EQ(rig.socket->close_count(), 1);
  EXPECT_TRUE(e.poll_pool_shut_down());
  // After stop() the target is still recorded and counted, but no job is created for it.
  rig.feed->set_poll_targets({EURUSD}, 10, 100);
  EXPECT_EQ(rig.feed->get_stats_map()["poll_targets"], 1.0);
  EXPECT_EQ(e.poll_job_count(), 0u);
}

TEST(LiveFeedLifecycle, UrlChangeClosesTheSocket) {
  LiveFeedRig rig;
  rig.feed->set_ws_url(QStringLiteral(" ws://127.0.0.1:9/ws/market/ "));
  rig.feed->set_ws_url(QStringLiteral("  "));
  // Neither the padded address nor the blank one may close the connection; a real change does,
  // once.
  EXPECT_EQ(rig.socket->close_count(), 0);
  rig.feed->set_ws_url(QStringLiteral("ws://127.0.0.1:11/ws/market/"));
  EXPECT_EQ(rig.socket->close_count(), 1);
  EXPECT_EQ(rig.feed->ws_url(), QStringLiteral("ws://127.0.0.1:11/ws/market/"));
}

// Linux lists a directory per thread under /proc/self/task, and its comm file holds the thread's
// name. The kernel cuts names to 15 characters and the file ends in a newline, hence the prefix
// test.
bool poll_thread_named() {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("nexo_poll")) return true;
  }
  return false;
}

TEST(LiveFeedPolling, OneUnansweredGetPerPair) {
  LiveFeedRig rig;
  LiveFeedEngine& e = rig.engine();
  rig.feed->set_poll_targets({EURUSD}, 50, 20);
  EXPECT_EQ(e.poll_job_count(), 1u);
  // The get comes from a pool thread, so the test has to wait for it.
  ASSERT_TRUE(test::wait_until([&] { return rig.socket->of_type("get").size() == 1; }));
  EXPECT_TRUE(poll_thread_named());
  EXPECT_EQ(rig.socket->of_type("get")[0]["count"], 50);
  // The frozen monotonic clock keeps the first get unanswered; 0.5 s later it
  // is asked again.
  rig.mono->store(rig.mono->load() + 0.5);
  ASSERT_TRUE(test::wait_until([&] { return rig.socket->of_type("get").size() == 2; }));
  // A poll reply clears the mark, so the next get follows without the clock.
  e._handle_snapshot(QStringLiteral("EURUSD"), QStringLiteral("M1"),
                     Json::array({{{"time", 1'700'000'040}, {"o", 1}, {"h", 1}, {"l", 1}, {"c", 1}}}),
                     QStringLiteral("poll"));
  ASSERT_TRUE(test::wait_until([&] { return rig.socket->of_type("get").size() == 3; }));
  // Removing the targets also removes the job, before stop() shuts the pool down.
  rig.feed->set_poll_targets({});
  EXPECT_EQ(e.poll_job_count(), 0u);
  rig.feed->stop();
}

// Nine inputs become six messages: one queued, two raw and three parsed. The queue is served
// first, then raw updates, then parsed ones, and in both parked groups a replaced entry keeps its
// original place.
TEST(LiveFeedProcessing, QueuedThenParkedInFirstParkedOrder) {
  LiveFeedRig rig;
  LiveFeedEngine& e = rig.engine();
  e.set_push_coalesce_ms(Json(20));
  std::mutex mutex;
  std::vector<Json> seen;
  // The worker's steps run here: a started feed's socket thread would
  // install its own handler at once.
  auto update = [](const char* sym, std::int64_t t, double close) {
    return Json{{"type", "chart_update"},
                {"symbol", sym},
                {"timeframe", "M1"},
                {"bar", {{"time", t}, {"o", 1.0}, {"h", close}, {"l", 1.0}, {"c", close}}}};
  };
  // The two EURUSD updates for time 60 merge into one with the later close, 1.3. The one for time
  // 120 is another bar, so it gets its own place after GBPUSD.
  e._park_chart_update(QStringLiteral("EURUSD"), QStringLiteral("M1"), update("EURUSD", 60, 1.1));
  e._park_chart_update(QStringLiteral("GBPUSD"), QStringLiteral("M1"), update("GBPUSD", 60, 1.2));
  e._park_chart_update(QStringLiteral("EURUSD"), QStringLiteral("M1"), update("EURUSD", 60, 1.3));
  e._park_chart_update(QStringLiteral("EURUSD"), QStringLiteral("M1"), update("EURUSD", 120, 1.4));
  e._park_raw_chart_update(QStringLiteral("USDJPY"), QStringLiteral("M1"), R"({"n":"raw1"})");
  // The stray byte is not valid UTF-8; it is dropped and the message is still read as raw2.
  e._park_raw_chart_update(QStringLiteral("AUDUSD"), QStringLiteral("M1"), "{\"n\":\"raw2\xff\"}");
  // Replaces raw1 but keeps its place ahead of AUDUSD.
  e._park_raw_chart_update(QStringLiteral("USDJPY"), QStringLiteral("M1"), R"({"n":"raw3"})");
  // Text that does not parse is discarded when its turn comes and does not stop the entries behind
  // it.
  e._park_raw_chart_update(QStringLiteral("NZDUSD"), QStringLiteral("M1"), "not json");
  e._enqueue_message(Json{{"n", "queued"}});
  // With no handler the message waits in the queue.
  e._process_once();
  ASSERT_EQ(e.queued_message_count(), 1u);
  e._set_process_fn([&](const Json& m) {
    std::lock_guard<std::mutex> guard(mutex);
    seen.push_back(m);
  });
  // Repeats the step, because a single call is not assumed to deliver everything.
  ASSERT_TRUE(test::wait_until([&] {
    e._process_once();
    std::lock_guard<std::mutex> guard(mutex);
    return seen.size() >= 6;
  }));
  rig.feed->stop();
  std::lock_guard<std::mutex> guard(mutex);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0]["n"], "queued");
  EXPECT_EQ(seen[1]["n"], "raw3");
  EXPECT_EQ(seen[2]["n"], "raw2");
  EXPECT_EQ(seen[3]["symbol"], "EURUSD");
  EXPECT_EQ(seen[3]["bar"]["time"], 60);
  // The update used the short keys h and c; the handler receives the bar under the full names.
  EXPECT_DOUBLE_EQ(seen[3]["bar"]["close"].get<double>(), 1.3);
  EXPECT_DOUBLE_EQ(seen[3]["bar"]["high"].get<double>(), 1.3);
  EXPECT_EQ(seen[4]["symbol"], "GBPUSD");
  EXPECT_EQ(seen[5]["bar"]["time"], 120);
}

TEST(LiveFeedLifecycle, DeletedRightAfterStopWhileThreadsEnd) {
  auto rig = std::make_unique<LiveFeedRig>();
  LiveFeedEngine& e = rig->engine();
  rig->feed->start();
  // The socket thread installs the message handler; the fixture's socket
  // stays attached while its own attempts to connect fail.
  e._enqueue_message(Json{{"type", "provider_state"}, {"online", true}});
  // The threads are inside their loops: one applied a message, another
  // asked for the provider state.
  ASSERT_TRUE(test::wait_until([&] {
    return e.get_stats()["provider_online"] == 1.0 && !rig->socket->of_type("provider_state").empty();
  }));
  // A weak pointer lets the test watch the engine without keeping it alive.
  std::weak_ptr<LiveFeedEngine> engine = e.shared_from_this();
  rig->feed->stop();
  // Destroys the feed while the threads may still be in their loops; from here on they keep the
  // engine alive through their own references.
  rig.reset();
  auto survivor = engine.lock();
  ASSERT_TRUE(survivor);  // the processing thread is still waiting on its queue
  // Handling bars must still work now that the feed and the rest of the rig are gone.
  survivor->_handle_delta(QStringLiteral("EURUSD"), QStringLiteral("M1"),
                          Json::array({{{"time", 1'700'000'040}, {"o", 1}, {"h", 1}, {"l", 1}, {"c", 1}}}));
  // Gives up the test's own reference; while it is held, the wait below could not succeed.
  survivor.reset();
  EXPECT_TRUE(test::wait_until([&] { return engine.expired(); }));
}

}  // namespace
}  // namespace orvanta
