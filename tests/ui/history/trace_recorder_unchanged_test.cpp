// Polls that repeat the last positions must still see the one field that
// changes among many positions, and must keep finding each ticket's trace
// when the traces move around in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "history_fixture.h"
#include "ui/history/trade_level_trace_recorder.h"

namespace orvanta {
namespace {

constexpr char ACCOUNT[] = "trade-account:orvanta:remote:9";
constexpr std::int64_t T0 = 1'704'189'600'000;  // 2024-01-02 10:00:00 UTC
// Tickets run from 700 to 739, one for each row index.
constexpr int COUNT = 40;
constexpr std::int64_t FIRST = 700;

// The store and the clock are declared before the recorder, which refers to both; members are
// built in this order and destroyed in the reverse one.
class UnchangedPollTest : public ::testing::Test {
 protected:
  test::CountingStateStore store;
  std::int64_t now = T0;
  TradeLevelTraceRecorder recorder{&store, [this] { return now; }, QTimeZone::utc()};
  Json rows = Json::array();

  // Rows are appended, so a caller that runs this by hand must empty the list first. Levels and
  // times differ for each index, which makes a mix-up visible: ticket 717 is a sell with stop 1983
  // and target 2117, its neighbour 716 a buy with 1984 and 2116.
  void SetUp() override {
    for (int i = 0; i < COUNT; ++i) {
      rows.push_back(Json::object({{"ticket", FIRST + i},
                                   {"symbol", "xauusd"},
                                   {"type", i % 2},
                                   {"sl", 2000.0 - i},
                                   {"tp", 2100.0 + i},
                                   {"time", 1'704'189'000 + i},
                                   {"time_msc", 1'704'189'000'000 + i}}));
    }
  }
  // The clock moves before the call, so afterwards now is still the time of the poll just made.
  // The first poll after a start at T0 is stamped T0 + 1000.
  void poll() {
    now += 1000;
    recorder._track_trade_level_histories_from_positions(QString::fromLatin1(ACCOUNT), rows);
  }
  // A missing ticket is reported as a failure and the test goes on. The reference leads into the
  // recorder's own data, so take it again after a poll.
  const Json& trace(std::int64_t ticket) {
    const Json* t = recorder.find_trace(QString::fromLatin1(ACCOUNT), ticket);
    EXPECT_NE(t, nullptr) << ticket;
    // Static, so that the reference returned for a missing ticket stays valid after the call.
    static const Json none = Json::object();
    return t ? *t : none;
  }
  // Hands out the recorder's own object by reference: an edit here changes what the next poll
  // works with.
  Json& traces() { return recorder._load_trade_level_traces()["accounts"][ACCOUNT]; }
};

TEST_F(UnchangedPollTest, OneChangedFieldAfterUnchangedPollsIsRecorded) {
  // change edits one row before the last poll, written says whether that poll must save, and check
  // gets the trace with the time of that poll.
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    bool written;
    std::function<void(const Json& trace, std::int64_t at)> check;
  };
  const Case cases[] = {
      {"stop moved", [](Json& r) { r["sl"] = 1990.5; }, true,
       [](const Json& t, std::int64_t at) {
         // The first event is the 1983 seen by the first poll, the second the new stop.
         ASSERT_EQ(t["sl_events"].size(), 2u);
         EXPECT_EQ(t["sl_events"][1]["value"], 1990.5);
         EXPECT_EQ(t["sl_events"][1]["time_msc"], at);
         EXPECT_EQ(t["last_live_sl"], 1990.5);
         EXPECT_EQ(t["sl_change_count"], 1);
         EXPECT_EQ(t["updated_ms"], at);
         EXPECT_EQ(t["tp_events"].size(), 1u);
       }},
      {"target moved", [](Json& r) { r["tp"] = 2200.25; }, true,
       [](const Json& t, std::int64_t at) {
         // A target move leaves the stop's events alone, as a stop move does with the target's.
         ASSERT_EQ(t["tp_events"].size(), 2u);
         EXPECT_EQ(t["tp_events"][1]["value"], 2200.25);
         EXPECT_EQ(t["last_live_tp"], 2200.25);
         EXPECT_EQ(t["tp_change_count"], 1);
         EXPECT_EQ(t["sl_events"].size(), 1u);
       }},
      {"stop gone", [](Json& r) { r["sl"] = 0.0; }, true,
       [](const Json& t, std::int64_t at) {
         // A stop of 0.0 means no stop: the live level becomes null and the trace is saved, but no
         // event is added for it.
         EXPECT_EQ(t["sl_events"].size(), 1u);
         EXPECT_TRUE(t["last_live_sl"].is_null());
         EXPECT_EQ(t["updated_ms"], at);
       }},
      {"target member dropped", [](Json& r) { r.erase("tp"); }, true,
       [](const Json& t, std::int64_t) { EXPECT_TRUE(t["last_live_tp"].is_null()); }},
      {"stop within the match tolerance", [](Json& r) { r["sl"] = r["sl"].get<double>() + 1e-6; }, false,
       [](const Json& t, std::int64_t) { EXPECT_EQ(t["sl_events"].size(), 1u); }},
      {"symbol, side and open time are kept from the first poll",
       [](Json& r) {
         // All of the identity members change at once, and nothing may be saved. For index 17 the
         // type goes from 1 to 0, so a side taken from the row again would turn from sell into
         // buy; the loop below compares the side with the one read before the change.
         r["symbol"] = "EURUSD";
         r["type"] = 1 - r["type"].get<int>();
         r["time"] = 5;
         r["time_msc"] = 6;
       },
       false,
       [](const Json& t, std::int64_t) {
         EXPECT_EQ(t["symbol"], "XAUUSD");
         EXPECT_EQ(t["open_time"], 1'704'189'000 + 17);
         EXPECT_EQ(t["sl_events"].size(), 1u);
       }},
  };
  constexpr int ticket_index = 17;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied first because SetUp appends; otherwise a later case would poll each ticket twice.
    rows = Json::array();
    SetUp();
    // Recorder and store are both renewed before the first poll, since traces left in either could
    // carry the events of the previous case into this one.
    recorder = TradeLevelTraceRecorder{&store, [this] { return now; }, QTimeZone::utc()};
    store.values.clear();
    now = T0;
    // This poll creates the traces; the three after it repeat the same rows, so the change arrives
    // when the recorder has already seen them unchanged.
    poll();
    for (int i = 0; i < 3; ++i) poll();
    // The counter runs on through all cases, so only the difference to this value counts.
    const int writes = store.writes;
    const std::int64_t ticket = FIRST + ticket_index;
    // Kept as a string of its own, because a reference into the trace would follow a wrong change
    // and the comparison would still pass.
    const std::string side = trace(ticket)["side"].get<std::string>();
    c.change(rows[ticket_index]);
    poll();
    // One write at most for the poll as a whole, however many positions it lists.
    EXPECT_EQ(store.writes, writes + (c.written ? 1 : 0));
    c.check(trace(ticket), now);
    EXPECT_EQ(trace(ticket)["side"], side);
    EXPECT_EQ(trace(ticket)["last_seen_ms"], now);
    // Every other position is untouched apart from being seen.
    for (int i = 0; i < COUNT; ++i) {
      if (i == ticket_index) continue;
      const Json& other = trace(FIRST + i);
      EXPECT_EQ(other["sl_events"].size(), 1u) << i;
      EXPECT_EQ(other["tp_events"].size(), 1u) << i;
      EXPECT_EQ(other["last_seen_ms"], now) << i;
      // The traces were made by the first poll at T0 + 1000, while last_seen_ms has moved on to
      // the fifth at T0 + 5000. Being seen again therefore does not count as an update.
      EXPECT_EQ(other["updated_ms"], T0 + 1000) << i;
    }
    if (c.written) {
      // The saved text is parsed back, which shows that the write holds the new events and not
      // only the memory does.
      const Json saved = json_parse(store.values[TradeLevelTraceRecorder::_trade_level_trace_state_key()]).value();
      EXPECT_EQ(saved["accounts"][ACCOUNT][std::to_string(ticket)]["sl_events"], trace(ticket)["sl_events"]);
      EXPECT_EQ(saved["accounts"][ACCOUNT][std::to_string(ticket)]["tp_events"], trace(ticket)["tp_events"]);
    }
  }
}

TEST_F(UnchangedPollTest, TracesAreFoundAfterTheyMoveInMemory) {
  poll();
  poll();
  // Another owner of the object drops the first trace: every later one moves up.
  ASSERT_TRUE(traces().contains(std::to_string(FIRST)));
  // Ticket 701 now sits where 700 was, so a place remembered from the earlier polls leads to the
  // neighbour's trace.
  traces().erase(std::to_string(FIRST));
  // The poll comes in another order and moves a stop at the end.
  std::reverse(rows.begin(), rows.end());
  // After the reversal row 0 is ticket 739, whose stop was 2000 - 39 = 1961.
  rows[0]["sl"] = 1800.0;  // the last ticket
  poll();
  const Json& moved = trace(FIRST + COUNT - 1);
  ASSERT_EQ(moved["sl_events"].size(), 2u);
  EXPECT_EQ(moved["sl_events"][1]["value"], 1800.0);
  // Covers 700 to 738, the dropped ticket included. The id shows that each lookup gives the
  // ticket's own trace, and a single event shows that no neighbour's stop was recorded in it.
  for (int i = 0; i < COUNT - 1; ++i) {
    const Json& t = trace(FIRST + i);
    EXPECT_EQ(t["id"], FIRST + i);
    EXPECT_EQ(t["sl_events"].size(), 1u) << i;
    EXPECT_EQ(t["last_seen_ms"], now) << i;
  }
  // The dropped one starts again, with its first level at this poll.
  EXPECT_EQ(trace(FIRST)["sl_events"][0]["time_msc"], now);
  EXPECT_EQ(trace(FIRST)["symbol"], "XAUUSD");
}

// An open position can have a stored trace that lacks symbol, side or open time. Later polls fill
// in what is blank and leave what is known.
TEST_F(UnchangedPollTest, ATraceWithoutIdentityIsFilledFromALaterPoll) {
  struct Case {
    const char* name;
    const char* stored_symbol;
    const char* stored_side;
    const char* expected_symbol;
    const char* expected_side;
  };
  // Blank includes the no-break space and the wide space U+3000, not only the ordinary one. A text
  // with any content is kept exactly as stored: " GBPUSD" is neither trimmed nor replaced by the
  // row's symbol.
  const Case cases[] = {
      {"blank", "", "", "XAUUSD", "buy"},
      {"spaces", "  ", " ", "XAUUSD", "buy"},
      {"no-break space", "\u00a0", "\u3000", "XAUUSD", "buy"},
      {"known", "gbpusd", "sell", "gbpusd", "sell"},
      {"padded", " GBPUSD", "\tsell", " GBPUSD", "\tsell"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CountingStateStore seeded;
    Json root = Json::object();
    // Ticket 700 is row 0, an even index, so the row says buy. The stored trace has no events, and
    // its open_time of 0 counts as unknown.
    root["accounts"][ACCOUNT]["700"] =
        Json::object({{"id", 700}, {"symbol", c.stored_symbol}, {"side", c.stored_side}, {"open_time", 0}});
    seeded.values[TradeLevelTraceRecorder::_trade_level_trace_state_key()] = QString::fromStdString(root.dump());
    TradeLevelTraceRecorder r(&seeded, [this] { return now; }, QTimeZone::utc());
    // The first pass fills the gaps. The next two repeat the row and must add no second stop
    // event.
    for (int i = 0; i < 3; ++i) {
      r._track_trade_level_histories_from_positions(QString::fromLatin1(ACCOUNT), Json::array({rows[0]}));
    }
    const Json* t = r.find_trace(QString::fromLatin1(ACCOUNT), 700);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((*t)["symbol"], c.expected_symbol);
    EXPECT_EQ((*t)["side"], c.expected_side);
    EXPECT_EQ((*t)["open_time"], 1'704'189'000);
    EXPECT_EQ((*t)["sl_events"].size(), 1u);
  }
}

TEST_F(UnchangedPollTest, AModifyAfterUnchangedPollsIsConfirmedByTheNextOne) {
  poll();
  poll();
  // Row 3, whose stop in the polled rows is still 2000 - 3 = 1997.
  const std::int64_t ticket = FIRST + 3;
  recorder._record_trade_level_modify_result(QString::fromLatin1(ACCOUNT), rows, ticket, 1950.0, std::nullopt);
  EXPECT_EQ(trace(ticket)["pending_sl_value"], 1950.0);
  // Still the old level inside the window: ignored, nothing is written.
  const int writes = store.writes;
  // Calls the recorder directly because poll() would move the clock by a whole second; this poll
  // comes 100 ms after the modify.
  now += 100;
  recorder._track_trade_level_histories_from_positions(QString::fromLatin1(ACCOUNT), rows);
  EXPECT_EQ(store.writes, writes);
  // The row says 1997, yet the live level stays at the 1950 of the modify while the confirmation
  // is pending.
  EXPECT_EQ(trace(ticket)["last_live_sl"], 1950.0);
  // The broker shows it: the pending part goes and the trace is saved once.
  rows[3]["sl"] = 1950.0;
  poll();
  EXPECT_EQ(store.writes, writes + 1);
  for (const char* key : {"pending_sl_value", "pending_sl_removed", "pending_sl_until_ms"}) {
    EXPECT_FALSE(trace(ticket).contains(key)) << key;
  }
  // The events are the 1997 from the first poll and the 1950 from the modify. The confirming poll
  // adds no third one, and the source remains "modify".
  EXPECT_EQ(trace(ticket)["sl_events"].size(), 2u);
  EXPECT_EQ(trace(ticket)["sl_events"][1]["source"], "modify");
}

TEST_F(UnchangedPollTest, APositionAddedBetweenUnchangedPollsGetsItsOwnTrace) {
  poll();
  poll();
  // A copy of ticket 705, so the new row shares its symbol, side and times and differs only in
  // identity and stop.
  Json added = rows[5];
  // A ticket of 0 does not identify the row, so its trace is filed under position instead.
  added["ticket"] = 0;
  added["position"] = 9001;
  added["sl"] = 1234.5;
  // Inserted near the front, which moves the later rows one place down: 705 goes from index 5 to
  // 6. A row's index in the last poll no longer tells its ticket.
  rows.insert(rows.begin() + 2, added);
  poll();
  poll();
  const Json& t = trace(9001);
  EXPECT_EQ(t["id"], 9001);
  ASSERT_EQ(t["sl_events"].size(), 1u);
  EXPECT_EQ(t["sl_events"][0]["value"], 1234.5);
  // Two polls have run since the row was added, and the level belongs to the first of them.
  EXPECT_EQ(t["sl_events"][0]["time_msc"], now - 1000);
  EXPECT_EQ(trace(FIRST + 5)["sl_events"].size(), 1u);
  // 2000 - 5 = 1995: the stop of the added row did not end up in the trace it was copied beside.
  EXPECT_EQ(trace(FIRST + 5)["sl_events"][0]["value"], 1995.0);
}

}  // namespace
}  // namespace orvanta
