/*
 * Takes pair sessions from load_panel to a live chart and checks the branches on the way: what the
 * cache and the clock decide, what is asked of the feed, and how replies, time-outs and failures
 * end. Control runs from the coordinator to the session, which renders what the cache has and then
 * either goes live or sends a request and arms a timer. A reply is matched by request id, so tests
 * read the id from the feed or the session and hand it back. Timers fire only by hand. The last
 * test puts the real chart feed in place of the scripted one.
 */
#include <algorithm>
#include <memory>
#include <utility>

#include <QObject>
#include <gtest/gtest.h>

#include "feeds/dp_chart_feed.h"
#include "feeds/dp_load_coordinator_adapters.h"
#include "feeds/dp_load_coordinator_fixture.h"
#include "feeds/feed_fixture.h"
#include "core/store_error.h"
#include "storage/chart_cache_store_v2.h"
#include "support/temp_home.h"

namespace orvanta {
namespace {

using namespace test;

const QString EURUSD = QStringLiteral(":EURUSD");

TEST(PairSessionLoad, LoadDecisionFollowsCacheAndStorageClock) {
  struct Case {
    const char* name;
    int cached;             // bars in the cache; 0: empty
    std::int64_t gap;       // newest cached bar this many bars before the current one
    bool clock;             // storage clock known
    int dirty_at;           // index of an old provisional bar; -1: none
    bool render_fails;
    DpSessionState state;   // after the load
    const char* status;     // the panel's status line
    bool accept_live;
    int rendered;           // bars in the local render; -1: none
    bool overlay;           // loading overlay shown
    const char* request;    // "" when nothing is asked
    std::int64_t from;      // preload count, or where a recovery starts
    int count;              // recovery limit
    bool replace;           // an accepted preload replaces the cached bars
  };
  // Recoveries are asked in broker time: the newest cached bar opens at CURRENT_OPEN - 60, and the
  // offset of 7200 s makes that CURRENT_OPEN + 7140.
  const std::int64_t newest_broker = CURRENT_OPEN - TF + BROKER_OFFSET;  // gap 1
  // The gap decides when the cache is usable: none goes live, 1 to 300 bars recover from the
  // newest cached bar on, and 301, one more than the seed count, preloads afresh while the old
  // bars stay on show. Without a storage clock the gap is unknown and a recovery is used. An old
  // provisional bar forces a repair even at gap 0. A failed render is handled like an empty cache.
  const Case cases[] = {
      {"empty cache", 0, 0, true, -1, false, DpSessionState::preloading,
       "Loading fresh 300 bars from server... Queued 1...", false, -1, true, "preload", 300, 0, true},
      {"gap 0", 300, 0, true, -1, false, DpSessionState::live, "waiting for first live pack...", true, 300, false, "",
       0, 0, false},
      {"gap 1", 300, 1, true, -1, false, DpSessionState::recovering, "Recovering 1 bars from server... Queued 1...",
       false, 300, false, "recover_broker", newest_broker, 600, false},
      {"gap of the seed count", 300, 300, true, -1, false, DpSessionState::recovering,
       "Recovering 300 bars from server... Queued 1...", false, 300, false, "recover_broker",
       CURRENT_OPEN - 300 * TF + BROKER_OFFSET, 600, false},
      {"gap of the seed count and one", 300, 301, true, -1, false, DpSessionState::preloading,
       "Local gap is 301 bars. Loading fresh 300 bars... Queued 1...", false, 300, false, "preload", 300, 0, false},
      {"no storage clock", 300, 1, false, -1, false, DpSessionState::recovering,
       "Recovering recent bars from server... Queued 1...", false, 300, false, "recover_broker", newest_broker, 600,
       false},
      {"old provisional bar", 300, 0, true, 250, false, DpSessionState::recovering,
       "Repairing 1 unconfirmed local candle(s)... Queued 1...", false, 299, false, "recover_broker",
       CURRENT_OPEN - 49 * TF + BROKER_OFFSET, 600, false},
      {"local render fails", 300, 0, true, -1, true, DpSessionState::preloading,
       "Loading fresh 300 bars from server... Queued 1...", false, -1, true, "preload", 300, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoordinatorRig r;
    BarList cached = c.cached ? make_series(CURRENT_OPEN - c.gap * TF, c.cached) : BarList();
    // Index 250 of 300 bars ending at the current one opens 49 bars before it, as 299 - 250 = 49;
    // that is where the repair starts. The flag must be cleared before seeding, since these are
    // the bars written to the cache.
    if (c.dirty_at >= 0) cached[c.dirty_at]["confirmed"] = false;
    if (!cached.isEmpty()) r.seed_cache(EURUSD, "M1", cached);
    r.clock.msc = c.clock ? BROKER_NOW_MSC : 0;
    FakePanel& panel = r.add_panel("EURUSD");
    panel.set_bars_result = !c.render_fails;

    ASSERT_TRUE(r.coordinator().load_panel(0));
    const auto session = r.session_of(EURUSD);
    ASSERT_TRUE(session);
    EXPECT_EQ(dp_session_state_name(session->state), dp_session_state_name(c.state));
    EXPECT_EQ(panel.status.message, QString::fromUtf8(c.status));
    EXPECT_EQ(panel.status.symbol + " " + panel.status.timeframe, QStringLiteral("EURUSD M1"));
    EXPECT_EQ(panel.status.accept_live, c.accept_live);
    EXPECT_EQ(panel.loading, c.overlay);
    if (c.overlay) {
      EXPECT_EQ(panel.loading_message, QStringLiteral("Loading ..."));
    }
    if (c.rendered >= 0) {
      EXPECT_EQ(panel.bars.size(), c.rendered);
      if (c.dirty_at >= 0) {
        EXPECT_FALSE(times_of(panel.bars).contains(cached[c.dirty_at]["time"].get<std::int64_t>()));
      }
    } else {
      EXPECT_TRUE(panel.bars.isEmpty());
    }
    EXPECT_EQ(session->replace_on_preload, c.replace);
    if (*c.request == '\0') {
      EXPECT_TRUE(r.feed.requests.empty());
      EXPECT_EQ(r.feed.stream_marks[DpPairKey(EURUSD, "M1")], QStringLiteral("ready"));
      EXPECT_FALSE(panel.reload_busy);
    } else {
      ASSERT_EQ(r.feed.requests.size(), 1u);
      EXPECT_EQ(r.last_request().kind, QString::fromUtf8(c.request));
      EXPECT_EQ(r.last_request().symbol, EURUSD);
      EXPECT_EQ(r.last_request().from, c.from);
      EXPECT_EQ(r.last_request().count, c.count);
      EXPECT_EQ(r.feed.stream_marks[DpPairKey(EURUSD, "M1")], QStringLiteral("pending"));
      // One timer of 12 s per attempt is what ends a request that gets no reply.
      EXPECT_EQ(r.timers->armed().size(), 1u);
      EXPECT_EQ(r.timers->timers.back().delay_ms, 12000);
    }
  }
}

TEST(PairSessionLoad, AcceptedPreloadReplacesOnlyWhenTheCacheHadNothingUsable) {
  struct Case {
    const char* name;
    bool cached;  // 300 bars ending 301 bars back
    bool render_fails_once;
    int cached_after;
  };
  // The cached bars open 600 to 301 bars back and the reply's 299 to 0 back, so no time is shared:
  // a merge leaves 300 + 300 bars, a replacement 300.
  const Case cases[] = {
      {"stale cache is merged", true, false, 600},
      {"unrenderable cache is replaced", true, true, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoordinatorRig r;
    if (c.cached) r.seed_cache(EURUSD, "M1", make_series(CURRENT_OPEN - 301 * TF, 300));
    FakePanel& panel = r.add_panel("EURUSD");
    panel.set_bars_result = !c.render_fails_once;
    r.coordinator().load_panel(0);
    ASSERT_EQ(r.last_request().kind, QStringLiteral("preload"));
    // Restored before the reply: the failed local render has already chosen replacement, and a
    // second failure would keep the session from going live.
    panel.set_bars_result = true;

    r.coordinator().handle_history_batch(EURUSD, "M1",
                                         reply(r.last_request().req_id, "preload", make_series(CURRENT_OPEN, 300, 2.0)));
    const auto session = r.session_of(EURUSD);
    EXPECT_EQ(dp_session_state_name(session->state), "live");
    EXPECT_EQ(panel.bars.size(), 300);
    EXPECT_EQ(panel.status.message, QStringLiteral("waiting for first live pack..."));
    EXPECT_TRUE(panel.status.accept_live);
    EXPECT_FALSE(panel.loading);
    EXPECT_EQ(r.host.snapshots_arrived, QList<qsizetype>{300});
    EXPECT_TRUE(r.coordinator().bootstrap_active().empty());
    const BarList after = r.cached_bars(EURUSD);
    EXPECT_EQ(after.size(), c.cached_after);
    EXPECT_EQ(after.back()["source"], "dp");
    // The reply's series starts at 2.0 and the seeded one at 1.0, so a close of 2.299 shows that
    // the newest stored bar is the reply's.
    EXPECT_EQ(after.back()["close"].get<double>(), 2.0 + 0.001 * 299);
  }
}

// Random bytes over the second half of the file, as a bad disk leaves it:
// the file still opens, reading the newest bars meets a malformed page.
void damage_second_half(const QString& path) {
  QByteArray bytes = read_test_file(path);
  // A fixed start value yields the same bytes on every run. The product below overflows 32 bits,
  // which for an unsigned type is a defined wrap.
  quint32 x = 0x9e3779b9u;
  // Starting at the half leaves the file header intact, without which SQLite would refuse the file
  // altogether instead of failing on a page.
  for (qsizetype i = bytes.size() / 2; i < bytes.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(x >> 24);
  }
  write_test_file(path, bytes);
}

TEST(PairSessionLoad, AMalformedCacheIsReportedOnceAndTheChartsLoadFromTheFeed) {
  CoordinatorRig r;
  const QString GBPUSD = QStringLiteral(":GBPUSD");
  r.seed_cache(EURUSD, "M1", make_series(CURRENT_OPEN, 3000));
  r.seed_cache(GBPUSD, "M1", make_series(CURRENT_OPEN, 3000));
  // The damage has to be done before the first coordinator() call, which builds the coordinator
  // over this file.
  damage_second_half(r.db_path);
  {
    ChartCacheStoreV2 reader(r.db_path);
    // Proves that the damage reached the bars a load reads; if it missed them, the loads would be
    // served from the cache and the checks further down would fail for a misleading reason.
    ASSERT_THROW(reader.get_recent_bars_with_current(EURUSD, "M1", 300), StoreError) << "the damage missed";
  }

  FakePanel& first = r.add_panel("EURUSD");
  FakePanel& second = r.add_panel("GBPUSD");
  for (int idx : {0, 1}) {
    SCOPED_TRACE(idx);
    ASSERT_TRUE(r.coordinator().load_panel(idx));
    ASSERT_FALSE(r.feed.requests.empty());
    EXPECT_EQ(r.last_request().kind, QStringLiteral("preload"));
    EXPECT_EQ(r.last_request().from, 300);
  }
  // Two loads met the damage, yet one message came: the report is made once for the coordinator,
  // not once for each pair.
  ASSERT_EQ(r.host.cache_read_failures.size(), 1) << r.host.cache_read_failures.join(" | ").toStdString();
  EXPECT_EQ(r.host.cache_read_failures.first(),
            "Cannot read the chart cache: database disk image is malformed. Charts load from the server.");

  // The feed's bars fill both charts.
  for (const auto& [symbol, panel] : {std::pair{EURUSD, &first}, std::pair{GBPUSD, &second}}) {
    SCOPED_TRACE(symbol.toStdString());
    const auto at = std::find_if(r.feed.requests.begin(), r.feed.requests.end(),
                                 [&](const FeedRequest& q) { return q.symbol == symbol; });
    ASSERT_NE(at, r.feed.requests.end());
    r.coordinator().handle_history_batch(symbol, "M1", reply(at->req_id, "preload", make_series(CURRENT_OPEN, 300, 2.0)));
    EXPECT_EQ(dp_session_state_name(r.session_of(symbol)->state), "live");
    EXPECT_EQ(panel->bars.size(), 300);
  }
  // Older pages asked of a chart go past the unreadable cache to the server.
  r.coordinator().handle_lazy_request(0, "EURUSD", "M1", CURRENT_OPEN - 299 * TF, 100, "older-1");
  EXPECT_EQ(r.host.cache_read_failures.size(), 1);
}

TEST(PairSessionLoad, OnlyTheAwaitedReplyIsAcceptedAcrossTimeOuts) {
  CoordinatorRig r;
  FakePanel& panel = r.add_panel("EURUSD");
  r.coordinator().load_panel(0);
  const auto session = r.session_of(EURUSD);
  ASSERT_EQ(r.feed.requests.size(), 1u);
  const QString first_id = r.last_request().req_id;
  const BarList bars = make_series(CURRENT_OPEN, 300);

  struct Drop {
    const char* name;
    HistoryBatchPayload payload;
  };
  // Each payload is wrong in one respect only, so a lost check shows up under its own name.
  const Drop drops[] = {
      {"wrong id", reply("someone-else", "preload", bars)},
      {"recover mode to the preload handler", reply(first_id, "recover", bars)},
      {"no bars", reply(first_id, "preload", {})},
  };
  for (const Drop& d : drops) {
    SCOPED_TRACE(d.name);
    // Called on the session directly, so that the handler's own checks are tested and not the
    // coordinator's sorting by mode.
    session->on_preload_response(d.payload);
    EXPECT_EQ(dp_session_state_name(session->state), "preloading");
    EXPECT_EQ(panel.set_bars_calls, 0);
  }
  // Modes other than preload and recover never reach a session.
  r.coordinator().handle_history_batch(EURUSD, "M1", reply(first_id, "older", bars));
  r.coordinator().handle_history_batch(EURUSD, "M1", reply(first_id, "recover_from", bars));
  EXPECT_EQ(panel.set_bars_calls, 0);

  // First time-out: the same preload again under a new id.
  ASSERT_EQ(r.timers->armed().size(), 1u);
  r.timers->fire(r.timers->armed()[0]);
  ASSERT_EQ(r.feed.requests.size(), 2u);
  const QString second_id = r.last_request().req_id;
  EXPECT_NE(second_id, first_id);
  EXPECT_EQ(r.last_request().kind, QStringLiteral("preload"));
  EXPECT_EQ(session->remote_attempts, 2);
  EXPECT_EQ(panel.status.message, QStringLiteral("Loading fresh 300 bars from server... Queued 1..."));

  // The first attempt's late reply is no longer awaited.
  r.coordinator().handle_history_batch(EURUSD, "M1", reply(first_id, "preload", bars));
  EXPECT_EQ(panel.set_bars_calls, 0);

  // Second time-out: give up, free the slot, keep awaiting the last id.
  ASSERT_EQ(r.timers->armed().size(), 1u);
  r.timers->fire(r.timers->armed()[0]);
  // The attempts are used up at 2, so no third request goes out.
  EXPECT_EQ(r.feed.requests.size(), 2u);
  EXPECT_EQ(panel.status.message, QStringLiteral("Server bootstrap timed out. Reload to retry."));
  EXPECT_FALSE(panel.loading);
  EXPECT_FALSE(panel.reload_busy);
  EXPECT_TRUE(r.coordinator().bootstrap_active().empty());
  // The mode is cleared but the expected id is not, which is why the late reply to the second
  // request is still taken below.
  EXPECT_TRUE(session->pending_remote_mode.isEmpty());

  r.coordinator().handle_history_batch(EURUSD, "M1", reply(second_id, "preload", bars));
  EXPECT_EQ(dp_session_state_name(session->state), "live");
  EXPECT_EQ(panel.bars.size(), 300);
  EXPECT_TRUE(panel.status.accept_live);
}

TEST(PairSessionLoad, AfterTheLastTimeOutALoadStartsAfresh) {
  CoordinatorRig r;
  // Options have to be set before the first coordinator() call, which builds the coordinator from
  // them. With one attempt the first time-out is also the last.
  r.options.bootstrap_max_attempts = 1;
  r.add_panel("EURUSD");
  r.coordinator().load_panel(0);
  r.timers->fire(r.timers->armed()[0]);
  ASSERT_EQ(r.feed.requests.size(), 1u);

  r.coordinator().load_panel(0, true, true, "reload");
  ASSERT_EQ(r.feed.requests.size(), 2u);
  // A count carried over from the failed load would be 2 here, already past the limit of 1.
  EXPECT_EQ(r.session_of(EURUSD)->remote_attempts, 1);
  EXPECT_EQ(dp_session_state_name(r.session_of(EURUSD)->state), "preloading");
}

// A repair whose first provisional bar has no broker time, with a store that
// knows no broker time either: the feed sends a preload under the recovery's
// id, and the session must take its reply.
TEST(PairSessionRepairWithoutBrokerTime, PreloadReplyToTheRecoveryIsAccepted) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString db_path = dir.filePath("orvanta_cache.sqlite");
  BarList cached = make_series(CURRENT_OPEN, 300);
  cached[100]["confirmed"] = false;
  // Both marks are needed: the unconfirmed flag makes the session choose a repair, and the broker
  // time of 0 takes away the start it would ask from.
  cached[100]["broker_open_ts"] = 0;
  {
    ChartCacheStoreV2 store(db_path);
    Json list = Json::array();
    for (const BarRecord& bar : cached) list.push_back(bar);
    store.upsert_bars(EURUSD, "M1", list);
  }

  auto feed_store = std::make_shared<FakeFeedStore>();
  DpChartFeed dp_feed(feed_store, [] { return QString(); });
  DpChartFeedLoadLink link(dp_feed);
  FakeHost host;
  SettableClock clock;
  auto timers = std::make_shared<ManualTimers>();
  DpLoadCoordinatorOptions options;
  options.timers = timers;
  // The wall clock is pinned to UTC_NOW so that the cached series ends at the current bar and only
  // the provisional bar is left to act on.
  options.wall_clock_seconds = [] { return UTC_NOW; };
  DpLoadCoordinator coordinator(host, link, clock, db_path, options);
  // Declared after the coordinator and so destroyed before it, which cuts the connection while the
  // coordinator its slot refers to still exists.
  QObject receiver;
  QObject::connect(&dp_feed, &DpChartFeed::history_batch, &receiver,
                   [&](const QString& symbol, const QString& tf, const HistoryBatchPayload& payload) {
                     coordinator.handle_history_batch(symbol, tf, payload);
                   });
  FakePanel panel("EURUSD", "M1");
  host.panels.append(&panel);

  ASSERT_TRUE(coordinator.load_panel(0));
  const auto session = coordinator.session(EURUSD, "M1");
  ASSERT_EQ(dp_session_state_name(session->state), "recovering");
  EXPECT_EQ(panel.status.message, QStringLiteral("Repairing 1 unconfirmed local candle(s)... Queued 1..."));
  const QString id = session->expected_remote_request_id;
  ASSERT_EQ(id.size(), 32);
  ASSERT_TRUE(dp_feed.has_pending_request(id));

  // The reply names no mode: the feed takes it from its pending action.
  Json rows = Json::array();
  // Row 599 opens at the current bar and row 0 opens 599 bars earlier. Closes rise from 3.0 by
  // 0.001, so the last is 3.599.
  for (int i = 0; i < 600; ++i) {
    const std::int64_t open = CURRENT_OPEN - TF * (599 - i);
    rows.push_back(server_row(open + BROKER_OFFSET, 3.0 + i * 0.001, open));
  }
  const auto message = [&](const QString& request_id) {
    Json m = Json::object();
    m["type"] = "history_batch";
    m["request_id"] = request_id.toStdString();
    m["payload"] = Json{{"bars", rows}};
    return m;
  };
  // Another loader's preload reply is still not this session's.
  dp_feed._handle_history_batch(EURUSD, "M1", message(dp_feed.send_chart_handshake(EURUSD, "M1", 600)));
  EXPECT_EQ(dp_session_state_name(session->state), "recovering");

  dp_feed._handle_history_batch(EURUSD, "M1", message(id));
  EXPECT_EQ(dp_session_state_name(session->state), "live");
  EXPECT_TRUE(session->live_ready);
  // Of the 600 rows the chart gets the newest 300, hence the last close is that of row 599.
  ASSERT_EQ(panel.bars.size(), 300);
  EXPECT_EQ(panel.bars.back()["close"].get<double>(), 3.0 + 599 * 0.001);
  EXPECT_EQ(panel.status.message, QStringLiteral("waiting for first live pack..."));
  EXPECT_TRUE(coordinator.bootstrap_active().empty());
  coordinator.close();
  dp_feed.stop();
}

}  // namespace
}  // namespace orvanta
