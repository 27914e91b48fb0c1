/*
 * Pins the demo broker's text, number, rounding and money helpers to fixed results. Each test
 * calls free functions with literal input and keeps nothing between tests, so the order of the
 * tests does not matter. The money tests take their contract sizes, steps and tick values from the
 * default symbol specs, so a changed default shows up here as a changed margin, profit or volume.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "trading/demo/demo_money.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo {
namespace {

// Dereferences the optional unchecked, so pass only symbols that have a default spec; EURGBP, for
// one, has none.
DemoSymbolSpec spec_of(const char* symbol) { return *_default_spec(QString::fromLatin1(symbol)); }

TEST(DemoSessionText, MakesParsesAndRecognisesSessions) {
  EXPECT_EQ(make_demo_session(" 77 "), "demo:77");
  EXPECT_EQ(make_demo_session("   "), "");
  EXPECT_EQ(make_demo_session(""), "");
  // Blanks are dropped on both sides of the number as well as around the whole text, and the
  // prefix matches in any case.
  EXPECT_EQ(parse_demo_account_no("  DEMO: 77  "), "77");
  EXPECT_EQ(parse_demo_account_no("demo:"), "");
  EXPECT_EQ(parse_demo_account_no("mt5:77"), "");
  EXPECT_TRUE(is_demo_session("Demo:1"));
  // A prefix without a number still counts as a demo session, although parsing it yields an empty
  // account number.
  EXPECT_TRUE(is_demo_session("  demo:"));
  EXPECT_FALSE(is_demo_session("session-1"));
}

TEST(DemoSymbolText, CanonicalSymbolsAndStoreAliases) {
  EXPECT_EQ(_canonical_display_symbol(":EURUSD"), "EURUSD");
  EXPECT_EQ(_canonical_display_symbol(" fx:eurusd "), "EURUSD");
  EXPECT_EQ(_canonical_display_symbol("xauusd"), "XAUUSD");
  // The list is compared in order: the full upper-case form, the bare symbol, then the bare symbol
  // with a colon. Without a prefix the first two coincide and appear once.
  EXPECT_EQ(_db_symbol_aliases("fx:eurusd"), (QStringList{"FX:EURUSD", "EURUSD", ":EURUSD"}));
  EXPECT_EQ(_db_symbol_aliases("EURUSD"), (QStringList{"EURUSD", ":EURUSD"}));
  EXPECT_TRUE(_db_symbol_aliases(" : ").isEmpty());
}

TEST(DemoSymbolText, TimeframeSeconds) {
  // A month counts as 30 days, 30 * 86400 = 2592000, and MN3 is three of them. A missing or zero
  // count reads as one, so M and M0 give 60, while text that is no timeframe gives the huge
  // 1000000000.
  const struct {
    const char* code;
    std::int64_t seconds;
  } cases[] = {{"M1", 60},      {"m15", 900},     {"H4", 14400},         {"D1", 86400},
               {"W1", 604800},  {"MN", 2592000},  {"MN1", 2592000},      {"MN3", 3 * 2592000},
               {"M", 60},       {"M0", 60},       {"", 1000000000},      {"TICK", 1000000000},
               {"M1.5", 1000000000}, {"H", 3600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(_timeframe_seconds(QString::fromLatin1(c.code)), c.seconds);
  }
}

TEST(DemoNumbers, LenientReadingOfRowAndCallerValues) {
  EXPECT_EQ(_safe_float(Json("1.5")), 1.5);
  EXPECT_EQ(_safe_float(Json("abc"), 7.0), 7.0);
  EXPECT_EQ(_safe_float(Json(), 3.0), 3.0);
  EXPECT_EQ(_safe_int(Json("12.9")), 12);
  // Cut towards zero, not floored: -3.7 gives -3 where a floor would give -4.
  EXPECT_EQ(_safe_int(Json(-3.7)), -3);
  EXPECT_EQ(_safe_int(Json("x"), 5), 5);
  EXPECT_EQ(_deal_reason_key(Json(5)), "tp");
  EXPECT_EQ(_deal_reason_key(Json("4")), "sl");
  EXPECT_EQ(_deal_reason_key(Json("junk")), "manual");
  EXPECT_EQ(_deal_reason_label(Json(4)), "SL");
  EXPECT_EQ(_deal_reason_label(Json(0)), "Manual");
}

TEST(DemoNumbers, PricesRoundHalfToEvenOnTheBinaryValue) {
  EXPECT_EQ(_round_to_digits(1.234567, 5), 1.23457);
  // 0.125 is exact in binary: the tie goes to the even digit.
  EXPECT_EQ(_round_to_digits(0.125, 2), 0.12);
  // Also exact in binary, but here the even neighbour lies above: 0.37 or 0.38 gives 0.38.
  EXPECT_EQ(_round_to_digits(0.375, 2), 0.38);
  // 1.005 is slightly below in binary, so it rounds down (a scaled round would give 1.01).
  EXPECT_EQ(_round_to_digits(1.005, 2), 1.0);
  EXPECT_EQ(_round6(918.18181818), 918.181818);
}

TEST(DemoMoney, VolumeQuantisation) {
  const DemoSymbolSpec eurusd = spec_of("EURUSD");
  // With a step of 0.01, ties go to the even step: 0.025 is 2.5 steps and becomes 2, 0.035 is 3.5
  // and becomes 4. Volumes above the maximum are capped at 100, a minus sign is dropped and NaN
  // gives 0.
  const struct {
    double requested;
    double expected;
  } cases[] = {{0.005, 0.0}, {0.006, 0.01}, {0.015, 0.02}, {0.025, 0.02}, {0.035, 0.04},
               {1.234, 1.23}, {250, 100},   {-0.5, 0.5},   {0, 0},        {NAN, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    // Exact equality on purpose: a result that keeps a trace of binary error from multiplying
    // steps back would fail.
    EXPECT_EQ(_quantize_volume(eurusd, c.requested), c.expected);
  }
  const DemoSymbolSpec dji = spec_of("DJIUSD");
  // The step is 0.1 here, so 0.26 goes up to 0.3 and 0.04 falls to nothing.
  EXPECT_EQ(_quantize_volume(dji, 0.26), 0.3);
  EXPECT_EQ(_quantize_volume(dji, 0.04), 0.0);
}

TEST(DemoMoney, WorkedMarginsAndProfits) {
  // Price times volume times contract size over leverage: 1.1 * 1 * 100000 / 100 = 1100.
  EXPECT_DOUBLE_EQ(_margin_required(1.10000, 1.0, 100, spec_of("EURUSD")), 1100.0);
  EXPECT_DOUBLE_EQ(_margin_required(2000.00, 0.10, 100, spec_of("XAUUSD")), 200.0);
  // USD-base symbols take the price as USD as well.
  EXPECT_DOUBLE_EQ(_margin_required(150.000, 1.0, 100, spec_of("USDJPY")), 150000.0);
  // A leverage of 0 counts as 1, which leaves the full 1.1 * 100000 and avoids a division by zero.
  EXPECT_DOUBLE_EQ(_margin_required(1.1, 1.0, 0, spec_of("EURUSD")), 110000.0);
  EXPECT_EQ(_margin_required(0.0, 1.0, 100, spec_of("EURUSD")), 0.0);

  EXPECT_NEAR(_profit_for_diff(spec_of("EURUSD"), 1.10100 - 1.10000, 1.0), 100.0, 1e-6);
  EXPECT_NEAR(_profit_for_diff(spec_of("EURUSD"), 1.10000 - 1.10100, 0.5), -50.0, 1e-6);
  EXPECT_NEAR(_profit_for_diff(spec_of("XAUUSD"), 2001.00 - 2000.00, 1.0), 100.0, 1e-6);
  // A move of 0.100 is 100 ticks of 0.001, each worth 0.91.
  EXPECT_NEAR(_profit_for_diff(spec_of("USDJPY"), 0.100, 1.0), 91.0, 1e-6);
}

TEST(DemoMoney, DefaultSpecsDeriveTickValues) {
  EXPECT_EQ(spec_of("EURUSD").pip_size(), 0.0001);
  EXPECT_NEAR(spec_of("USDJPY").trade_tick_value(), 0.91, 1e-12);
  EXPECT_NEAR(spec_of("USDCAD").trade_tick_value(), 0.75, 1e-12);
  EXPECT_NEAR(spec_of("BTCUSD").trade_tick_value(), 0.01, 1e-12);
  EXPECT_FALSE(_default_spec("EURGBP"));
}

TEST(DemoSymbolText, SuffixPatternEscapesWildcards) {
  EXPECT_EQ(_suffix_like_pattern("EURUSD"), "%:EURUSD");
  // Underscore and percent are wildcards in LIKE, so they are escaped to match only themselves;
  // the backslash must be doubled because it is the escape sign.
  EXPECT_EQ(_suffix_like_pattern("EUR_USD"), "%:EUR\\_USD");
  EXPECT_EQ(_suffix_like_pattern("%"), "%:\\%");
  EXPECT_EQ(_suffix_like_pattern("A\\B"), "%:A\\\\B");
}

}  // namespace
}  // namespace orvanta::demo
