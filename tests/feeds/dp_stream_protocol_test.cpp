/*
 * Tests how server rows become bars and how bar lists are merged by time. Normalisation is checked
 * against tables of hand-written rows, first for history and then for live payloads. The more
 * tangled behaviour is checked against slow, plain reference versions kept here: live_rows_by_copy
 * for reading a live payload and merged_by_map for both merge functions. A reference and the
 * tested function get the same input and their results must be equal, so a change of rules has to
 * be made on both sides. The constants and bar builders are shared by the merge tests.
 */
#include <gtest/gtest.h>

#include <map>

#include "feeds/dp_stream_protocol.h"

namespace orvanta {
namespace {

// 2024-03-05T12:34:56Z
constexpr std::int64_t INSTANT = 1709642096;
// 2024-03-05T00:00:00Z
constexpr std::int64_t MIDNIGHT = 1709596800;

// Despite its name it parses arrays and whole payloads too. A parse failure is reported with the
// text but does not stop the test, which goes on with an empty object.
Json row_from(const char* text) {
  auto row = json_parse(std::string_view(text));
  EXPECT_TRUE(row.has_value()) << text;
  return row.value_or(Json::object());
}

// One table row for both the history and the live test. The defaults suit a confirmed history bar,
// so a case spells out just what differs; for a dropped row they are not looked at.
struct NormalizeCase {
  const char* name;
  const char* row;           // one server row
  std::int64_t time;         // expected `time`; 0: the row is dropped
  bool confirmed = true;
  const char* source = "dp";
};

TEST(DpBarNormalization, HistoryRows) {
  // Times of different units all reduce to whole seconds: 1709642096000 and 1709642096000000000
  // both give 1709642096, and 1709642096.75 loses its fraction. An offset is subtracted, so
  // 16:04:56+03:30 is 12:34:56 UTC. broker_open_ts is taken as it stands: 1709652896 comes back
  // unchanged although it lies 10800 seconds after INSTANT. A field that is present but unreadable
  // or not positive does not count as a time.
  const NormalizeCase cases[] = {
      // One instant, every way the server may write it.
      {"seconds", R"({"time": 1709642096, "close": 1})", INSTANT},
      {"milliseconds", R"({"time": 1709642096000, "close": 1})", INSTANT},
      {"microseconds", R"({"time": 1709642096000000, "close": 1})", INSTANT},
      {"nanoseconds", R"({"time": 1709642096000000000, "close": 1})", INSTANT},
      {"millisecond digit text", R"({"time": " 1709642096000 ", "close": 1})", INSTANT},
      {"fractional seconds", R"({"time": 1709642096.75, "close": 1})", INSTANT},
      {"iso with Z", R"({"open_time_utc": "2024-03-05T12:34:56Z", "close": 1})", INSTANT},
      {"iso without offset", R"({"open_time_utc": "2024-03-05T12:34:56", "close": 1})", INSTANT},
      {"iso +03:30", R"({"open_time_utc": "2024-03-05T16:04:56+03:30", "close": 1})", INSTANT},
      {"iso with fraction and space", R"({"open_time_utc": "2024-03-05 12:34:56.250Z", "close": 1})", INSTANT},
      {"date alone", R"({"open_time_utc": "2024-03-05", "close": 1})", MIDNIGHT},
      // Which time field wins.
      {"open_time_utc before time", R"({"open_time_utc": 1709642096, "time": 1600000000, "close": 1})", INSTANT},
      {"unreadable open_time_utc falls to time", R"({"open_time_utc": "soon", "time": 1709642096})", INSTANT},
      {"time before broker_open_ts", R"({"time": 1709642096, "broker_open_ts": 1709652896})", INSTANT},
      {"broker_open_ts as last choice", R"({"broker_open_ts": 1709652896})", 1709652896},
      {"no time at all is dropped", R"({"close": 1.5, "broker_open_ts": 0})", 0},
      {"zero and negative times are dropped", R"({"open_time_utc": 0, "time": -5})", 0},
      {"price that is not a number drops the row", R"({"time": 1709642096, "close": "n/a"})", 0},
      // confirmed and source.
      {"confirmed absent is true", R"({"time": 1709642096})", INSTANT, true},
      {"confirmed false", R"({"time": 1709642096, "confirmed": false})", INSTANT, false},
      {"confirmed 0", R"({"time": 1709642096, "confirmed": 0})", INSTANT, false},
      {"confirmed empty text", R"({"time": 1709642096, "confirmed": ""})", INSTANT, false},
      {"confirmed null", R"({"time": 1709642096, "confirmed": null})", INSTANT, false},
      {"history status is not read", R"({"time": 1709642096, "status": "forming"})", INSTANT, true},
      {"blank source", R"({"time": 1709642096, "source": "  "})", INSTANT, true, "dp"},
      {"source trimmed", R"({"time": 1709642096, "source": " mt5 "})", INSTANT, true, "mt5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is wrapped in an array of one, so the result is either empty or a single bar.
    const BarList bars = _normalize_dp_bars(Json::array({row_from(c.row)}));
    if (c.time == 0) {
      EXPECT_TRUE(bars.isEmpty());
      continue;
    }
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]["time"].get<std::int64_t>(), c.time);
    EXPECT_EQ(bars[0]["confirmed"].get<bool>(), c.confirmed);
    EXPECT_EQ(bars[0]["source"].get<std::string>(), c.source);
  }
}

TEST(DpBarNormalization, LiveRowsTakeConfirmedFromStatus) {
  // The source column is not used here. Without a confirmed member a live row counts as confirmed
  // only when its status is "closed", whereas a history row without one counts as confirmed. An
  // explicit confirmed wins over the status.
  const NormalizeCase cases[] = {
      {"no confirmed, status closed in any case", R"({"time": 1709642096, "status": " CLOSED "})", INSTANT, true},
      {"no confirmed, status forming", R"({"time": 1709642096, "status": "forming"})", INSTANT, false},
      {"no confirmed, no status", R"({"time": 1709642096})", INSTANT, false},
      {"confirmed false beats status closed", R"({"time": 1709642096, "confirmed": false, "status": "closed"})",
       INSTANT, false},
      {"confirmed true", R"({"time": 1709642096, "confirmed": true, "source": "engine"})", INSTANT, true},
      {"own symbol in server form", R"({"time": 1709642096, "symbol": "eurusd"})", INSTANT, false},
      {"other symbol is dropped", R"({"time": 1709642096, "symbol": "GBPUSD"})", 0},
      {"other timeframe is dropped", R"({"time": 1709642096, "timeframe": "M5"})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json payload = Json::object();
    payload["current_pack"] = true;
    payload["bars"] = Json::array({row_from(c.row)});
    // The pair is given with its leading colon, and the row that says "eurusd" must still match
    // it.
    const BarList bars = _current_pack_rows_from_live_payload(payload, QStringLiteral(":EURUSD"), "M1");
    if (c.time == 0) {
      EXPECT_TRUE(bars.isEmpty());
      continue;
    }
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]["time"].get<std::int64_t>(), c.time);
    EXPECT_EQ(bars[0]["confirmed"].get<bool>(), c.confirmed);
    // A live row's own source is replaced, even the "engine" of one case.
    EXPECT_EQ(bars[0]["source"].get<std::string>(), "dp-current-pack");
  }
}

