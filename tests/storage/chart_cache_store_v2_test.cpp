/*
 * Checks the chart cache store against a real SQLite file: what a bar becomes when normalised,
 * which rows a write leaves, and what reads, paging and the health check return. SetUp gives each
 * test a fresh file with the store on one connection and a probe on another, so rows are judged as
 * committed data and not through the store's own reads. Coercion and normalisation are static
 * calls and are tested without stored rows. Some tests alter tables or add triggers through the
 * probe to reach states that plain writes would not produce.
 */
#include "storage/chart_cache_store_v2.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "chart_cache_fixture.h"
#include "core/store_error.h"

namespace orvanta {
namespace {

using test::bar_times;
using test::cache_bar;
using test::cache_series;
using test::CacheFileProbe;

constexpr std::int64_t T0 = 1'700'000'040;  // a whole minute
const Json NO_VALUE;                         // a missing member

class ChartCacheStoreV2Test : public test::CacheFileTest {
 protected:
  void SetUp() override {
    CacheFileTest::SetUp();
    // The store opens first, so its tables exist by the time the probe looks at the file.
    store_ = std::make_unique<ChartCacheStoreV2>(path_);
    probe_ = std::make_unique<CacheFileProbe>(path_);
  }

  // (name, declared type, not null, default) of each column, in table order.
  std::vector<std::string> columns(const char* table) {
    sqlite::Statement st = probe_->db().prepare(std::string("PRAGMA table_info(") + table + ")");
    std::vector<std::string> out;
    while (st.step()) out.push_back(st.column_utf8(1));
    return out;
  }
  std::string column_default(const char* table, const char* column) {
    // Column 4 of table_info is the default as SQL text, so a text default keeps its quotes: 'dp'
    // comes back with them, while a numeric 1 comes back bare. The marker at the end tells an
    // absent column from one with another default.
    sqlite::Statement st = probe_->db().prepare(std::string("PRAGMA table_info(") + table + ")");
    while (st.step())
      if (st.column_utf8(1) == column) return st.column_utf8(4);
    return "<missing>";
  }

  // Members are destroyed in reverse order and before the base class, so both connections are
  // closed by the time the temporary folder is removed.
  std::unique_ptr<ChartCacheStoreV2> store_;
  std::unique_ptr<CacheFileProbe> probe_;
};

TEST_F(ChartCacheStoreV2Test, FreshFileGetsBothTablesAndTheIndexes) {
  // The order matters as well as the names, since the vectors are compared element by element with
  // the table's own column order.
  const std::vector<std::string> expected = {"symbol", "tf", "t", "broker_open_ts", "open_time_utc",
                                             "close_time_utc", "broker_open_time", "o", "h", "l", "c",
                                             "v", "confirmed", "source"};
  EXPECT_EQ(columns("candles"), expected);
  EXPECT_EQ(columns("bar_current"), expected);
  EXPECT_EQ(column_default("candles", "confirmed"), "1");
  EXPECT_EQ(column_default("bar_current", "confirmed"), "0");
  EXPECT_EQ(column_default("bar_current", "source"), "'dp'");
  EXPECT_EQ(probe_->scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN"
                           " ('idx_candles_symbol_tf_t_desc', 'idx_candles_symbol_tf_broker_desc',"
                           " 'idx_candles_symbol_tf_confirmed_t')"),
            3);
  // WAL mode is recorded in the database file, so the probe's separate connection sees the mode
  // that the store set.
  sqlite::Statement jm = probe_->db().prepare("PRAGMA journal_mode");
  ASSERT_TRUE(jm.step());
  EXPECT_EQ(jm.column_utf8(0), "wal");
  // Opening again changes nothing.
  ChartCacheStoreV2 again(path_);
  EXPECT_EQ(columns("candles"), expected);
}

TEST_F(ChartCacheStoreV2Test, OlderTablesGainTheMissingColumnsAndKeepTheirOwn) {
  // Both connections must be closed before the file is deleted; otherwise the old-style table
  // would not start from an empty file. The inner block then closes the connection that builds the
  // old tables before the store opens them.
  store_.reset();
  probe_.reset();
  QFile::remove(path_);
  {
    sqlite::Database old(path_);
    old.exec(
        "CREATE TABLE candles (symbol TEXT NOT NULL, tf TEXT NOT NULL, t INTEGER NOT NULL,"
        " o REAL NOT NULL, h REAL NOT NULL, l REAL NOT NULL, c REAL NOT NULL, v REAL DEFAULT 0,"
        " source TEXT NOT NULL DEFAULT 'vex_app', PRIMARY KEY (symbol, tf, t));"
        "CREATE TABLE bar_current (symbol TEXT NOT NULL, tf TEXT NOT NULL, t INTEGER NOT NULL,"
        " o REAL NOT NULL, h REAL NOT NULL, l REAL NOT NULL, c REAL NOT NULL, v REAL DEFAULT 0,"
        " bid REAL DEFAULT 0, ask REAL DEFAULT 0, PRIMARY KEY (symbol, tf));"
        "INSERT INTO candles (symbol, tf, t, o, h, l, c) VALUES (':EURUSD', 'M1', 60, 1, 2, 0.5, 1.5);");
  }
  store_ = std::make_unique<ChartCacheStoreV2>(path_);
  probe_ = std::make_unique<CacheFileProbe>(path_);
  // A column the table already had keeps its own default, here 'vex_app' and not 'dp'. Only absent
  // columns are added, and they go behind the existing ones, so bid and ask stay ahead of
  // broker_open_ts.
  EXPECT_EQ(column_default("candles", "source"), "'vex_app'");
  EXPECT_EQ(column_default("candles", "confirmed"), "1");
  EXPECT_EQ(columns("bar_current"),
            (std::vector<std::string>{"symbol", "tf", "t", "o", "h", "l", "c", "v", "bid", "ask",
                                      "broker_open_ts", "open_time_utc", "close_time_utc",
                                      "broker_open_time", "confirmed", "source"}));
  // The row was inserted before the columns existed, so it shows what the added ones read as: 0
  // for the open time, empty broker text and confirmed true. Its time stays 60, and the open time
  // is not filled in from it.
  const Json bars = store_->get_recent_bars_with_current(":eurusd", "m1", 10);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0]["open_time_utc"], 0);
  EXPECT_EQ(bars[0]["broker_open_time"], "");
  EXPECT_EQ(bars[0]["confirmed"], true);
  EXPECT_EQ(bars[0]["source"], "vex_app");
}

