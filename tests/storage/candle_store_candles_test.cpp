// The candle cache of the main store.

#include <QDateTime>
#include <functional>
#include <limits>

#include "core/json_text.h"
#include "core/store_error.h"
#include "storage/candle_store_fixture.h"

namespace orvanta::test {
namespace {

// Exercises how the candle store writes, reads, merges, pages, prunes and clears stored bars, the
// one forming bar kept per symbol and timeframe, and the remembered UTC offsets. SetUp opens a
// store whose clock is pinned to NOW, so the cut-off for bars too far ahead gives fixed results.
// Tests write through store() and check through its reads or through SQL run by raw(), which also
// plants rows the store would not write itself. Many tests walk a table of cases. Some tables
// start each case from empty rows, while others carry state from one case to the next, so the
// order of their cases matters.
constexpr std::int64_t NOW = 1700000040;  // a whole minute

class CandleStoreCandlesTest : public CandleStoreTest {
 protected:
  void SetUp() override {
    CandleStoreTest::SetUp();
    open();
  }
  // The clock is pinned on every open, not once in SetUp, so a test that reopens the store midway
  // still measures cut-offs from NOW.
  CandleStore& open() {
    CandleStore& s = open_store();
    s.set_clock_for_tests([] { return NOW; });
    return s;
  }
  // Goes through store_ on each call, so a test that reopens the store does not go on using a
  // reference to the former one.
  CandleStore& store() { return *store_; }

