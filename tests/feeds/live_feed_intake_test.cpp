/*
 * Passes bars, pushes and ticks straight to the engine's handlers and checks the order of signals,
 * the stored rows and the engine's own state. IntakeRig joins the engine to a temporary store and
 * logs its signals, so a test can seed a chart, clear the log, call one handler and compare. Many
 * tests turn on bar 0, the newest bar known for a pair: input is merged into it, replaces it or is
 * dropped. The store keeps that forming bar apart from the candles, so get_current_bar() and
 * get_bars() are checked separately.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "feeds/live_feed.h"
#include "feeds/live_feed_coercion.h"
#include "live_feed_fixture.h"
#include "storage/candle_store.h"

namespace orvanta {
namespace {

// Handlers are given the plain name, while the store, subscriptions, pair keys and emitted signals
// use the form with the leading colon. Mixing them up in a lookup would find no rows.
const QString SYM = QStringLiteral("EURUSD");
const QString FULL = QStringLiteral(":EURUSD");

// A minute a while before the real clock, so the store takes every bar here.
std::int64_t past_time(std::int64_t span, std::int64_t back) {
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  // Integer division rounds down to a bar boundary, and back must be a multiple of span to stay on
  // one: now 1000, span 300 and back 600 give 900 - 600 = 300.
  return (now / span) * span - back;
}

// Builds a bar with the short wire keys; results are read back under the long names such as
// "open". Nothing checks that high and low enclose the other prices, which lets a test send a bar
// whose open lies above its high.
Json bar_at(std::int64_t t, double o, double h, double l, double c) {
  return Json{{"time", t}, {"o", o}, {"h", h}, {"l", l}, {"c", c}, {"v", 1}};
}

// A feed on a temporary store with every signal recorded in order.
struct IntakeRig {
  explicit IntakeRig(double wall) {
    // GoogleTest's ASSERT macros can't be used in a constructor, so an unusable directory is
    // recorded as a failure and construction goes on.
    EXPECT_TRUE(dir.isValid());
    store = std::make_unique<CandleStore>(dir.filePath(QStringLiteral("cache.sqlite")));
    rig = std::make_unique<test::LiveFeedRig>(store.get(), true, wall);
    LiveFeed* f = rig->feed.get();
    // All three signals append to one list, so a comparison with events checks their order across
    // signal types as well as their number. Connected without a context object, the lambdas run
    // directly in the emitting call.
    QObject::connect(f, &LiveFeed::history_synced, [this](const QString& s, const QString& tf) {
      events.push_back("history_synced " + (s + " " + tf).toStdString());
    });
    QObject::connect(f, &LiveFeed::bars_snapshot, [this](const QString&, const QString& tf, const BarList& bars) {
      events.push_back("bars_snapshot " + tf.toStdString() + " " + std::to_string(bars.size()));
    });
    QObject::connect(f, &LiveFeed::last_bar, [this](const QString&, const QString& tf, const BarRecord& bar) {
      events.push_back("last_bar " + tf.toStdString());
      last_bars.push_back(bar);
    });
  }
  LiveFeedEngine& e() { return rig->engine(); }
  Json candles(const QString& tf = QStringLiteral("M1")) { return store->get_bars(FULL, tf); }
  void clear() {
    events.clear();
    last_bars.clear();
  }

  // Members are destroyed in reverse order: the feed goes before the store it was given, and the
  // store before the directory that holds its database file.
  QTemporaryDir dir;
  std::unique_ptr<CandleStore> store;
  std::unique_ptr<test::LiveFeedRig> rig;
  std::vector<std::string> events;
  std::vector<Json> last_bars;
};

// The stored candle of open time t, null when there is none.
Json candle_at(const Json& rows, std::int64_t t) {
  for (const Json& r : rows) {
    if (r["time"] == t) return r;
  }
  return nullptr;
}

// Follows one minute bar through its life: stored from history, changed by a push, kept against an
// older push, then moved to the candles when the next minute starts.
TEST(LiveFeedIntake, PushesAgainstBarZero) {
  const std::int64_t T = past_time(60, 3600);
  IntakeRig r(static_cast<double>(T + 30));
  r.e()._handle_snapshot(SYM, QStringLiteral("M1"),
                         Json::array({bar_at(T - 60, 1.0, 1.1, 0.9, 1.0), bar_at(T, 1.0, 1.2, 0.95, 1.1)}),
                         QStringLiteral("history"), true);
  EXPECT_EQ(r.events, (std::vector<std::string>{"history_synced :EURUSD M1", "bars_snapshot M1 2", "last_bar M1"}));
  ASSERT_EQ(r.candles().size(), 2u);
  // The clock stands at T + 30, inside this bar's minute, yet a bar from the history source is
  // stored as confirmed.
  EXPECT_EQ(candle_at(r.candles(), T)["confirmed"], true);
  EXPECT_EQ(candle_at(r.candles(), T)["source"], "history");

  // Same bar: open kept, close taken, extremes widened.
  r.clear();
  r.e()._handle_snapshot(SYM, QStringLiteral("m1"), Json::array({bar_at(T, 2.0, 1.5, 0.5, 1.3)}),
                         QStringLiteral("push"));
  ASSERT_EQ(r.events, std::vector<std::string>{"last_bar M1"});
  EXPECT_DOUBLE_EQ(r.last_bars[0]["open"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(r.last_bars[0]["close"].get<double>(), 1.3);
  // The high comes from the pushed open: the old high is 1.2, the pushed high 1.5 and the pushed
  // open 2.0. The open is dropped as an open but still widens the range.
  EXPECT_DOUBLE_EQ(r.last_bars[0]["high"].get<double>(), 2.0);
  EXPECT_DOUBLE_EQ(r.last_bars[0]["low"].get<double>(), 0.5);
  ASSERT_TRUE(r.store->get_current_bar(FULL, QStringLiteral("M1")));
  EXPECT_DOUBLE_EQ(r.store->get_current_bar(FULL, QStringLiteral("M1"))->close, 1.3);

  // An older push is dropped.
  r.clear();
  r.e()._handle_snapshot(SYM, QStringLiteral("M1"), Json::array({bar_at(T - 60, 1.0, 1.0, 1.0, 1.0)}),
                         QStringLiteral("push"));
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(r.store->get_current_bar(FULL, QStringLiteral("M1"))->time, T);

  // The next bar replaces bar 0 and the forming bar of T goes to the candles.
  r.rig->advance(60.0);
  r.e()._handle_snapshot(SYM, QStringLiteral("M1"), Json::array({bar_at(T + 60, 1.3, 1.4, 1.25, 1.35)}),
                         QStringLiteral("push"));
  EXPECT_EQ(r.events, std::vector<std::string>{"last_bar M1"});
  const Json promoted = candle_at(r.candles(), T);
  ASSERT_TRUE(promoted.is_object());
  EXPECT_EQ(promoted["confirmed"], false);
  EXPECT_EQ(promoted["source"], "live_promoted");
  // 1.3 is the close from the merged push; the history row for T had 1.1, so promotion overwrites
  // that row with the forming bar. The confirmed flag drops back to false with it.
  EXPECT_DOUBLE_EQ(promoted["close"].get<double>(), 1.3);
  // The new bar 0 is found only as the current bar until a later bar replaces it.
  EXPECT_TRUE(candle_at(r.candles(), T + 60).is_null());
  EXPECT_EQ(r.store->get_current_bar(FULL, QStringLiteral("M1"))->time, T + 60);
  EXPECT_EQ(r.e().chart_last_t({FULL, QStringLiteral("M1")}), T + 60);
  EXPECT_EQ(r.e().chart_bar0({FULL, QStringLiteral("M1")})->time, T + 60);
}

// A batch is handled in time order whatever order it arrives in, and unlike a single push it also
// writes its bars to the candles, including the one that becomes bar 0.
TEST(LiveFeedIntake, PushBatches) {
  const std::int64_t T = past_time(60, 3600);
  IntakeRig r(static_cast<double>(T + 30));
  r.e().seed_chart_anchor(FULL, QStringLiteral("M1"),
                          Json{{"time", T}, {"open", 1.0}, {"high", 1.2}, {"low", 0.9}, {"close", 1.1}});
  // Sent as T + 60, T - 60, T and emitted as T - 60, T, T + 60. The bar at T keeps the seeded open
  // 1.0 over its own 1.05, and its high becomes max(1.2, 1.4) = 1.4.
  r.e()._handle_delta(SYM, QStringLiteral("M1"),
                      Json::array({bar_at(T + 60, 1.2, 1.3, 1.15, 1.25), bar_at(T - 60, 0.9, 1.0, 0.8, 0.95),
                                   bar_at(T, 1.05, 1.4, 1.0, 1.15)}),
                      QStringLiteral("push_batch"));
  EXPECT_EQ(r.events, (std::vector<std::string>{"history_synced :EURUSD M1", "last_bar M1", "last_bar M1",
                                                "last_bar M1"}));
  ASSERT_EQ(r.last_bars.size(), 3u);
  EXPECT_EQ(r.last_bars[0]["time"], T - 60);
  EXPECT_DOUBLE_EQ(r.last_bars[1]["open"].get<double>(), 1.0);  // merged into bar 0
  EXPECT_DOUBLE_EQ(r.last_bars[1]["high"].get<double>(), 1.4);
  EXPECT_EQ(r.last_bars[2]["time"], T + 60);
  const Json rows = r.candles();
  ASSERT_EQ(rows.size(), 3u);
  for (const Json& row : rows) {
    EXPECT_EQ(row["confirmed"], false);
    EXPECT_EQ(row["source"], "push_batch");
  }
  EXPECT_EQ(r.store->get_current_bar(FULL, QStringLiteral("M1"))->time, T + 60);

  // A batch wholly older than bar 0 gives nothing.
  r.clear();
  // Bar 0 now stands at T + 60, so even the bar at T, which the first batch could still merge, is
  // too old.
  r.e()._handle_delta(SYM, QStringLiteral("M1"), Json::array({bar_at(T - 120, 1, 1, 1, 1), bar_at(T, 1, 1, 1, 1)}),
                      QStringLiteral("push_batch"));
  EXPECT_TRUE(r.events.empty());
}

// A push that skips bars makes the engine request the missing ones. The minimum it expects back is
// the distance in bars plus one, capped at 25: 3 bars later gives 4, 100 bars later gives 25
// rather than 101. The very next bar leaves no gap, so nothing is sent or recorded.
TEST(LiveFeedIntake, GapRuleAsksForCatchUp) {
  struct Case {
    const char* name;
    std::int64_t bars_after;
    std::optional<std::int64_t> min_bars;
  };
  const std::vector<Case> cases = {{"three bars later", 3, 4}, {"next bar", 1, std::nullopt}, {"100 bars later", 100, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t T = past_time(300, 2 * 86400);
    IntakeRig r(static_cast<double>(T + 10));
    r.e()._handle_snapshot(SYM, QStringLiteral("M5"), Json::array({bar_at(T, 1, 1, 1, 1)}), QStringLiteral("handshake"),
                           true);
    const std::int64_t N = T + c.bars_after * 300;
    // Only the wall clock is moved, to one second after the new bar opens, so the push isn't ahead
    // of the clock.
    r.rig->wall->store(static_cast<double>(N + 1));
    r.rig->socket->clear();
    r.e()._handle_snapshot(SYM, QStringLiteral("M5"), Json::array({bar_at(N, 1, 1, 1, 1)}), QStringLiteral("push"));
    // One last_bar from the handshake and one from the push: the new bar is emitted at once,
    // without waiting for the catch-up.
    ASSERT_EQ(r.last_bars.size(), 2u);
    const auto syncs = r.rig->socket->of_type("chart_sync");
    const auto pending = r.e().pending_chart_sync({FULL, QStringLiteral("M5")});
    if (!c.min_bars) {
      EXPECT_TRUE(syncs.empty());
      EXPECT_FALSE(pending);
      continue;
    }
    ASSERT_EQ(syncs.size(), 1u);
    // from_t reaches two M5 bars behind the old bar 0 (2 * 300 = 600 seconds), so the reply
    // overlaps what the chart already has. The baseline stays at T itself.
    EXPECT_EQ(syncs[0], (Json{{"type", "chart_sync"},
                              {"symbol", "EURUSD"},
                              {"timeframe", "M5"},
                              {"from_t", T - 600},
                              {"limit", 600},
                              {"tag", "gap"},
                              {"resubscribe", true}}));
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->min_bars, c.min_bars);
    EXPECT_EQ(pending->baseline_t, T);
  }
}

// history_synced is emitted once for a pair, by whichever input comes first. Here a lone push uses
// it up, so the later handshake emits just its bars and the last bar. The push alone leaves the
// candles empty; the handshake then stores both of its bars.
TEST(LiveFeedIntake, SignalsOfFirstPushAndLaterSnapshot) {
  const std::int64_t T = past_time(60, 3600);
  IntakeRig r(static_cast<double>(T + 30));
  r.e()._handle_snapshot(SYM, QStringLiteral("M1"), Json::array({bar_at(T, 1, 1, 1, 1)}), QStringLiteral("push"));
  EXPECT_EQ(r.events, (std::vector<std::string>{"history_synced :EURUSD M1", "last_bar M1"}));
  EXPECT_TRUE(r.candles().empty());
  r.clear();
  r.e()._handle_snapshot(SYM, QStringLiteral("M1"), Json::array({bar_at(T - 60, 1, 1, 1, 1), bar_at(T, 1, 1, 1, 1)}),
                         QStringLiteral("handshake"), true);
  EXPECT_EQ(r.events, (std::vector<std::string>{"bars_snapshot M1 2", "last_bar M1"}));
  EXPECT_EQ(r.candles().size(), 2u);
}

// A poll reply updates the chart through signals but leaves both the candles and the current bar
// untouched. It also emits bars_snapshot before history_synced, the reverse of the history path.
TEST(LiveFeedIntake, PollReplyStoresNothing) {
  const std::int64_t T = past_time(60, 3600);
  IntakeRig r(static_cast<double>(T + 30));
  // Marks a poll as under way, so the final check can show that the reply removes the mark.
  r.e()._poll_inflight[{FULL, QStringLiteral("M1")}] = 5.0;
  r.e()._handle_snapshot(SYM, QStringLiteral("M1"), Json::array({bar_at(T, 1, 1, 1, 1), bar_at(T - 60, 1, 1, 1, 1)}),
                         QStringLiteral("poll"), true);
  EXPECT_EQ(r.events,
            (std::vector<std::string>{"bars_snapshot M1 2", "history_synced :EURUSD M1", "last_bar M1"}));
  // The reply lists T first and T - 60 second; the last bar is picked by time, not by its place in
  // the list.
  EXPECT_EQ(r.last_bars[0]["time"], T);
  EXPECT_TRUE(r.candles().empty());
  EXPECT_FALSE(r.store->get_current_bar(FULL, QStringLiteral("M1")));
  EXPECT_TRUE(r.e()._poll_inflight.empty());
}

// A price sent as a string raises an error instead of being converted. The valid bar in front of
// it is lost too: no signal, no row, and the anchor stays at 0, so a message is taken whole or not
// at all.
TEST(LiveFeedIntake, ABadPriceStopsTheWholeMessage) {
  const std::int64_t T = past_time(60, 3600);
  IntakeRig r(static_cast<double>(T + 30));
  Json bad = bar_at(T, 1, 1, 1, 1);
  bad["c"] = "1.1";
  EXPECT_THROW(r.e()._handle_snapshot(SYM, QStringLiteral("M1"), Json::array({bar_at(T - 60, 1, 1, 1, 1), bad}),
                                      QStringLiteral("history"), true),
               ws_feed::LiveFeedBarError);
  EXPECT_TRUE(r.events.empty());
  EXPECT_TRUE(r.candles().empty());
  EXPECT_EQ(r.e().chart_last_t({FULL, QStringLiteral("M1")}), 0);
}

TEST(LiveFeedIntake, LiveBarMessage) {
  const std::int64_t T = past_time(60, 3600);
  IntakeRig r(static_cast<double>(T + 30));
  r.e()._handle_snapshot(SYM, QStringLiteral("M1"), Json::array({bar_at(T, 1, 1.2, 0.9, 1.1)}),
                         QStringLiteral("history"), true);
  r.clear();
  // The bar opens 30 seconds ahead of the rig's clock, which reads T + 30, and is still accepted.
  // Its lower-case timeframe ends up under "M1".
  Json msg = bar_at(T + 60, 1.1, 1.3, 1.0, 1.2);
  msg["type"] = "bar";
  msg["timeframe"] = "m1";
  r.e()._handle_live_bar(msg, SYM);
  EXPECT_EQ(r.events, std::vector<std::string>{"last_bar M1"});
  EXPECT_EQ(r.store->get_current_bar(FULL, QStringLiteral("M1"))->time, T + 60);
  // The forming bar of T is written again as it was last seen.
  EXPECT_EQ(candle_at(r.candles(), T)["source"], "live_promoted");
  EXPECT_DOUBLE_EQ(candle_at(r.candles(), T)["close"].get<double>(), 1.1);
}

// For a stream target, ticks build bars only after pushes have been silent for a while, whereas a
// pair outside the stream sets gets a bar from each timed tick. M1 is the target here and M5 the
// outsider. T is a multiple of 300, so both bars open at the same second.
TEST(LiveFeedIntake, TicksBuildBarsWhenPushesAreQuiet) {
  const std::int64_t T = past_time(300, 3600);
  const double W = static_cast<double>(T + 20);
  IntakeRig r(W);
  LiveFeedEngine& e = r.e();
  const LiveFeedEngine::Pair m1{FULL, QStringLiteral("M1")};
  e.set_stream_targets({m1});
  e.subscribe(FULL, QStringLiteral("M1"));
  e.subscribe(FULL, QStringLiteral("M5"));  // outside the stream sets: takes every tick
  e.mark_stream_ready(FULL, QStringLiteral("M1"));
  e._handle_snapshot(SYM, QStringLiteral("M1"), Json::array({bar_at(T, 1.0, 1.2, 0.9, 1.1)}),
                     QStringLiteral("handshake"), true);
  r.clear();
  // Sets the clock to W + after, counted from W and not from the previous tick, then returns the
  // signals of this tick alone. Only events is emptied; last_bars keeps growing, which is why
  // index 0 is the first M5 bar and index 1 the M1 bar of the second tick.
  auto tick = [&](double after, std::optional<std::int64_t> tick_s, double bid) {
    r.rig->wall->store(W + after);
    Json msg{{"type", "tick"}, {"symbol", "EURUSD"}, {"bid", bid}, {"ask", bid + 0.0002}};
    if (tick_s) msg["time"] = *tick_s * 1000;  // milliseconds
    e._handle_live_tick(msg, SYM);
    std::vector<std::string> out;
    out.swap(r.events);
    return out;
  };
  EXPECT_EQ(tick(1.0, T + 21, 1.3), std::vector<std::string>{"last_bar M5"});
  // M1 is still held back one second after the handshake and passes at three seconds. At four
  // seconds, one second after its own tick bar, it is held back again.
  EXPECT_EQ(tick(3.0, T + 23, 1.35), (std::vector<std::string>{"last_bar M1", "last_bar M5"}));
  const Json m1_bar = r.last_bars[1];
  EXPECT_EQ(m1_bar["time"], T);
  EXPECT_DOUBLE_EQ(m1_bar["open"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(m1_bar["high"].get<double>(), 1.35);
  EXPECT_DOUBLE_EQ(m1_bar["close"].get<double>(), 1.35);
  EXPECT_EQ(m1_bar["close_tick_us"], (T + 23) * 1'000'000);
  // The sequence number is shared by all timeframes and also counts the first tick, which gave no
  // M1 bar. The first tick bar of M1 therefore carries 2.
  EXPECT_EQ(m1_bar["close_tick_seq"], 2);
  EXPECT_FALSE(m1_bar.contains("open_tick_seq"));  // continues the stored bar
  const Json m5_first = r.last_bars[0];
  EXPECT_EQ(m5_first["open_tick_seq"], 1);
  EXPECT_DOUBLE_EQ(m5_first["open"].get<double>(), 1.3);
  EXPECT_EQ(tick(4.0, T + 24, 1.36), std::vector<std::string>{"last_bar M5"});
  // A tick without a time builds no bar, even for M5, and takes no sequence number. Its arrival is
  // still noted as the symbol's last receive time.
  EXPECT_EQ(tick(10.0, std::nullopt, 1.4), std::vector<std::string>{});
  EXPECT_DOUBLE_EQ(e._symbol_last_tick_recv[FULL], W + 10.0);
  EXPECT_EQ(e._live_tick_seq, 3);
}

// A daily bar opens at midnight in the broker's zone, not in UTC. The tick at 22:13:20 UTC is
// 00:13:20 of the next day at an offset of 7200 seconds, so the bar opens at 22:00 UTC. The price
// comes from "c", as the message has no bid.
TEST(LiveFeedIntake, DailyTickOnBrokerMidnight) {
  const std::int64_t day = past_time(86400, 3 * 86400);
  IntakeRig r(static_cast<double>(day + 22 * 3600 + 800));
  r.e().subscribe(FULL, QStringLiteral("D1"));
  r.e()._handle_live_tick(Json{{"type", "tick"},
                               {"symbol", "EURUSD"},
                               {"c", 1.1},
                               {"utc_offset_sec", 7200},
                               {"tick_time", day + 22 * 3600 + 13 * 60 + 20}},
                          SYM);
  ASSERT_EQ(r.last_bars.size(), 1u);
  EXPECT_EQ(r.last_bars[0]["time"], day + 22 * 3600);
}

TEST(LiveFeedIntake, StaleFilterAroundTheAnchor) {
  // A fixed time works here because the rig has no store and each case sets its own clock. The
  // value is a multiple of 60, so it is a valid M1 open.
  constexpr std::int64_t T = 1'700'000'040;
  struct Case {
    const char* name;
    std::optional<std::int64_t> anchor;
    double now;
    const char* source;
    std::vector<std::int64_t> times;
    std::vector<std::int64_t> kept;
  };
  // The M1 window is two bars (120 seconds) either side of the anchor, ends included. Beyond it
  // the clock decides: with now at T + 30, T + 140 is 110 seconds ahead and stays, while T + 180
  // is 150 ahead and goes. With now at T + 3600, T + 3360 is 240 seconds behind and stays, while T
  // + 3000 is 600 behind and goes.
  const std::vector<Case> cases = {
      {"two bars either side are kept", T, T + 30, "push", {T - 180, T - 120, T, T + 120}, {T - 120, T, T + 120}},
      {"ahead of the anchor only near the clock", T, T + 30, "push_batch", {T + 140, T + 180}, {T + 140}},
      {"the live tail moved on", T, T + 3600, "push", {T + 3000, T + 3360, T + 3600}, {T + 3360, T + 3600}},
      {"no anchor: nothing filtered", std::nullopt, T + 30, "push", {T - 86400, T}, {T - 86400, T}},
      {"anchor far in the future is ignored", T + 100000, T + 30, "push", {T - 86400, T}, {T - 86400, T}},
      {"other sources untouched", T, T + 30, "history", {0, T - 86400}, {0, T - 86400}},
      {"bars without a time go", T, T + 30, "push", {0, T}, {T}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::LiveFeedRig rig(nullptr, true, c.now);
    // Without an anchor the map entry is left out altogether, since a stored 0 would be a
    // different input.
    if (c.anchor) rig.engine()._chart_last_t[{FULL, QStringLiteral("M1")}] = *c.anchor;
    std::vector<LiveFeedBar> bars;
    for (std::int64_t t : c.times) {
      LiveFeedBar b;
      b.time = t;
      bars.push_back(b);
    }
    std::vector<std::int64_t> kept;
    for (const auto& b :
         rig.engine()._filter_stale_live_bars(FULL, QStringLiteral("m1"), bars, QString::fromLatin1(c.source))) {
      kept.push_back(b.time);
    }
    EXPECT_EQ(kept, c.kept);
  }
}

// The in-memory anchor counts only up to two timeframes ahead of the clock; past that the newest
// stored bar is used instead. Now is T + 30, so T + 150 is the last time accepted and T + 151
// falls back to T - 60.
TEST(LiveFeedIntake, KnownAnchorSkipsFutureTimes) {
  const std::int64_t T = past_time(60, 3600);
  IntakeRig r(static_cast<double>(T + 30));
  r.store->upsert_bars(FULL, QStringLiteral("M1"),
                       Json::array({{{"time", T - 60}, {"open", 1.0}, {"high", 1.0}, {"low", 1.0}, {"close", 1.0}}}));
  EXPECT_EQ(r.e()._known_chart_anchor_t(FULL, QStringLiteral("M1")), T - 60);
  r.e()._chart_last_t[{FULL, QStringLiteral("M1")}] = T + 30 + 121;  // beyond now + 2 timeframes
  EXPECT_EQ(r.e()._known_chart_anchor_t(FULL, QStringLiteral("M1")), T - 60);
  r.e()._chart_last_t[{FULL, QStringLiteral("M1")}] = T + 30 + 120;
  EXPECT_EQ(r.e()._known_chart_anchor_t(FULL, QStringLiteral("m1")), T + 150);

  // A push of the broker's open time resolves against it.
  const Json push{{"open_time", T + 150 + 7200 + 20}, {"utc_offset", 120}, {"c", 1.0}};
  // The offset of 120 is in minutes, so 7200 seconds come off and leave T + 170. The result is the
  // anchor T + 150 rather than the minute boundary T + 120, which shows that the anchor decides
  // and not plain rounding.
  EXPECT_EQ(r.e()._coerce_payload_bar_time_utc(push, FULL, QStringLiteral("M1"), QStringLiteral("push")), T + 150);
  const auto partial = r.e()._coerce_bar_partial(push, FULL, QStringLiteral("M1"));
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->time, T + 150);
  EXPECT_EQ(partial->utc_offset_sec, 7200);
}

}  // namespace
}  // namespace orvanta