TEST_F(ChartCacheStoreV2Test, OpeningAnUnusablePathFails) {
  // A plain file stands where the path needs a folder, so no database can be created below it. The
  // constructor itself has to throw, without waiting for the first read or write.
  QFile blocker(QDir(dir_.path()).filePath("plain_file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THROW(ChartCacheStoreV2(QDir(dir_.path()).filePath("plain_file/c.sqlite")), StoreError);
}

// Secondary times accept numbers, numeric text and ISO text, in seconds or milliseconds. A value
// that cannot be read gives the caller's default and does not throw, unlike a bad price.
TEST_F(ChartCacheStoreV2Test, SecondaryTimeCoercion) {
  struct Case {
    const char* name;
    Json value;
    std::int64_t default_value;
    std::int64_t expected;
  };
  // Values from 10'000'000'000 upward count as milliseconds: that one becomes 10'000'000, while
  // 9'999'999'999 stays as it is. The sign does not matter, and division cuts toward zero, so
  // -12'345'678'901'234 gives -12'345'678'901 and not ...902. An offset is subtracted to reach
  // UTC: 12:00 at +03:00 is 10800 seconds earlier, and at -0130 it is 5400 seconds later. Defaults
  // of 5 or 7 mark the cases that must fall back, zero among them.
  const Case cases[] = {
      {"missing", NO_VALUE, 7, 7},
      {"zero", 0, 7, 7},
      {"empty text", "  ", 7, 7},
      {"seconds", 1'700'000'000, 0, 1'700'000'000},
      {"fraction", 1'700'000'000.9, 0, 1'700'000'000},
      {"milliseconds", 1'700'000'000'000LL, 0, 1'700'000'000},
      {"ms threshold", 10'000'000'000LL, 0, 10'000'000},
      {"just below threshold", 9'999'999'999LL, 0, 9'999'999'999LL},
      {"ms as real", 1'700'000'000'999.0, 0, 1'700'000'000},
      {"negative ms", -12'345'678'901'234LL, 0, -12'345'678'901},
      {"numeric text", " 1700000000 ", 0, 1'700'000'000},
      {"ms text", "1700000000123", 0, 1'700'000'000},
      {"real text", "1700000000.5", 0, 1'700'000'000},
      {"iso Z", "2024-01-05T12:00:00Z", 0, 1'704'456'000},
      {"iso offset", "2024-01-05T12:00:00+03:00", 0, 1'704'456'000 - 10800},
      {"iso negative offset", "2024-01-05 12:00:00-0130", 0, 1'704'456'000 + 5400},
      {"iso without offset is UTC", "2024-01-05T12:00:00", 0, 1'704'456'000},
      {"iso fraction", "2024-01-05T12:00:00.750Z", 0, 1'704'456'000},
      {"iso minutes only", "2024-01-05T12:00", 0, 1'704'456'000},
      {"date only", "2024-01-05", 0, 1'704'412'800},
      {"basic form", "20240105T120000Z", 0, 1'704'456'000},
      {"leap day", "2024-02-29T23:59:59Z", 0, 1'709'251'199},
      {"no leap day", "2023-02-29T00:00:00Z", 5, 5},
      {"bad hour", "2024-01-05T25:00:00", 5, 5},
      {"words", "yesterday", 5, 5},
      {"nan text", "nan", 5, 5},
      {"infinite", std::numeric_limits<double>::infinity(), 5, 5},
      {"object", Json::object(), 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChartCacheStoreV2::_coerce_epoch_seconds(c.value, c.default_value), c.expected);
  }
}

// Runs single bars through normalisation and looks at one column of the result. A bar without a
// usable time is dropped, while other missing members get a fallback and the bar stays.
TEST_F(ChartCacheStoreV2Test, NormalisationOfOneBar) {
  struct Case {
    const char* name;
    Json extra;            // members replacing those of a plain bar at T0 (null: removed)
    const char* column;    // the member of the stored bar looked at
    Json expected;         // its stored value; null: the bar is skipped
    const char* null_member = nullptr;  // a member present with a null value
  };
  // The bar's own time follows stricter rules than the secondary times: it is never scaled from
  // milliseconds, and text with a decimal point is refused although the number 1'700'000'040.7 is
  // cut to T0. Absent and null also differ: a missing confirmed reads as true, a null one as
  // false. An open time that is missing or zero falls back to the bar's time, but a missing close
  // time becomes 0.
  const Case cases[] = {
      {"time as text", {{"time", " 1700000040 "}}, "time", T0},
      {"fractional time", {{"time", 1'700'000'040.7}}, "time", T0},
      {"time in ms kept as given", {{"time", 1'700'000'040'000LL}, {"open_time_utc", T0}}, "time",
       1'700'000'040'000LL},
      {"time text with a point", {{"time", "1700000040.0"}}, "time", nullptr},
      {"time zero", {{"time", 0}}, "time", nullptr},
      {"negative time", {{"time", -60}}, "time", nullptr},
      {"no time", {{"time", nullptr}}, "time", nullptr},
      {"boolean time", {{"time", true}}, "time", nullptr},
      {"open time in ms", {{"open_time_utc", 1'700'000'000'000LL}}, "open_time_utc", 1'700'000'000},
      {"no open time", {{"open_time_utc", nullptr}}, "open_time_utc", T0},
      {"open time text zero", {{"open_time_utc", "0"}}, "open_time_utc", T0},
      {"close time missing", {{"close_time_utc", nullptr}}, "close_time_utc", 0},
      {"broker time as naive text", {{"broker_open_ts", "2024-01-05 12:00:00"}}, "broker_open_ts",
       1'704'456'000},
      {"broker text trimmed", {{"broker_open_time", "  2024-01-05 15:00 "}}, "broker_open_time",
       "2024-01-05 15:00"},
      {"no broker text", {{"broker_open_time", nullptr}}, "broker_open_time", ""},
      {"confirmed missing", {{"confirmed", nullptr}}, "confirmed", true},
      {"confirmed false", {{"confirmed", false}}, "confirmed", false},
      {"confirmed present but null", Json::object(), "confirmed", false, "confirmed"},
      {"time present but null", Json::object(), "time", nullptr, "time"},
      {"price present but null", Json::object(), "close", 0.0, "close"},
      {"confirmed empty text", {{"confirmed", ""}}, "confirmed", false},
      {"confirmed zero", {{"confirmed", false}}, "confirmed", false},
      {"confirmed one", {{"confirmed", true}}, "confirmed", true},
      {"source blank", {{"source", "   "}}, "source", "dp"},
      {"source trimmed", {{"source", " history "}}, "source", "history"},
      {"price as text", {{"close", " 1.25 "}}, "close", 1.25},
      {"volume missing", {{"volume", nullptr}}, "volume", 0.0},
      {"volume empty text", {{"volume", ""}}, "volume", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json bar = cache_bar(T0, 1.0, c.extra);
    // cache_bar takes a null as an order to remove the member, so a null that must be present is
    // set after the bar is built.
    if (c.null_member) bar[c.null_member] = nullptr;
    const auto rows = ChartCacheStoreV2::_normalize_bars(Json::array({bar}));
    if (c.expected.is_null()) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    // Stops this test on a wrong count, because rows[0] on an empty list would be undefined
    // behaviour.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ChartCacheStoreV2::_row_to_bar(rows[0])[c.column], c.expected);
  }
  // Items that are no objects are skipped; order and repeated times are kept.
  const auto rows = ChartCacheStoreV2::_normalize_bars(
      Json::array({cache_bar(T0 + 60), 5, "x", cache_bar(T0), cache_bar(T0 + 60, 2.0)}));
  // Five items go in; the 5 and the "x" are dropped, which leaves three rows. The two at T0 + 60
  // both survive, so normalising neither sorts nor removes duplicates.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].t, T0 + 60);
  EXPECT_EQ(rows[1].t, T0);
  EXPECT_EQ(rows[2].t, T0 + 60);
}

// A bar is read by its first member of each key, wherever it stands and
// whatever other members the bar carries, as key look-ups read it.
TEST_F(ChartCacheStoreV2Test, EachMemberIsReadFromItsFirstPlaceWhateverElseTheBarCarries) {
  // Values differ in type and need trimming or parsing, so a member read from the wrong place
  // shows up in the result. The ISO close time, for instance, equals T0 + 60.
  const Json plain = {{"time", T0},
                      {"open_time_utc", T0 - 60},
                      {"close_time_utc", "2023-11-14T22:15:00Z"},
                      {"broker_open_ts", T0 + 7200},
                      {"confirmed", false},
                      {"broker_open_time", " 2023.11.15 00:14 "},
                      {"open", 1.5},
                      {"high", "2.5"},
                      {"low", 0.5},
                      {"close", 1.25},
                      {"volume", 17},
                      {"source", " engine "}};
  // Keys of the same lengths as the read ones, with values that would change
  // every column if they were taken.
  const Json near_misses = {{"timE", 1}, {"opem", "x"}, {"higt", "x"}, {"lox", "x"}, {"clos3", "x"},
                            {"volumf", "x"}, {"sourcf", "other"}, {"confirmeD", true},
                            {"open_time_utX", 5}, {"close_time_utX", 5}, {"broker_open_tX", 5},
                            {"broker_open_timX", "other"}, {"tick_seq", 9}, {"", 0}};
  using Members = std::vector<std::pair<std::string, Json>>;
  const auto members_of = [](const Json& bar) {
    Members out;
    for (auto it = bar.begin(); it != bar.end(); ++it) out.emplace_back(it.key(), it.value());
    return out;
  };
  // Built member by member, so a key may come twice.
  const auto bar_of = [](const Members& members) {
    Json bar = Json::object();
    // emplace_back appends without looking for the key, which lets a key stand twice in one
    // object. Writing through bar[key] would overwrite the earlier member instead.
    for (const auto& m : members) bar.get_ref<Json::object_t&>().emplace_back(m.first, m.second);
    return bar;
  };
  // Turns a bar into the text of its stored form, or "none" if it was dropped, so that whole
  // results can be compared as strings.
  const auto stored = [](const Json& bar) {
    const auto rows = ChartCacheStoreV2::_normalize_bars(Json::array({bar}));
    return rows.empty() ? std::string("none") : ChartCacheStoreV2::_row_to_bar(rows[0]).dump();
  };
  const std::string expected = stored(plain);

  const Members read = members_of(plain), misses = members_of(near_misses);
  Members reversed = read;
  std::reverse(reversed.begin(), reversed.end());
  Members rotated = read;
  // Starts the bar at its sixth member, broker_open_time, and moves the first five to the end.
  std::rotate(rotated.begin(), rotated.begin() + 5, rotated.end());
  Members mixed;
  // Puts a near miss ahead of each real member. There are 14 misses and 12 real members, so
  // running over the misses takes in every real one and ends with two extra misses.
  for (std::size_t i = 0; i < misses.size(); ++i) {
    mixed.push_back(misses[i]);
    if (i < read.size()) mixed.push_back(read[i]);
  }
  // Every key again after the first ones, with values that fail or differ.
  Members repeated = read;
  // The second time is a valid one, T0 + 60, so taking it would change the row without an error.
  // The "abc" values would make a price or the volume fail if they were read.
  for (const auto& m : read) repeated.emplace_back(m.first, m.first == "time" ? Json(T0 + 60) : Json("abc"));

  const std::pair<const char*, Members> variants[] = {
      {"reversed", reversed}, {"rotated", rotated}, {"among near misses", mixed}, {"every key twice", repeated}};
  for (const auto& [name, members] : variants) {
    SCOPED_TRACE(name);
    EXPECT_EQ(stored(bar_of(members)), expected);
  }

  // A failing value fails the call from its first place only.
  Members bad_first = read;
  // The valid "2.5" still follows, so the throw shows that a later good value does not rescue a
  // bad first one.
  bad_first.insert(bad_first.begin(), {"high", Json("abc")});
  EXPECT_THROW(ChartCacheStoreV2::_normalize_bars(Json::array({bar_of(bad_first)})), ValueError);
  // A repeated time in first place decides whether the bar is kept.
  Members zero_time_first = read;
  // The valid T0 comes second and is ignored, so the bar counts as having time 0 and is dropped.
  zero_time_first.insert(zero_time_first.begin(), {"time", Json(0)});
  EXPECT_EQ(stored(bar_of(zero_time_first)), "none");
}

TEST_F(ChartCacheStoreV2Test, AValueThatIsNoNumberFailsTheWholeCall) {
  // These two bars are the state that every failing call below has to leave untouched.
  store_->upsert_bars(":EURUSD", "M1", cache_series(T0, 2));
  struct Case {
    const char* name;
    Json extra;
  };
  // Each value is present but cannot be read as a number, "1,5" because of its comma. A missing or
  // empty volume is different: it counts as 0.
  const Case cases[] = {
      {"price text", {{"high", "abc"}}},
      {"volume text", {{"volume", "1,5"}}},
      {"price list", {{"open", Json::array({1})}}},
      {"nan text", {{"low", "nan"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad bar comes last: the good ones before it must not be written.
    Json bars = cache_series(T0 + 600, 3);
    bars.push_back(cache_bar(T0 + 900, 1.0, c.extra));
    // ValueError, and not StoreError, marks a fault in the caller's data. For replace_pair the
    // unchanged times also show that the old bars were not deleted before the bad value was found.
    EXPECT_THROW(store_->upsert_bars(":EURUSD", "M1", bars), ValueError);
    EXPECT_THROW(store_->replace_pair(":EURUSD", "M1", bars), ValueError);
    EXPECT_EQ(probe_->candle_times(":EURUSD", "M1"), (std::vector<std::int64_t>{T0, T0 + 60}));
  }
}

TEST_F(ChartCacheStoreV2Test, NoBarIsRefusedForItsTime) {
  // Thirty days ahead of the current clock, so a limit on future bars would show as a count of 0.
  const std::int64_t far = QDateTime::currentSecsSinceEpoch() + 86400 * 30;
  EXPECT_EQ(store_->upsert_bars(":EURUSD", "M1", Json::array({cache_bar(far)})), 1);
  EXPECT_EQ(probe_->candle_times(":EURUSD", "M1"), std::vector<std::int64_t>{far});
}

TEST_F(ChartCacheStoreV2Test, EmptyKeysWriteAndReadNothing) {
  // Symbol and timeframe are trimmed and upper-cased before use, on writes and on reads. A key
  // that is blank after trimming is no error: writes return 0 and reads return an empty list.
  const Json bars = cache_series(T0, 3);
  EXPECT_EQ(store_->upsert_bars("  ", "M1", bars), 0);
  EXPECT_EQ(store_->upsert_bars(":EURUSD", " ", bars), 0);
  EXPECT_EQ(store_->replace_pair("", "M1", bars), 0);
  // Counts the whole table and not one pair, so a row stored under a blank key would be noticed
  // too.
  EXPECT_EQ(probe_->scalar("SELECT COUNT(*) FROM candles"), 0);
  // The same bars under an untidy but usable key are stored as :EURUSD and M1, which the probe
  // then finds by the exact text.
  EXPECT_EQ(store_->upsert_bars(" :eurusd ", " m1", bars), 3);
  EXPECT_EQ(probe_->candle_count(":EURUSD", "M1"), 3);
  EXPECT_TRUE(store_->get_recent_bars_with_current("", "M1", 5).empty());
  EXPECT_TRUE(store_->get_recent_bars_with_current(":EURUSD", "M1", 0).empty());
  EXPECT_TRUE(store_->get_recent_bars_with_current(":EURUSD", "M1", -1).empty());
  EXPECT_EQ(store_->get_recent_bars_with_current(":eurusd", "m1", 5).size(), 3u);
}

TEST_F(ChartCacheStoreV2Test, UpsertReplacesEveryColumnOfAStoredBar) {
  store_->upsert_bars(":EURUSD", "M1", Json::array({cache_bar(T0, 1.0)}));
  store_->upsert_bars(":EURUSD", "M1",
                      Json::array({cache_bar(T0, 2.0, {{"confirmed", false}, {"source", "live"},
                                                       {"broker_open_ts", 5}, {"volume", 3.5}}),
                                   cache_bar(T0 + 60, 2.0)}));
  const Json bars = store_->get_recent_bars_with_current(":EURUSD", "M1", 10);
  ASSERT_EQ(bars.size(), 2u);
  // Compares the whole bar, so a column left over from the first write, such as close 1.0 or
  // source "dp", would fail here.
  EXPECT_EQ(bars[0], cache_bar(T0, 2.0, {{"confirmed", false}, {"source", "live"},
                                         {"broker_open_ts", 5}, {"volume", 3.5}}));
}

TEST_F(ChartCacheStoreV2Test, ReturnedBarsHaveExactlyTwelveTypedKeys) {
  // Open and volume go in as JSON integers to show that prices come back as floating-point values
  // whatever type they were given in.
  store_->upsert_bars(":EURUSD", "M1", Json::array({cache_bar(T0, 2.0, {{"open", 2}, {"volume", 0}})}));
  // Puts a NULL where the store itself writes a number; the read has to turn it into 0.0 and not
  // into a JSON null.
  probe_->db().exec("UPDATE candles SET v = NULL");
  const Json bars = store_->get_recent_bars_with_current(":EURUSD", "M1", 1);
  ASSERT_EQ(bars.size(), 1u);
  const Json& b = bars[0];
  std::vector<std::string> keys;
  for (const auto& [k, v] : b.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"time", "broker_open_ts", "open_time_utc", "close_time_utc",
                                            "broker_open_time", "open", "high", "low", "close",
                                            "volume", "confirmed", "source"}));
  for (const char* k : {"time", "broker_open_ts", "open_time_utc", "close_time_utc"})
    EXPECT_TRUE(b[k].is_number_integer()) << k;
  for (const char* k : {"open", "high", "low", "close", "volume"}) EXPECT_TRUE(b[k].is_number_float()) << k;
  // Checks the text form as well, since 0 and 0.0 compare equal as JSON numbers but are written
  // differently.
  EXPECT_EQ(json_compact(b["volume"]), "0.0");
  EXPECT_TRUE(b["confirmed"].is_boolean());
  EXPECT_TRUE(b["source"].is_string());
}

TEST_F(ChartCacheStoreV2Test, TheLastBarKeepsTheFormingBarCurrent) {
  // An empty optional means that the pair has no row in bar_current after the step.
  struct Step {
    Json bars;
    std::optional<std::int64_t> current_after;
  };
  // One sequence: each step's bars, then the forming bar expected after it.
  const Step steps[] = {
      {Json::array({cache_bar(T0), cache_bar(T0 + 60, 1.0, {{"confirmed", false}})}), T0 + 60},
      // Confirmed bar older than the forming bar: the forming bar stays.
      {Json::array({cache_bar(T0)}), T0 + 60},
      // A newer forming bar overwrites the row, time included.
      {Json::array({cache_bar(T0 + 120, 1.0, {{"confirmed", false}})}), T0 + 120},
      // A confirmed bar of the same time removes it.
      {Json::array({cache_bar(T0 + 120)}), std::nullopt},
      {Json::array({cache_bar(T0 + 180, 1.0, {{"confirmed", false}})}), T0 + 180},
      // So does a later confirmed bar.
      {Json::array({cache_bar(T0 + 240)}), std::nullopt},
  };
  int i = 0;
  // The steps share one database and build on each other, so moving or removing one changes what
  // the next should find.
  for (const auto& s : steps) {
    SCOPED_TRACE(i++);
    store_->upsert_bars(":EURUSD", "M1", s.bars);
    EXPECT_EQ(probe_->current_time(":EURUSD", "M1"), s.current_after);
  }
  // The unconfirmed bar is also a candle.
  EXPECT_EQ(probe_->candle_times(":EURUSD", "M1"),
            (std::vector<std::int64_t>{T0, T0 + 60, T0 + 120, T0 + 180, T0 + 240}));
}

TEST_F(ChartCacheStoreV2Test, FormingBarUpdatesKeepBidAndAsk) {
  // The main store's schema gives the table these two columns.
  probe_->db().exec("ALTER TABLE bar_current ADD COLUMN bid REAL DEFAULT 0;"
                    "ALTER TABLE bar_current ADD COLUMN ask REAL DEFAULT 0;");
  // The first write inserts the row, and bid and ask take the column default of 0 because the
  // store does not set them.
  store_->upsert_bars(":EURUSD", "M1", Json::array({cache_bar(T0, 1.0, {{"confirmed", false}})}));
  EXPECT_EQ(probe_->scalar("SELECT COUNT(*) FROM bar_current WHERE bid = 0 AND ask = 0"), 1);
  probe_->db().exec("UPDATE bar_current SET bid = 1.1, ask = 1.2");
  // The second write moves the row to T0 + 60 and must leave 1.1 and 1.2 alone. Deleting the row
  // and inserting it again would put both back to 0.
  store_->upsert_bars(":EURUSD", "M1", Json::array({cache_bar(T0 + 60, 3.0, {{"confirmed", false}})}));
  sqlite::Statement st = probe_->db().prepare("SELECT t, c, bid, ask FROM bar_current");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.column_int64(0), T0 + 60);
  EXPECT_DOUBLE_EQ(st.column_double(1), 3.0);
  EXPECT_DOUBLE_EQ(st.column_double(2), 1.1);
  EXPECT_DOUBLE_EQ(st.column_double(3), 1.2);
}

// A read takes the newest candles and lays the forming bar over them by time, with the limit
// applied to the merged list. With limit 3 and a forming bar at T0 + 300, the candle at T0 + 120
// falls out so that the new bar fits. A forming bar with the time of the last candle takes its
// place and the count stays 3.
TEST_F(ChartCacheStoreV2Test, RecentBarsMergeTheFormingBar) {
  struct Case {
    const char* name;
    std::int64_t forming_time;  // 0: none
    std::int64_t limit;
    std::vector<std::int64_t> times;
    double last_close;
  };
  // Candles at T0 .. T0+240 with close 1.0; the forming bar has close 9.0.
  const Case cases[] = {
      {"no forming bar", 0, 3, {T0 + 120, T0 + 180, T0 + 240}, 1.0},
      {"newer is appended and the oldest cut", T0 + 300, 3, {T0 + 180, T0 + 240, T0 + 300}, 9.0},
      {"equal replaces the last", T0 + 240, 3, {T0 + 120, T0 + 180, T0 + 240}, 9.0},
      {"older is left out", T0 + 60, 3, {T0 + 120, T0 + 180, T0 + 240}, 1.0},
      {"limit 1 with a newer one", T0 + 300, 1, {T0 + 300}, 9.0},
      {"limit above the count", T0 + 300, 50, {T0, T0 + 60, T0 + 120, T0 + 180, T0 + 240, T0 + 300}, 9.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the pair for each case. The five bars are confirmed, so no forming bar is left over
    // from the case before.
    store_->replace_pair(":EURUSD", "M1", cache_series(T0, 5));
    if (c.forming_time) {
      probe_->db().exec("DELETE FROM bar_current");
      // The forming bar is written straight into its table because upsert_bars would store it as a
      // candle too, and the merge could then not be told from a plain read. The close of 9.0
      // against 1.0 shows which of the two was returned.
      sqlite::Statement st = probe_->db().prepare(
          "INSERT INTO bar_current (symbol, tf, t, o, h, l, c, v) VALUES (':EURUSD', 'M1', ?1, 9, 9, 9, 9, 1)");
      st.bind(1, c.forming_time);
      st.run();
    }
    const Json bars = store_->get_recent_bars_with_current(":EURUSD", "M1", c.limit);
    EXPECT_EQ(bar_times(bars), c.times);
    ASSERT_FALSE(bars.empty());
    EXPECT_DOUBLE_EQ(bars.back()["close"].get<double>(), c.last_close);
  }
  // Only the forming bar: it is the whole list.
  store_->replace_pair(":GBPUSD", "M1", Json::array({cache_bar(T0, 1.0, {{"confirmed", false}})}));
  // Removes the candle that was stored along with the forming bar, leaving the row in bar_current
  // as the pair's only data.
  probe_->db().exec("DELETE FROM candles WHERE symbol = ':GBPUSD'");
  EXPECT_EQ(bar_times(store_->get_recent_bars_with_current(":GBPUSD", "M1", 3)),
            std::vector<std::int64_t>{T0});
}

TEST_F(ChartCacheStoreV2Test, PagesBeforeATime) {
  store_->upsert_bars(":EURUSD", "M1", cache_series(T0, 5));
  // This unconfirmed bar is in candles as well as in bar_current, which is why a page that reaches
  // past it returns T0 + 600.
  store_->upsert_bars(":EURUSD", "M1", Json::array({cache_bar(T0 + 600, 1.0, {{"confirmed", false}})}));
  // All five M5 bars are older than T0. If the timeframe were not part of the look-up, they would
  // appear in the M1 pages or make has_more true in the "nothing older" case.
  store_->upsert_bars(":EURUSD", "M5", cache_series(T0 - 3000, 5, 300));
  struct Case {
    const char* name;
    std::int64_t before_t;
    std::int64_t limit;
    std::vector<std::int64_t> times;
    bool has_more;
  };
  // A page holds the newest bars strictly before the given time, in ascending order. has_more is
  // true only if still older bars exist: two of five leaves three, while a limit of exactly five
  // leaves none. The huge limit is the largest 64-bit value, at which limit + 1 would overflow.
  const Case cases[] = {
      {"newest two", T0 + 300, 2, {T0 + 180, T0 + 240}, true},
      {"all five", T0 + 300, 5, {T0, T0 + 60, T0 + 120, T0 + 180, T0 + 240}, false},
      {"more than there are", T0 + 300, 6, {T0, T0 + 60, T0 + 120, T0 + 180, T0 + 240}, false},
      {"strictly older", T0 + 120, 5, {T0, T0 + 60}, false},
      {"forming bar left out", T0 + 10000, 1, {T0 + 600}, true},
      {"nothing older", T0, 5, {}, false},
      {"zero time", 0, 5, {}, false},
      {"zero limit", T0 + 300, 0, {}, false},
      {"huge limit", T0 + 300, std::numeric_limits<std::int64_t>::max(),
       {T0, T0 + 60, T0 + 120, T0 + 180, T0 + 240}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [bars, more] = store_->get_bars_before_page(" :eurusd", "m1", c.before_t, c.limit);
    EXPECT_EQ(bar_times(bars), c.times);
    EXPECT_EQ(more, c.has_more);
  }
}

TEST_F(ChartCacheStoreV2Test, ReplacePairSwapsThePairOnly) {
  store_->upsert_bars(":EURUSD", "M1", cache_series(T0, 5));
  store_->upsert_bars(":EURUSD", "M1", Json::array({cache_bar(T0 + 300, 1.0, {{"confirmed", false}})}));
  store_->upsert_bars(":GBPUSD", "M1", cache_series(T0, 2));

  Json fresh = cache_series(T0 + 1000, 2);
  // The new list ends with a confirmed bar, so the old forming bar at T0 + 300 has to go along
  // with the old candles.
  EXPECT_EQ(store_->replace_pair(":EURUSD", "M1", fresh), 2);
  EXPECT_EQ(probe_->candle_times(":EURUSD", "M1"), (std::vector<std::int64_t>{T0 + 1000, T0 + 1060}));
  EXPECT_EQ(probe_->current_time(":EURUSD", "M1"), std::nullopt);
  EXPECT_EQ(probe_->candle_count(":GBPUSD", "M1"), 2);

  fresh.push_back(cache_bar(T0 + 1120, 1.0, {{"confirmed", false}}));
  // The result counts the bars written, not the newly added ones: two of these three were already
  // stored.
  EXPECT_EQ(store_->replace_pair(":EURUSD", "M1", fresh), 3);
  EXPECT_EQ(probe_->current_time(":EURUSD", "M1"), T0 + 1120);

  // An empty list is a valid replacement that clears the pair. It returns 0, as a blank key does,
  // but here the rows are deleted.
  EXPECT_EQ(store_->replace_pair(":EURUSD", "M1", Json::array()), 0);
  EXPECT_EQ(probe_->candle_count(":EURUSD", "M1"), 0);
  EXPECT_EQ(probe_->current_time(":EURUSD", "M1"), std::nullopt);
  EXPECT_EQ(probe_->candle_count(":GBPUSD", "M1"), 2);
}

TEST_F(ChartCacheStoreV2Test, AFailedWriteIsRolledBackAndNeverCommittedLater) {
  store_->upsert_bars(":EURUSD", "M1", cache_series(T0, 5));
  // Adds a sixth candle and a forming bar, so the checks below also cover a rollback of
  // bar_current.
  store_->upsert_bars(":EURUSD", "M1", Json::array({cache_bar(T0 + 300, 1.0, {{"confirmed", false}})}));
  // A refusal inside the database, after the deletes of a replacement ran.
  probe_->db().exec(
      "CREATE TRIGGER refuse_negative BEFORE INSERT ON candles WHEN NEW.c < 0"
      " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  struct Case {
    const char* name;
    std::function<void()> write;
  };
  // In the refused cases the bar at T0 + 900 is accepted and the one after it fails, so there is
  // partial work to undo. Two bars with the same time also fail a replacement, though
  // normalisation lets them through.
  const Case cases[] = {
      {"replace with a refused row",
       [&] { store_->replace_pair(":EURUSD", "M1", Json::array({cache_bar(T0 + 900), cache_bar(T0 + 960, -1.0)})); }},
      {"replace with repeated times",
       [&] { store_->replace_pair(":EURUSD", "M1", Json::array({cache_bar(T0 + 900), cache_bar(T0 + 900)})); }},
      {"upsert with a refused row",
       [&] { store_->upsert_bars(":EURUSD", "M1", Json::array({cache_bar(T0 + 900), cache_bar(T0 + 960, -1.0)})); }},
  };
  const std::vector<std::int64_t> before = {T0, T0 + 60, T0 + 120, T0 + 180, T0 + 240, T0 + 300};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Arrives as StoreError because the values are readable numbers and the refusal comes from the
    // database.
    EXPECT_THROW(c.write(), StoreError);
    // The next successful write on the same connection commits only itself.
    EXPECT_EQ(store_->upsert_bars(":GBPUSD", "M1", Json::array({cache_bar(T0)})), 1);
    // Without the rollback, the commit for :GBPUSD would have carried the unfinished work with it,
    // and T0 + 900 would show up here.
    EXPECT_EQ(probe_->candle_times(":EURUSD", "M1"), before);
    EXPECT_EQ(probe_->current_time(":EURUSD", "M1"), T0 + 300);
  }
}

TEST_F(ChartCacheStoreV2Test, PairHealthVerdicts) {
  // 301 minute slots; each case stores 300 (or 299) of them.
  const std::int64_t last = T0 + 300 * 60;
  struct Case {
    const char* name;
    std::function<Json()> bars;
    std::int64_t timeframe_seconds;
    std::int64_t seed_limit;
    CacheHealth expected;
  };
  // Leaving out slot 0 gives 300 bars without a gap, and any slot in the middle gives 300 bars
  // with one gap. The newest bar stays the same in both.
  auto series_without = [&](std::int64_t missing_slot) {
    Json out = Json::array();
    for (std::int64_t i = 0; i <= 300; ++i)
      if (i != missing_slot) out.push_back(cache_bar(T0 + i * 60));
    return out;
  };
  // Matches the offset of 10800 seconds that cache_bar puts between a bar's time and its broker
  // time.
  const std::int64_t newest_broker = last + 10800;
  // The tail is counted back from the newest bar until a step differs from the timeframe. Without
  // slot 270 it covers 271 to 300, 30 bars, which is too few; without slot 240 it covers 241 to
  // 300, and 60 are enough. Bars a minute apart checked against 300 seconds give a tail of 1. A
  // missing broker time on the newest bar is reported ahead of a shallow cache, as the single-bar
  // case shows.
  const Case cases[] = {
      {"ok", [&] { return series_without(0); }, 60, 300, {true, "ok", 300, 300, last, newest_broker}},
      {"gap 30 bars back", [&] { return series_without(270); }, 60, 300,
       {false, "fragmented_tail", 300, 30, last, newest_broker}},
      {"299 bars", [&] { Json b = series_without(0); b.erase(0); return b; }, 60, 300,
       {false, "shallow_cache", 299, 299, last, newest_broker}},
      {"no broker time on the newest", [&] {
         Json b = series_without(0);
         b.back()["broker_open_ts"] = 0;
         return b;
       }, 60, 300, {false, "missing_broker_ts", 300, 300, last, 0}},
      {"missing broker time wins over depth", [&] {
         Json b = Json::array({cache_bar(last, 1.0, {{"broker_open_ts", nullptr}})});
         return b;
       }, 60, 300, {false, "missing_broker_ts", 1, 1, last, 0}},
      {"seed 0 reads 300", [&] { return series_without(0); }, 60, 0, {true, "ok", 300, 300, last, newest_broker}},
      {"timeframe 0 counts as 60", [&] { return series_without(0); }, 0, 300,
       {true, "ok", 300, 300, last, newest_broker}},
      {"wrong step breaks the tail at once", [&] { return series_without(0); }, 300, 300,
       {false, "fragmented_tail", 300, 1, last, newest_broker}},
      {"gap 60 bars back is enough", [&] { return series_without(240); }, 60, 300,
       {true, "ok", 300, 60, last, newest_broker}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_->replace_pair(":EURUSD", "M1", c.bars());
    const CacheHealth h = store_->assess_pair_health(":EURUSD", "M1", c.timeframe_seconds, c.seed_limit);
    EXPECT_EQ(h.usable, c.expected.usable);
    EXPECT_EQ(h.reason, c.expected.reason);
    EXPECT_EQ(h.bar_count, c.expected.bar_count);
    EXPECT_EQ(h.contiguous_tail_bars, c.expected.contiguous_tail_bars);
    EXPECT_EQ(h.latest_utc_time, c.expected.latest_utc_time);
    EXPECT_EQ(h.latest_broker_open_ts, c.expected.latest_broker_open_ts);
  }
  // A pair with no bars gets its own reason and zeros throughout; the call does not throw.
  EXPECT_EQ(store_->assess_pair_health(":NONE", "M1", 60), (CacheHealth{false, "empty", 0, 0, 0, 0}));
  // The forming bar counts toward the depth.
  store_->replace_pair(":EURUSD", "M1", series_without(0));
  // Takes the newest candle away, which leaves 299 bars, one short of the 300 needed.
  probe_->db().exec("DELETE FROM candles WHERE t = " + std::to_string(last));
  EXPECT_EQ(store_->assess_pair_health(":EURUSD", "M1", 60).reason, "shallow_cache");
  // Puts the same slot back as a forming bar only, which brings the depth to 300 again. It needs a
  // broker time because it is now the newest bar, and a 0 there would give missing_broker_ts.
  sqlite::Statement st = probe_->db().prepare(
      "INSERT INTO bar_current (symbol, tf, t, broker_open_ts, o, h, l, c) VALUES (':EURUSD', 'M1', ?1, ?2, 1, 1, 1, 1)");
  st.bind(1, last).bind(2, newest_broker);
  st.run();
  EXPECT_EQ(store_->assess_pair_health(":EURUSD", "M1", 60).reason, "ok");
}

TEST_F(ChartCacheStoreV2Test, AfterCloseEveryCallFails) {
  // After this the object still exists but has no connection, so writes and reads must both report
  // StoreError and not return 0 or an empty list.
  store_->close();
  EXPECT_THROW(store_->upsert_bars(":EURUSD", "M1", cache_series(T0, 1)), StoreError);
  EXPECT_THROW(store_->get_recent_bars_with_current(":EURUSD", "M1", 1), StoreError);
  EXPECT_THROW(store_->get_bars_before_page(":EURUSD", "M1", T0, 1), StoreError);
  store_->close();  // twice is harmless
}

}  // namespace
}  // namespace orvanta
