// The recorder reads a position's members by their names, whatever their
// order and however loosely the broker writes them: a row in another form
// of the same values must leave the same trace, and one that differs in a
// member the recorder reads must not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history_fixture.h"
#include "ui/history/trade_level_trace_recorder.h"

namespace orvanta {
namespace {

constexpr char ACCOUNT[] = "trade-account:orvanta:remote:9";
constexpr std::int64_t T0 = 1'704'189'600'000;  // 2024-01-02 10:00:00 UTC

// Opened ten minutes before T0. The 123 ms in time_msc tell a value read from that member apart
// from one worked out as time * 1000.
Json canonical() {
  return Json::parse(R"({"ticket": 501, "symbol": "EURUSD", "type": 1, "sl": 1.105, "tp": 1.08,
                         "time": 1704189000, "time_msc": 1704189000123})");
}

// The trace two polls of `row` leave, the clock a second on between them.
Json trace_of(const Json& row) {
  // The recorder keeps a pointer to the store and its clock refers to now, so both are declared
  // before it and outlive it.
  test::CountingStateStore store;
  std::int64_t now = T0;
  TradeLevelTraceRecorder recorder{&store, [&now] { return now; }, QTimeZone::utc()};
  const Json rows = Json::array({row});
  recorder._track_trade_level_histories_from_positions(QString::fromLatin1(ACCOUNT), rows);
  now += 1000;
  // The second poll meets a trace that already exists, so a comparison of two results covers both
  // the creation of a trace and a repeated row.
  recorder._track_trade_level_histories_from_positions(QString::fromLatin1(ACCOUNT), rows);
  const Json* trace = recorder.find_trace(QString::fromLatin1(ACCOUNT), 501);
  // Copied out, because the recorder that owns the trace ends with this function. A null Json
  // stands for a ticket that was not found.
  return trace != nullptr ? *trace : Json();
}

TEST(TraceRecorderLooseRows, AnotherFormOfTheSameRowLeavesTheSameTrace) {
  struct Case {
    const char* name;
    Json row;
  };
  const std::vector<Case> cases = {
      {"members in another order",
       Json::parse(R"({"time_msc": 1704189000123, "tp": 1.08, "sl": 1.105, "time": 1704189000, "type": 1,
                       "symbol": "EURUSD", "ticket": 501})")},
      {"the ticket as position", Json::parse(R"({"position": 501, "symbol": "EURUSD", "type": 1, "sl": 1.105,
                                                 "tp": 1.08, "time": 1704189000, "time_msc": 1704189000123})")},
      {"numbers as texts", Json::parse(R"({"ticket": "501", "symbol": "EURUSD", "type": "1", "sl": "1.105",
                                           "tp": " 1.08", "time": "1704189000", "time_msc": 1704189000123})")},
      {"a lower-case symbol with blanks", Json::parse(R"({"ticket": 501, "symbol": " eurusd ", "type": 1,
                                                          "sl": 1.105, "tp": 1.08, "time": 1704189000,
                                                          "time_msc": 1704189000123})")},
      {"members it does not read", Json::parse(R"({"ticket": 501, "symbol": "EURUSD", "type": 1, "sl": 1.105,
                                                   "tp": 1.08, "time": 1704189000, "time_msc": 1704189000123,
                                                   "profit": 3.5, "comment": "x", "tickets": 7, "s": 1})")},
  };
  // The reference is checked first: if no trace were left at all, two null results would compare
  // equal and the loop below would pass without proving anything.
  const Json want = trace_of(canonical());
  ASSERT_TRUE(want.is_object());
  ASSERT_EQ(want["symbol"], "EURUSD");
  ASSERT_EQ(want["side"], "sell");
  ASSERT_EQ(want["open_time_msc"], 1704189000123);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole object is compared, times included. That works because each call of trace_of
    // starts its clock at T0 again.
    EXPECT_EQ(trace_of(c.row), want);
  }
}