TEST(DpBarNormalization, DuplicateTimesKeepArrivalOrderAfterSorting) {
  // Equal times must not be merged or swapped. The two rows at 1709642100 arrive as 1, 2 and the
  // two at 1709642160 as 3, 4, so a stable sort gives 1, 2, 3, 4. An unstable one could swap
  // either pair, and later merging by time relies on the last entry being the newest word.
  const Json rows = row_from(R"([
      {"time": 1709642160, "close": 3},
      {"time": 1709642100, "close": 1},
      "not a row",
      {"time": 1709642160, "close": 4},
      {"time": 1709642100, "close": 2}])");
  const BarList bars = _normalize_dp_bars(rows);
  ASSERT_EQ(bars.size(), 4);
  std::vector<double> closes;
  for (const auto& bar : bars) closes.push_back(bar["close"].get<double>());
  EXPECT_EQ(closes, (std::vector<double>{1, 2, 3, 4}));
}

// The rows of a live payload as they were read before rows were read in
// place: each row copied, the pack's members written into the copy, and the
// copies normalised as history rows.
BarList live_rows_by_copy(const Json& payload, const QString& full_symbol, const QString& timeframe) {
  // Decides whether a row's own value may be overwritten by the tick's. Zero counts as blank here,
  // false does not.
  const auto blankish = [](const Json& v) {
    if (v.is_null()) return true;
    if (v.is_string()) return v.get_ref<const std::string&>().empty();
    if (v.is_number()) return v.get<double>() == 0.0;
    if (v.is_array() || v.is_object()) return v.empty();
    return false;
  };
  // Decides whether a tick value is worth taking. Unlike blankish it lets zero through, so a tick
  // with broker_time_msc 0 does write 0 into a row that lacks the member.
  const auto absent_null_or_empty = [](const Json& v) {
    if (v.is_null()) return true;
    if (v.is_string()) return v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return v.empty();
    return false;
  };
  // Null means the key is absent or obj is not an object. A key that holds a JSON null gives a
  // pointer to that null, and the callers below treat the two differently. The pointer refers into
  // obj and lives no longer than it does.
  const auto member = [](const Json& obj, const char* key) -> const Json* {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  };
  if (!payload.is_object()) return {};
  Json rows = Json::array();
  // Bars go in before packs, and that order decides which of two rows with the same time comes
  // first after the stable sort.
  for (const char* key : {"bars", "packs"}) {
    const Json* list = member(payload, key);
    if (!list || !list->is_array()) continue;
    for (const Json& row : *list)
      if (row.is_object()) rows.push_back(row);
  }
  // The single bar is a fallback for lists without any object in them. The test comes before the
  // filter on symbol and timeframe, so a list holding just a GBPUSD row still keeps the bar from
  // being read, and the result for EURUSD is empty.
  if (rows.empty()) {
    const Json* bar = member(payload, "bar");
    if (bar && bar->is_object()) rows.push_back(*bar);
  }
  if (rows.empty()) return {};
  const DpPairKey pair = dp_normalize_pair(full_symbol, timeframe);
  const QString server_form = dp_server_symbol(pair.first);
  const Json* tick = member(payload, "tick");
  // An empty tick object is treated like a missing one.
  const bool have_tick = tick && tick->is_object() && !tick->empty();
  Json prepared = Json::array();
  for (Json& row : rows) {
    // A row without a symbol, or with a blank one, belongs to the pair. Otherwise it must equal
    // the pair's symbol or its server form after trimming and upper-casing, so " eurusd " passes
    // for :EURUSD.
    QString sym;
    if (const Json* v = member(row, "symbol")) sym = dp_text_of(*v).trimmed().toUpper();
    if (!sym.isEmpty() && sym != pair.first && sym != server_form) continue;
    QString tf;
    if (const Json* v = member(row, "timeframe")) tf = dp_text_of(*v).trimmed().toUpper();
    // A missing or blank timeframe takes the pair's, so it cannot fail the comparison that
    // follows.
    if (tf.isEmpty()) tf = pair.second;
    if (tf != pair.second) continue;
    row["source"] = "dp-current-pack";
    if (have_tick) {
      // The row's own values win. With the tick's utc_time_msc of 1709642097250, a row holding 0
      // or an empty array gets that number, while a row holding 5 keeps its 5.
      for (const char* key : {"utc_time", "utc_time_msc", "broker_time_msc", "broker_offset_minutes"}) {
        const Json* tv = member(*tick, key);
        if (!tv || absent_null_or_empty(*tv)) continue;
        const Json* rv = member(row, key);
        if (!rv || blankish(*rv)) row[key] = *tv;
      }
    }
    // Tests for the key and not for its value: a row with confirmed null keeps the null, which
    // normalisation reads as false, and its status is not consulted.
    if (!row.contains("confirmed")) {
      QString status;
      if (const Json* v = member(row, "status")) status = dp_text_of(*v).trimmed().toLower();
      row["confirmed"] = status == QStringLiteral("closed");
    }
    // Moving is fine because rows holds copies; the payload itself stays as it was.
    prepared.push_back(std::move(row));
  }
  return _normalize_dp_bars(prepared);
}

