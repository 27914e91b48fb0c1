/*
 * Checks the guard that filters and trims price bars before they reach a chart. A single bar is
 * first judged by time against the most trusted clock available, then its high and low are fitted
 * to its body and to the median span of a reference series. The series function applies this to a
 * whole list and also orders it by time. The tests build bars and a context with a fixed wall
 * clock, so no result depends on when they run. Table rows name the rule that decides them, and
 * the last test compares the two ways of passing a series.
 */
#include "feeds/bar_guard.h"

#include <cstdint>
#include <string>
#include <vector>

#include <QList>

#include <gtest/gtest.h>

namespace orvanta {
namespace {

// 2024-05-01T12:05:00Z
constexpr std::int64_t U = 1714565100;

// High and low already enclose open and close, so the time alone decides whether such a bar is
// kept.
Json bar_at(std::int64_t time) {
  return Json{{"time", time}, {"open", 1.10}, {"high", 1.12}, {"low", 1.09}, {"close", 1.11}};
}

// Works on its own copy of the bar. A key already present, such as "time" or "close", is
// overwritten, and a new key is added.
Json with(Json bar, const Json& extra) {
  for (const auto& [key, value] : extra.items()) bar[key] = value;
  return bar;
}

// An empty object as storage_time stands for a storage clock with no reading, which lets the fixed
// wall clock decide.
BarGuardContext context_of(const Json& storage_time, std::int64_t wall) {
  BarGuardContext context;
  context.storage_time = storage_time;
  context.wall_clock_seconds = [wall] { return wall; };
  return context;
}

// The clock is looked for in this order: the bar's own UTC tick, its broker clock once an offset
// is known, the storage clock, the wall clock. Most rows set the wall clock a day ahead, so a
// dropped bar proves that a better clock was used.
TEST(BarGuard, FutureBarsAreJudgedAgainstTheTrustedClock) {
  const std::int64_t far_wall = U + 86400;  // would keep every bar below
  struct Case {
    const char* name;
    const char* timeframe;
    Json bar;
    Json storage_time;
    std::int64_t wall;
    bool kept;
  };
  // On M1 a bar 120 s ahead is kept and one 180 s ahead is dropped, while M5 allows 300 s. A
  // broker reading of U + 7020 with offset 120 becomes U - 180, so the M1 bar is dropped. A
  // reading of U + 30 would become U - 7170, farther from the open than before, so it is used as
  // it is. An offset from broker_open_ts is accepted up to a week, 10080 minutes; 10081 is
  // refused. A boolean read as the number 1 would set the clock to 1970 and drop the bar, so
  // keeping it shows that it was ignored.
  const std::vector<Case> cases = {
      {"M1 bar 3 minutes ahead of the wall clock", "M1", bar_at(U), Json::object(), U - 180, false},
      {"same bar on M5 is within the grace", "M5", bar_at(U), Json::object(), U - 180, true},
      {"M1 bar 2 minutes ahead is within the grace", "m1", bar_at(U), Json::object(), U - 120, true},
      {"unknown timeframe counts as M1", "X7", bar_at(U), Json::object(), U - 180, false},
      {"own UTC tick 12:00 against an open at 12:05 on M1", "M1",
       with(bar_at(U), {{"utc_time_msc", (U - 300) * 1000}}), Json::object(), far_wall, false},
      {"own UTC tick 12:00 against an open at 12:05 on M5", "M5",
       with(bar_at(U), {{"utc_time_msc", (U - 300) * 1000}}), Json::object(), far_wall, true},
      {"own UTC tick as ISO text", "M1", with(bar_at(U), {{"utc_time", "2024-05-01T12:00:00Z"}}), Json::object(),
       far_wall, false},
      {"broker clock converted by the bar's offset", "M1",
       with(bar_at(U), {{"broker_time_msc", (U - 180 + 7200) * 1000}, {"broker_offset_minutes", 120}}),
       Json::object(), far_wall, false},
      {"broker clock strictly closer to the open is taken unchanged", "M1",
       with(bar_at(U), {{"broker_time_msc", (U + 30) * 1000}, {"broker_offset_minutes", 120}}), Json::object(),
       U - 86400, true},
      {"offset derived from broker_open_ts", "M1",
       with(bar_at(U), {{"broker_open_ts", U + 7200}, {"broker_time_msc", (U - 180 + 7200) * 1000}}),
       Json::object(), far_wall, false},
      {"broker_open_ts more than a week off gives no offset", "M1",
       with(bar_at(U), {{"broker_open_ts", U + 10081 * 60}, {"broker_time_msc", (U - 180 + 10081 * 60) * 1000}}),
       Json::object(), far_wall, true},
      {"broker clock without any offset is no clock", "M1",
       with(bar_at(U), {{"broker_time_msc", (U - 180) * 1000}}), Json::object(), far_wall, true},
      {"offset from the storage clock record", "M1",
       with(bar_at(U), {{"broker_time_msc", (U - 180 + 3600) * 1000}}), Json{{"broker_offset_minutes", 60}},
       far_wall, false},
      {"falls back to the storage clock", "M1", bar_at(U),
       Json{{"broker_time_msc", (U - 180 + 7200) * 1000}, {"broker_offset_minutes", 120}}, far_wall, false},
      {"a lagging storage clock outranks the wall clock", "M1", bar_at(U),
       Json{{"broker_time_msc", (U - 3600) * 1000}, {"broker_offset_minutes", 0}}, far_wall, false},
      {"storage clock without a live reading falls back to the wall clock", "M1", bar_at(U),
       Json{{"broker_time_text", "2024.05.01 14:02:00"}, {"utc_time", "2024-05-01T12:02:00Z"}, {"broker_time_msc", 0}},
       far_wall, true},
      {"empty storage clock falls back to the wall clock", "M1", bar_at(U), Json::object(), U, true},
      {"a boolean clock counts as absent", "M1", with(bar_at(U), {{"utc_time_msc", true}}), Json::object(), U,
       true},
      {"boolean storage clock counts as absent", "M1", bar_at(U),
       Json{{"broker_time_msc", true}, {"broker_offset_minutes", 0}}, U, true},
      {"time of zero is dropped", "M1", bar_at(0), Json::object(), U, false},
      {"unreadable price is dropped", "M1", with(bar_at(U), {{"close", "abc"}}), Json::object(), U, false},
      {"missing prices count as zero", "M1", Json{{"time", U}}, Json::object(), U, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A result without a value means the bar was dropped; otherwise it holds the adjusted copy.
    const auto out = _sanitize_bar_for_chart(context_of(c.storage_time, c.wall), ":EURUSD", c.timeframe, c.bar);
    EXPECT_EQ(out.has_value(), c.kept);
    if (out) {
      // Every field but high and low passes through unchanged.
      for (const auto& [key, value] : c.bar.items()) {
        if (key != "high" && key != "low") {
          EXPECT_EQ((*out)[key], value) << key;
        }
      }
    }
  }
}

TEST(BarGuard, ClockReadingsOfEveryScaleGiveOneInstant) {
  const std::int64_t instant = 1700000000000;  // 2023-11-14T22:13:20Z
  struct Case {
    const char* name;
    Json value;
    std::int64_t ms;
  };
  // The unit follows from the size of the number: 1.7e9 is read as seconds, 1.7e12 as
  // milliseconds, 1.7e15 as microseconds. The tie is 1700000000000.5 ms, which goes to the even
  // 1700000000000 and not up to ...001. For the offset row, 01:43:20 less 3:30 is 22:13:20 on the
  // day before. Unusable input gives 0, and so does true, which must not pass as 1.
  const std::vector<Case> cases = {
      {"seconds", 1700000000, instant},
      {"seconds as a real", 1.7e9, instant},
      {"milliseconds", 1700000000000, instant},
      {"milliseconds as a real", 1.7e12, instant},
      {"microseconds", 1700000000000000, instant},
      {"microseconds as a real", 1.7e15, instant},
      {"milliseconds as text", " 1700000000000 ", instant},
      {"seconds as exponent text", "1.7e9", instant},
      {"ISO with Z", "2023-11-14T22:13:20Z", instant},
      {"ISO without a zone is UTC", "2023-11-14T22:13:20", instant},
      {"ISO with an offset", "2023-11-15T01:43:20+03:30", instant},
      {"microsecond tie rounds to even", 1700000000000500, instant},
      {"boolean", true, 0},
      {"null", nullptr, 0},
      {"blank text", "  ", 0},
      {"negative", -5, 0},
      {"neither number nor date", "soon", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_coerce_bar_guard_epoch_milliseconds(c.value), c.ms);
  }
}

TEST(BarGuard, WicksAreCutOnlyWhenAbsurdAgainstTheReference) {
  // Eight bars with a span of 1.0 each, so the median is 1.0 and the limits below can be read
  // directly as prices.
  Json unit_spans = Json::array();
  for (int i = 0; i < 8; ++i) {
    unit_spans.push_back(Json{{"time", U - 600 + 60 * i}, {"open", 100.0}, {"high", 101.0}, {"low", 100.0}, {"close", 100.5}});
  }
  struct Case {
    const char* name;
    Json reference;
    Json bar;
    double high;
    double low;
  };
  // A span of 40 exceeds 35 medians, so the upper wick is cut to 6 above the body: 100.5 + 6 =
  // 106.5. The lower wick likewise ends at 100 - 6 = 94. A span of 30 stays whole. With a body of
  // 10 even a span of 50 is kept, since the limits grow with the body. In the last row high and
  // low are swapped; each is only stretched to the body, giving 1.25 and 1.2.
  const std::vector<Case> cases = {
      {"long upper wick is cut to the cap", unit_spans,
       Json{{"time", U}, {"open", 100.0}, {"high", 140.0}, {"low", 100.0}, {"close", 100.5}}, 106.5, 100.0},
      {"long lower wick is cut to the cap", unit_spans,
       Json{{"time", U}, {"open", 100.5}, {"high", 100.5}, {"low", 60.0}, {"close", 100.0}}, 100.5, 94.0},
      {"span within 35 medians is kept", unit_spans,
       Json{{"time", U}, {"open", 100.0}, {"high", 130.0}, {"low", 100.0}, {"close", 100.5}}, 130.0, 100.0},
      {"a big body widens the cap", unit_spans,
       Json{{"time", U}, {"open", 100.0}, {"high", 150.0}, {"low", 100.0}, {"close", 110.0}}, 150.0, 100.0},
      {"high and low enclose the body without a reference", Json(),
       Json{{"time", U}, {"open", 1.2}, {"high", 1.1}, {"low", 1.3}, {"close", 1.25}}, 1.25, 1.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The wall clock equals the bar's time, so no bar is dropped as being ahead and only the wicks
    // are at stake.
    const auto out = _sanitize_bar_for_chart(context_of(Json::object(), U), ":XAUUSD", "M1", c.bar, c.reference);
    ASSERT_TRUE(out.has_value());
    EXPECT_DOUBLE_EQ((*out)["high"].get<double>(), c.high);
    EXPECT_DOUBLE_EQ((*out)["low"].get<double>(), c.low);
  }
}

TEST(BarGuard, MedianSpanTakesTheUpperMiddle) {
  // Open, low and close are all 10, so each bar's span is exactly the given number.
  const auto bars_with_spans = [](std::vector<double> spans) {
    Json bars = Json::array();
    for (double s : spans) bars.push_back(Json{{"open", 10.0}, {"high", 10.0 + s}, {"low", 10.0}, {"close", 10.0}});
    return bars;
  };
  struct Case {
    const char* name;
    Json bars;
    double median;
  };
  // Four spans sorted as 1, 2, 3, 4 give the third, not the mean 2.5. For 0, 0, 1, 2 the zeros go
  // first and the upper of 1 and 2 remains; with the zeros counted the answer would be 1. In the
  // last row the high of 0.5 is raised to the close of 3, so the span is 3 - 1 = 2. Input without
  // a usable span gives 0.
  const std::vector<Case> cases = {
      {"even count", bars_with_spans({4.0, 1.0, 3.0, 2.0}), 3.0},
      {"odd count", bars_with_spans({5.0, 1.0, 3.0}), 3.0},
      {"zero spans are ignored", bars_with_spans({0.0, 0.0, 1.0, 2.0}), 2.0},
      {"no positive span", bars_with_spans({0.0}), 0.0},
      {"not a list", Json("bars"), 0.0},
      {"high below the close still spans the body",
       Json::array({Json{{"open", 1.0}, {"high", 0.5}, {"low", 1.0}, {"close", 3.0}}}), 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(_bar_guard_median_span(c.bars), c.median);
  }
}

TEST(BarGuard, SeriesIsOrderedAndJudgedAgainstAcceptedBars) {
  const BarGuardContext context = context_of(Json::object(), U);
  const Json spike{{"time", U}, {"open", 100.0}, {"high", 140.0}, {"low", 100.0}, {"close", 100.5}};

  // A one-bar series is judged against itself and never cut.
  const Json alone = _sanitize_bar_series_for_chart(context, ":XAUUSD", "M1", Json::array({spike}));
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_DOUBLE_EQ(alone[0]["high"].get<double>(), 140.0);

  // The spike has the latest time but goes in first, so it can reach index 5 only if the output is
  // sorted. The calm bars keep the median at 1.0, which makes its span of 40 too long.
  Json input = Json::array();
  input.push_back(spike);
  for (int i = 5; i >= 1; --i) {
    input.push_back(Json{{"time", U - 60 * i}, {"open", 100.0}, {"high", 101.0}, {"low", 100.0}, {"close", 100.5}});
  }
  input.push_back(Json{{"time", U}, {"open", 100.0}, {"high", 100.5}, {"low", 99.5}, {"close", 100.0}, {"tag", "twin"}});
  input.push_back("not a bar");
  input.push_back(Json{{"time", U + 60 * 30}, {"open", 1.0}, {"high", 1.0}, {"low", 1.0}, {"close", 1.0}});

  const Json out = _sanitize_bar_series_for_chart(context, ":XAUUSD", "M1", input);
  ASSERT_EQ(out.size(), 7u);  // the string and the bar 30 minutes ahead are gone
  for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i - 1]["time"], out[i]["time"]);
  EXPECT_EQ(out[5]["time"], U);
  EXPECT_DOUBLE_EQ(out[5]["high"].get<double>(), 106.5);  // the spike, cut
  EXPECT_EQ(out[6]["tag"], "twin");                      // equal times keep input order
  // Anything but a list gives an empty result, not an error.
  EXPECT_TRUE(_sanitize_bar_series_for_chart(context, ":XAUUSD", "M1", Json::object()).empty());
}

TEST(BarGuard, ListIsGuardedAsTheSameBarsGatheredIntoOneJsonList) {
  // The bars the live path hands over, each list guarded in place and as the
  // one JSON list it used to be copied into: the same bars, kinds and order.
  const Json spike{{"time", U}, {"open", 100.0}, {"high", 140.0}, {"low", 100.0}, {"close", 100.5}};
  QList<Json> calm;
  for (int i = 5; i >= 1; --i)
    calm.append(Json{{"time", U - 60 * i}, {"open", 100.0}, {"high", 101.0}, {"low", 100.0}, {"close", 100.5}});
  QList<Json> spiked = calm;
  spiked.prepend(spike);
  // Collects what the two overloads might treat differently: a string, a null, an array, a second
  // bar at time U, whole-number prices, a time given as text, and a null time.
  QList<Json> mixed = spiked;
  mixed.append("not a bar");
  mixed.append(Json());
  mixed.append(Json::array({1, 2}));
  mixed.append(with(bar_at(U), {{"tag", "twin"}, {"high", 1.125}}));
  mixed.append(with(bar_at(U + 60 * 30), {{"open", 1}, {"high", 1}, {"low", 1}, {"close", 1}}));
  mixed.append(with(bar_at(U - 120), {{"time", std::to_string(U - 120)}, {"volume", 7}, {"confirmed", false}}));
  mixed.append(with(bar_at(0), {{"time", nullptr}}));
  // 301 bars, newest last, with a raised high on each seventh. The "n" member makes a lost or
  // reordered bar show up in the comparison.
  QList<Json> many;
  for (int i = 300; i >= 0; --i)
    many.append(with(bar_at(U - 60 * i), {{"high", 1.12 + (i % 7 == 0 ? 0.5 : 0.0)}, {"n", i}}));
  struct Case {
    const char* name;
    QList<Json> bars;
    Json storage_time;
    std::int64_t wall;
  };
  const std::vector<Case> cases = {
      {"empty", {}, Json::object(), U},
      {"one live bar", {bar_at(U)}, Json::object(), U},
      {"two live bars, newest first", {bar_at(U), bar_at(U - 60)}, Json::object(), U},
      {"a spike among calm bars", spiked, Json::object(), U},
      {"non-bars, equal times, a bar ahead, a text time", mixed, Json::object(), U},
      {"the trusted clock behind the wall", mixed, Json{{"utc_time_msc", (U - 3600) * 1000}}, U},
      {"more bars than the reference holds", many, Json::object(), U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarGuardContext context = context_of(c.storage_time, c.wall);
    Json gathered = Json::array();
    for (const Json& bar : c.bars) gathered.push_back(bar);
    // The expected value comes from the other overload and not from fixed numbers, so an error
    // common to both would go unnoticed here; the series test above pins the actual values.
    const Json expected = _sanitize_bar_series_for_chart(context, ":XAUUSD", "M1", gathered);
    const Json in_place = _sanitize_bar_series_for_chart(context, ":XAUUSD", "M1", c.bars);
    // Comparing the dumped text also tells 1 from 1.0, which == on Json values treats as equal.
    EXPECT_EQ(in_place.dump(), expected.dump());
  }
}

}  // namespace
}  // namespace orvanta
