/*
 * Pins down how loosely typed feed payloads become bar times and bars, and how those bars are then
 * merged, bucketed and judged stale. The tests follow the data: raw numbers become epoch times,
 * offsets and anchors turn them into UTC bar opens, tick order decides which open and close
 * survive a merge, and partial bars are completed from the bar before. Most expectations sit in
 * tables whose row name is traced, so a failure names its case. The tests share constants and
 * builders but no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "feeds/live_feed_coercion.h"

namespace orvanta::ws_feed {
namespace {

constexpr std::int64_t T = 1'700'000'040;  // a whole minute

// The unit is inferred from size alone: 9,999,999,999 is still seconds, while 10,000,000,000 is
// already milliseconds and gives 10,000,000 seconds. Zero, negative, boolean, null and unreadable
// input all give 0, so callers cannot tell a bad time from a missing one.
TEST(LiveFeedEpochNumbers, UnitsByMagnitude) {
  struct Case {
    const char* name;
    Json value;
    std::int64_t micros;
  };
  // Fractions are cut, not rounded: 1.0000004 s is 1,000,000.4 microseconds and gives 1,000,000.
  // The value 10^19 does not fit a signed 64-bit integer, hence the unsigned literal; read as
  // nanoseconds it becomes 10^16 microseconds, which fits again.
  const std::vector<Case> cases = {
      {"zero", 0, 0},
      {"negative", -5, 0},
      {"empty text", "", 0},
      {"blank text", "   ", 0},
      {"unreadable text", "soon", 0},
      {"negative text", "-12", 0},
      {"boolean", true, 0},
      {"null", nullptr, 0},
      {"largest seconds", 9'999'999'999LL, 9'999'999'999'000'000LL},
      {"smallest milliseconds", 10'000'000'000LL, 10'000'000'000'000LL},
      {"seconds", 1'700'000'000LL, 1'700'000'000'000'000LL},
      {"milliseconds", 1'700'000'000'000LL, 1'700'000'000'000'000LL},
      {"microseconds", 1'700'000'000'000'000LL, 1'700'000'000'000'000LL},
      {"nanoseconds kept exact", 1'700'000'000'123'456'789LL, 1'700'000'000'123'456LL},
      {"nanoseconds beyond int64 range", Json(std::uint64_t{10'000'000'000'000'000'000ULL}),
       10'000'000'000'000'000LL},
      {"digit text", "1700000000", 1'700'000'000'000'000LL},
      {"digit text of nanoseconds", " 1700000000123456789 ", 1'700'000'000'123'456LL},
      {"decimal text truncated", "12.5", 12'500'000},
      {"fractional seconds truncated", 1.0000004, 1'000'000},
      {"fractional milliseconds", 1.7e12 + 0.5, 1'700'000'000'000'500LL},
      {"not finite text", "nan", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_epoch_number_to_microseconds(c.value), c.micros);
    // Seconds are the same result with the remainder dropped, so "12.5" gives 12,500,000
    // microseconds but 12 seconds.
    EXPECT_EQ(_to_unix_seconds_value(c.value), c.micros / 1'000'000);
  }
}

TEST(LiveFeedPayload, OffsetsTakeSmallValuesAsMinutes) {
  struct Case {
    const char* name;
    Json bar;
    std::int64_t seconds;
  };
  // Size outranks the field name: up to 1440 either way, the minutes in a day, a value is
  // multiplied by 60 even under the seconds name. So 600 becomes 36000 and -1440 becomes -86400,
  // while 1441 stays as it is. A null seconds field counts as absent and lets the minutes field
  // speak.
  const std::vector<Case> cases = {
      {"minutes", {{"utc_offset", 120}}, 7200},
      {"seconds", {{"utc_offset_sec", 3600}}, 3600},
      {"small seconds count as minutes", {{"utc_offset_sec", 600}}, 36000},
      {"edge of the minute range", {{"utc_offset_sec", -1440}}, -86400},
      {"just past it", {{"utc_offset_sec", 1441}}, 1441},
      {"null seconds fall back to minutes", {{"utc_offset_sec", nullptr}, {"utc_offset", 60}}, 3600},
      {"seconds win over minutes", {{"utc_offset_sec", 7200}, {"utc_offset", 60}}, 7200},
      {"unreadable", {{"utc_offset", "east"}}, 0},
      {"missing", Json::object(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_payload_utc_offset_sec(c.bar), c.seconds);
  }
}

TEST(LiveFeedPayload, BarTimeWithoutOffset) {
  // A zero that is present ends the search and yields 0, although "time" holds a good value; a
  // null in the same place is skipped.
  EXPECT_EQ(_payload_bar_time_utc(Json{{"bar_time_utc_sec", 0}, {"time", T}}), 0);
  EXPECT_EQ(_payload_bar_time_utc(Json{{"bar_time_utc_sec", nullptr}, {"time", T}}), T);
  // Milliseconds are reduced to seconds, but the offset of 120 is not subtracted here; that is
  // left to the full resolution tested next.
  EXPECT_EQ(_payload_bar_time_utc(Json{{"open_time", T * 1000}, {"utc_offset", 120}}), T);
  EXPECT_EQ(_payload_bar_time_utc(Json{{"t", T}}), T);
  // A payload that is not an object gives 0 instead of throwing.
  EXPECT_EQ(_payload_bar_time_utc(Json::array({T})), 0);
}

TEST(LiveFeedPayload, TimeResolution) {
  struct Case {
    const char* name;
    Json bar;
    const char* source;
    std::int64_t anchor;
    std::int64_t store_offset;
    std::int64_t expected;
  };
  // The source decides how a time is read. For a push, T + 7230 less 120 minutes is T + 30, which
  // snaps back to the anchor T; in a batch, T + 7260 becomes T + 60 and stays a minute past the
  // anchor. A lone "time" is already UTC, so neither its offset nor an anchor 600 s away moves it.
  // Unreadable input gives 0 even when an anchor is known.
  const std::vector<Case> cases = {
      {"history broker time less the offset", {{"open_time", T + 7200}, {"utc_offset", 120}}, "history", 0, 0, T},
      {"push snapped to the anchor", {{"open_time", T + 7230}, {"utc_offset", 120}}, "push", T, 0, T},
      {"time alone is UTC", {{"time", T}, {"utc_offset", 120}}, "push", T + 600, 0, T},
      {"explicit time outside live sources", {{"bar_time_utc_sec", T}, {"open_time", T + 7200}}, "sync", 0, 0, T},
      {"canonical UTC", {{"is_canonical_utc", true}, {"open_time", T}, {"utc_offset", 120}}, "push", 0, 0, T},
      {"store offset when the payload has none", {{"open_time", T + 3600}, {"t", T + 3600}}, "history", 0, 3600, T},
      {"push batch nearest the anchor", {{"open_time", T + 7200 + 60}, {"utc_offset", 120}}, "push_batch", T, 0,
       T + 60},
      {"no usable time", {{"open_time", "later"}}, "push", T, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BarTimeContext ctx;
    ctx.source = QString::fromLatin1(c.source);
    ctx.has_symbol = true;
    // The offset and anchor are passed as callables that hold references to this row, so the
    // context must not outlive the loop pass.
    ctx.store_offset = [&] { return c.store_offset; };
    ctx.known_anchor = [&] { return c.anchor; };
    EXPECT_EQ(resolve_payload_bar_time(c.bar, ctx), c.expected);
  }
}

// Before and after are not opposites. When a has no time both are false, and when only b has none
// both are true, so a known tick beats an unknown one for open and close alike. Equal times count
// as after, which lets the later arrival set the close; sequences break the tie only when both
// sides have one, as with 4 before 5.
TEST(LiveFeedTickOrder, BeforeAndAfter) {
  struct Case {
    const char* name;
    TickOrder a;
    TickOrder b;
    bool before;
    bool after;
  };
  const std::vector<Case> cases = {
      {"a unknown", {0, 0}, {10, 0}, false, false},
      {"b unknown", {10, 0}, {0, 0}, true, true},
      {"earlier", {5, 0}, {10, 0}, true, false},
      {"later", {10, 0}, {5, 0}, false, true},
      {"equal without sequences", {10, 0}, {10, 0}, false, true},
      {"equal, one sequence", {10, 3}, {10, 0}, false, true},
      {"equal, smaller sequence", {10, 4}, {10, 5}, true, false},
      {"equal, same sequence", {10, 5}, {10, 5}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_ordered_before_value(c.a, c.b), c.before);
    EXPECT_EQ(_ordered_after_value(c.a, c.b), c.after);
  }
}

// Members in extra are written last, so they can replace a base member as well as add one. The
// time is fixed at T, which makes two payloads the same bar unless a test changes it.
Json payload(double o, double h, double l, double c, Json extra = Json::object()) {
  Json bar{{"time", T}, {"o", o}, {"h", h}, {"l", l}, {"c", c}};
  for (auto it = extra.begin(); it != extra.end(); ++it) bar[it.key()] = it.value();
  return bar;
}

LiveFeedBar feed_bar(std::int64_t time, double o, double h, double l, double c) {
  LiveFeedBar bar;
  bar.time = time;
  bar.open = o;
  bar.high = h;
  bar.low = l;
  bar.close = c;
  return bar;
}

TEST(LiveFeedMerge, PayloadBarsByTickOrder) {
  struct Case {
    const char* name;
    Json existing;
    Json incoming;
    double open;
    double close;
  };
  // Both bars keep the same prices throughout, so only tick data and confirmation can change the
  // result. The incoming open wins only if its tick is strictly earlier, the incoming close if its
  // tick is not earlier. With sequences 5 and 4 at equal times, the incoming bar therefore gives
  // the open 1.05 but loses the close, which stays 1.1. A confirmed bar without tick times still
  // overrides a timed close.
  const std::vector<Case> cases = {
      {"no tick times: first open, last close", payload(1.0, 1.2, 0.9, 1.1), payload(1.05, 1.3, 1.0, 1.25), 1.0,
       1.25},
      {"equal microseconds without sequences",
       payload(1.0, 1.2, 0.9, 1.1, {{"open_tick_us", 100}, {"close_tick_us", 200}}),
       payload(1.05, 1.3, 1.0, 1.25, {{"open_tick_us", 100}, {"close_tick_us", 200}}), 1.0, 1.25},
      {"equal microseconds, sequences 5 and 4",
       payload(1.0, 1.2, 0.9, 1.1,
               {{"open_tick_us", 100}, {"open_tick_seq", 5}, {"close_tick_us", 200}, {"close_tick_seq", 5}}),
       payload(1.05, 1.3, 1.0, 1.25,
               {{"open_tick_us", 100}, {"open_tick_seq", 4}, {"close_tick_us", 200}, {"close_tick_seq", 4}}),
       1.05, 1.1},
      {"late incoming keeps nothing of its open",
       payload(1.0, 1.2, 0.9, 1.1, {{"open_tick_us", 100}, {"close_tick_us", 300}}),
       payload(1.05, 1.3, 1.0, 1.25, {{"open_tick_us", 200}, {"close_tick_us", 250}}), 1.0, 1.1},
      {"unconfirmed without tick times keeps a timed close", payload(1.0, 1.2, 0.9, 1.1, {{"close_tick_us", 300}}),
       payload(1.05, 1.3, 1.0, 1.25), 1.0, 1.1},
      {"confirmed without tick times overrides it", payload(1.0, 1.2, 0.9, 1.1, {{"close_tick_us", 300}}),
       payload(1.05, 1.3, 1.0, 1.25, {{"confirmed", true}}), 1.0, 1.25},
      {"only the incoming close is timed", payload(1.0, 1.2, 0.9, 1.1),
       payload(1.05, 1.3, 1.0, 1.25, {{"tick_time_us", 400}}), 1.0, 1.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json merged = _aggregate_ohlc_payload_bar(&c.existing, &c.incoming);
    // Long and short names must agree after a merge, since a reader may use either one. High and
    // low ignore tick order: the larger of 1.2 and 1.3, the smaller of 0.9 and 1.0.
    EXPECT_DOUBLE_EQ(merged["open"].get<double>(), c.open);
    EXPECT_DOUBLE_EQ(merged["o"].get<double>(), c.open);
    EXPECT_DOUBLE_EQ(merged["close"].get<double>(), c.close);
    EXPECT_DOUBLE_EQ(merged["c"].get<double>(), c.close);
    EXPECT_DOUBLE_EQ(merged["high"].get<double>(), 1.3);
    EXPECT_DOUBLE_EQ(merged["low"].get<double>(), 0.9);

    // The feed's own bars follow the same rules.
    auto ex = coerce_bar_at(c.existing, T);
    auto in = coerce_bar_at(c.incoming, T);
    // Stops the test here if either bar is empty, because both are dereferenced below.
    ASSERT_TRUE(ex && in);
    auto copy_ticks = [](const Json& from, LiveFeedBar& to) {
      // Pairs each JSON name with the member it fills and the flag that marks it present. Value
      // and flag have to be set together, as a plain 0 in the member would not show whether the
      // payload carried it.
      const std::pair<const char*, std::pair<std::int64_t LiveFeedBar::*, LiveFeedBar::Member>> fields[] = {
          {"open_tick_us", {&LiveFeedBar::open_tick_us, LiveFeedBar::HAS_OPEN_TICK_US}},
          {"open_tick_seq", {&LiveFeedBar::open_tick_seq, LiveFeedBar::HAS_OPEN_TICK_SEQ}},
          {"close_tick_us", {&LiveFeedBar::close_tick_us, LiveFeedBar::HAS_CLOSE_TICK_US}},
          {"close_tick_seq", {&LiveFeedBar::close_tick_seq, LiveFeedBar::HAS_CLOSE_TICK_SEQ}},
          {"tick_time_us", {&LiveFeedBar::tick_time_us, LiveFeedBar::HAS_TICK_TIME_US}},
      };
      for (const auto& [name, f] : fields) {
        if (from.contains(name)) {
          to.*(f.first) = from[name].get<std::int64_t>();
          to.set_flag(f.second);
        }
      }
      if (from.contains("confirmed")) {
        to.confirmed = from["confirmed"].get<bool>();
        to.set_flag(LiveFeedBar::HAS_CONFIRMED);
      }
    };
    copy_ticks(c.existing, *ex);
    copy_ticks(c.incoming, *in);
    const LiveFeedBar own = _aggregate_internal_ohlc_bar(&*ex, &*in);
    EXPECT_DOUBLE_EQ(own.open, c.open);
    EXPECT_DOUBLE_EQ(own.close, c.close);
    EXPECT_DOUBLE_EQ(own.high, 1.3);
    EXPECT_DOUBLE_EQ(own.low, 0.9);
  }
}

TEST(LiveFeedMerge, PayloadBarsOfDifferentTimesAndExtremes) {
  const Json a = payload(1.0, 1.1, 0.9, 1.05, {{"volume", 3}});
  Json b = payload(1.2, 1.25, 1.15, 1.22);
  b["time"] = T + 60;
  // Bars of different times are never blended: the incoming one is returned whole. With one side
  // null, the other comes back unchanged.
  EXPECT_EQ(_aggregate_ohlc_payload_bar(&a, &b), b);
  EXPECT_EQ(_aggregate_ohlc_payload_bar(nullptr, &b), b);
  EXPECT_EQ(_aggregate_ohlc_payload_bar(&a, nullptr), a);

  // A high below the opens and closes (a sloppy server) is lifted to them;
  // non-price members come from the incoming bar.
  const Json low_high = payload(1.0, 0.5, 0.9, 1.4, {{"volume", 3}});
  const Json next = payload(1.1, 0.6, 0.95, 1.3, {{"volume", 7}, {"confirmed", false}});
  const Json merged = _aggregate_ohlc_payload_bar(&low_high, &next);
  // The highs are only 0.5 and 0.6, so 1.4 can come only from the first bar's close. Volume is
  // replaced, not summed: 7, not 10.
  EXPECT_DOUBLE_EQ(merged["high"].get<double>(), 1.4);
  EXPECT_DOUBLE_EQ(merged["h"].get<double>(), 1.4);
  EXPECT_DOUBLE_EQ(merged["low"].get<double>(), 0.9);
  EXPECT_EQ(merged["volume"], 7);
  EXPECT_EQ(merged["confirmed"], false);

  const Json m1{{"type", "chart_update"}, {"symbol", "EURUSD"}, {"seq", 1}, {"bar", a}};
  const Json m2{{"type", "chart_update"}, {"symbol", "EURUSD"}, {"seq", 2}, {"bar", payload(1.02, 1.3, 1.0, 1.2)}};
  // The envelope, here seq, comes from the later message while the two bars are merged by the
  // rules above. A second message that is not an object leaves the first as it was.
  const Json both = _aggregate_chart_update_message(&m1, &m2);
  EXPECT_EQ(both["seq"], 2);
  EXPECT_DOUBLE_EQ(both["bar"]["open"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(both["bar"]["close"].get<double>(), 1.2);
  EXPECT_DOUBLE_EQ(both["bar"]["high"].get<double>(), 1.3);
  const Json not_object = "x";
  EXPECT_EQ(_aggregate_chart_update_message(&m1, &not_object), m1);
}

TEST(LiveFeedMerge, BarZeroUpdate) {
  const LiveFeedBar bar0 = feed_bar(T, 1.0, 1.1, 0.9, 1.05);
  const LiveFeedBar older = feed_bar(T - 60, 1.0, 1.0, 1.0, 1.0);
  const LiveFeedBar same = feed_bar(T, 1.2, 1.3, 0.8, 1.25);
  const LiveFeedBar newer = feed_bar(T + 60, 1.3, 1.3, 1.3, 1.3);
  const LiveFeedBar timeless = feed_bar(0, 1.3, 1.3, 1.3, 1.3);
  // An empty result means bar zero stays as it is; older, timeless and null candidates all give
  // that. A newer bar replaces it outright, and with no bar zero yet even the older one is
  // accepted.
  EXPECT_FALSE(_canonical_live_bar0_update(&bar0, &older));
  EXPECT_FALSE(_canonical_live_bar0_update(&bar0, &timeless));
  EXPECT_FALSE(_canonical_live_bar0_update(&bar0, nullptr));
  EXPECT_EQ(_canonical_live_bar0_update(&bar0, &newer), newer);
  EXPECT_EQ(_canonical_live_bar0_update(nullptr, &older), older);
  // At the same time the two are merged: the first open 1.0 and last close 1.25 stay, and the
  // range widens to 1.3 and 0.8.
  const auto merged = _canonical_live_bar0_update(&bar0, &same);
  ASSERT_TRUE(merged);
  EXPECT_DOUBLE_EQ(merged->open, 1.0);
  EXPECT_DOUBLE_EQ(merged->close, 1.25);
  EXPECT_DOUBLE_EQ(merged->high, 1.3);
  EXPECT_DOUBLE_EQ(merged->low, 0.8);
}

TEST(LiveFeedBuckets, AlignmentAndTickBuckets) {
  struct Case {
    const char* name;
    std::int64_t ts, span, anchor;
    std::int64_t expected;
  };
  // The bucket is the time less its distance past the anchor, modulo the span: 1000 - 30 = 970,
  // 970 mod 60 = 10, so 990. For 20 with anchor 50 the distance is -30, which must wrap to 30 and
  // give -10; the plain C++ remainder would give 50, a bucket that opens after its own tick. A
  // zero span returns 0, as there is nothing to divide by.
  const std::vector<Case> align = {
      {"anchor phase 30 on M1", 1000, 60, 30, 990},
      {"anchor phase 30 on M5", 1000, 300, 30, 930},
      {"time on the phase", 990, 60, 30, 990},
      {"time just before the phase", 989, 60, 30, 930},
      {"time before the first phase: modulo toward minus infinity", 20, 60, 50, -10},
      {"no anchor floors to the span", 1000, 60, 0, 960},
      {"negative anchor counts as none", 1000, 60, -30, 960},
      {"zero time", 0, 60, 30, 0},
      {"zero span", 1000, 0, 30, 0},
  };
  for (const auto& c : align) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_align_bucket_to_anchor(c.ts, c.span, c.anchor), c.expected);
  }
  const std::int64_t day = 1'700'006'400;  // a UTC midnight
  const std::int64_t at_22_13_20 = day + 22 * 3600 + 13 * 60 + 20;
  // With an offset of 7200 the tick falls at 00:13:20 of the next broker day, which opened at
  // 22:00 UTC. Without the offset the day opens at UTC midnight.
  EXPECT_EQ(_resolve_tick_bucket_open_time(at_22_13_20, 86400, 0, 7200), day + 22 * 3600);
  EXPECT_EQ(_resolve_tick_bucket_open_time(at_22_13_20, 86400), day);
  // An anchor takes effect even when an offset is given: the result is 990, where flooring to the
  // minute would give 960.
  EXPECT_EQ(_resolve_tick_bucket_open_time(1000, 60, 30, 7200), 990);
  EXPECT_EQ(_resolve_tick_bucket_open_time(0, 60, 30, 0), 0);
}

TEST(LiveFeedThresholds, TickFallbackAndStaleness) {
  struct Fallback {
    const char* name;
    bool loaded;
    double last, now, after;
    bool expected;
  };
  // The fallback starts once the silence reaches the wait, the limit included: 100 - 97.5 is
  // exactly 2.5. A wait of 0.1 is raised to 0.5, whereas 0 selects 2.5, so 2 s of quiet is not
  // enough there. A last push of 0 means none has come and needs no wait, but a chart that is not
  // loaded never falls back.
  const std::vector<Fallback> fallbacks = {
      {"not loaded", false, 0.0, 100.0, 2.5, false},
      {"loaded, never pushed", true, 0.0, 100.0, 2.5, true},
      {"quiet 1 s", true, 99.0, 100.0, 2.5, false},
      {"quiet 2.5 s", true, 97.5, 100.0, 2.5, true},
      {"short setting still waits 0.5 s", true, 99.6, 100.0, 0.1, false},
      {"short setting after 0.5 s", true, 99.5, 100.0, 0.1, true},
      {"zero setting means 2.5 s", true, 98.0, 100.0, 0.0, false},
  };
  for (const auto& c : fallbacks) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_stream_chart_needs_tick_fallback(c.loaded, c.last, c.now, c.after), c.expected);
  }
  struct Stale {
    const char* tf;
    bool ticking;
    double seconds;
  };
  // Without ticks a chart is stale after three bar lengths: 3 x 60 for M1, 3 x 604800 for W1.
  // Unknown or empty names count as one minute and give 180. While ticks arrive the limit is 5 s
  // for M1 and H1 alike.
  const std::vector<Stale> stale = {{"M1", false, 180.0}, {"M1", true, 5.0},      {"m5", false, 900.0},
                                    {"H1", false, 10800.0}, {"H1", true, 5.0},   {"W1", false, 1814400.0},
                                    {"X7", false, 180.0},   {"", false, 180.0}};
  for (const auto& c : stale) {
    SCOPED_TRACE(std::string(c.tf) + (c.ticking ? " ticking" : ""));
    EXPECT_DOUBLE_EQ(_stream_chart_sync_stale_threshold_sec(QString::fromLatin1(c.tf), c.ticking), c.seconds);
  }
  EXPECT_EQ(tf_seconds(QStringLiteral("h4")), 14400);
  // MN1 yields 60, so a caller cannot tell it from M1 by this number.
  EXPECT_EQ(tf_seconds(QStringLiteral("MN1")), 60);
}

TEST(LiveFeedCoercion, FullBars) {
  const auto bar = coerce_bar_at(Json{{"o", 0}, {"high", 1.2}, {"l", 0.9}, {"c", 1.1}, {"v", 5}, {"utc_offset", 120}},
                                 T);
  ASSERT_TRUE(bar);
  EXPECT_DOUBLE_EQ(bar->open, 0.0);  // 0 is present, not missing
  EXPECT_DOUBLE_EQ(bar->high, 1.2);
  EXPECT_DOUBLE_EQ(bar->volume, 5.0);
  EXPECT_EQ(bar->utc_offset, 120);
  EXPECT_EQ(bar->utc_offset_sec, 7200);
  // Output uses the long names only, whichever the input had, and includes both forms of the
  // offset: 120 minutes and the 7200 seconds derived from it.
  EXPECT_EQ(bar->to_json(), (Json{{"time", T},
                                  {"open", 0.0},
                                  {"high", 1.2},
                                  {"low", 0.9},
                                  {"close", 1.1},
                                  {"volume", 5.0},
                                  {"utc_offset", 120},
                                  {"utc_offset_sec", 7200}}));

  // One-letter names are read first; long ones fill in.
  const auto mixed = coerce_bar_at(Json{{"o", 1.0}, {"open", 9.0}, {"h", 1.0}, {"l", 1.0}, {"close", 1.0}}, T);
  ASSERT_TRUE(mixed);
  EXPECT_DOUBLE_EQ(mixed->open, 1.0);
  EXPECT_DOUBLE_EQ(mixed->volume, 0.0);
  // The flag, not the number, tells that no offset was sent, since 0 is itself a valid offset.
  EXPECT_FALSE(mixed->has(LiveFeedBar::HAS_UTC_OFFSET_SEC));

  // Two kinds of failure are kept apart. A missing or null price, or a zero time, gives no bar; a
  // value of the wrong type throws, even text that reads as a number such as "1.0". Volume may be
  // left out and becomes 0, but unreadable volume throws too.
  EXPECT_FALSE(coerce_bar_at(Json{{"o", 1.0}, {"h", 1.0}, {"l", 1.0}}, T));
  EXPECT_FALSE(coerce_bar_at(Json{{"o", 1.0}, {"h", 1.0}, {"l", 1.0}, {"c", nullptr}}, T));
  EXPECT_FALSE(coerce_bar_at(Json{{"o", 1.0}, {"h", 1.0}, {"l", 1.0}, {"c", 1.0}}, 0));
  EXPECT_THROW(coerce_bar_at(Json{{"o", "1.0"}, {"h", 1.0}, {"l", 1.0}, {"c", 1.0}}, T), LiveFeedBarError);
  EXPECT_THROW(coerce_bar_at(Json{{"o", 1.0}, {"h", 1.0}, {"l", 1.0}, {"c", 1.0}, {"v", "many"}}, T),
               LiveFeedBarError);
}

TEST(LiveFeedCoercion, PartialBarsCompletedFromBarZero) {
  const LiveFeedBar previous = feed_bar(T - 60, 1.0, 1.3, 0.9, 1.2);
  // Stands in for the stored offset and returns one hour, which is used when the payload has none
  // of its own.
  auto no_offset = [] { return std::int64_t{3600}; };
  // Bar zero is a minute older here, so only its close carries over, as the new open. High and low
  // then span 1.2 and 1.25; the old range of 1.3 and 0.9 is not inherited.
  const auto only_close = coerce_bar_partial_at(Json{{"c", 1.25}}, T, &previous, no_offset);
  ASSERT_TRUE(only_close);
  EXPECT_DOUBLE_EQ(only_close->open, 1.2);  // previous close
  EXPECT_DOUBLE_EQ(only_close->high, 1.25);
  EXPECT_DOUBLE_EQ(only_close->low, 1.2);
  EXPECT_EQ(only_close->utc_offset_sec, 3600);

  const LiveFeedBar same = feed_bar(T, 1.0, 1.4, 0.8, 1.2);
  // Bar zero has the same time, so it supplies the missing close and low. The open also comes out
  // as its close, 1.2, not its open of 1.0, and the payload's 1.5 extends the high beyond 1.4.
  const auto no_close = coerce_bar_partial_at(Json{{"h", 1.5}}, T, &same, no_offset);
  ASSERT_TRUE(no_close);
  EXPECT_DOUBLE_EQ(no_close->close, 1.2);
  EXPECT_DOUBLE_EQ(no_close->open, 1.2);
  EXPECT_DOUBLE_EQ(no_close->high, 1.5);
  EXPECT_DOUBLE_EQ(no_close->low, 0.8);

  // A close is borrowed only from a bar of the same time; with an older one there is no price to
  // build on and no bar results.
  EXPECT_FALSE(coerce_bar_partial_at(Json{{"h", 1.5}}, T, &previous, no_offset));
  EXPECT_FALSE(coerce_bar_partial_at(Json{{"c", 1.5}}, 0, &previous, no_offset));
  // With no bar zero the close is the only price known, so it also becomes the open.
  const auto alone = coerce_bar_partial_at(Json{{"c", 1.5}, {"utc_offset", 60}}, T, nullptr, no_offset);
  ASSERT_TRUE(alone);
  EXPECT_DOUBLE_EQ(alone->open, 1.5);
  EXPECT_EQ(alone->utc_offset_sec, 3600);
}

}  // namespace
}  // namespace orvanta::ws_feed