// Bars equal member for member, in order, kinds included.
::testing::AssertionResult same_bars(const BarList& a, const BarList& b) {
  // Equal lengths are needed before the loop may index b with a's positions.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " bars vs " << b.size();
  for (qsizetype i = 0; i < a.size(); ++i) {
    // Comparing the text first gives a readable failure and settles names, values and member
    // order.
    const std::string x = a[i].dump(), y = b[i].dump();
    if (x != y) return ::testing::AssertionFailure() << "bar " << i << ": " << x << " vs " << y;
    // Signed and unsigned integers print alike, so equal text can hide a different kind, and the
    // types are compared member by member. Iterator ib has no bound of its own: the equal dumps
    // guarantee that both bars have the same number of members.
    auto ib = b[i].begin();
    for (auto ia = a[i].begin(); ia != a[i].end(); ++ia, ++ib)
      if (ia.key() != ib.key() || ia->type() != ib->type())
        return ::testing::AssertionFailure() << "bar " << i << " member " << ia.key() << " differs in kind";
  }
  return ::testing::AssertionSuccess();
}

// No expected bars are written down here. Each payload is read by the tested function and by
// live_rows_by_copy, and the two results must match down to the kind of each number.
TEST(DpBarNormalization, LivePayloadRowsReadInPlaceGiveTheCopiedRowsBars) {
  // The tick's times agree with one another: 1709642097250 ms is 12:34:57.250 UTC, and the broker
  // time is 7200000 ms later, which is the offset of 120 minutes.
  const char* const tick =
      R"("tick": {"utc_time": "2024-03-05T12:34:57.250Z", "utc_time_msc": 1709642097250,
                  "broker_time_msc": 1709649297250, "broker_offset_minutes": 120})";
  // The leading comma lets the tick follow a member of a payload that is still open; a case that
  // appends it must add the closing brace itself.
  const std::string with_tick = std::string(",") + tick;
  // The payload is a std::string because several cases are joined from parts. Cases keep the
  // default pair unless they test how the pair itself is written.
  struct Case {
    const char* name;
    std::string payload;
    const char* symbol = ":EURUSD";
    const char* timeframe = "M1";
  };
  const Case cases[] = {
      {"two rows as the simulator sends them",
       R"({"current_pack": true, "bars": [
           {"time": 1709642040, "open": 1.1, "high": 1.2, "low": 1.0, "close": 1.15, "volume": 12,
            "status": "closed", "symbol": "EURUSD", "timeframe": "M1", "tick_time_msc": 1709642097250, "tick_seq": 7},
           {"time": 1709642100, "open": 1.15, "high": 1.16, "low": 1.14, "close": 1.155, "volume": 2,
            "status": "forming", "symbol": ":EURUSD", "timeframe": "m1", "tick_seq": 7}])" +
           with_tick + "}"},
      {"the tick fills absent and blank times and leaves set ones",
       R"({"bars": [
           {"time": 1709642100, "utc_time": "", "utc_time_msc": 0, "broker_time_msc": null, "close": 1},
           {"time": 1709642160, "utc_time": "2024-03-05T12:36:00Z", "utc_time_msc": 5, "broker_offset_minutes": 60},
           {"time": 1709642220, "broker_offset_minutes": "", "utc_time_msc": []}])" +
           with_tick + "}"},
      {"blank tick members are not taken",
       R"({"bars": [{"time": 1709642100, "close": 1}],
           "tick": {"utc_time": "", "utc_time_msc": null, "broker_time_msc": 0, "broker_offset_minutes": {}}})"},
      {"an empty tick",
       R"({"bars": [{"time": 1709642100, "close": 1, "utc_time": ""}], "tick": {}})"},
      {"own source, confirmed and status",
       R"({"bars": [
           {"time": 1709642100, "source": "engine", "confirmed": 0, "status": "closed"},
           {"time": 1709642160, "confirmed": "yes", "status": "forming"},
           {"time": 1709642220, "status": " Closed "},
           {"time": 1709642280, "status": 3},
           {"time": 1709642340, "confirmed": null}]})"},
      {"bars and packs together, out of order, with repeated times",
       R"({"bars": [{"time": 1709642160, "close": 3}, "not a row", {"time": 1709642100, "close": 1}],
           "packs": [{"time": 1709642160, "close": 4}, {"time": 1709642100, "close": 2}, 7])" +
           with_tick + "}"},
      {"other symbols and timeframes are left out",
       R"({"bars": [{"time": 1709642100, "symbol": "GBPUSD"}, {"time": 1709642160, "timeframe": "M5"},
                    {"time": 1709642220, "symbol": " eurusd ", "timeframe": " m1 "},
                    {"time": 1709642280, "symbol": 12}]})"},
      {"a single bar when the lists give no row",
       R"({"bars": ["x"], "packs": [], "bar": {"time": 1709642100, "close": 1.5, "status": "closed"})" +
           with_tick + "}"},
      {"the single bar is not read beside rows",
       R"({"bars": [{"time": 1709642160}], "bar": {"time": 1709642100}})"},
      {"rows that are dropped", R"({"bars": [{"close": 1}, {"time": 1709642100, "close": "n/a"}]})"},
      {"nothing usable", R"({"bars": {}, "packs": "x", "bar": []})"},
      {"every read member", R"({"bars": [
           {"open_time_utc": "2024-03-05T12:35:00Z", "close_time_utc": "2024-03-05T12:36:00Z",
            "broker_open_ts": 1709649300, "broker_open_time": "", "broker_open_time_text": "2024.03.05 14:35",
            "open": "1.5", "high": " 2 ", "low": "", "close": null, "volume": 0,
            "tick_time_us": "1709642097250000", "close_tick_us": -1, "open_tick_us": 1.9e15,
            "time_msc": 1709642100000, "broker_time_msc": "abc", "tick_seq": 9, "close_tick_seq": 0,
            "open_tick_seq": "+3", "utc_time": 17, "broker_offset_minutes": "  "}])" +
           with_tick + "}"},
      {"a pair given in its other forms", R"({"bars": [{"time": 1709642100, "symbol": "XAUUSD", "timeframe": "H1"}]})",
       " :xauusd ", " h1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json payload = row_from(c.payload.c_str());
    const QString symbol = QString::fromUtf8(c.symbol), timeframe = QString::fromUtf8(c.timeframe);
    EXPECT_TRUE(same_bars(_current_pack_rows_from_live_payload(payload, symbol, timeframe),
                          live_rows_by_copy(payload, symbol, timeframe)));
  }
  // A payload that is not an object yields no bars instead of an error.
  EXPECT_TRUE(_current_pack_rows_from_live_payload(Json::array(), ":EURUSD", "M1").isEmpty());
}


