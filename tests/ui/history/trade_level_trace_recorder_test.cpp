/*
 * Drives the level recorder with position polls and modify results and checks the trace it keeps
 * for a ticket. Both inputs feed the same event list, from which the histogram text, tooltip and
 * change count are derived. A modify is recorded at once and opens a 7000 ms window in which polls
 * that disagree with it are ignored. The fixture's clock is a plain field, so a test moves time by
 * changing it before the next call. The last tests load stored text and check the rules for
 * comparing levels.
 */
#include <gtest/gtest.h>

#include "history_fixture.h"
#include "ui/history/trade_level_trace_recorder.h"

namespace orvanta {
namespace {

constexpr char ACCOUNT[] = "trade-account:orvanta:remote:7";
constexpr std::int64_t T0 = 1'704'189'600'000;  // 2024-01-02 10:00:00 UTC

class TraceTest : public ::testing::Test {
 protected:
  test::CountingStateStore store;
  std::int64_t now = T0;
  // The lambda reads the field at the time of each call, so a change to it takes effect at once.
  TradeLevelTraceRecorder recorder{&store, [this] { return now; }, QTimeZone::utc()};

  // A level of 0 means that none is set. The symbol is in lower case so that a test can see it
  // being upper-cased; time is in seconds and time_msc in milliseconds.
  static Json position(std::int64_t ticket, int type, double sl, double tp = 0.0) {
    return Json::object({{"ticket", ticket}, {"symbol", "eurusd"}, {"type", type}, {"sl", sl}, {"tp", tp},
                         {"time", 1'704'189'000}, {"time_msc", 1'704'189'000'123}});
  }
  void poll(double sl, int type = 0, std::int64_t ticket = 5) {
    recorder._track_trade_level_histories_from_positions(QString::fromLatin1(ACCOUNT),
                                                         Json::array({position(ticket, type, sl)}));
  }
  // An empty value means the stop wasn't part of the modify, while zero or less means it was
  // removed. The level recorded is this argument, not the 0 in the position row.
  void modify_sl(std::optional<double> sl, int type = 0) {
    recorder._record_trade_level_modify_result(QString::fromLatin1(ACCOUNT), Json::array({position(5, type, 0)}),
                                               5, sl, std::nullopt);
  }
  // A missing trace is reported as a failure, but the test goes on with an empty object. That
  // object is static because the function returns a reference.
  const Json& trace(std::int64_t ticket = 5) {
    const Json* t = recorder.find_trace(QString::fromLatin1(ACCOUNT), ticket);
    EXPECT_NE(t, nullptr);
    static const Json none = Json::object();
    return t ? *t : none;
  }
  // Reads what was written to the store, not the recorder's memory; text that can't be parsed
  // gives null.
  Json stored() {
    return json_parse(store.values[TradeLevelTraceRecorder::_trade_level_trace_state_key()]).value_or(Json());
  }
  std::vector<std::string> directions(const char* key = "sl_events") {
    std::vector<std::string> out;
    for (const auto& e : trace()[key]) out.push_back(e["direction"].get<std::string>());
    return out;
  }
};

TEST_F(TraceTest, PolledLevelsGiveBetterOrWorseBySide) {
  struct Case {
    const char* name;
    int type;
    double second;
    const char* direction;
    const char* text;
  };
  // The arrow shows better or worse for the trade, not which way the price went: a sell that
  // raises its stop gets a down arrow.
  const Case cases[] = {
      {"buy raises its stop", 0, 1.1, "better", "\u2013 \u2191 (1)"},
      {"sell raises its stop", 1, 1.1, "worse", "\u2013 \u2193 (1)"},
      {"buy lowers its stop", 0, 1.09, "worse", "\u2013 \u2193 (1)"},
      {"sell lowers its stop", 1, 1.09, "better", "\u2013 \u2191 (1)"},
  };
  std::int64_t ticket = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh ticket per case starts a new trace, so events from the previous case can't mix in.
    ++ticket;
    now += 1000;
    poll(1.095, c.type, ticket);
    const Json& first = trace(ticket);
    ASSERT_EQ(first["sl_events"].size(), 1u);
    EXPECT_EQ(first["sl_events"][0]["direction"], "set");
    EXPECT_EQ(first["sl_events"][0]["source"], "live");
    // The first level is where the trade starts and isn't counted as a change.
    EXPECT_EQ(first["sl_histogram_text"], "\u2013 (0)");
    EXPECT_EQ(first["tp_events"], Json::array());
    EXPECT_EQ(first["tp_histogram_tooltip"], "No recorded levels.");
    now += 500;
    poll(c.second, c.type, ticket);
    const Json& t = trace(ticket);
    ASSERT_EQ(t["sl_events"].size(), 2u);
    EXPECT_EQ(t["sl_events"][1]["direction"], c.direction);
    EXPECT_EQ(t["sl_histogram_text"], c.text);
    EXPECT_EQ(t["sl_change_count"], 1);
  }
}

TEST_F(TraceTest, TooltipListsEachEventWithLocalTimeAndValue) {
  poll(1.095);
  now += 60'000;
  poll(1.1);
  // The second event is one minute after the first, and the numbers are printed without padding
  // zeros.
  EXPECT_EQ(trace()["sl_histogram_tooltip"],
            "1. Set 2024-01-02 10:00:00 -> 1.095\n2. Better 2024-01-02 10:01:00 -> 1.1");
  // Rendered straight from a trace whose events lack a direction, so it is worked out. The text
  // entry and the negative value are dropped. Of the two left, the first reads Set, and the second
  // is Worse because a buy's target fell from 2650.5 to 0.00005. Times of zero or below read
  // "unknown time".
  const auto s = TradeLevelTraceRecorder::render_summary(
      Json::object({{"side", "buy"},
                    {"tp_events", Json::array({Json::object({{"time_msc", 0}, {"value", 2650.5}}),
                                               Json::object({{"time_msc", -5}, {"value", 0.00005}}),
                                               "junk", Json::object({{"value", -1.0}})})}}),
      QStringLiteral("tp"), QTimeZone::utc());
  EXPECT_EQ(s.tooltip, QStringLiteral("1. Set unknown time -> 2650.5\n2. Worse unknown time -> 5e-05"));
  EXPECT_EQ(s.change_count, 1);
}

TEST_F(TraceTest, StalePollInsideTheConfirmationWindowIsIgnored) {
  poll(1.095);
  now += 1000;
  modify_sl(1.1);
  // The modify shows up before any poll has confirmed it.
  EXPECT_EQ(directions(), (std::vector<std::string>{"set", "better"}));
  EXPECT_EQ(trace()["pending_sl_until_ms"], now + 7000);
  now += 300;
  poll(1.095);  // already under way with the old level
  EXPECT_EQ(directions(), (std::vector<std::string>{"set", "better"}));
  EXPECT_TRUE(trace().contains("pending_sl_value"));
  now += 300;
  poll(1.1);  // confirms: the window closes without an event
  EXPECT_EQ(directions(), (std::vector<std::string>{"set", "better"}));
  EXPECT_FALSE(trace().contains("pending_sl_value"));
  EXPECT_FALSE(trace().contains("pending_sl_until_ms"));
  // The confirming poll doesn't replace the event, so its source remains the modify.
  EXPECT_EQ(trace()["sl_events"][1]["source"], "modify");
}

TEST_F(TraceTest, AModifyTheBrokerNeverAppliedIsUndoneAfterTheWindow) {
  poll(1.095);
  now += 1000;
  modify_sl(1.1);
  const std::int64_t deadline = now + 7000;
  // The deadline itself still belongs to the window; one millisecond later the poll counts.
  now = deadline;
  poll(1.095);  // still inside: ignored
  EXPECT_EQ(trace()["sl_events"].size(), 2u);
  now = deadline + 1;
  poll(1.095);
  // The old level is now recorded as a change from 1.1 back to 1.095, which is worse for a buy.
  EXPECT_EQ(directions(), (std::vector<std::string>{"set", "better", "worse"}));
  EXPECT_FALSE(trace().contains("pending_sl_value"));
}

TEST_F(TraceTest, AModifyEchoedBackByAPollCollapsesToTheModify) {
  poll(1.09);
  now += 1000;
  modify_sl(1.1);
  now += 7100;  // the window is over, so the polls are recorded
  // 7100 ms is past the window, so this old level is recorded as a live event for the moment.
  poll(1.095);
  now += 100;
  poll(1.1);
  const Json& events = trace()["sl_events"];
  // Once the poll shows 1.1 again, the detour by 1.095 and the echo are folded into the modify,
  // leaving the first level and the modify.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["source"], "modify");
  EXPECT_DOUBLE_EQ(events[1]["value"].get<double>(), 1.1);
  // The stored copy must be folded as well, or the detour would come back after a restart.
  EXPECT_EQ(stored()["accounts"][ACCOUNT]["5"]["sl_events"], events);
}

TEST_F(TraceTest, EventsAreCappedAndTheOldestKeptReadsSet) {
  // Gives 129 rising levels from 1.000 to 1.128, one more than the list holds, so the first is
  // dropped.
  for (int i = 0; i < 129; ++i) {
    now += 10;
    poll(1.0 + 0.001 * i);
  }
  const Json& events = trace()["sl_events"];
  ASSERT_EQ(events.size(), TradeLevelTraceRecorder::MAX_EVENTS);
  EXPECT_DOUBLE_EQ(events[0]["value"].get<double>(), 1.001);
  // This event was "better" when recorded, but with its predecessor gone there is nothing to
  // compare it with.
  EXPECT_EQ(events[0]["direction"], "set");
  EXPECT_EQ(events[1]["direction"], "better");
  // Counts changes among the 128 events kept, not the 128 changes that took place.
  EXPECT_EQ(trace()["sl_change_count"], 127);
}

TEST_F(TraceTest, RemovalsAreRecordedOnceAndOnlyAfterALevel) {
  // Removing a stop that was never seen creates the trace and marks the removal as pending, but
  // adds no event.
  modify_sl(0.0);  // nothing known yet
  EXPECT_EQ(trace()["sl_events"], Json::array());
  EXPECT_EQ(trace()["pending_sl_removed"], true);
  now += 8000;
  // 8000 ms later the window of that modify has run out, so the level is recorded.
  poll(1.095);
  now += 100;
  modify_sl(std::nullopt);  // SL not part of the modify
  EXPECT_FALSE(trace().contains("pending_sl_removed"));
  modify_sl(0.0);
  EXPECT_EQ(directions(), (std::vector<std::string>{"set", "removed"}));
  EXPECT_TRUE(trace()["sl_events"][1]["value"].is_null());
  EXPECT_EQ(trace()["sl_histogram_text"], "\u2013 * (1)");
  const int writes = store.writes;
  now += 100;
  modify_sl(-1.0);
  // A negative level is a removal too, and repeating one adds no event and causes no write.
  EXPECT_EQ(directions(), (std::vector<std::string>{"set", "removed"}));
  EXPECT_EQ(store.writes, writes);
  // A level after a removal starts again from "set".
  now += 8000;
  // The clock has moved past the removal's window, so this poll isn't taken for a late one.
  poll(1.2);
  EXPECT_EQ(directions(), (std::vector<std::string>{"set", "removed", "set"}));
}

TEST_F(TraceTest, ALevelMissingFromAPollLeavesNoEventAndTheNextIsComparedWithTheLastKept) {
  poll(1.095);
  now += 100;
  // A poll without a stop clears the last live level but isn't recorded as a removal; in these
  // tests removals come from a modify.
  poll(0.0);
  EXPECT_TRUE(trace()["last_live_sl"].is_null());
  EXPECT_EQ(directions(), (std::vector<std::string>{"set"}));
  now += 100;
  poll(1.095);
  EXPECT_EQ(directions(), (std::vector<std::string>{"set"}));
  now += 100;
  poll(0.0);
  now += 100;
  poll(1.09);
  // 1.09 is compared with the kept 1.095 and so reads "worse". After a recorded removal it would
  // have been "set".
  EXPECT_EQ(directions(), (std::vector<std::string>{"set", "worse"}));
}

TEST_F(TraceTest, APollThatOnlyRefreshesLastSeenWritesNothing) {
  poll(1.095);
  EXPECT_EQ(store.writes, 1);
  for (int i = 0; i < 5; ++i) {
    now += 500;
    poll(1.095);
  }
  EXPECT_EQ(store.writes, 1);
  // The time last seen moves on in memory alone, which spares a write for polls that bring no new
  // level.
  EXPECT_EQ(trace()["last_seen_ms"], now);
  EXPECT_EQ(store.reads, 1);  // parsed once
}

TEST_F(TraceTest, CloseMarkFreezesTracedTicketsOnly) {
  poll(1.095);
  now += 100;
  // Leaves pending fields in the trace so that the close has something to clear.
  modify_sl(1.1);
  const int writes = store.writes;
  now += 100;
  // Neither ticket has a trace, so nothing changes and nothing is written.
  recorder._mark_trade_level_histories_closed(QString::fromLatin1(ACCOUNT), {999, -3});
  EXPECT_EQ(store.writes, writes);
  recorder._mark_trade_level_histories_closed(QString::fromLatin1(ACCOUNT), {5, 999});
  // The whole batch costs one write, and the unknown ticket in it doesn't matter.
  EXPECT_EQ(store.writes, writes + 1);
  const Json& t = trace();
  EXPECT_EQ(t["closed_seen_ms"], now);
  EXPECT_EQ(t["updated_ms"], now);
  EXPECT_TRUE(t["last_live_sl"].is_null());
  for (const char* key : {"pending_sl_value", "pending_sl_removed", "pending_sl_until_ms"}) {
    EXPECT_FALSE(t.contains(key)) << key;
  }
  // Marking a ticket as closed must not create a trace for it.
  EXPECT_EQ(recorder.find_trace(QString::fromLatin1(ACCOUNT), 999), nullptr);
}

TEST_F(TraceTest, ATraceKeepsItsFirstSymbolSideAndOpenTimes) {
  poll(1.095, 0);
  // Same ticket with another side, symbol and open time: the trace must keep what it saw first.
  Json other = position(5, 1, 1.095);
  other["symbol"] = "GBPUSD";
  other["time"] = 1;
  recorder._track_trade_level_histories_from_positions(QString::fromLatin1(ACCOUNT), Json::array({other}));
  EXPECT_EQ(trace()["symbol"], "EURUSD");
  EXPECT_EQ(trace()["side"], "buy");
  EXPECT_EQ(trace()["open_time"], 1'704'189'000);
  EXPECT_EQ(trace()["open_time_msc"], 1'704'189'000'123);
  // A trace needs an account key and a non-zero ticket; without either the result is null.
  EXPECT_EQ(recorder._ensure_trade_level_trace(QString(), 5, "", "", 0, 0), nullptr);
  EXPECT_EQ(recorder._ensure_trade_level_trace(QString::fromLatin1(ACCOUNT), 0, "", "", 0, 0), nullptr);
}

TEST(TraceLoad, StoredTextIsMigratedAndRepaired) {
  struct Case {
    const char* name;
    const char* text;
    bool has_trace;
    bool written_at_load;
  };
  // In the first row the accounts stand at the top level; they are moved under "accounts" and
  // written back at once. In the second, ticket 6 is not an object and is dropped, and account x
  // becomes an empty object. A top level that mixes accounts with other values isn't taken as the
  // old layout, so it is dropped like unreadable text, without a write at load.
  const Case cases[] = {
      {"legacy top level", R"({"trade-account:a": {"5": {"id": 5, "side": "buy"}}})", true, true},
      {"accounts map", R"({"accounts": {"trade-account:a": {"5": {"id": 5}, "6": 3}, "x": []}})", true, true},
      {"mixed top level is dropped", R"({"trade-account:a": {"5": {}}, "n": 1})", false, false},
      {"not JSON", "{oops", false, false},
      {"a list", "[1, 2]", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CountingStateStore store;
    store.values[TradeLevelTraceRecorder::_trade_level_trace_state_key()] = QString::fromUtf8(c.text);
    TradeLevelTraceRecorder recorder(&store, [] { return T0; }, QTimeZone::utc());
    const Json& root = recorder._load_trade_level_traces();
    ASSERT_TRUE(root["accounts"].is_object());
    EXPECT_EQ(recorder.find_trace(QStringLiteral("trade-account:a"), 5) != nullptr, c.has_trace);
    EXPECT_EQ(recorder.find_trace(QStringLiteral("trade-account:a"), 6), nullptr);
    EXPECT_EQ(store.writes, c.written_at_load ? 1 : 0);
    // Saving explicitly shows that even unusable input ends as a well-formed accounts object.
    recorder._save_trade_level_traces();
    const Json saved = json_parse(store.values[TradeLevelTraceRecorder::_trade_level_trace_state_key()]).value();
    EXPECT_TRUE(saved["accounts"].is_object());
    if (c.has_trace) {
      // The stored trace had no such field; it is filled in from the empty event list.
      EXPECT_EQ(saved["accounts"]["trade-account:a"]["5"]["sl_histogram_tooltip"], "No recorded levels.");
    }
    if (saved["accounts"].contains("x")) { EXPECT_EQ(saved["accounts"]["x"], Json::object()); }
  }
}

TEST(TraceLoad, StoreFailuresKeepTheTracesInMemory) {
  test::CountingStateStore store;
  store.fail_reads = true;
  store.fail_writes = true;
  TradeLevelTraceRecorder recorder(&store, [] { return T0; }, QTimeZone::utc());
  // The row has no ticket field, so its position field serves as the ticket.
  recorder._track_trade_level_histories_from_positions(
      QStringLiteral("trade-account:a"), Json::array({Json::object({{"position", 8}, {"type", 1}, {"sl", 2.0}})}));
  const Json* t = recorder.find_trace(QStringLiteral("trade-account:a"), 8);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ((*t)["sl_events"].size(), 1u);
  EXPECT_EQ((*t)["side"], "sell");
}

TEST(TraceLevels, MatchAndDirectionRules) {
  using R = TradeLevelTraceRecorder;
  // Empty, zero and negative all mean "no level" and so match one another.
  EXPECT_TRUE(R::_trade_trace_levels_match(std::nullopt, 0.0));
  EXPECT_TRUE(R::_trade_trace_levels_match(-1.0, std::nullopt));
  // The tolerance grows with the level: near 2650 a gap of 2e-5 still matches and 5e-5 doesn't,
  // while at 0.5 a gap of 5e-10 is tested.
  EXPECT_TRUE(R::_trade_trace_levels_match(2650.0, 2650.0 + 2e-5));
  EXPECT_FALSE(R::_trade_trace_levels_match(2650.0, 2650.0 + 5e-5));
  EXPECT_TRUE(R::_trade_trace_levels_match(0.5, 0.5 + 5e-10));
  EXPECT_FALSE(R::_trade_trace_levels_match(0.5, std::nullopt));
  // An infinite level is treated as none.
  EXPECT_FALSE(R::_normalize_trade_trace_level(std::optional<double>(std::numeric_limits<double>::infinity())));
  // An empty side is treated as a buy, so a higher level is better. For a sell it is worse, and
  // the target follows the same rule as the stop.
  EXPECT_EQ(R::_trade_level_change_direction("sl", "", 1.0, 1.1), "better");
  EXPECT_EQ(R::_trade_level_change_direction("tp", "sell", 1.0, 1.1), "worse");
  EXPECT_EQ(R::_trade_level_change_direction("tp", "buy", 1.0, 1.0), "same");
  EXPECT_EQ(R::_trade_level_change_direction("tp", "buy", std::nullopt, 1.0), "set");
}

}  // namespace
}  // namespace orvanta