// The counterpart of the test above: it shows that equal traces there do not come from members
// being ignored.
TEST(TraceRecorderLooseRows, AMemberItReadsChangesTheTrace) {
  struct Case {
    const char* name;
    const char* member;
    Json value;
    const char* trace_member;
    Json trace_value;
  };
  // Each value differs from the canonical row, such as type 0, which turns sell into buy. The two
  // open times are moved one at a time: with time changed alone, time_msc still says
  // 1704189000123, so open_time must come from time itself.
  const std::vector<Case> cases = {
      {"stop", "sl", 1.11, "last_live_sl", 1.11},
      {"target", "tp", 1.07, "last_live_tp", 1.07},
      {"side", "type", 0, "side", "buy"},
      {"symbol", "symbol", "GBPUSD", "symbol", "GBPUSD"},
      {"open time", "time", 1704180000, "open_time", 1704180000},
      {"open time in ms", "time_msc", 1704180000999, "open_time_msc", 1704180000999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json row = canonical();
    // Only the named member is replaced; the other members stay canonical.
    row[c.member] = c.value;
    EXPECT_EQ(trace_of(row)[c.trace_member], c.trace_value);
  }
}

// A trace stored with its members in another order (an older or hand-edited
// file) is read by name all the same: unchanged polls leave it as it is and
// a moved stop is recorded.
TEST(TraceRecorderLooseRows, AStoredTraceInAnotherMemberOrderIsReadAlike) {
  const Json fresh = trace_of(canonical());
  Json reversed = Json::object();
  std::vector<std::string> keys;
  for (auto it = fresh.begin(); it != fresh.end(); ++it) keys.push_back(it.key());
  // This needs a Json object that keeps the order of insertion. The check of the first key further
  // down fails if the order is lost.
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) reversed[*k] = fresh.at(*k);

  test::CountingStateStore store;
  Json root = Json::object();
  // Traces are stored under accounts, then the account key, then the ticket as text.
  root["accounts"][ACCOUNT]["501"] = reversed;
  // The store is filled before the recorder exists, so the stored trace is there whenever the
  // recorder first reads it.
  store.values[TradeLevelTraceRecorder::_trade_level_trace_state_key()] = QString::fromStdString(root.dump());
  // Later than the last poll behind the fresh trace, which was at T0 + 1000, so the clock does not
  // run backwards for the stored trace.
  std::int64_t now = T0 + 5000;
  TradeLevelTraceRecorder recorder{&store, [&now] { return now; }, QTimeZone::utc()};
  Json rows = Json::array({canonical()});
  const int writes = store.writes;
  recorder._track_trade_level_histories_from_positions(QString::fromLatin1(ACCOUNT), rows);
  EXPECT_EQ(store.writes, writes) << "an unchanged poll writes nothing";
  const Json* trace = recorder.find_trace(QString::fromLatin1(ACCOUNT), 501);
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->begin().key(), keys.back()) << "the stored order is kept";
  for (const std::string& k : keys) {
    // last_seen_ms is left out because the poll moves it from T0 + 1000 to T0 + 5000. That move is
    // made in memory without a write to the store.
    if (k != "last_seen_ms") { EXPECT_EQ(trace->at(k), fresh.at(k)) << k; }
  }
  EXPECT_EQ(trace->at("last_seen_ms"), now);

  now += 1000;
  rows[0]["sl"] = 1.11;
  recorder._track_trade_level_histories_from_positions(QString::fromLatin1(ACCOUNT), rows);
  // Looked up again after the poll, which may have changed the object that the earlier pointer
  // leads into.
  trace = recorder.find_trace(QString::fromLatin1(ACCOUNT), 501);
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->at("last_live_sl"), 1.11);
  // The first event is the 1.105 that came with the stored trace, the second the move to 1.11. The
  // first level is not counted as a change, hence a count of 1 with two events.
  ASSERT_EQ(trace->at("sl_events").size(), 2u);
  EXPECT_EQ(trace->at("sl_events")[1]["time_msc"], now);
  EXPECT_EQ(trace->at("sl_change_count"), 1);
  EXPECT_GT(store.writes, writes);
}

}  // namespace
}  // namespace orvanta
