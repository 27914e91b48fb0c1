/*
 * Checks how candle payloads become a clean, time-ordered series and how bar times map to plot x
 * and back. The first half follows a candle through its stages: conversion from JSON, rounding to
 * the price step, rejection or clipping against recent bars, merging of equal times and the
 * estimate of bar spacing. The second half loads whole series into the view and reads the time
 * index, the zoom limits and the parsed result. Most tests call the view's internal methods
 * directly and run a table of named cases, so a failure names its row through the trace. Price
 * precision and context are view state, so tests that depend on them set them before feeding
 * candles.
 */
#include <QDateTime>
#include <QTimeZone>

#include "chart_fixture.h"
#include "charting/view/candle.h"
#include "charting/view/native_view_box.h"

namespace orvanta::test {
namespace {

using CandleModelTest = ChartTest;

// Prices get a tolerance because clipping computes them (101 + 4.8), while the time must match
// exactly. Volume is not compared.
void expect_near(const Candle& got, const Candle& want) {
  EXPECT_EQ(got.time, want.time);
  EXPECT_NEAR(got.open, want.open, 1e-9);
  EXPECT_NEAR(got.high, want.high, 1e-9);
  EXPECT_NEAR(got.low, want.low, 1e-9);
  EXPECT_NEAR(got.close, want.close, 1e-9);
}

// Conversion is all or nothing: one unreadable price or a time that is not positive yields no
// candle at all. Missing volume, null and empty text are tolerated and become 0, so a rejected row
// and a zero price are different results.
TEST(CandleFromMapping, ConvertsOrRejectsTheWholePayload) {
  struct Case {
    const char* name;
    Json payload;
    std::optional<Candle> want;
  };
  const Json base{{"open", 1.0}, {"high", 2.0}, {"low", 0.5}, {"close", 1.5}, {"volume", 3.0}};
  // Copies the valid base, sets one key and merges extra last, so extra can overwrite a price. The
  // row with close "abc" therefore differs from a valid payload in that one field.
  auto with = [&base](const char* key, Json value, Json extra = Json::object()) {
    Json p = base;
    p[key] = std::move(value);
    p.update(extra);
    return p;
  };
  const Case cases[] = {
      {"text of digits", with("time", "120"), Candle{120, 1.0, 2.0, 0.5, 1.5, 3.0}},
      {"text with a fraction", with("time", "12.5"), std::nullopt},
      {"real time is cut toward zero", with("time", 120.9), Candle{120, 1.0, 2.0, 0.5, 1.5, 3.0}},
      {"zero time", with("time", 0), std::nullopt},
      {"missing time", base, std::nullopt},
      {"negative time", with("time", -5), std::nullopt},
      {"prices as texts", Json{{"time", 60}, {"open", "1.25"}, {"high", " 2 "}, {"low", "1e-1"}, {"close", "1.5"}},
       Candle{60, 1.25, 2.0, 0.1, 1.5, 0.0}},
      {"missing volume is 0", Json{{"time", 60}, {"open", 1}, {"high", 1}, {"low", 1}, {"close", 1}},
       Candle{60, 1.0, 1.0, 1.0, 1.0, 0.0}},
      {"null and empty prices count as 0",
       Json{{"time", 60}, {"open", nullptr}, {"high", ""}, {"low", 0}, {"close", 2}}, Candle{60, 0, 0, 0, 2, 0}},
      {"unreadable price", with("time", 60, Json{{"close", "abc"}}), std::nullopt},
      {"non-finite price", with("time", 60, Json{{"high", "inf"}}), std::nullopt},
      {"boolean price", with("time", 60, Json{{"open", true}}), std::nullopt},
      {"not an object", Json::array({1, 2}), std::nullopt},
      {"other keys ignored", with("time", 60, Json{{"confirmed", true}, {"source", "live"}}),
       Candle{60, 1.0, 2.0, 0.5, 1.5, 3.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Candle::from_mapping(c.payload), c.want);
  }
}

// Rounding goes to a multiple of the minimum move when there is one, then to the decimals. With
// move 0.05, 1.234 is 24.68 moves, which becomes 25 moves or 1.25. Exact halves go to the even
// multiple: 0.25 / 0.5 = 0.5 gives 0, and 0.75 / 0.5 = 1.5 gives 2 moves or 1.0. The double
// nearest 2.675 lies just below the half, hence 2.67.
TEST_F(CandleModelTest, QuantisesToTheMinimumMoveThenThePrecision) {
  struct Case {
    const char* name;
    int precision;
    double move;
    double value;
    double want;
  };
  const Case cases[] = {
      {"five decimals", 5, 0.00001, 1.234567, 1.23457},
      {"no move: decimals only", 2, 0.0, 1.23456, 1.23},
      {"move coarser than decimals", 2, 0.05, 1.234, 1.25},
      {"half goes to even moves", 1, 0.5, 0.25, 0.0},
      {"half goes to even moves, odd side", 1, 0.5, 0.75, 1.0},
      {"zero decimals", 0, 0.0, 1234.6, 1235.0},
      {"binary value below the half", 2, 0.0, 2.675, 2.67},
      {"not a number", 2, 0.01, std::nan(""), 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_price_precision(c.precision, c.move);
    EXPECT_EQ(view_->_quantize_price(c.value), c.want);
  }
}

// Unreadable text falls back to defaults (2 decimals, move 0.01), whereas readable negative
// numbers are raised to 0. A move of 0 then means rounding by decimals only.
TEST_F(CandleModelTest, PrecisionFallsBackWhenUnreadable) {
  view_->set_price_precision(QStringLiteral("x"), QStringLiteral("y"));
  EXPECT_EQ(view_->_price_precision, 2);
  EXPECT_DOUBLE_EQ(view_->_price_min_move, 0.01);
  view_->set_price_precision(-3, -0.5);
  EXPECT_EQ(view_->_price_precision, 0);
  EXPECT_DOUBLE_EQ(view_->_price_min_move, 0.0);
}

// J limits how far open or close may lie from the median close, and W how far a wick may reach
// past the body. Close 125 is 25 away, more than 24, so the bar goes. High 110 over a body top of
// 101 is cut to 101 + 4.8 = 105.8, and low 80 under a body bottom of 100 is raised to 95.2.
TEST_F(CandleModelTest, SanitisingDropsJumpsAndClipsWicks) {
  view_->set_price_precision(2, 0.01);
  // Twenty calm bars: median close 100, median span 0.2 (J = 24, W = 4.8).
  QList<Candle> calm;
  for (int i = 0; i < 20; ++i) calm.append(Candle{60 + i * 60, 100.0, 100.1, 99.9, 100.0, 0.0});
  struct Case {
    const char* name;
    Candle next;
    std::optional<Candle> want;
  };
  const Case cases[] = {
      {"close far off the median is dropped", Candle{5000, 100, 125.5, 99, 125, 0}, std::nullopt},
      {"open far off the median is dropped", Candle{5000, 75, 101, 74, 100, 0}, std::nullopt},
      {"wild high is clipped to body + W", Candle{5000, 100, 110, 99.9, 101, 0}, Candle{5000, 100, 105.8, 99.9, 101, 0}},
      {"wild low is clipped to body - W", Candle{5000, 100, 100.5, 80, 100.2, 0}, Candle{5000, 100, 100.5, 95.2, 100.2, 0}},
      {"high and low widened to the body", Candle{5000, 100, 99, 101, 100.5, 0}, Candle{5000, 100, 100.5, 100, 100.5, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QList<Candle> list = calm;
    list.append(c.next);
    const QList<Candle> out = view_->_sanitize_candle_list(list);
    ASSERT_GE(out.size(), 20);
    // The single-candle path judges against the same reference.
    const auto single = view_->_sanitize_candle(c.next, &calm);
    // A kept bar must be the 21st of the list, and a dropped one must leave the twenty calm bars.
    // The single-candle call has to agree in both outcomes.
    if (c.want) {
      ASSERT_EQ(out.size(), 21);
      expect_near(out.last(), *c.want);
      ASSERT_TRUE(single);
      expect_near(*single, *c.want);
    } else {
      EXPECT_EQ(out.size(), 20);
      EXPECT_FALSE(single);
    }
  }
}

// Without a reference there is nothing to judge a price against, so the first bar of a list has to
// pass whatever its level. The same bar sent as a lone update is measured against the shown
// candles near 1.1 and refused.
TEST_F(CandleModelTest, FirstCandleOfAListIsNeverDroppedButASingleUpdateIs) {
  view_->set_context("EURUSD", "M1");
  view_->set_candles(make_bars(50, 1000, 60, 1.1));
  const Candle far{99999, 150.0, 150.2, 149.9, 150.1, 0.0};
  // Against the shown candles a single update is a jump.
  EXPECT_FALSE(view_->_sanitize_candle(far).has_value());
  // As the first of a fresh list it has no reference and is only quantised.
  const QList<Candle> out = view_->_sanitize_candle_list({far, Candle{100059, 150.1, 150.2, 150.0, 150.1, 0.0}});
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out.first(), far);
  // The second is judged against the first.
  const QList<Candle> jump = view_->_sanitize_candle_list({far, Candle{100059, 10.0, 10.1, 9.9, 10.0, 0.0}});
  // The bar at 10 is far from the accepted 150.1, so only the first bar remains.
  EXPECT_EQ(jump.size(), 1);
}

// The pair holds the median close and the median high-low span. In the newest 240 bars, 120 closes
// are 100 and 120 are 300, so the upper of the two middle values is 300. Each of those bars spans
// 1.0.
TEST_F(CandleModelTest, StatisticsLookAtTheLast240CandlesOnly) {
  view_->set_price_precision(2, 0.01);
  // The 241st-newest close (200) would move the upper median from 300 to 200.
  QList<Candle> list{Candle{60, 200, 200, 200, 200, 0}};
  for (int i = 0; i < 240; ++i) {
    const double p = i % 2 == 0 ? 100.0 : 300.0;
    list.append(Candle{120 + i * 60, p, p + 0.5, p - 0.5, p, 0.0});
  }
  const auto stats = view_->_recent_reference_stats(&list);
  ASSERT_TRUE(stats);
  EXPECT_DOUBLE_EQ(stats->first, 300.0);
  EXPECT_DOUBLE_EQ(stats->second, 1.0);
  const QList<Candle> empty;
  EXPECT_FALSE(view_->_recent_reference_stats(&empty).has_value());
}

// Guards the list version against drifting from its definition, which is to judge each bar against
// those accepted before it. The walk must outlast the window so that old bars also leave the
// statistics.
TEST_F(CandleModelTest, ListSanitisingMatchesJudgingEachAgainstTheAcceptedSoFar) {
  view_->set_price_precision(5, 0.00001);
  // A long walk with spikes and wild wicks, longer than the 240-bar window.
  QList<Candle> list;
  for (const Json& b : make_bars(700, 1000, 60, 1.1, 11)) list.append(*Candle::from_mapping(b));
  for (int i = 30; i < list.size(); i += 47) list[i].close *= 1.2;   // jumps
  for (int i = 11; i < list.size(); i += 31) list[i].high += 0.05;   // wicks
  QList<Candle> expected;
  for (const Candle& c : list) {
    // Only accepted bars join the reference, so a dropped jump cannot shift the median for the
    // bars after it.
    if (const auto clean = view_->_sanitize_candle(c, &expected)) expected.append(*clean);
  }
  const QList<Candle> got = view_->_sanitize_candle_list(list);
  // Proves that some spikes really were dropped; otherwise the equality below would say little
  // about rejection.
  ASSERT_LT(got.size(), list.size());
  EXPECT_EQ(got, expected);
}

// Output is sorted by time, and of two bars with the same time the later in input order replaces
// the earlier rather than being merged with it. The high becomes 4 because the close of 4 exceeds
// its own high of 3.1; the earlier bar's low of 0.5 does not survive.
TEST_F(CandleModelTest, CoalescingKeepsTheLastOfEqualTimesWidened) {
  const QList<Candle> in{Candle{120, 1, 2, 0.5, 1.5, 0}, Candle{60, 1, 1, 1, 1, 0}, Candle{120, 3, 3.1, 2.9, 4, 7}};
  const QList<Candle> out = view_->_coalesce_candles(in);
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0].time, 60);
  EXPECT_EQ(out[1], (Candle{120, 3, 4, 2.9, 4, 7}));
}

// For gaps 60 and 120 the upper middle value is 120. For 60, 60, 180 it is 60, so one long break
// does not stretch the spacing. With no positive gap the H1 context supplies 3600.
TEST_F(CandleModelTest, SpacingIsTheUpperMedianOfPositiveGaps) {
  view_->set_context("EURUSD", "H1");
  auto candles = [](std::initializer_list<qint64> times) {
    QList<Candle> out;
    for (qint64 t : times) out.append(Candle{t, 1, 1, 1, 1, 0});
    return out;
  };
  struct Case {
    const char* name;
    QList<Candle> candles;
    int want;
  };
  const Case cases[] = {
      {"60 60 180", candles({1000, 1060, 1120, 1300}), 60},
      {"60 120", candles({1000, 1060, 1180}), 120},
      {"one candle: the timeframe", candles({1000}), 3600},
      {"no positive gap: the timeframe", candles({1000, 1000}), 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view_->_infer_candle_spacing(c.candles), c.want);
  }
}

qint64 utc(int y, int m, int d, int h) {
  return QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

// Bars sit at x = 0 to 5 whatever the clock time between them, so Friday 21:00 is x = 2 and Monday
// 00:00 is x = 3. Anything that converts between time and x relies on closed hours taking up no
// width.
TEST_F(CandleModelTest, GaplessIndexPutsTheWeekendBetweenNeighbours) {
  view_->set_context("EURUSD", "H1");
  // Friday 2024-03-08 19:00..21:00, then Monday 2024-03-11 00:00..02:00.
  Json bars = Json::array();
  for (qint64 t : {utc(2024, 3, 8, 19), utc(2024, 3, 8, 20), utc(2024, 3, 8, 21), utc(2024, 3, 11, 0),
                   utc(2024, 3, 11, 1), utc(2024, 3, 11, 2)}) {
    bars.push_back(bar(t, 1.1, 1.1005, 1.0995, 1.1002));
  }
  view_->set_candles(bars);
  ASSERT_EQ(view_->_timestamps.size(), 6);
  EXPECT_DOUBLE_EQ(view_->_timeframe_seconds, 3600.0);
  const double friday = view_->_plot_x_for_time(utc(2024, 3, 8, 21));
  const double monday = view_->_plot_x_for_time(utc(2024, 3, 11, 0));
  EXPECT_DOUBLE_EQ(monday - friday, 1.0);
  // Saturday lies in the gap: at most one bar right of Friday, Monday's x.
  EXPECT_DOUBLE_EQ(view_->_plot_x_for_time(utc(2024, 3, 9, 12)), monday);

  // Inside the series an x snaps to a bar, with an exact half going left. Outside it, clamping
  // returns the edge bar, while extrapolating steps by whole hours: x = 7 is two bars past x = 5
  // at 02:00, so 04:00.
  struct Case {
    const char* name;
    double x;
    bool clamp;
    qint64 want;
  };
  const Case cases[] = {
      {"2.5 snaps left", 2.5, true, utc(2024, 3, 8, 21)},
      {"2.51 snaps right", 2.51, true, utc(2024, 3, 11, 0)},
      {"left of the first bar, clamped", -3.0, true, utc(2024, 3, 8, 19)},
      {"left of the first bar, extrapolated", -3.0, false, utc(2024, 3, 8, 16)},
      {"right of the last bar, extrapolated", 7.0, false, utc(2024, 3, 11, 4)},
      {"right of the last bar, clamped", 7.0, true, utc(2024, 3, 11, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view_->_time_for_plot_x(c.x, c.clamp), c.want);
  }
  // Inside the series the continuous time moves by nominal bar lengths.
  EXPECT_DOUBLE_EQ(view_->_time_value_for_plot_x(2.5), static_cast<double>(utc(2024, 3, 8, 21) + 1800));
  // Three hours past the last bar gives 5 + 3 = 8, or 5 when clamped. Two hours before the first
  // bar gives -2.
  EXPECT_DOUBLE_EQ(view_->_plot_x_for_time(utc(2024, 3, 11, 5), false), 8.0);
  EXPECT_DOUBLE_EQ(view_->_plot_x_for_time(utc(2024, 3, 11, 5), true), 5.0);
  EXPECT_DOUBLE_EQ(view_->_plot_x_for_time(utc(2024, 3, 8, 17), false), -2.0);
  // The index belongs to the context it was built for.
  ASSERT_TRUE(view_->_plot_time_index_context_key);
  EXPECT_EQ(view_->_plot_time_index_context_key->first, "EURUSD");
  EXPECT_EQ(view_->_plot_time_index_context_key->second, "H1");
}

// With an empty index, x and time are the same number, and only the whole-second version rounds.
TEST_F(CandleModelTest, WithoutCandlesTimeAndXMapUnchanged) {
  EXPECT_DOUBLE_EQ(view_->_plot_x_for_time(12345.0), 12345.0);
  EXPECT_DOUBLE_EQ(view_->_time_value_for_plot_x(77.5), 77.5);
  EXPECT_EQ(view_->_time_for_plot_x(77.5), 78);
  EXPECT_EQ(view_->_time_for_plot_x(76.5), 76);  // halves to even
}

// The last of the two bars sits at x = 1, so the right limit of 1501 lies 1500 bars beyond it and
// the left limit 120 bars before x = 0. The visible width stays between 24 and 1500 bars.
TEST_F(CandleModelTest, ZoomLimitsFollowTheSeries) {
  view_->set_candles(Json::array({bar(60, 1, 1, 1, 1), bar(120, 1, 1, 1, 1)}));
  const canvas::ViewLimits limits = view_->view_box()->limits();
  EXPECT_DOUBLE_EQ(*limits.xMin, -120.0);
  EXPECT_DOUBLE_EQ(*limits.xMax, 1501.0);
  EXPECT_DOUBLE_EQ(*limits.minXRange, 24.0);
  EXPECT_DOUBLE_EQ(*limits.maxXRange, 1500.0);
}

// Runs the stages together: the entry with an unreadable time is skipped, and the two bars at 300
// become one. The spacing comes from the remaining times 300, 600 and 900, so it is 300 even
// though the M1 context alone would suggest 60.
TEST_F(CandleModelTest, ParseCandlesCleansMergesAndInfersSpacing) {
  view_->set_context("EURUSD", "M1");
  Json bars = Json::array({bar(300, 1.1, 1.2, 1.0, 1.15), bar(600, 1.15, 1.16, 1.14, 1.15), {{"time", "x"}},
                           bar(300, 1.1, 1.3, 1.0, 1.12), bar(900, 1.15, 1.151, 1.149, 1.15)});
  const QList<Candle> out = view_->_parse_candles(bars);
  ASSERT_EQ(out.size(), 3);
  EXPECT_EQ(out[0].time, 300);
  EXPECT_DOUBLE_EQ(out[0].close, 1.12);  // the later duplicate wins
  EXPECT_DOUBLE_EQ(view_->_timeframe_seconds, 300.0);
  // A payload that is not an array gives an empty list rather than an error.
  EXPECT_TRUE(view_->_parse_candles(Json::object()).isEmpty());
}

}  // namespace
}  // namespace orvanta::test
