/*
 * Checks how raw frames become messages, what dispatch does with each kind of message, and what is
 * sent when a connection opens. ReceiveRig swaps the process function for a recorder, so
 * on_message(), the parked pushes and the queue run without dispatch. DispatchRig keeps the real
 * dispatch, adds a temporary store and usually calls _process_msg() with finished JSON. With
 * coalescing on, a chart_update waits in a pending list until _process_once() hands it over; other
 * frames go to the queue. The connect tests call on_open() and on_close() themselves and read the
 * socket's recorded frames.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "feeds/live_feed.h"
#include "live_feed_fixture.h"
#include "storage/candle_store.h"

namespace orvanta {
namespace {

// The store and the signals use this form with a leading colon; frames carry the bare symbol, in
// either case.
const QString FULL = QStringLiteral(":BTCUSD");

// Gives the start of a minute, so minute_ago(0) is the open time of the bar still forming and
// larger values are finished bars.
std::int64_t minute_ago(int minutes) {
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  return (now / 60) * 60 - 60 * minutes;
}

// Writes symbol and timeframe in lower case on purpose, so tests depend on the engine normalising
// them. The open is fixed at 100, and high and low follow from it: a close of 102.5 gives high
// 102.5 and low 100. tf_key selects which of the two accepted names carries the timeframe.
std::string update_frame(std::int64_t t, double close, std::int64_t tick_us, const char* tf_key = "timeframe") {
  return json_compact(Json{{"type", "chart_update"},
                           {"symbol", "btcusd"},
                           {tf_key, "m1"},
                           {"bar", Json{{"time", t},
                                        {"open", 100.0},
                                        {"high", std::max(100.0, close)},
                                        {"low", std::min(100.0, close)},
                                        {"close", close},
                                        {"tick_time_us", tick_us}}}});
}

// A feed whose handler records what the processing worker hands it.
struct ReceiveRig {
  explicit ReceiveRig(int coalesce_ms) {
    rig.feed->set_push_coalesce_ms(coalesce_ms);
    // Replaces dispatch, so _process_once() puts each message in handled and no bar handler runs.
    rig.engine()._set_process_fn([this](const Json& m) { handled.push_back(m); });
  }
  LiveFeedEngine& e() { return rig.engine(); }
  void frame(const std::string& text, bool binary = false) { e().on_message(nullptr, text, binary); }
  // Takes messages straight from the queue without waiting, until it is empty. Parked pushes
  // aren't in the queue and so don't show up here; the tests look at those in the pending lists.
  std::vector<Json> drain_queue() {
    std::vector<Json> out;
    while (auto m = e()._msg_q.get(0.0)) out.push_back(*m);
    return out;
  }
  test::LiveFeedRig rig{nullptr, true, static_cast<double>(QDateTime::currentSecsSinceEpoch())};
  std::vector<Json> handled;
};

// Three frames become two messages, because parked pushes are merged by pair and bar time. The two
// frames for t leave one message with the later close, 102.5, and the bar at t + 60 stays separate
// and comes second.
TEST(LiveFeedReceive, UpdatesOfOneBarBecomeOneMessageWithTheLaterClose) {
  ReceiveRig r(20);
  const std::int64_t t = minute_ago(1);
  r.frame(update_frame(t, 101.0, t * 1000000 + 1));
  // Uses "tf" instead of "timeframe"; both spellings must reach the same parked bar, or three
  // messages would come out.
  r.frame(update_frame(t, 102.5, t * 1000000 + 2, "tf"));
  r.frame(update_frame(t + 60, 103.0, (t + 60) * 1000000 + 1));
  EXPECT_EQ(r.e().queued_message_count(), 0u) << "parked pushes stay out of the queue";
  r.e()._process_once();
  ASSERT_EQ(r.handled.size(), 2u);
  EXPECT_EQ(r.handled[0]["bar"]["time"], t);
  EXPECT_DOUBLE_EQ(r.handled[0]["bar"]["close"].get<double>(), 102.5);
  EXPECT_DOUBLE_EQ(r.handled[0]["bar"]["high"].get<double>(), 102.5);
  EXPECT_EQ(r.handled[1]["bar"]["time"], t + 60);
}

// A chart_update that can't be parsed is parked as text, with its pair picked out of the broken
// frame. Only the newest text for a pair is kept, since the second frame replaces the first
// despite other spacing, letter case and key name.
TEST(LiveFeedReceive, BrokenUpdateIsHeldRawAndReplaced) {
  ReceiveRig r(20);
  const std::string first = R"({"type":"chart_update","symbol":"BTCUSD","tf":"M1","bar":{"time":1)";
  const std::string second = R"({"type" : "chart_update", "symbol": "btcusd", "timeframe": "m1", "bar": [)";
  r.frame(first);
  r.frame(second);
  {
    const auto& raw = r.e()._push_pending_raw;
    ASSERT_EQ(raw.size(), 1u);
    // Keys of the pending lists hold the upper-case symbol without the leading colon, unlike the
    // pair keys used for chart state.
    EXPECT_EQ(raw[0].first, (DpPairKey{"BTCUSD", "M1"}));
    EXPECT_EQ(raw[0].second, second);
  }
  EXPECT_EQ(r.e().queued_message_count(), 0u);
  // Still broken when the worker gets to it: dropped without a word.
  r.e()._process_once();
  EXPECT_TRUE(r.handled.empty());
  EXPECT_TRUE(r.e()._push_pending_raw.empty());
}

// A batch supersedes what is parked for its pair, both parsed and raw, so an older push can't be
// handled after it. Another pair's push stays parked. The purge doesn't depend on the contents of
// the batch: its bar list is empty here.
TEST(LiveFeedReceive, BatchPurgesItsPairsPendingPushes) {
  ReceiveRig r(20);
  const std::int64_t t = minute_ago(2);
  r.frame(update_frame(t, 101.0, 1));
  r.frame(update_frame(t + 60, 101.5, 2));
  r.frame(R"({"type":"chart_update","symbol":"BTCUSD","timeframe":"M1","bar":)");
  r.frame(R"({"type":"chart_update","symbol":"ETHUSD","timeframe":"M1","bar":{"time":5,"close":1.0}})");
  r.frame(json_compact(Json{{"type", "chart_update_batch"}, {"symbol", "btcusd"}, {"tf", "M1"}, {"bars", Json::array()}}));
  ASSERT_EQ(r.e()._push_pending.size(), 1u);
  EXPECT_EQ(r.e()._push_pending[0].first.symbol, QStringLiteral("ETHUSD"));
  EXPECT_TRUE(r.e()._push_pending_raw.empty());
  const auto queued = r.drain_queue();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["type"], "chart_update_batch");
}

// At 0 ms nothing is parked: two updates of the same bar stay two messages in order of arrival.
// Anything that parses is queued, even a top-level list, so five frames leave four and only the
// plain text is lost.
TEST(LiveFeedReceive, CoalescingOffQueuesEveryFrameInOrder) {
  ReceiveRig r(0);
  const std::int64_t t = minute_ago(1);
  r.frame(update_frame(t, 101.0, 1));
  r.frame(update_frame(t, 102.0, 2));
  r.frame(R"([1,2])");
  r.frame("not json at all");  // dropped
  r.frame(R"({"type":"provider_state","online":true})", true);
  const auto queued = r.drain_queue();
  ASSERT_EQ(queued.size(), 4u);
  EXPECT_DOUBLE_EQ(queued[0]["bar"]["close"].get<double>(), 101.0);
  EXPECT_DOUBLE_EQ(queued[1]["bar"]["close"].get<double>(), 102.0);
  EXPECT_TRUE(queued[2].is_array());
  EXPECT_EQ(queued[3]["type"], "provider_state");
  EXPECT_TRUE(r.e()._push_pending.empty());
}

TEST(LiveFeedReceive, BytesDownCountCharactersOfTextAndBytesOfBinary) {
  ReceiveRig r(0);
  const std::string text = "{\"type\":\"x\",\"s\":\"\xC3\xA9\"}";  // é: two bytes, one character
  r.frame(text);
  r.frame(text, true);
  const std::string bad = "{\"type\":\"chart_update\",\"symbol\":\"A\xFF\",\"timeframe\":\"M1\"}";
  r.frame(bad, true);
  // The text frame counts one less than its size because é takes two bytes but is one character.
  // The same content sent as binary counts in full, and so does the frame with the invalid byte,
  // although that byte is ignored in parsing.
  EXPECT_EQ(r.e()._bytes_down, static_cast<std::int64_t>(text.size() - 1 + text.size() + bad.size()));
  // The bad byte is ignored, the frame still arrives.
  EXPECT_EQ(r.drain_queue().size(), 3u);
}

// The queue holds 5000 messages and makes room at the front: of 0 to 5001, messages 0 and 1 are
// gone and the newest is kept.
TEST(LiveFeedReceive, FullQueueDropsTheOldest) {
  ReceiveRig r(0);
  for (int i = 0; i < 5002; ++i) r.frame(json_compact(Json{{"type", "n"}, {"i", i}}));
  const auto queued = r.drain_queue();
  ASSERT_EQ(queued.size(), 5000u);
  EXPECT_EQ(queued.front()["i"], 2);
  EXPECT_EQ(queued.back()["i"], 5001);
}

// ---- dispatch ----------------------------------------------------------------

struct DispatchRig {
  // Uses a real store on a temporary directory with the clock at the current time, so bars built
  // with minute_ago() lie close to the rig's now.
  DispatchRig() {
    EXPECT_TRUE(dir.isValid());
    store = std::make_unique<CandleStore>(dir.filePath(QStringLiteral("cache.sqlite")));
    rig = std::make_unique<test::LiveFeedRig>(store.get(), true,
                                              static_cast<double>(QDateTime::currentSecsSinceEpoch()));
    LiveFeed* f = rig->feed.get();
    QObject::connect(f, &LiveFeed::history_synced, [this](const QString&, const QString&) { events.push_back("history_synced"); });
    QObject::connect(f, &LiveFeed::bars_snapshot, [this](const QString&, const QString&, const BarList& b) {
      events.push_back("bars_snapshot " + std::to_string(b.size()));
    });
    QObject::connect(f, &LiveFeed::last_bar, [this](const QString&, const QString&, const BarRecord&) { events.push_back("last_bar"); });
    QObject::connect(f, &LiveFeed::history_before, [this](const QString& s, const QString& tf, const Json& page) {
      events.push_back("history_before " + (s + " " + tf).toStdString());
      pages.push_back(page);
    });
    QObject::connect(f, &LiveFeed::provider_state_changed, [this](const Json& p) { states.push_back(p); });
  }
  LiveFeedEngine& e() { return rig->engine(); }
  // Makes n minute bars in ascending order with equal prices, so tests can tell them apart by time
  // alone.
  Json bars(std::int64_t first, int n) {
    Json out = Json::array();
    for (int i = 0; i < n; ++i) out.push_back(Json{{"time", first + 60 * i}, {"o", 1.0}, {"h", 2.0}, {"l", 0.5}, {"c", 1.5}});
    return out;
  }
  // Destruction runs from the bottom up, so the feed is gone before the store it was given and the
  // store before its directory.
  QTemporaryDir dir;
  std::unique_ptr<CandleStore> store;
  std::unique_ptr<test::LiveFeedRig> rig;
  std::vector<std::string> events;
  std::vector<Json> pages;
  std::vector<Json> states;
};

// The type decides, not the members: bars attached to a provider_state are neither stored nor
// signalled. The emitted state also leaves out symbol and bars, and gains preload_advanced because
// 10 is later than the preload time known before.
TEST(LiveFeedDispatch, ProviderStateWithBarsIsProviderStateOnly) {
  DispatchRig d;
  d.e()._process_msg(Json{{"type", "provider_state"}, {"online", true}, {"last_seen_ms", 5},
                          {"preload_completed_at_ms", 10}, {"symbol", "BTCUSD"}, {"bars", d.bars(minute_ago(5), 3)}});
  EXPECT_EQ(d.store->get_bars(FULL, QStringLiteral("M1")).size(), 0u);
  EXPECT_TRUE(d.events.empty());
  ASSERT_EQ(d.states.size(), 1u);
  EXPECT_EQ(d.states[0], (Json{{"type", "provider_state"}, {"online", true}, {"last_seen_ms", 5},
                               {"preload_completed_at_ms", 10}, {"preload_advanced", true}}));
  EXPECT_EQ(d.e().get_stats()["provider_online"], 1.0);
  // An older preload time is stored as reported and emits nothing.
  d.e()._process_msg(Json{{"type", "provider_state"}, {"online", true}, {"preload_completed_at_ms", 4}});
  // The smaller preload time emits nothing but still overwrites the stored value, which goes from
  // 10 to 4.
  EXPECT_EQ(d.states.size(), 1u);
  EXPECT_EQ(d.e()._provider_preload_completed_ms, 4);
}

// A list of bars is enough for an unknown type to be treated as a snapshot. Its rows are stored
// with the source "history", not "handshake" as for a chart_snapshot.
TEST(LiveFeedDispatch, UnknownTypeWithBarsIsASnapshot) {
  DispatchRig d;
  d.e()._process_msg(Json{{"type", "whatever"}, {"symbol", "btcusd"}, {"tf", "m1"}, {"bars", d.bars(minute_ago(5), 3)}});
  EXPECT_EQ(d.events, (std::vector<std::string>{"history_synced", "bars_snapshot 3", "last_bar"}));
  const Json stored = d.store->get_bars(FULL, QStringLiteral("M1"));
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0]["source"], "history");
}

// Malformed or incomplete messages must pass through dispatch without an exception, a signal or a
// stored candle. Each case gets a fresh rig, so nothing left by one message can affect the next.
TEST(LiveFeedDispatch, RowsThatDoNothing) {
  struct Case {
    const char* name;
    Json msg;
  };
  const std::int64_t t = minute_ago(3);
  const std::vector<Case> cases = {
      {"top-level list", Json::array({Json{{"type", "bar_batch"}}})},
      {"chart_update without an object bar", Json{{"type", "chart_update"}, {"symbol", "BTCUSD"}, {"bar", Json::array()}}},
      {"bar_batch whose bars are no list", Json{{"type", "bar_batch"}, {"symbol", "BTCUSD"}, {"bars", "x"}}},
      {"snapshot without a symbol", Json{{"type", "chart_snapshot"}, {"bars", Json::array({Json{{"time", t}, {"c", 1.0}}})}}},
      {"unknown type, no bar members", Json{{"type", "hello"}, {"symbol", "BTCUSD"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DispatchRig d;
    d.e()._process_msg(c.msg);
    EXPECT_TRUE(d.events.empty());
    EXPECT_EQ(d.store->get_bars(FULL, QStringLiteral("M1")).size(), 0u);
  }
}

// Whoever asked for an older page gets an answer even when there are no usable bars, so an empty
// or unreadable list still emits one. has_more counts as true unless the message says otherwise.
TEST(LiveFeedDispatch, OlderPageEmitsEvenWhenEmpty) {
  struct Case {
    const char* name;
    Json extra;
    std::size_t bars;
    bool has_more;
  };
  // Needed only for its bars() helper while the table is built; the messages go to a separate rig
  // per case.
  DispatchRig probe;
  const std::vector<Case> cases = {
      {"missing bars", Json::object(), 0, true},
      {"empty list", Json{{"bars", Json::array()}}, 0, true},
      {"unusable list", Json{{"bars", "junk"}, {"has_more", false}}, 0, false},
      {"two bars out of order", Json{{"bars", Json::array({probe.bars(minute_ago(30), 2)[1], probe.bars(minute_ago(30), 2)[0]})},
                                     {"req_id", 7},
                                     {"before_t", "123"}},
       2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DispatchRig d;
    Json msg{{"type", "history_before"}, {"symbol", "BTCUSD"}, {"timeframe", "M1"}};
    // Copies the case's members over the base message, so a case can also leave "bars" out
    // entirely.
    for (auto it = c.extra.begin(); it != c.extra.end(); ++it) msg[it.key()] = it.value();
    d.e()._process_msg(msg);
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.events[0], "history_before :BTCUSD M1");
    EXPECT_EQ(d.pages[0]["bars"].size(), c.bars);
    EXPECT_EQ(d.pages[0]["has_more"], c.has_more);
    if (c.bars == 2) {
      // The page has fixed types whatever was sent: the number 7 comes back as the string "7", and
      // the string "123" as the number 123.
      EXPECT_EQ(d.pages[0]["req_id"], "7");
      EXPECT_EQ(d.pages[0]["before_t"], 123);
      // The bars were sent newest first and come out in ascending order.
      EXPECT_LT(d.pages[0]["bars"][0]["time"].get<std::int64_t>(), d.pages[0]["bars"][1]["time"].get<std::int64_t>());
      const Json stored = d.store->get_bars(FULL, QStringLiteral("M1"));
      ASSERT_EQ(stored.size(), 2u);
      EXPECT_EQ(stored[0]["source"], "history_before");
      EXPECT_FALSE(d.store->get_current_bar(FULL, QStringLiteral("M1")).has_value()) << "the forming bar is left alone";
    }
  }
  DispatchRig d;
  d.e()._process_msg(Json{{"type", "history_before"}, {"bars", Json::array()}});
  EXPECT_TRUE(d.pages.empty()) << "no page without a symbol";
}

// Decides whether a chart_delta settles a catch-up request or leaves it for a retry. With a
// request pending, 2 bars are short of the minimum of 5, so the server's last time decides: base +
// 600 shows that more exists and keeps the record, while base + 60 is within one bar of the
// baseline and clears it. With nothing pending, an empty delta creates a record unless the server
// is no further than from_t.
TEST(LiveFeedDispatch, DeltaBookkeeping) {
  const DpPairKey pair{FULL, QStringLiteral("M1")};
  const std::int64_t base = minute_ago(20);
  struct Case {
    const char* name;
    bool pending;  // a tracked request with min_bars 5 and baseline base
    int bars;
    std::int64_t server_last_t;  // 0: member left out
    bool keeps_record;
  };
  const std::vector<Case> cases = {
      {"short delta past baseline + 1 tf keeps its retry", true, 2, base + 600, true},
      {"short delta within one tf of baseline clears it", true, 2, base + 60, false},
      {"enough bars clear it", true, 5, base + 600, false},
      {"empty delta without server_last_t creates a record", false, 0, 0, true},
      {"empty delta with the server no further than from_t clears", false, 0, base - 120, false},
      {"empty delta with the server further on retries", false, 0, base, true},
      {"bars with nothing pending clear", false, 2, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DispatchRig d;
    if (c.pending) {
      ChartSyncOptions opts;
      opts.tag = QStringLiteral("gap");
      opts.min_bars = 5;
      opts.baseline_t = base;
      d.e().request_chart_sync(FULL, QStringLiteral("M1"), Json(base - 120), opts);
    }
    // Separates the time of the reply from that of the request, so the check on next_ts shows that
    // the two seconds run from the reply: a request at w answered at w + 0.5 is due at w + 2.5.
    d.rig->advance(0.5);
    Json msg{{"type", "chart_delta"}, {"symbol", "BTCUSD"}, {"timeframe", "M1"}, {"tag", "gap"}, {"from_t", base - 120},
             {"bars", d.bars(base, c.bars)}};
    // The member is left out rather than sent as 0, because a missing time is a case of its own:
    // the engine then can't tell that it is up to date.
    if (c.server_last_t != 0) msg["server_last_t"] = c.server_last_t;
    d.e()._process_msg(msg);
    const auto rec = d.e().pending_chart_sync(pair);
    ASSERT_EQ(rec.has_value(), c.keeps_record);
    if (!rec) continue;
    EXPECT_DOUBLE_EQ(rec->next_ts, d.rig->wall->load() + 2.0);
    EXPECT_EQ(rec->from_t, base - 120);
    if (!c.pending) {
      // A record created by the reply takes its tag and from_t from the message and the rest from
      // defaults: limit 600, no attempts so far, at most 6.
      EXPECT_EQ(rec->limit, 600);
      EXPECT_EQ(rec->tag, QStringLiteral("gap"));
      EXPECT_EQ(rec->attempt, 0);
      EXPECT_EQ(rec->max, 6);
    } else {
      EXPECT_EQ(rec->min_bars, 5);
      EXPECT_EQ(rec->baseline_t, base);
    }
  }
}

// After a chart_snapshot the engine asks once per pair for the bars that may have followed it. The
// bars sit under data.candles here, which must be found just like a top-level "bars" list.
TEST(LiveFeedDispatch, SnapshotAsksOnceForItsPostSnapshotCatchUp) {
  DispatchRig d;
  const std::int64_t first = minute_ago(15);
  const Json msg{{"type", "chart_snapshot"}, {"symbol", "BTCUSD"}, {"timeframe", "M1"}, {"data", Json{{"candles", d.bars(first, 12)}}}};
  d.e()._process_msg(msg);
  EXPECT_EQ(d.events, (std::vector<std::string>{"history_synced", "bars_snapshot 12", "last_bar"}));
  auto syncs = d.rig->socket->of_type("chart_sync");
  ASSERT_EQ(syncs.size(), 1u);
  // The last of the 12 bars opens at first + 11 * 60, and from_t goes back two more bars, 120
  // seconds, so the reply overlaps the snapshot.
  EXPECT_EQ(syncs[0], (Json{{"type", "chart_sync"}, {"symbol", "BTCUSD"}, {"timeframe", "M1"}, {"from_t", first + 11 * 60 - 120},
                            {"limit", 10}, {"tag", "post_snapshot"}, {"resubscribe", true}}));
  d.rig->advance(20.0);  // past the cooldown: only the mark holds it back
  d.e()._process_msg(msg);
  EXPECT_EQ(d.rig->socket->of_type("chart_sync").size(), 1u);
  EXPECT_EQ(d.store->get_bars(FULL, QStringLiteral("M1"))[0]["source"], "handshake");
}

// Unlike a provider_state, a preload notice with an older time is still emitted, but it reports
// the highest time seen: 400 after 500 gives 500 and preload_advanced false. Either name for the
// completion time is accepted, the session id "9" becomes a number, and a missing last_seen_ms is
// reported as 0.
TEST(LiveFeedDispatch, PreloadNotice) {
  DispatchRig d;
  d.e()._process_msg(Json{{"type", "preload_done"}, {"completed_at_ms", 500}, {"processed_bars", 12}, {"session_id", "9"}});
  d.e()._process_msg(Json{{"type", "preload_done"}, {"preload_completed_at_ms", 400}});
  ASSERT_EQ(d.states.size(), 2u);
  EXPECT_EQ(d.states[0], (Json{{"type", "preload_done"}, {"online", true}, {"last_seen_ms", 0},
                               {"preload_completed_at_ms", 500}, {"processed_bars", 12}, {"session_id", 9},
                               {"preload_advanced", true}}));
  EXPECT_EQ(d.states[1]["preload_completed_at_ms"], 500);
  EXPECT_EQ(d.states[1]["preload_advanced"], false);
}

// Three messages for one minute, each overwriting the close of the current bar, so the stored
// close shows which path a message took.
TEST(LiveFeedDispatch, LiveBarAndTickRows) {
  DispatchRig d;
  const std::int64_t t = minute_ago(0);
  d.e().subscribe(FULL, QStringLiteral("M1"));
  // Has no type at all; the symbol, time and prices are enough to make it a bar.
  d.e()._process_msg(Json{{"symbol", "BTCUSD"}, {"time", t}, {"o", 1.0}, {"h", 2.0}, {"l", 0.5}, {"c", 1.5}});
  auto bar = d.store->get_current_bar(FULL, QStringLiteral("M1"));
  ASSERT_TRUE(bar.has_value());
  EXPECT_DOUBLE_EQ(bar->close, 1.5);
  // With a bid it is a tick, unless the type says bar.
  d.e()._process_msg(Json{{"type", "bar"}, {"symbol", "BTCUSD"}, {"time", t}, {"o", 1.0}, {"h", 2.0}, {"l", 0.5},
                          {"c", 1.7}, {"bid", 9.0}});
  // A close of 1.7 shows that the bar path ran; treated as a tick, the message would have brought
  // in the bid of 9.0.
  EXPECT_DOUBLE_EQ(d.store->get_current_bar(FULL, QStringLiteral("M1"))->close, 1.7);
  // The time is in milliseconds here and falls half a second into the same minute. The pair is
  // subscribed but not a stream target, so the tick takes effect although a bar came just before
  // it.
  d.e()._process_msg(Json{{"type", "tick"}, {"symbol", "BTCUSD"}, {"time", t * 1000 + 500}, {"bid", 1.8}, {"ask", 1.9}});
  EXPECT_DOUBLE_EQ(d.store->get_current_bar(FULL, QStringLiteral("M1"))->close, 1.8);
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

// On a reconnect, a ready pair with stored bars asks only for what it missed, while a pair that
// isn't ready starts again with a handshake. The minimum is the minutes missed plus two, capped at
// 25: 1 gives 3, 10 gives 12 and 30 gives 25 rather than 32.
TEST(LiveFeedConnect, ReconnectCatchUpSizesItsMinimumFromTheMissingBars) {
  struct Case {
    int minutes_back;
    std::int64_t min_bars;
  };
  for (const Case c : {Case{1, 3}, Case{10, 12}, Case{30, 25}}) {
    SCOPED_TRACE(c.minutes_back);
    DispatchRig d;
    const std::int64_t now = static_cast<std::int64_t>(d.rig->wall->load());
    const std::int64_t last = now - 60 * c.minutes_back;
    d.store->upsert_bars(FULL, QStringLiteral("M1"), Json::array({Json{{"time", last}, {"open", 1.0}, {"high", 1.0},
                                                                         {"low", 1.0}, {"close", 1.0}}}));
    d.e().set_stream_targets({{FULL, QStringLiteral("M1")}, {QStringLiteral(":ETHUSD"), QStringLiteral("M1")}}, Json(40));
    // Only this pair is marked ready; ETHUSD is left out so that both kinds of reconnect appear in
    // one run.
    d.e().mark_stream_ready(FULL, QStringLiteral("M1"));
    d.e().on_open(d.rig->socket);  // first connect: handshakes only
    EXPECT_EQ(d.rig->socket->of_type("chart_handshake").size(), 2u);
    EXPECT_TRUE(d.rig->socket->of_type("chart_sync").empty());
    // The close between the two opens makes the second one a reconnect; the first open sends
    // handshakes even for the ready pair. Clearing the socket next keeps those frames out of the
    // counts below.
    d.e().on_close(d.rig->socket);
    d.rig->socket->clear();
    d.e().on_open(d.rig->socket);
    const auto syncs = d.rig->socket->of_type("chart_sync");
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0], (Json{{"type", "chart_sync"}, {"symbol", "BTCUSD"}, {"timeframe", "M1"}, {"from_t", last - 120},
                              {"limit", 600}, {"tag", "reconnect"}, {"resubscribe", true}}));
    const auto rec = d.e().pending_chart_sync({FULL, QStringLiteral("M1")});
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->min_bars, c.min_bars);
    EXPECT_EQ(rec->baseline_t, last);
    const auto handshakes = d.rig->socket->of_type("chart_handshake");
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(handshakes[0]["symbol"], "ETHUSD");
    // The provider_state request must come after the chart requests, so it is checked as the very
    // last frame.
    EXPECT_EQ(d.rig->socket->frames().back(), R"({"type":"provider_state"})");
    EXPECT_TRUE(d.e()._await_provider_back_sync);
  }
}

// With no stream targets set, opening a connection falls back to one poll request per subscribed
// pair instead of handshakes, followed by the provider_state request.
TEST(LiveFeedConnect, WithoutTargetsSubscribedPairsAreAskedForByPoll) {
  DispatchRig d;
  d.e().subscribe(FULL, QStringLiteral("M5"));
  // Drops whatever was recorded before the connection opened, since the comparison below covers
  // the full list of frames. It compares raw text, so the order of keys and the compact spacing
  // matter too.
  d.rig->socket->clear();
  d.e().on_open(d.rig->socket);
  EXPECT_EQ(d.rig->socket->frames(),
            (std::vector<std::string>{R"({"type":"get","symbol":"BTCUSD","timeframe":"M5","count":100,"tag":"poll"})",
                                      R"({"type":"provider_state"})"}));
}

}  // namespace
}  // namespace orvanta