// The merge as a map by time would give it: later entries win, times of 0 or
// less and non-objects dropped, the newest `limit` kept.
BarList merged_by_map(const BarList& first, const BarList& second, int limit) {
  // The map does the sorting and the removal of duplicates: assigning to an existing time replaces
  // the whole bar, so no member of the older one survives.
  std::map<std::int64_t, BarRecord> by_time;
  // The second list is walked last, so its bars win over those of the first; within one list the
  // later entry wins.
  for (const BarList* list : {&first, &second})
    for (const BarRecord& bar : *list)
      if (bar.is_object() && dp_bar_time(bar) > 0) by_time[dp_bar_time(bar)] = bar;
  BarList out;
  for (const auto& [t, bar] : by_time) out.append(bar);
  // The map is in ascending order, so the newest bars are at the end. With 15 bars and a limit of
  // 11 the first 4 are cut. The limit is used as given, so a caller that wants at least one bar
  // has to raise 0 to 1 beforehand.
  return out.size() > limit ? out.mid(out.size() - limit) : out;
}

BarList bars_at(std::initializer_list<std::pair<std::int64_t, double>> rows) {
  BarList out;
  for (const auto& [t, close] : rows) {
    BarRecord bar = Json::object();
    // A time of 0 stands for a bar without the member, not for a bar with time 0; a negative time
    // is written as it is.
    if (t != 0) bar["time"] = t;
    bar["close"] = close;
    out.append(bar);
  }
  return out;
}

