/*
 * Checks the totals line of the trade history and the joining of its rows with recorded stop and
 * target levels. The first tests build rows and compare the finished text, win and loss counts and
 * colours. The fixture then feeds a real recorder with polled positions, and the attach step looks
 * up a trace by account and position id. Rows without a trace show the change counts they carry
 * themselves.
 */
#include <gtest/gtest.h>

#include "history_fixture.h"
#include "ui/history/history_values.h"
#include "ui/history/trade_history_summary.h"
#include "ui/history/trade_level_trace_recorder.h"

namespace orvanta {
namespace {

// All rows share id 1, yet three of them count as three trades: rows aren't merged by id.
Json row(double profit, double swap = 0.0, double commission = 0.0) {
  return Json::object({{"id", 1}, {"profit", profit}, {"swap", swap}, {"commission", commission}});
}

TEST(HistorySummary, WinsLossesAndTheSummaryLine) {
  struct Case {
    const char* name;
    Json rows;
    const char* text;
    std::int64_t wins;
    std::int64_t losses;
    const char* dark_colour;
  };
  Json partial_rows = Json::array({row(1.0), row(-1.0)});
  partial_rows[0]["partial_count"] = 2;
  partial_rows[1]["partial_count"] = 0;
  // There is no partial_count here, so the length of the list, 3, is used.
  Json listed_partials = Json::array({row(1.0)});
  listed_partials[0]["partials"] = Json::array({Json::object(), Json::object(), Json::object()});
  // A row wins or loses by its net, which is profit plus swap plus commission. In the second case
  // that is 10 + 4 - 1.5 = 12.50 with two wins in three trades, or 66.7%, and the text entry is
  // not counted. A net of 1e-10 is neither win nor loss, though it still prints with a plus sign.
  // An object with junk values adds no money but counts as a trade.
  const Case cases[] = {
      {"no rows", Json::array(),
       "Trades 0   |   Net 0.00   |   Price P/L 0.00   |   Swap 0.00   |   Comm 0.00   |   Win 0.0%", 0, 0, "#FFD54A"},
      {"two wins one loss", Json::array({row(10.0), row(5.0, 0.0, -1.0), row(-1.0, -0.25, -0.25), "not a row"}),
       "Trades 3   |   Net +12.50   |   Price P/L +14.00   |   Swap -0.25   |   Comm -1.25   |   Win 66.7%", 2, 1,
       "#4ADE80"},
      {"a net of almost nothing", Json::array({row(0.0000000001)}),
       "Trades 1   |   Net +0.00   |   Price P/L +0.00   |   Swap 0.00   |   Comm 0.00   |   Win 0.0%", 0, 0,
       "#FFD54A"},
      {"partial counts", partial_rows,
       "Trades 2   |   Net 0.00   |   Price P/L 0.00   |   Swap 0.00   |   Comm 0.00   |   Win 50.0%   |   "
       "Partials 2",
       1, 1, "#FFD54A"},
      {"partials from the list", listed_partials,
       "Trades 1   |   Net +1.00   |   Price P/L +1.00   |   Swap 0.00   |   Comm 0.00   |   Win 100.0%   |   "
       "Partials 3",
       1, 0, "#4ADE80"},
      {"junk values count as zero", Json::array({Json::object({{"profit", "x"}, {"swap", nullptr}})}),
       "Trades 1   |   Net 0.00   |   Price P/L 0.00   |   Swap 0.00   |   Comm 0.00   |   Win 0.0%", 0, 0, "#FFD54A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json stats = TradeHistorySummary::_build_trade_history_summary_stats(c.rows);
    EXPECT_EQ(stats["text"], c.text);
    EXPECT_EQ(stats["wins"], c.wins);
    EXPECT_EQ(stats["losses"], c.losses);
    EXPECT_EQ(TradeHistorySummary::_trade_history_net_color(stats["net_total"], "dark"), c.dark_colour);
  }
}

TEST(HistorySummary, NetColoursByThemeAndSign) {
  struct Case {
    Json net;
    const char* light;
    const char* dark;
  };
  // A net of 5e-10 is within the tolerance around zero and gets the neutral colour. Text isn't
  // parsed, so "12" is neutral too, as is null.
  const Case cases[] = {
      {1.0, "#16A34A", "#4ADE80"},  {-1.0, "#DC2626", "#FB7185"}, {0.0, "#D97706", "#FFD54A"},
      {5e-10, "#D97706", "#FFD54A"}, {"12", "#D97706", "#FFD54A"}, {nullptr, "#D97706", "#FFD54A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.net.dump());
    EXPECT_EQ(TradeHistorySummary::_trade_history_net_color(c.net, "light"), c.light);
    EXPECT_EQ(TradeHistorySummary::_trade_history_net_color(c.net, "dark"), c.dark);
    // A theme name that is empty gets the dark palette.
    EXPECT_EQ(TradeHistorySummary::_trade_history_net_color(c.net, ""), c.dark);
  }
}

TEST(HistorySummary, SignedMoneyText) {
  struct Case {
    double value;
    const char* text;
  };
  // The sign comes from the value before rounding, so 0.001 gives "+0.00", but 1e-13 is treated as
  // zero and has none. 0.125 is exact in binary and so a true tie, which rounds to the even digit:
  // 0.12. Thousands aren't grouped.
  const Case cases[] = {{0.001, "+0.00"}, {-0.001, "-0.00"}, {1e-13, "0.00"}, {-1e-13, "0.00"},
                        {12.5, "+12.50"}, {-1234.567, "-1234.57"}, {0.125, "+0.12"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(history::signed_money_text(c.value), c.text);
  }
}

class AttachTest : public ::testing::Test {
 protected:
  // Declared before the recorder, which holds a pointer to it: members are destroyed in reverse
  // order, so the store outlives the recorder.
  test::CountingStateStore store;
  TradeLevelTraceRecorder recorder{&store, [] { return std::int64_t{1'704'189'600'000}; }, QTimeZone::utc()};
  const QString account = QStringLiteral("trade-account:orvanta:demo:1");

  // One poll with both levels gives one "set" event for the stop and one for the target, with no
  // changes yet.
  void trace_position(std::int64_t ticket) {
    recorder._track_trade_level_histories_from_positions(
        account, Json::array({Json::object({{"ticket", ticket}, {"type", 0}, {"sl", 1.095}, {"tp", 1.2}})}));
  }
};

TEST_F(AttachTest, RowsFindTheirTraceByTheFirstNonZeroId) {
  trace_position(123);
  struct Case {
    const char* name;
    Json row;
    bool traced;
  };
  // An id of 0 or null is passed over and the next field is tried, and an id given as text is read
  // as a number. The first non-zero id settles it: 124 has no trace, and the matching deal_ticket
  // beside it isn't tried.
  const Case cases[] = {
      {"id", Json::object({{"id", 123}}), true},
      {"position_id when id is 0", Json::object({{"id", 0}, {"position_id", 123}}), true},
      {"position", Json::object({{"position", "123"}}), true},
      {"deal_ticket", Json::object({{"id", nullptr}, {"deal_ticket", 123}}), true},
      {"another position", Json::object({{"id", 124}, {"deal_ticket", 123}}), false},
      {"no id at all", Json::object(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json out = TradeHistorySummary::_attach_trade_history_traces(Json::array({c.row}), account, recorder);
    ASSERT_EQ(out.size(), 1u);
    const Json& r = out[0];
    if (c.traced) {
      // The dash stands for the first level and (0) for no changes since. A row without a trace
      // shows the bare (0).
      EXPECT_EQ(r["sl_histogram"], "\u2013 (0)");
      EXPECT_EQ(r["sl_trace"].size(), 1u);
      EXPECT_EQ(r["tp_trace"].size(), 1u);
      EXPECT_DOUBLE_EQ(r["tp_trace"][0]["value"].get<double>(), 1.2);
    } else {
      EXPECT_EQ(r["sl_histogram"], "(0)");
      EXPECT_EQ(r["sl_trace"], Json::array());
    }
  }
  // The rows of another account never see this account's traces.
  const Json other = TradeHistorySummary::_attach_trade_history_traces(
      Json::array({Json::object({{"id", 123}}), 7}), QStringLiteral("trade-account:x"), recorder);
  // The 7 is not an object and is dropped, so one row is left.
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0]["sl_histogram"], "(0)");
}

TEST_F(AttachTest, AnUntracedOlderTradeFallsBackToItsOwnCounts) {
  const Json out = TradeHistorySummary::_attach_trade_history_traces(
      Json::array({Json::object({{"id", 55}, {"sl_move_count", 3}, {"tp_change_count", 0}})}), account, recorder);
  ASSERT_EQ(out.size(), 1u);
  const Json& r = out[0];
  // With no trace, a non-zero count gives an ellipsis and the tooltip about older trades. A zero
  // count looks just like a trade that had no levels.
  EXPECT_EQ(r["sl_histogram"], "\u2026 (3)");
  EXPECT_EQ(r["sl_histogram_tooltip"], "Saved histogram is not available for this older trade yet.");
  EXPECT_EQ(r["sl_histogram_change_count"], 3);
  EXPECT_EQ(r["sl_histogram_count"], 3);
  EXPECT_EQ(r["tp_histogram"], "(0)");
  EXPECT_EQ(r["tp_histogram_tooltip"], "No recorded levels.");
  EXPECT_EQ(r["tp_histogram_change_count"], 0);
}

TEST_F(AttachTest, KindSlInAnyCaseIsTheStopAndAnythingElseTheTarget) {
  // The stop moves from 1.095 to 1.1 between the two polls while the target stays at 1.2. A count
  // of 1 therefore means the stop was read, and 0 the target.
  trace_position(9);
  recorder._track_trade_level_histories_from_positions(
      account, Json::array({Json::object({{"ticket", 9}, {"type", 0}, {"sl", 1.1}, {"tp", 1.2}})}));
  const Json* t = recorder.find_trace(account, 9);
  ASSERT_NE(t, nullptr);
  struct Case {
    const char* kind;
    int count;
  };
  for (const Case& c : {Case{"SL", 1}, Case{" sl ", 1}, Case{"tp", 0}, Case{"", 0}, Case{"stop", 0}}) {
    SCOPED_TRACE(c.kind);
    const auto cell = TradeHistorySummary::_trade_level_histogram_cell(t, QString::fromLatin1(c.kind), 0, recorder);
    EXPECT_EQ(cell.count, c.count);
  }
}

}  // namespace
}  // namespace orvanta
