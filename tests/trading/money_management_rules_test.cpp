/*
 * Checks the rules that turn loosely typed input, such as saved settings, position comments and
 * broker replies, into the plain values money management works with, and the sums done on them.
 * Each test passes literal input to free functions and shares no state with the others. Much of it
 * pins the fallbacks: which input counts as unset, which is clamped, and which yields no result.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "trading/money_management_rules.h"

namespace orvanta {
namespace {

TEST(MoneyManagementSettings, FlattensTheStoredRecord) {
  struct Case {
    const char* name;
    const char* text;
    const char* mode;
    double risk;
    bool trail;
    double trail_value;
    bool rr;
    int candles;
  };
  // Text that is empty, broken or not an object gives the defaults. For the candles, 0 counts as
  // unset and gives 3, -4 counts as set and is raised to 1, 7.9 is cut to 7, and the text "2.5" is
  // no whole number and gives 3.
  const Case cases[] = {
      {"nothing saved", "", "fixed", 0, false, 0, true, 3},
      {"not json", "{nope", "fixed", 0, false, 0, true, 3},
      {"a list", "[1,2]", "fixed", 0, false, 0, true, 3},
      {"percent with blanks and case",
       R"({"risk_mode":" Percent ","risk":{"fixed":{"value":5},"percent":{"value":1.5,"boost":10}}})", "percent",
       1.5, false, 0, true, 3},
      {"another word reads fixed", R"({"risk_mode":"lots","risk":{"fixed":{"value":25},"percent":{"value":2}}})",
       "fixed", 25, false, 0, true, 3},
      {"trail {} falls back to risk_free",
       R"({"defaults":{"trail":{},"risk_free":{"enabled":true,"value":1.5}}})", "fixed", 0, true, 1.5, true, 3},
      {"trail wins when set",
       R"({"defaults":{"trail":{"enabled":true,"value":2},"risk_free":{"enabled":false,"value":1.5}}})", "fixed",
       0, true, 2, true, 3},
      {"candles 0", R"({"defaults":{"auto_rr":{"enabled":false,"candles":0}}})", "fixed", 0, false, 0, false, 3},
      {"candles -4", R"({"defaults":{"auto_rr":{"candles":-4}}})", "fixed", 0, false, 0, true, 1},
      {"candles 7.9", R"({"defaults":{"auto_rr":{"candles":7.9}}})", "fixed", 0, false, 0, true, 7},
      {"candles text 2.5", R"({"defaults":{"auto_rr":{"candles":"2.5"}}})", "fixed", 0, false, 0, true, 3},
      {"defaults not an object", R"({"defaults":7,"risk":"x"})", "fixed", 0, false, 0, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The risk value is read from the branch its mode names, so "percent" takes 1.5 and leaves the
    // fixed 5 alone. An unknown mode becomes fixed before that choice is made.
    const MoneyManagementFlatSettings s = _money_management_flat_settings_from_text(QString::fromUtf8(c.text));
    EXPECT_EQ(s.risk_mode, QString::fromLatin1(c.mode));
    EXPECT_DOUBLE_EQ(s.risk_value, c.risk);
    EXPECT_EQ(s.trail_enabled, c.trail);
    EXPECT_DOUBLE_EQ(s.trail_value, c.trail_value);
    EXPECT_EQ(s.auto_rr_enabled, c.rr);
    EXPECT_EQ(s.auto_rr_candles, c.candles);
    // These four hold for every case in the table, whatever the text says.
    EXPECT_FALSE(s.default_tp_enabled);
    EXPECT_FALSE(s.auto_exit_enabled);
    EXPECT_TRUE(s.auto_exit_rows.empty());
    EXPECT_TRUE(s.auto_rr_remove_after_close);
  }
}

TEST(MoneyManagementSettings, AutomaticExitsStayOffAndRawAndLotRiskAreCarried) {
  const MoneyManagementFlatSettings s = _money_management_flat_settings_from_text(QStringLiteral(
      R"({"risk":{"fixed":{"value":10,"lot_risk":3.5}},"auto_exit":{"enabled":true,"rows":[{"r":1}]}})"));
  // The saved record asks for automatic exits with one row, but the flat settings report them off
  // and without rows; the request survives only in raw.
  EXPECT_FALSE(s.auto_exit_enabled);
  EXPECT_EQ(s.auto_exit_round_mode, QStringLiteral("round_high"));
  EXPECT_TRUE(s.auto_exit_rows.empty());
  EXPECT_DOUBLE_EQ(s.lot_risk, 3.5);
  EXPECT_TRUE(s.raw.contains("auto_exit"));
}

TEST(MoneyManagementRules, OpenKindFromComment) {
  // The kind must end as a whole word: a following letter or underscore spoils it, a slash does
  // not. The search goes on after a spoilt hit, so "orvanta-magicx orvanta-magic" still gives
  // magic. Manual is not among the kinds and reads as empty.
  const std::pair<const char*, const char*> cases[] = {
      {"ORVANTA-Magic", "magic"},         {"orvanta-magics", ""},     {"tag orvanta-classic/1", "classic"},
      {"Orvanta-manual", ""},             {"  Orvanta-parallel ", "parallel"}, {"", ""},
      {"x orvanta-magicx orvanta-magic", "magic"}, {"orvanta-classic_2", ""},
  };
  for (const auto& [comment, kind] : cases) {
    SCOPED_TRACE(comment);
    EXPECT_EQ(_extract_open_trade_kind_from_comment(QString::fromLatin1(comment)), QString::fromLatin1(kind));
  }
}

TEST(MoneyManagementRules, PositionUid) {
  // Without an account key the fixed word "ticket" takes its place.
  EXPECT_EQ(_mm_position_uid(QString(), Json(55)), QStringLiteral("ticket:55"));
  EXPECT_EQ(_mm_position_uid(QStringLiteral("  trade-account:orvanta:demo:7 "), Json("12")),
            QStringLiteral("trade-account:orvanta:demo:7:12"));
  // A ticket that does not read as a number becomes 0.
  EXPECT_EQ(_mm_position_uid(QStringLiteral("a"), Json("x")), QStringLiteral("a:0"));
}

TEST(MoneyManagementRules, PersistableStateDropsVolatileFields) {
  Json state = Json::object();
  // A state made of nothing but volatile fields must come out empty, which proves that each listed
  // field is dropped.
  for (const char* f : mm_volatile_state_fields()) state[f] = 1;
  EXPECT_TRUE(_mm_persistable_position_state(state).empty());
  state["uid"] = "a:1";
  // Fields are dropped by name, not by value, so a null initial_tp has to be kept as null.
  state["initial_tp"] = nullptr;
  const Json kept = _mm_persistable_position_state(state);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept.at("initial_tp").is_null());
  for (const char* f : mm_volatile_state_fields()) EXPECT_FALSE(kept.contains(f)) << f;
  EXPECT_TRUE(_mm_persistable_position_state(Json::array()).empty());
}

TEST(MoneyManagementRules, VolumeCandidatesAndChoice) {
  struct Case {
    const char* name;
    double target, vmin, vmax, step;
    std::vector<double> candidates;
    double target_risk, per_lot;
    double volume, actual;
  };
  // Candidates are the steps around the target, clamped to the limits, plus both limits. For 0.237
  // the steps below and above are 23 and 24, and one more on each side gives 0.22 to 0.25. The
  // choice is the largest volume whose risk stays within the target: 0.23 risks 230 of 237, while
  // 0.24 would risk 240. If even the minimum risks too much, the minimum is taken, as with 0.1
  // lots risking 100 against 50.
  const Case cases[] = {
      {"0.237 at 1000 per lot", 0.237, 0.01, 100, 0.01, {0.01, 0.22, 0.23, 0.24, 0.25, 100}, 237, 1000, 0.23, 230},
      {"below the minimum", 0.05, 0.1, 50, 0.1, {0.1, 0.2, 50}, 50, 1000, 0.1, 100},
      {"above the maximum", 3, 0.01, 2, 0.01, {0.01, 2}, 300, 100, 2, 200},
      {"all-zero limits", 1, 0, 0, 0, {0.01, 0.99, 1}, 100, 100, 1, 100},
      {"0.015 snaps down", 0.015, 0.01, 100, 0.01, {0.01, 0.02, 0.03, 100}, 15, 1000, 0.01, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> got = _volume_candidates_for_target(c.target, c.vmin, c.vmax, c.step);
    // Stops the test on a size mismatch, since the loop below indexes both lists alike.
    ASSERT_EQ(got.size(), c.candidates.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.candidates[i], 1e-12) << i;
    const std::optional<VolumeChoice> ch =
        _choose_volume_for_risk(c.target, c.target_risk, c.per_lot, c.vmin, c.vmax, c.step);
    ASSERT_TRUE(ch.has_value());
    EXPECT_NEAR(ch->volume, c.volume, 1e-12);
    EXPECT_NEAR(ch->actual_risk, c.actual, 1e-9);
    // The target is reported as asked, before clamping: 3 stays 3 even when only 2 lots can be
    // chosen.
    EXPECT_DOUBLE_EQ(ch->target_volume, c.target);
  }
  // A zero volume, a risk that is not a number or a zero risk per lot yields no choice at all, not
  // the minimum volume.
  EXPECT_FALSE(_choose_volume_for_risk(0, 10, 10, 0.01, 1, 0.01));
  EXPECT_FALSE(_choose_volume_for_risk(1, NAN, 10, 0.01, 1, 0.01));
  EXPECT_FALSE(_choose_volume_for_risk(1, 10, 0, 0.01, 1, 0.01));
}

TEST(MoneyManagementRules, ChoiceToleranceAndDecimals) {
  // 1e-10 above a target of 10 is within ε (1e-8 there).
  const std::optional<VolumeChoice> ch = _choose_volume_for_risk(1.0, 10.0, 10.0 + 1e-10, 0.01, 100, 0.01);
  ASSERT_TRUE(ch);
  // Without the tolerance, 1.0 lot would count as just over the target and 0.99 would be chosen
  // instead.
  EXPECT_DOUBLE_EQ(ch->volume, 1.0);
  EXPECT_EQ(_volume_decimals_from_step(0.01), 2);
  EXPECT_EQ(_volume_decimals_from_step(0.5), 1);
  EXPECT_EQ(_volume_decimals_from_step(1), 0);
  // A step too fine to be shown gives 0 decimals, the same as a whole-lot step.
  EXPECT_EQ(_volume_decimals_from_step(1e-11), 0);
}

TEST(MoneyManagementRules, RiskMoney) {
  SymbolTradeMath tick;
  tick.tick_size = 0.00001;
  tick.tick_value = 1;
  SymbolTradeMath contract;
  contract.trade_contract_size = 100000;
  const SymbolTradeMath neither;
  // Both ways to the money agree for half a lot: 0.002 is 200 ticks of value 1, so 200 * 0.5 =
  // 100, and 0.002 * 100000 * 0.5 = 100. With neither kind of data the money is 0, but the
  // distance is still reported.
  struct Case {
    const char* name;
    SymbolTradeMath math;
    double money;
  };
  for (const Case& c : {Case{"tick data", tick, 100}, Case{"contract only", contract, 100},
                        Case{"neither", neither, 0}}) {
    SCOPED_TRACE(c.name);
    const auto [money, distance] = _mm_compute_risk_money(1.10000, 1.09800, 0.5, c.math);
    EXPECT_NEAR(money, c.money, 1e-6);
    EXPECT_NEAR(distance, 0.002, 1e-12);
  }
  // An entry equal to the stop, or a volume that is not a number, gives zero for both parts,
  // distance included.
  EXPECT_EQ(_mm_compute_risk_money(1.1, 1.1, 1, tick), std::make_pair(0.0, 0.0));
  EXPECT_EQ(_mm_compute_risk_money(1.1, 1.0, NAN, tick), std::make_pair(0.0, 0.0));
}

TEST(MoneyManagementRules, ToleranceAndRounding) {
  // A quarter of the point, 0.00001 / 4. Without a point it is a billionth of the price, 2000 *
  // 1e-9, and the result does not fall below 1e-9.
  EXPECT_DOUBLE_EQ(_price_tolerance_from_point(1.1, 0.00001), 0.0000025);
  EXPECT_DOUBLE_EQ(_price_tolerance_from_point(2000, std::nullopt), 0.000002);
  EXPECT_DOUBLE_EQ(_price_tolerance_from_point(1e-6, 1e-12), 1e-9);
  EXPECT_DOUBLE_EQ(*_round_price_for_digits(1.234567, Json(5)), 1.23457);
  // Negative digits and digits that are no number both round to whole units; 4.9 digits are cut to
  // 4.
  EXPECT_DOUBLE_EQ(*_round_price_for_digits(1.234567, Json(-2)), 1.0);
  EXPECT_DOUBLE_EQ(*_round_price_for_digits(1.634567, Json("x")), 2.0);
  EXPECT_DOUBLE_EQ(*_round_price_for_digits(2.5, Json(0)), 2.0);  // half to even
  EXPECT_DOUBLE_EQ(*_round_price_for_digits(1.23456, Json(4.9)), 1.2346);
  EXPECT_FALSE(_round_price_for_digits(std::nullopt, Json(5)));
  EXPECT_FALSE(_round_price_for_digits(NAN, Json(5)));
  EXPECT_DOUBLE_EQ(mm_round_level(0.3, 0), 0.3);  // rounding to 0 keeps the level
}

TEST(MoneyManagementRules, SymbolMathFromReplies) {
  const Json info = {{"digits", 5}, {"point", 0.00001}, {"trade_tick_size", 0.00001}, {"trade_tick_value", 1.0},
                     {"trade_contract_size", 100000}, {"volume_step", 0.01}, {"volume_min", 0.01},
                     {"volume_max", 50}};
  // The costs reply brings its own symbol_info, whose digits and point win over those of the first
  // reply. The commission arrives negative and is stored as a positive cost.
  const Json costs = {{"commission_per_lot", -7.0},
                      {"symbol_info", {{"digits", 3}, {"point", 0.001}, {"trade_tick_value", 0.0}}}};
  const SymbolTradeMath m = symbol_trade_math_from_replies(info, costs);
  EXPECT_EQ(m.digits, 3);
  EXPECT_DOUBLE_EQ(m.point, 0.001);
  EXPECT_DOUBLE_EQ(m.tick_value, 1.0);  // a zero from the costs does not win
  EXPECT_DOUBLE_EQ(m.commission_per_lot, 7.0);
  // The costs say nothing about the maximum, so the value of the first reply stands.
  EXPECT_DOUBLE_EQ(m.volume_max, 50);
  // With no replies at all the volume limits still get usable values, while digits and point stay
  // 0.
  const SymbolTradeMath none = symbol_trade_math_from_replies(Json(), Json());
  EXPECT_EQ(none.digits, 0);
  EXPECT_DOUBLE_EQ(none.point, 0);
  EXPECT_DOUBLE_EQ(none.volume_step, 0.01);
  EXPECT_DOUBLE_EQ(none.volume_min, 0.01);
  EXPECT_DOUBLE_EQ(none.volume_max, 100);
}

TEST(MoneyManagementRules, AutoRrCandlesFrom) {
  EXPECT_EQ(_mm_auto_rr_candles_from(Json()), 3);
  EXPECT_EQ(_mm_auto_rr_candles_from(Json(0)), 3);
  EXPECT_EQ(_mm_auto_rr_candles_from(Json("5")), 5);
  // The second argument is the fallback for unreadable input; its 0 counts as unset as well, so
  // the built-in 3 is used.
  EXPECT_EQ(_mm_auto_rr_candles_from(Json("x"), Json(0)), 3);
  // A negative count is taken as set and raised to the lowest allowed, 1.
  EXPECT_EQ(_mm_auto_rr_candles_from(Json(-2)), 1);
}

}  // namespace
}  // namespace orvanta