TEST(DpMergeBarsByTime, EveryListAloneOrWithAnotherGivesTheMapMerge) {
  // Hides nothing in this file but differs from the T of the in-place test: this one is not on a
  // minute boundary, which the merge must not mind.
  const std::int64_t T = INSTANT;
  BarList with_text = bars_at({{T, 1}, {T + 60, 2}});
  // Put between the two bars, so the merge has to step over it and not just stop there.
  with_text.insert(1, Json("not a row"));
  BarList long_list;
  // 15 bars exceed each limit used below, so this list is cut even when merged with the empty one.
  for (int i = 0; i < 15; ++i) long_list.append(bars_at({{T + 60 * i, double(i)}}));
  const struct {
    const char* name;
    BarList list;
  } lists[] = {
      {"empty", {}},
      {"one bar", bars_at({{T, 1}})},
      {"in order", bars_at({{T, 1}, {T + 60, 2}, {T + 120, 3}})},
      {"out of order", bars_at({{T + 120, 3}, {T, 1}, {T + 60, 2}})},
      {"a repeated time", bars_at({{T, 1}, {T + 60, 2}, {T + 60, 5}})},
      {"a bar without time", bars_at({{T, 1}, {0, 9}, {T + 60, 2}})},
      {"a negative time", bars_at({{-5, 9}, {T, 1}})},
      {"a text among the bars", with_text},
      {"longer than the limit", long_list},
  };
  for (const auto& a : lists) {
    // The inner loop runs over the same table, so each list is also merged with itself and each
    // pair is tried in both orders.
    for (const auto& b : lists) {
      for (const int limit : {11, 2, 0}) {
        SCOPED_TRACE(std::string(a.name) + " + " + b.name + ", limit " + std::to_string(limit));
        // The tested function treats a limit of 0 as 1, and the reference gets the same by
        // clamping the argument here.
        EXPECT_EQ(_merge_bars_by_time(a.list, b.list, limit), merged_by_map(a.list, b.list, std::max(1, limit)));
      }
    }
  }
}


