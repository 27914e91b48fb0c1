// The position actions' rules without a window: the partial-close quantiser
// on the 0.01 grid, its rounding, and the status texts.

#include <gtest/gtest.h>

#include "ui/window/position_action_rules.h"

namespace orvanta::test {
namespace {

// The half is judged on the stored double, not on the decimal as typed. 0.125 and 0.375 are exact
// in binary, so they are true ties and go to the even digit, 0.12 and 0.38. 1.005 is stored
// slightly below the half and so goes down to 1.0.
TEST(PositionActionRules, RoundLotsIsHalfEvenOnTheBinaryValue) {
  struct Case {
    double in, out;
  } cases[] = {{0.125, 0.12},  // an exact tie: to the even digit
               {0.025, 0.03},  // its double lies just above the half
               {0.375, 0.38},  {1.005, 1.0}, {0.333, 0.33}, {2.0, 2.0}, {0.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_DOUBLE_EQ(round_lots(c.in), c.out);
  }
}

// With no mode given, an exact tie goes to the larger close: 0.125 of 0.5 gives 0.13, leaving
// 0.37, where round_lots would give 0.12. The remainder must also be zero or at least the minimum:
// with a minimum of 0.1, closing 0.1 of 0.15 would leave 0.05, so the whole 0.15 is closed.
TEST(PositionActionRules, QuantiserTable) {
  struct Case {
    const char* name;
    double current, request;
    // Matched without regard to case or outer spaces. A named mode yields no value when its result
    // breaks a limit, while the default may move to another volume.
    std::optional<QString> mode;
    // A minimum of 0 counts as 0.01, but a maximum of 0 sets no upper limit. A request of 3.0 over
    // a maximum of 2.0 is refused, not cut down to 2.0.
    double volume_min, volume_max;
    std::optional<double> want;
  } cases[] = {
      {"half-way, double above the half", 0.05, 0.025, std::nullopt, 0.01, 0, 0.03},
      {"below half-way goes down", 0.03, 0.015, std::nullopt, 0.01, 0, 0.01},
      {"plain rounding", 1.0, 0.333, std::nullopt, 0.01, 0, 0.33},
      {"exact tie, smaller remainder wins", 0.5, 0.125, std::nullopt, 0.01, 0, 0.13},
      {"below the grid goes up to the minimum", 0.05, 0.0025, std::nullopt, 0.01, 0, 0.01},
      {"min 0.1: only the full close is valid", 0.15, 0.075, std::nullopt, 0.1, 0, 0.15},
      {"min 0.1: would leave less than the minimum", 0.15, 0.1, std::nullopt, 0.1, 0, 0.15},
      {"min 0.1: half of 0.3", 0.3, 0.15, std::nullopt, 0.1, 0, 0.15},
      {"unknown limits count as 0.01", 1.0, 0.333, std::nullopt, 0, 0, 0.33},
      {"exact off the grid", 1.0, 0.125, QStringLiteral("exact"), 0.01, 0, std::nullopt},
      {"exact on the grid", 1.0, 0.12, QStringLiteral(" EXACT "), 0.01, 0, 0.12},
      {"round_high", 1.0, 0.125, QStringLiteral("round_high"), 0.01, 0, 0.13},
      {"round_low", 1.0, 0.125, QStringLiteral("Round_Low"), 0.01, 0, 0.12},
      {"round_low to nothing", 1.0, 0.004, QStringLiteral("round_low"), 0.01, 0, std::nullopt},
      {"round_high above the current volume", 0.1, 0.101, QStringLiteral("round_high"), 0.01, 0, std::nullopt},
      {"above the maximum", 5.0, 3.0, QStringLiteral("exact"), 0.01, 2.0, std::nullopt},
      {"nothing at or below the maximum", 5.0, 3.0, std::nullopt, 0.01, 2.0, std::nullopt},
      {"request above the current volume", 0.2, 0.5, std::nullopt, 0.01, 0, 0.2},
      {"zero request", 1.0, 0.0, std::nullopt, 0.01, 0, std::nullopt},
      {"zero current", 0.0, 0.1, std::nullopt, 0.01, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> got = quantize_partial_close_volume(c.current, c.request, c.mode, c.volume_min,
                                                                    c.volume_max);
    // A mismatch ends the test here, so the dereference below runs only when both sides hold a
    // value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << (got ? *got : -1.0);
    if (c.want) { EXPECT_DOUBLE_EQ(*got, *c.want); }
  }
  EXPECT_FALSE(quantize_partial_close_volume(std::nullopt, 0.1, std::nullopt));
  EXPECT_FALSE(quantize_partial_close_volume(1.0, std::nullopt, std::nullopt));
}

TEST(PositionActionRules, StatusTexts) {
  // A level is left out only when it has no value; 0.0 is still printed, as SL=0.
  EXPECT_EQ(position_modify_success_text(7, 1.0865, std::nullopt), QStringLiteral("SL/TP updated (ticket=7). SL=1.0865"));
  EXPECT_EQ(position_modify_success_text(7, std::nullopt, std::nullopt), QStringLiteral("SL/TP updated (ticket=7)."));
  EXPECT_EQ(position_modify_success_text(9, 0.0, 2.0), QStringLiteral("SL/TP updated (ticket=9). SL=0 TP=2"));
  // Levels keep six significant digits, not a fixed number of decimals.
  EXPECT_EQ(position_level_text(1.234567), QStringLiteral("1.23457"));
  EXPECT_EQ(position_close_started_text(5, QStringLiteral(" live ")),
            QStringLiteral("Closing position (ticket=5)... [live]"));
  EXPECT_EQ(position_close_started_text(5, QStringLiteral("  ")), QStringLiteral("Closing position (ticket=5)..."));
}

TEST(PositionActionRules, RowTicketFallsBackToPosition) {
  EXPECT_EQ(position_row_ticket(Json{{"ticket", 12}}), 12);
  // A ticket that does not parse counts as absent, and numeric text or a whole double is accepted
  // as a number. With no usable field the result is 0.
  EXPECT_EQ(position_row_ticket(Json{{"ticket", "x"}, {"position", "13"}}), 13);
  EXPECT_EQ(position_row_ticket(Json{{"ticket", nullptr}, {"position", 14.0}}), 14);
  EXPECT_EQ(position_row_ticket(Json{{"symbol", "EURUSD"}}), 0);
  EXPECT_EQ(position_row_ticket(Json::array()), 0);
}

}  // namespace
}  // namespace orvanta::test