  // Only time and close vary. Two versions of a bar at the same time can thus be told apart by
  // close alone.
  static Json bar(std::int64_t t, double close = 1.0) {
    return Json{{"time", t}, {"open", 1.0}, {"high", 2.0}, {"low", 0.5}, {"close", close}, {"volume", 10}};
  }
  // Works on a copy, so the caller's bar stays as it was. A null in extra is stored as a null
  // member and does not remove the key, which is how the null volume and null time cases are
  // built.
  static Json with(Json b, const Json& extra) {
    for (const auto& [k, v] : extra.items()) b[k] = v;
    return b;
  }
  // Keeps the order in which get_bars returns the bars, so comparing with a list checks the order
  // as well as the set.
  std::vector<std::int64_t> times(const QString& symbol = ":EURUSD", const QString& tf = "M1") {
    std::vector<std::int64_t> out;
    for (const Json& b : store().get_bars(symbol, tf)) out.push_back(b["time"].get<std::int64_t>());
    return out;
  }
  // Counts over all symbols and timeframes, so a row written under an unexpected key shows up too.
  std::int64_t candle_rows() { return raw().int_of("SELECT COUNT(*) FROM candles"); }
};

// The cut-off lies two timeframe lengths past the clock and is inclusive: for H1 that is 2 * 3600
// = 7200, so NOW + 7200 is stored and NOW + 7201 is dropped. Bars with a bad time or a time past
// the cut-off are left out quietly, but a bad price or volume in a bar that would be stored fails
// the whole call.
TEST_F(CandleStoreCandlesTest, UpsertBarsNormalisesCutsOffAndRefuses) {
  struct Case {
    const char* name;
    QString symbol;
    QString tf;
    Json bars;
    std::int64_t written;  // -1: the call fails with a value error
    std::vector<std::int64_t> stored;
    // Seconds, as get_utc_offset gives them after the call; 0 means that none was remembered.
    std::int64_t offset;
  };
  // Used twice: at time 600 its price makes the call fail, and moved to NOW + 500 it is skipped
  // before the price is looked at.
  const Json not_a_number = with(bar(600), {{"close", "abc"}});
  // Small offsets are read as minutes whichever key holds them: 600 under utc_offset_sec gives 600
  // * 60 = 36000, while 7200 and 10800 stay seconds. The first bar that carries an offset settles
  // the matter even when its value is unusable, so "3h" leaves 0 although the next bar offers 60.
  // Times are stricter as text than as numbers: 720.9 is cut to 720 and " 780 " is taken, but
  // "12.5" is skipped.
  const Case cases[] = {
      {"M1 cut-off is now + 120 s", " :eurusd ", " m1 ", Json::array({bar(NOW + 120), bar(NOW + 121)}), 1,
       {NOW + 120}, 0},
      {"H1 cut-off is now + 7200 s", ":EURUSD", "H1", Json::array({bar(NOW + 7200), bar(NOW + 7201)}), 1,
       {NOW + 7200}, 0},
      {"unknown timeframe counts as 60 s", ":EURUSD", "X7", Json::array({bar(NOW + 120), bar(NOW + 121)}), 1,
       {NOW + 120}, 0},
      {"offset 180 minutes", ":EURUSD", "M1", Json::array({with(bar(600), {{"utc_offset", 180}})}), 1, {600},
       10800},
      {"offset in seconds", ":EURUSD", "M1", Json::array({with(bar(600), {{"utc_offset_sec", 10800}})}), 1, {600},
       10800},
      {"offset of 600 is minutes", ":EURUSD", "M1", Json::array({with(bar(600), {{"utc_offset_sec", "600"}})}), 1,
       {600}, 36000},
      {"negative minutes", ":EURUSD", "M1", Json::array({with(bar(600), {{"utc_offset", -300}})}), 1, {600},
       -18000},
      {"seconds win over minutes in one bar", ":EURUSD", "M1",
       Json::array({with(bar(600), {{"utc_offset_sec", 7200}, {"utc_offset", 60}})}), 1, {600}, 7200},
      {"only the first bar with an offset counts", ":EURUSD", "M1",
       Json::array({bar(540), with(bar(600), {{"utc_offset", 60}}), with(bar(660), {{"utc_offset", 120}})}), 3,
       {540, 600, 660}, 3600},
      {"an offset that is not an integer is not remembered", ":EURUSD", "M1",
       Json::array({with(bar(600), {{"utc_offset", "3h"}}), with(bar(660), {{"utc_offset", 60}})}), 2, {600, 660},
       0},
      {"bad times are skipped, fractions truncated", ":EURUSD", "M1",
       Json::array({with(bar(0), {{"time", "abc"}}), with(bar(0), {{"time", "12.5"}}), with(bar(0), {{"time", nullptr}}),
                    with(bar(0), {{"time", 720.9}}), with(bar(0), {{"time", " 780 "}}), "not a bar"}),
       2, {720, 780}, 0},
      {"a price that is not a number fails the whole call", ":EURUSD", "M1", Json::array({bar(540), not_a_number}),
       -1, {}, 0},
      {"a missing price fails", ":EURUSD", "M1", Json::array({bar(540), Json{{"time", 600}, {"open", 1}, {"high", 1}, {"low", 1}}}),
       -1, {}, 0},
      {"a null volume fails", ":EURUSD", "M1", Json::array({with(bar(540), {{"volume", nullptr}})}), -1, {}, 0},
      {"a flag is not a price", ":EURUSD", "M1", Json::array({with(bar(540), {{"open", true}})}), -1, {}, 0},
      {"numeric text prices are taken", ":EURUSD", "M1", Json::array({with(bar(540), {{"open", "1.5"}})}), 1, {540}, 0},
      {"a skipped bar is never checked", ":EURUSD", "M1", Json::array({with(not_a_number, {{"time", NOW + 500}})}), 0,
       {}, 0},
      {"an empty symbol writes nothing", "  ", "M1", Json::array({bar(540)}), 0, {}, 0},
      {"an empty timeframe writes nothing", ":EURUSD", " ", Json::array({bar(540)}), 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Offsets are also kept in kv_store, so clearing the candles alone would let the offset of an
    // earlier case come back. The rows must go before the store is reopened, or it could still
    // find them.
    raw().exec("DELETE FROM candles; DELETE FROM kv_store;");
    open();  // forgets the offsets held in memory
    if (c.written < 0) {
      EXPECT_THROW(store().upsert_bars(c.symbol, c.tf, c.bars), ValueError);
      // The failing batches include some with a valid bar at 540 ahead of the bad one. No rows at
      // all means that bar was not left behind.
      EXPECT_EQ(candle_rows(), 0);
    } else {
      EXPECT_EQ(store().upsert_bars(c.symbol, c.tf, c.bars), c.written);
    }
    // Repeats the trimming and upper-casing the store applies, so " m1 " is looked up as M1. X7
    // stays X7, since an unknown timeframe borrows the length of 60 s but keeps its own name. A
    // blank timeframe is looked up under M1, to show that nothing was filed there in its place.
    const QString tf = c.tf.trimmed().toUpper();
    EXPECT_EQ(times(":EURUSD", tf.isEmpty() ? "M1" : tf), c.stored);
    // The symbol is given in lower case on purpose: this lookup normalises its keys by itself.
    EXPECT_EQ(store().get_utc_offset(":eurusd", tf.isEmpty() ? "M1" : tf), c.offset);
  }
}

// Covers the columns the store derives when a bar does not give them. The open time falls back to
// the bar's time, and the close time to the open time plus the timeframe, so an open time of
// "1200" on M1 gives 1200 + 60 = 1260.
TEST_F(CandleStoreCandlesTest, StoredColumnsOfABar) {
  struct Case {
    const char* name;
    Json extra;
    std::int64_t open_utc;
    std::int64_t close_utc;
    std::int64_t broker_ts;
    // Trimmed but otherwise kept as the text that came in; it is not turned into a number on the
    // way.
    const char* broker_text;
    bool confirmed;
    const char* source;
  };
  // Every case writes the bar at 600 again, so a column that kept its value from the case before
  // would fail here. An open time of 12000000000123 is taken as milliseconds and cut to
  // 12000000000, and the close default adds 60 to that result, not to the raw number.
  const Case cases[] = {
      {"defaults", Json::object(), 600, 660, 0, "", true, "vex_app"},
      {"open time in milliseconds", {{"open_time_utc", 12000000000123LL}}, 12000000000, 12000000060, 0, "", true, "vex_app"},
      {"close default follows the open time", {{"open_time_utc", "1200"}}, 1200, 1260, 0, "", true, "vex_app"},
      {"non-positive times fall back", {{"open_time_utc", -5}, {"close_time_utc", 0}}, 600, 660, 0, "", true, "vex_app"},
      {"ISO times, Z and no zone are UTC",
       {{"open_time_utc", "2024-01-02T00:00:00Z"}, {"close_time_utc", "2024-01-02 00:01:00"}}, 1704153600,
       1704153660, 0, "", true, "vex_app"},
      {"broker fields and flags",
       {{"broker_open_ts", 1704164400.7}, {"broker_open_time", " 2024-01-02 03:00 "}, {"confirmed", false},
        {"source", " dp "}},
       600, 660, 1704164400, "2024-01-02 03:00", false, "dp"},
      {"unparsable times give their defaults", {{"open_time_utc", "soon"}, {"broker_open_ts", "later"}}, 600, 660, 0,
       "", true, "vex_app"},
      {"blank source", {{"source", "  "}, {"confirmed", 1}}, 600, 660, 0, "", true, "vex_app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store().upsert_bars(":EURUSD", "M1", Json::array({with(bar(600), c.extra)}));
    // Index 0 is enough, because all cases share one key and the table never holds a second row
    // for it.
    const Json b = store().get_bars(":EURUSD", "M1")[0];
    EXPECT_EQ(b["open_time_utc"], c.open_utc);
    EXPECT_EQ(b["close_time_utc"], c.close_utc);
    EXPECT_EQ(b["broker_open_ts"], c.broker_ts);
    EXPECT_EQ(b["broker_open_time"], c.broker_text);
    EXPECT_EQ(b["confirmed"], c.confirmed);
    EXPECT_EQ(b["source"], c.source);
    EXPECT_EQ(b["volume"], 10.0);
  }
  // Arrays compare element by element, so this pins the order of the members and not just their
  // names. A new column has to be added at the matching place.
  const Json keys = Json::array({"time", "broker_open_ts", "open_time_utc", "close_time_utc", "broker_open_time", "open",
                                 "high", "low", "close", "volume", "confirmed", "source"});
  Json got = Json::array();
  // The bar needs a name of its own: items() only refers to the object, so looping over a
  // temporary would read a destroyed value.
  const Json stored = store().get_bars(":EURUSD", "M1")[0];
  for (const auto& [k, v] : stored.items()) got.push_back(k);
  EXPECT_EQ(got, keys);
}

// Numbers above 10000000000 are taken as milliseconds and divided by 1000, while exactly that
// number still counts as seconds. A zone is subtracted to reach UTC: noon at +03:00 is 09:00, or
// 1704153600 + 32400 = 1704186000, and noon at -01:30 is 13:30, or 1704153600 + 48600 =
// 1704202200.
TEST_F(CandleStoreCandlesTest, CoerceEpochSeconds) {
  struct Case {
    const char* name;
    Json value;
    std::int64_t want;
  };
  const Case cases[] = {
      {"null", nullptr, -1},
      {"integer", 1700000000, 1700000000},
      {"real truncated", 1700000000.9, 1700000000},
      {"milliseconds", 1700000000123LL, 1700000000},
      {"exactly the threshold is seconds", 10000000000LL, 10000000000LL},
      {"flag", true, 1},
      {"numeric text", " 1700000000.5 ", 1700000000},
      {"empty text", "  ", -1},
      {"offset", "2024-01-02T12:00:00+03:00", 1704186000},
      {"negative offset", "2024-01-02T12:00:00-01:30", 1704202200},
      {"zulu with fraction", "2024-01-02T12:00:00.250Z", 1704196800},
      {"no zone is UTC", "2024-01-02T12:00:00", 1704196800},
      {"date only", "2024-01-02", 1704153600},
      {"not a date", "yesterday", -1},
      {"invalid date", "2024-02-30T00:00:00", -1},
      {"object", Json::object(), -1},
      {"not finite", "inf", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument is what comes back for unusable input. No good case yields -1, so a
    // failure cannot be mistaken for a real time.
    EXPECT_EQ(CandleStore::_coerce_epoch_seconds(c.value, -1), c.want);
  }
}

// The second bar names no source, so the column goes back to its default and does not keep "hist".
// An upsert replaces the whole row and never merges it with the stored one.
TEST_F(CandleStoreCandlesTest, RewritingABarReplacesAllItsColumns) {
  store().upsert_bar(":EURUSD", "M1", with(bar(600, 1.5), {{"source", "hist"}}));
  store().upsert_bar(":EURUSD", "M1", with(bar(600, 1.7), {{"confirmed", false}}));
  const Json b = store().get_bars(":EURUSD", "M1")[0];
  EXPECT_EQ(b["close"], 1.7);
  EXPECT_EQ(b["confirmed"], false);  // a closed bar turned back into a provisional one
  EXPECT_EQ(b["source"], "vex_app");
  EXPECT_EQ(candle_rows(), 1);
}

// A page holds the newest bars strictly before the given time, oldest first, and the flag tells
// whether still older ones remain. Before 360 there are five bars; a limit of 2 takes 240 and 300
// and leaves three, so the flag is true. With a limit of 5 nothing is left and it is false. The
// largest limit is among the cases because limit + 1 would overflow there.
TEST_F(CandleStoreCandlesTest, PagesOfOlderBars) {
  Json bars = Json::array();
  for (std::int64_t t : {60, 120, 180, 240, 300, 360}) bars.push_back(bar(t));
  store().upsert_bars(":EURUSD", "M1", bars);
  auto page_times = [](const Json& page) {
    std::vector<std::int64_t> out;
    for (const Json& b : page) out.push_back(b["time"].get<std::int64_t>());
    return out;
  };
  struct Case {
    const char* name;
    std::int64_t before;
    std::int64_t limit;
    std::vector<std::int64_t> want;
    bool more;
  };
  const Case cases[] = {
      {"two of five", 360, 2, {240, 300}, true},
      {"all five", 360, 5, {60, 120, 180, 240, 300}, false},
      {"more than there are", 360, 50, {60, 120, 180, 240, 300}, false},
      {"the largest limit", 360, std::numeric_limits<std::int64_t>::max(), {60, 120, 180, 240, 300}, false},
      {"before the first", 60, 5, {}, false},
      {"limit 0", 360, 0, {}, false},
      {"before 0", 0, 5, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [page, more] = store().get_bars_before_page(":EURUSD", "M1", c.before, c.limit);
    EXPECT_EQ(page_times(page), c.want);
    EXPECT_EQ(more, c.more);
  }
  // Pages use the keys as given.
  EXPECT_TRUE(store().get_bars_before_page(":eurusd", "M1", 360, 5).first.empty());
}

// The limit counts bars after the merge: with 60, 120 and 180 stored and a forming bar at 240, a
// limit of 3 gives 120, 180 and 240. A forming bar at the time of the newest candle takes its
// place, and one older than the newest candle is ignored.
TEST_F(CandleStoreCandlesTest, TheFormingBarIsMergedIntoRecentBars) {
  store().upsert_bars(":EURUSD", "M1", Json::array({bar(60), bar(120), bar(180)}));
  struct Case {
    const char* name;
    std::int64_t current_time;
    std::int64_t limit;
    std::vector<std::int64_t> want;
    bool last_is_current;
  };
  // The cases share one forming bar, and each write replaces it. That holds for an earlier time
  // too: the bar at 100 displaces the one at 240, after which the candles come back alone.
  const Case cases[] = {
      {"same time replaces the newest", 180, 3, {60, 120, 180}, true},
      {"newer is appended, the oldest dropped", 240, 3, {120, 180, 240}, true},
      {"newer with room", 240, 10, {60, 120, 180, 240}, true},
      {"the largest limit", 240, std::numeric_limits<std::int64_t>::max(), {60, 120, 180, 240}, true},
      {"older is left out", 100, 3, {60, 120, 180}, false},
      {"limit 0", 240, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store().upsert_current_bar(":eurusd", "m1",
                               {{"time", c.current_time}, {"open", 1}, {"high", 3}, {"low", 1}, {"close", 2},
                                {"bid", 1.9}, {"ask", 2.1}});
    const Json bars = store().get_recent_bars_with_current(":EURUSD", "M1", c.limit);
    std::vector<std::int64_t> got;
    for (const Json& b : bars) got.push_back(b["time"].get<std::int64_t>());
    EXPECT_EQ(got, c.want);
    // back() must not be called on an empty array, which is what a limit of 0 gives.
    if (!bars.empty()) {
      // Only a forming bar has a bid and only a stored candle has a confirmed flag, so these two
      // members tell which kind of bar ended up last.
      EXPECT_EQ(bars.back().contains("bid"), c.last_is_current);
      EXPECT_EQ(bars.back().contains("confirmed"), !c.last_is_current);
    }
  }
  store().upsert_current_bar(":EURUSD", "M1", {{"time", 240}, {"close", 2}});
  // Here 120 is a lower bound on the time and is itself included, which leaves the candles at 120
  // and 180 plus the forming bar.
  const Json all = store().get_bars_with_current(":EURUSD", "M1", 120);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["time"], 120);
  // The last write gave only time and close. Zeros in the other fields show that the open, high,
  // low, bid and ask of the earlier forming bar were not carried over.
  EXPECT_EQ(all[2], (CurrentBarRow{240, 0, 0, 0, 2, 0, 0, 0}.to_json()));
  // The forming bar alone when there are no candles.
  EXPECT_EQ(store().get_bars_with_current(":EURUSD", "M1", 1000).size(), 1u);
}

// The store is already open when these rows go in, so its reads must go to the tables and not to a
// copy held in memory.
TEST_F(CandleStoreCandlesTest, ReadsGiveExactMembersTypesAndValues) {
  // Rows written behind the store's back: a zero open time, a null volume,
  // whole-number prices and a confirmed flag other than 0 or 1 all come back
  // in their read form. The text pins member order and integer/real/flag types.
  raw().exec(
      "INSERT INTO candles (symbol, tf, t, broker_open_ts, open_time_utc, close_time_utc, broker_open_time,"
      " o, h, l, c, v, confirmed, source) VALUES"
      " (':EURUSD', 'M1', 60, 5000, 0, 120, '2024-01-02 03:00', 1, 2, 0.5, 1.25, NULL, 0, 'dp'),"
      " (':EURUSD', 'M1', 120, 0, 100, 180, '', 1.5, 2.5, 1e-05, 2, 7, 5, 'vex_app'),"
      " (':EURUSD', 'M1', 180, 0, 180, 240, 'x', 3, 3, 3, 3, 0.25, 1, 'hist'),"
      " (':GBPUSD', 'M1', 120, 0, 120, 180, '', 9, 9, 9, 9, 9, 1, 'dp')");
  // Shares its time with the last candle of the pair, so the merged reads have to replace that
  // candle and not add a fourth bar.
  raw().exec("INSERT INTO bar_current (symbol, tf, t, o, h, l, c, v, bid, ask)"
             " VALUES (':EURUSD', 'M1', 180, 4, 5, 3.5, 4.5, NULL, 4.25, NULL)");
  // The stored open time is 0, so the read gives the bar's own time of 60.
  const std::string a =
      R"({"time":60,"broker_open_ts":5000,"open_time_utc":60,"close_time_utc":120,)"
      R"("broker_open_time":"2024-01-02 03:00","open":1.0,"high":2.0,"low":0.5,"close":1.25,"volume":0.0,)"
      R"("confirmed":false,"source":"dp"})";
  // The open time of 100 differs from the bar's time but is positive, so it is kept. The confirmed
  // value 5 reads as true, since anything but 0 counts.
  const std::string b =
      R"({"time":120,"broker_open_ts":0,"open_time_utc":100,"close_time_utc":180,"broker_open_time":"",)"
      R"("open":1.5,"high":2.5,"low":1e-05,"close":2.0,"volume":7.0,"confirmed":true,"source":"vex_app"})";
  const std::string c =
      R"({"time":180,"broker_open_ts":0,"open_time_utc":180,"close_time_utc":240,"broker_open_time":"x",)"
      R"("open":3.0,"high":3.0,"low":3.0,"close":3.0,"volume":0.25,"confirmed":true,"source":"hist"})";
  // A forming bar has its own, shorter set of members. The null volume and null ask read as 0.0.
  const std::string cur =
      R"({"time":180,"open":4.0,"high":5.0,"low":3.5,"close":4.5,"volume":0.0,"bid":4.25,"ask":0.0})";
  // The text starts as "[" with size 1, so a comma goes before every item but the first.
  auto list = [](std::initializer_list<std::string> items) {
    std::string out = "[";
    for (const std::string& item : items) out += (out.size() > 1 ? "," : "") + item;
    return out + "]";
  };
  struct Case {
    const char* name;
    std::function<Json(CandleStore&)> read;
    std::string want;
  };
  // The check of the flag sits inside the reader, because the table compares only the text of the
  // bars. Values are captured by copy, since the returned function runs after page has ended.
  const auto page = [](std::int64_t before, std::int64_t limit, bool more) {
    return [=](CandleStore& s) {
      auto [bars, has_more] = s.get_bars_before_page(":EURUSD", "M1", before, limit);
      EXPECT_EQ(has_more, more);
      return bars;
    };
  };
  // Pages hold candles only: before 180 they stop at the bar of 120, and the forming bar never
  // appears in them. The other pair has no forming bar, so its single candle comes back unchanged.
  const Case cases[] = {
      {"all bars", [](CandleStore& s) { return s.get_bars(":EURUSD", "M1"); }, list({a, b, c})},
      {"bars since", [](CandleStore& s) { return s.get_bars(":EURUSD", "M1", 120); }, list({b, c})},
      {"no bars", [](CandleStore& s) { return s.get_bars(":EURUSD", "H1"); }, "[]"},
      {"bars with the forming one", [](CandleStore& s) { return s.get_bars_with_current(":EURUSD", "M1", 120); },
       list({b, cur})},
      {"newest two with the forming one",
       [](CandleStore& s) { return s.get_recent_bars_with_current(":EURUSD", "M1", 2); }, list({b, cur})},
      {"newest with room", [](CandleStore& s) { return s.get_recent_bars_with_current(":EURUSD", "M1", 10); },
       list({a, b, cur})},
      {"newest of another pair", [](CandleStore& s) { return s.get_recent_bars_with_current(":GBPUSD", "M1", 10); },
       R"([{"time":120,"broker_open_ts":0,"open_time_utc":120,"close_time_utc":180,"broker_open_time":"",)"
       R"("open":9.0,"high":9.0,"low":9.0,"close":9.0,"volume":9.0,"confirmed":true,"source":"dp"}])"},
      {"older page with more left", page(180, 1, true), list({b})},
      {"older page to the start", page(180, 5, false), list({a, b})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Comparing text and not Json values makes 1 and 1.0 differ, so a column that changes between
    // integer and real is caught.
    EXPECT_EQ(json_compact(k.read(store())), k.want);
  }
}

TEST_F(CandleStoreCandlesTest, NullColumnsOfAnOlderTableReadAsTheirDefaults) {
  // Files from before the NOT NULL constraints may hold nulls anywhere.
  raw().exec(
      "DROP TABLE candles;"
      " CREATE TABLE candles (symbol TEXT, tf TEXT, t INTEGER, broker_open_ts INTEGER, open_time_utc INTEGER,"
      " close_time_utc INTEGER, broker_open_time TEXT, o REAL, h REAL, l REAL, c REAL, v REAL, confirmed INTEGER,"
      " source TEXT, PRIMARY KEY (symbol, tf, t));"
      " INSERT INTO candles (symbol, tf, t) VALUES (':EURUSD', 'M1', 60);");
  // Read defaults are not write defaults. A null open time falls back to the bar's time, but a
  // null close time reads as 0 and not as 60 + 60, a null flag reads as false and a null source as
  // empty text.
  const std::string want =
      R"([{"time":60,"broker_open_ts":0,"open_time_utc":60,"close_time_utc":0,"broker_open_time":"",)"
      R"("open":0.0,"high":0.0,"low":0.0,"close":0.0,"volume":0.0,"confirmed":false,"source":""}])";
  EXPECT_EQ(json_compact(store().get_bars(":EURUSD", "M1")), want);
  EXPECT_EQ(json_compact(store().get_recent_bars_with_current(":EURUSD", "M1", 5)), want);
  EXPECT_EQ(json_compact(store().get_bars_before_page(":EURUSD", "M1", 120, 5).first), want);
}

// Writes and lookups of the forming bar normalise their keys, while get_last_bar_time and the
// candle part of the recent read take them as given. Callers of the latter must pass ":EURUSD" and
// "M1" in their stored form.
TEST_F(CandleStoreCandlesTest, KeysAreNormalisedOnlyWhereSaid) {
  store().upsert_bars(":eurusd", "m1", Json::array({bar(60)}));
  store().upsert_current_bar(":EURUSD", "M1", {{"time", 120}, {"close", 1}});
  EXPECT_EQ(store().get_last_bar_time(":eurusd", "m1"), std::nullopt);
  EXPECT_EQ(store().get_last_bar_time(":EURUSD", "M1"), 60);
  EXPECT_EQ(store().get_last_history_bar_time(":EURUSD", "M1"), 60);
  EXPECT_TRUE(store().get_current_bar(":eurusd", " m1 ").has_value());
  EXPECT_TRUE(store().get_recent_bars_with_current(":eurusd", "m1", 5).size() == 1u);  // only the forming bar
}

// A forming bar is treated unlike a stored one: missing or null prices count as 0 where
// upsert_bars would throw, and an unreadable time throws where upsert_bars would skip the bar.
TEST_F(CandleStoreCandlesTest, UpsertCurrentBar) {
  struct Case {
    const char* name;
    Json bar;
    bool fails;
    // The row expected in the table after the case. Where the write is ignored, this repeats the
    // row of the case before.
    std::optional<CurrentBarRow> want;
  };
  const Case cases[] = {
      {"writes every field, bid and ask included",
       {{"time", 600}, {"open", 1}, {"high", 2}, {"low", 0.5}, {"close", 1.5}, {"volume", 3}, {"bid", 1.49}, {"ask", 1.51}},
       false, CurrentBarRow{600, 1, 2, 0.5, 1.5, 3, 1.49, 1.51}},
      {"missing and null values count as 0", {{"time", "660"}, {"close", 1.6}, {"bid", nullptr}}, false,
       CurrentBarRow{660, 0, 0, 0, 1.6, 0, 0, 0}},
      {"time 0 writes nothing", {{"time", 0}, {"close", 9}}, false, CurrentBarRow{660, 0, 0, 0, 1.6, 0, 0, 0}},
      {"beyond the cut-off writes nothing", {{"time", NOW + 121}, {"close", 9}}, false,
       CurrentBarRow{660, 0, 0, 0, 1.6, 0, 0, 0}},
      {"at the cut-off is written", {{"time", NOW + 120}, {"close", 9}}, false, CurrentBarRow{NOW + 120, 0, 0, 0, 9, 0, 0, 0}},
      {"a price that is not a number fails", {{"time", 700}, {"close", "abc"}}, true, std::nullopt},
      {"a time that is not a number fails", {{"time", "soon"}, {"close", 1}}, true, std::nullopt},
  };
  // The row that must still be there after a refused write. The failing cases come last and are
  // compared with it, so they check that an error leaves the stored bar alone.
  std::optional<CurrentBarRow> last;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fails) {
      EXPECT_THROW(store().upsert_current_bar(":EURUSD", "M1", c.bar), ValueError);
      EXPECT_EQ(store().get_current_bar(":EURUSD", "M1"), last);
    } else {
      store().upsert_current_bar(":EURUSD", "M1", c.bar);
      EXPECT_EQ(store().get_current_bar(":EURUSD", "M1"), c.want);
      last = c.want;
    }
  }
  // The offset of a forming bar is seconds as given.
  store().upsert_current_bar(":EURUSD", "M1", {{"time", 600}, {"utc_offset", 180}});
  // The same 180 in a bar passed to upsert_bars would be read as minutes and give 10800.
  EXPECT_EQ(store().get_utc_offset(":EURUSD", "M1"), 180);
  store().upsert_current_bar(":EURUSD", "M1", {{"time", 600}, {"utc_offset_sec", "bad"}});
  // An offset that cannot be read leaves the remembered one in place and does not reset it to 0.
  EXPECT_EQ(store().get_utc_offset(":EURUSD", "M1"), 180);
  // The writes above used several times but left one row, so the row is keyed by symbol and
  // timeframe and not by time.
  EXPECT_EQ(raw().int_of("SELECT COUNT(*) FROM bar_current"), 1);
  store().delete_current_bar(":eurusd", "m1");
  EXPECT_EQ(store().get_current_bar(":EURUSD", "M1"), std::nullopt);
}

TEST_F(CandleStoreCandlesTest, BrokerOpenTimes) {
  // Noon at +03:00 is 09:00 UTC of that day.
  store().upsert_bars(":EURUSD", "H1",
                      Json::array({with(bar(3600), {{"broker_open_ts", 5000}}),
                                   with(bar(7200), {{"broker_open_time", "2024-01-02T12:00:00+03:00"}})}));
  // The newest bar, at 7200, has no numeric broker time, so its text is parsed instead.
  EXPECT_EQ(store().get_last_history_broker_open_ts(":eurusd", "h1"), 1704186000);
  EXPECT_EQ(store().lookup_broker_open_ts(":EURUSD", "H1", 3600), 5000);
  EXPECT_EQ(store().lookup_broker_open_ts(":EURUSD", "H1", 999), 1704186000);  // falls back to the newest
  EXPECT_EQ(store().lookup_broker_open_ts(":EURUSD", "H1", 0), std::nullopt);
  // The newest bar now has no broker time at all. The older bars still have theirs, but they are
  // not searched.
  store().upsert_bars(":EURUSD", "H1", Json::array({bar(10800)}));
  EXPECT_EQ(store().get_last_history_broker_open_ts(":EURUSD", "H1"), std::nullopt);
  EXPECT_EQ(store().lookup_broker_open_ts(":EURUSD", "H1", 10800), std::nullopt);
  EXPECT_EQ(store().get_last_history_broker_open_ts(":GBPUSD", "H1"), std::nullopt);
}

TEST_F(CandleStoreCandlesTest, OffsetsSurviveARestart) {
  store().remember_utc_offset(" :eurusd ", "h1", 7200);
  EXPECT_EQ(store().get_utc_offset(":EURUSD", "H1"), 7200);
  // The double colon is the separator followed by the colon that starts the symbol. Entries
  // already stored depend on this exact form.
  EXPECT_EQ(store().get_kv("utc_offset_sec::EURUSD:H1"), QString("7200"));
  close_store();
  open();
  EXPECT_EQ(store().get_utc_offset(":EURUSD", "h1"), 7200);
  EXPECT_EQ(store().get_utc_offset(":EURUSD", "M1"), 0);
  // Written straight to the table for a pair not asked about before, so the answer has to come
  // from the stored text. The fraction is cut off, not rounded.
  store().set_kv("utc_offset_sec::GBPUSD:M1", "3600.9");
  EXPECT_EQ(store().get_utc_offset(":GBPUSD", "M1"), 3600);
  store().set_kv("utc_offset_sec::USDJPY:M1", "junk");
  EXPECT_EQ(store().get_utc_offset(":USDJPY", "M1"), 0);
  EXPECT_EQ(store().get_utc_offset("", "M1"), 0);
}

TEST_F(CandleStoreCandlesTest, PruneDeleteAndClear) {
  Json bars = Json::array();
  for (std::int64_t t = 60; t <= 300; t += 60) bars.push_back(bar(t));
  store().upsert_bars(":EURUSD", "M1", bars);
  store().upsert_bars(":GBPUSD", "M1", Json::array({bar(60), bar(120)}));
  store().upsert_current_bar(":EURUSD", "M1", {{"time", 360}, {"close", 1}});

  // Asking to keep more bars than there are removes nothing.
  store().prune_keep_last(":GBPUSD", "M1", 3);
  EXPECT_EQ(times(":GBPUSD"), (std::vector<std::int64_t>{60, 120}));
  // Keeping 0 bars leaves the history alone; it is not a way to clear it.
  store().prune_keep_last(":EURUSD", "M1", 0);
  EXPECT_EQ(times().size(), 5u);
  store().prune_keep_last(":EURUSD", "M1", 3);
  EXPECT_EQ(times(), (std::vector<std::int64_t>{180, 240, 300}));

  // The bar at the given time itself stays. As with pruning, a time of 0 does nothing, where a
  // literal reading would delete every bar.
  store().delete_bars_after(":eurusd", "m1", 240);
  EXPECT_EQ(times(), (std::vector<std::int64_t>{180, 240}));
  EXPECT_TRUE(store().get_current_bar(":EURUSD", "M1").has_value());  // the forming bar stays
  store().delete_bars_after(":EURUSD", "M1", 0);
  EXPECT_EQ(times().size(), 2u);

  // Two candles are left of each pair, and the one forming bar belongs to :EURUSD.
  EXPECT_EQ(store().count_candle_cache_records(), (CandleCacheCounts{4, 1, 5}));
  EXPECT_EQ(store().count_candle_cache_records().to_json(), (Json{{"candles", 4}, {"bar_current", 1}, {"total", 5}}));
  // Unlike delete_bars_after, this removes the forming bar together with the candles, and only for
  // the pair named.
  store().clear_symbol_timeframe_history(":EURUSD", "M1");
  EXPECT_TRUE(times().empty());
  EXPECT_EQ(store().get_current_bar(":EURUSD", "M1"), std::nullopt);
  EXPECT_EQ(times(":GBPUSD").size(), 2u);

  // The result counts the rows that were removed, not what remains.
  EXPECT_EQ(store().clear_all_candle_cache(), (CandleCacheCounts{2, 0, 2}));
  EXPECT_EQ(store().count_candle_cache_records(), (CandleCacheCounts{0, 0, 0}));
  // A closed store does not answer uniformly: counting gives zeros, reading and writing bars
  // throw, and remembering an offset does not throw.
  store().close();
  EXPECT_EQ(store().count_candle_cache_records(), (CandleCacheCounts{0, 0, 0}));
  EXPECT_THROW(store().upsert_bars(":EURUSD", "M1", Json::array({bar(60)})), StoreError);
  EXPECT_THROW(store().get_bars(":EURUSD", "M1"), StoreError);
  EXPECT_NO_THROW(store().remember_utc_offset(":EURUSD", "M1", 60));
}

TEST_F(CandleStoreCandlesTest, AFailedBarBatchWritesNothing) {
  store().upsert_bars(":EURUSD", "M1", Json::array({bar(60)}));
  // The third row is refused by the database after two were written.
  raw().exec("CREATE TRIGGER boom BEFORE INSERT ON candles WHEN NEW.t = 180 BEGIN SELECT RAISE(ABORT, 'boom'); END");
  // The first bar rewrites the existing row with a close of 9.0 before the third one fails, so
  // undoing the batch means restoring the old row as well as dropping the new one.
  EXPECT_THROW(store().upsert_bars(":EURUSD", "M1", Json::array({bar(60, 9.0), bar(120), bar(180)})), StoreError);
  // A further write that succeeds would commit whatever the failed batch had left pending, so the
  // checks come only after it.
  store().set_state("after", "1");
  EXPECT_EQ(times(), std::vector<std::int64_t>{60});
  EXPECT_EQ(store().get_bars(":EURUSD", "M1")[0]["close"], 1.0);
}

}  // namespace
}  // namespace orvanta::test