constexpr std::int64_t TF = 60;
// Rounds INSTANT down to its minute: 1709642096 less 56 is 1709642040.
constexpr std::int64_t CURRENT_OPEN = INSTANT - INSTANT % 60;

BarList make_series(std::int64_t newest_open, int count) {
  BarList out;
  for (int i = 0; i < count; ++i) {
    BarRecord bar = Json::object();
    // Times ascend and end at newest_open. With a count of 3 the bars open at newest_open - 120,
    // newest_open - 60 and newest_open. The close rises with the index, so neighbouring bars can
    // be told apart.
    bar["time"] = newest_open - TF * (count - 1 - i);
    bar["close"] = 1.0 + 0.001 * i;
    bar["confirmed"] = true;
    out.append(bar);
  }
  return out;
}

// Builds an unconfirmed bar. The tag names the update it came from, so a comparison shows which of
// two bars with the same time won; an open of 0 leaves the time out.
BarRecord live_bar(std::int64_t open, double close, double volume, const char* tag) {
  BarRecord bar = Json::object();
  if (open != 0) bar["time"] = open;
  bar["close"] = close;
  bar["volume"] = volume;
  bar["tag"] = tag;
  bar["confirmed"] = false;
  return bar;
}

TEST(DpMergeBarsByTime, InPlaceGivesTheMapMergeOrLeavesTheListAlone) {
  const std::int64_t T = CURRENT_OPEN;
  // The window is as long as the limit of 11 used below, so each new bar must push out the oldest
  // one.
  const BarList window = make_series(T, 11);
  BarList with_gap = make_series(T, 5);
  // Five bars run from T - 4 * TF to T, so index 2 is T - 2 * TF, the time one case later tries to
  // fill.
  with_gap.removeAt(2);
  BarList unordered = window;
  std::swap(unordered[3], unordered[4]);
  BarList many;
  // 14 new bars exceed the limit of 11, so the whole old window goes and T + 4 * TF to T + 14 * TF
  // remain.
  for (int i = 1; i <= 14; ++i) many.append(live_bar(T + i * TF, 1.5 + 0.01 * i, 1, "p"));
  struct Case {
    const char* name;
    BarList window;
    BarList batch;
    bool in_place;
  };
  // Merging in place works for bars whose time is already in the window and for new ones after its
  // end. Updates may come in any order: T after T + TF is accepted because T exists. A time that
  // would need inserting, such as T + TF after T + 2 * TF or T - 30 seconds, is refused, as is a
  // window that is empty, unsorted or holds something other than a bar.
  const Case cases[] = {
      {"the newest bar moves", window, {live_bar(T, 1.30, 10, "a")}, true},
      {"the two newest move", window, {live_bar(T - TF, 1.29, 12, "a"), live_bar(T, 1.31, 11, "a")}, true},
      {"a bar in the middle", window, {live_bar(T - 5 * TF, 1.2, 1, "a")}, true},
      {"a new bar opens", window, {live_bar(T, 1.31, 11, "b"), live_bar(T + TF, 1.32, 1, "c")}, true},
      {"two new bars", window, {live_bar(T + TF, 1.33, 1, "d"), live_bar(T + 2 * TF, 1.34, 1, "e")}, true},
      {"one time twice, the later wins", window,
       {live_bar(T + TF, 1.35, 2, "f"), live_bar(T + TF, 1.36, 3, "g"), live_bar(T, 1.37, 1, "h")}, true},
      {"a new bar twice", window, {live_bar(T + TF, 1.35, 2, "f"), live_bar(T + TF, 1.36, 3, "g")}, true},
      {"a bar without a time is skipped", window, {live_bar(0, 1.43, 1, "n"), live_bar(T, 1.44, 3, "o")}, true},
      {"more new bars than the window holds", window, many, true},
      {"a short window grows", make_series(T, 3), {live_bar(T + TF, 1.5, 1, "q")}, true},
      {"new bars out of order", window, {live_bar(T + 2 * TF, 1.37, 1, "h"), live_bar(T + TF, 1.38, 4, "i")}, false},
      {"a bar between two", window, {live_bar(T - TF / 2, 1.39, 1, "j")}, false},
      {"a bar older than the window", window, {live_bar(T - 100 * TF, 1.40, 1, "k")}, false},
      {"a bar in a gap of the window", with_gap, {live_bar(T - 2 * TF, 1.41, 1, "l")}, false},
      {"a window out of order", unordered, {live_bar(T, 1.42, 1, "m")}, false},
      {"a window with a text", [&] { BarList w = window; w[1] = Json("x"); return w; }(), {live_bar(T, 1.42, 1, "m")}, false},
      {"an empty window", {}, {live_bar(T, 1.42, 1, "m")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The merge writes into its first argument, so it works on a copy and the case's window stays
    // available for the comparison.
    BarList written = c.window;
    ASSERT_EQ(_merge_bars_in_place(written, c.batch, 11), c.in_place);
    // A refusal must leave the list untouched even when part of the batch could have been applied,
    // as with T + 2 * TF before the refused T + TF. The caller can then fall back on a full merge
    // of the same list.
    EXPECT_EQ(written, c.in_place ? merged_by_map(c.window, c.batch, 11) : c.window);
  }
}

}  // namespace
}  // namespace orvanta
