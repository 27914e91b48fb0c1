/*
 * Checks how a broker's list of deals is folded into rows of closed trades. Deals built by the
 * fixture or by hand go through fold(), and the tests read the resulting rows. Deals are taken in
 * order of time and ticket; an entry opens or enlarges a leg of its position, exits use up its
 * volume, and a row appears once nothing of the leg is left. An exit that finds no leg becomes a
 * row by itself. The finished rows are then sorted with the newest first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "history_fixture.h"
#include "ui/history/trade_history_deals.h"

namespace orvanta {
namespace {

using test::deal;
using test::DealSpec;

constexpr std::int64_t T0 = 1'704'189'600;  // 2024-01-02 10:00:00 UTC
// Epoch seconds far beyond T0, so the default range takes in all deals dated around it. The value
// does not fit in 32 signed bits, hence the 64-bit type.
constexpr std::int64_t FAR = 4'000'000'000;

// Tests that are not about the range leave it out and get everything from 0 up to FAR.
Json fold(const Json& deals, std::int64_t from = 0, std::int64_t to = FAR) {
  return TradeHistoryDeals::_build_closed_trade_rows_from_deals(deals, from, to);
}

TEST(ClosedTradeRows, EmptyNullAndJunkGiveNoRows) {
  EXPECT_EQ(fold(Json()), Json::array());
  EXPECT_EQ(fold(Json::array()), Json::array());
  EXPECT_EQ(fold(Json::object()), Json::array());
  // Elements that are not objects are passed over one by one and do not make the call fail.
  EXPECT_EQ(fold(Json::array({1, "x", nullptr, Json::array()})), Json::array());
}

TEST(ClosedTradeRows, OneEntryAndOneExitGiveOneRowWithTheExitsFields) {
  Json deals = Json::array({
      deal({.ticket = 11, .position = 7, .type = 0, .entry = 0, .volume = 1.0, .price = 1.1, .time = T0,
            .commission = -1.0}),
      deal({.ticket = 12, .position = 7, .type = 1, .entry = 1, .volume = 1.0, .price = 1.095, .time = T0 + 60,
            .commission = -0.5, .profit = -50.0, .reason = 4}),
  });
  // The exit's comment is empty, so the row takes the entry's, with the blanks around it removed.
  deals[0]["comment"] = "  entry note ";
  const Json rows = fold(deals);
  ASSERT_EQ(rows.size(), 1u);
  const Json& r = rows[0];
  EXPECT_EQ(r["id"], 7);
  EXPECT_EQ(r["deal_ticket"], 12);
  EXPECT_EQ(r["side"], "BUY");
  EXPECT_EQ(r["symbol"], "EURUSD");
  EXPECT_DOUBLE_EQ(r["entry_price"].get<double>(), 1.1);
  EXPECT_DOUBLE_EQ(r["exit_price"].get<double>(), 1.095);
  // The entry's -1.0 and the exit's -0.5 together.
  EXPECT_DOUBLE_EQ(r["commission"].get<double>(), -1.5);
  EXPECT_DOUBLE_EQ(r["profit"].get<double>(), -50.0);
  EXPECT_EQ(r["open_time"], T0);
  EXPECT_EQ(r["open_time_msc"], T0 * 1000);
  EXPECT_EQ(r["close_time"], T0 + 60);
  EXPECT_EQ(r["close_reason"], 4);
  // Reason 4 reads as a stop loss; the text, the key and the reason name all derive from it.
  EXPECT_EQ(r["status"], "SL");
  EXPECT_EQ(r["status_key"], "sl");
  EXPECT_EQ(r["close_reason_name"], "sl");
  // The exit that completes the close is the row itself, not a partial, so a single exit leaves
  // the list empty.
  EXPECT_EQ(r["partials"], Json::array());
  EXPECT_EQ(r["partial_count"], 0);
  EXPECT_EQ(r["comment"], "entry note");
  EXPECT_EQ(r["sl_move_count"], 0);
  // Every producer gives the same keys in the same order.
  std::vector<std::string> keys;
  // The keys are gathered in iteration order, so the comparison fails on a moved key as well as on
  // a missing or an extra one.
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "deal_ticket", "symbol", "side", "volume", "entry_price",
                                            "exit_price", "swap", "commission", "profit", "open_time",
                                            "open_time_msc", "close_time", "close_time_msc", "close_reason",
                                            "close_reason_name", "status", "status_key", "partials",
                                            "partial_count", "sl_move_count", "sl_worse_count", "tp_change_count",
                                            "comment"}));
}

TEST(ClosedTradeRows, ScaleInsAverageOnlyPricedVolume) {
  struct Case {
    const char* name;
    double first_price;
    double second_price;
    Json entry_price;
  };
  // The average is weighted by volume: (1.1 + 1.11) / 2 = 1.105 for equal volumes. A price of 0
  // means unknown, and its volume stays out of the divisor too; otherwise 0 and 1.1 would average
  // to 0.55. With no price at all the result is null, not 0.
  const Case cases[] = {
      {"both priced", 1.1, 1.11, 1.105},
      {"first unpriced", 0.0, 1.1, 1.1},
      {"second unpriced", 1.1, 0.0, 1.1},
      {"none priced", 0.0, 0.0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json rows = fold(Json::array({
        deal({.ticket = 1, .position = 5, .type = 0, .entry = 0, .volume = 1.0, .price = c.first_price, .time = T0}),
        deal({.ticket = 2, .position = 5, .type = 0, .entry = 0, .volume = 1.0, .price = c.second_price,
              .time = T0 + 1}),
        deal({.ticket = 3, .position = 5, .type = 1, .entry = 1, .volume = 2.0, .price = 1.12, .time = T0 + 2}),
    }));
    ASSERT_EQ(rows.size(), 1u);
    if (c.entry_price.is_null()) {
      EXPECT_TRUE(rows[0]["entry_price"].is_null());
    } else {
      EXPECT_NEAR(rows[0]["entry_price"].get<double>(), c.entry_price.get<double>(), 1e-12);
    }
    EXPECT_DOUBLE_EQ(rows[0]["exit_price"].get<double>(), 1.12);
    // The unpriced entry still counts towards the volume, though not towards the average.
    EXPECT_DOUBLE_EQ(rows[0]["volume"].get<double>(), 2.0);
  }
}

TEST(ClosedTradeRows, PartialExitsFoldIntoOneRowAndShareTheEntryCommission) {
  const Json rows = fold(Json::array({
      deal({.ticket = 1, .position = 9, .type = 1, .entry = 0, .volume = 1.0, .price = 1.2, .time = T0,
            .commission = -2.0}),
      deal({.ticket = 2, .position = 9, .type = 0, .entry = 1, .volume = 0.4, .price = 1.19, .time = T0 + 10,
            .commission = -0.1, .profit = 40.0, .reason = 5}),
      deal({.ticket = 3, .position = 9, .type = 0, .entry = 1, .volume = 0.6, .price = 1.18, .time = T0 + 20,
            .commission = -0.2, .profit = 120.0, .reason = 3}),
  }));
  ASSERT_EQ(rows.size(), 1u);
  const Json& r = rows[0];
  EXPECT_EQ(r["side"], "SELL");
  EXPECT_DOUBLE_EQ(r["volume"].get<double>(), 1.0);
  // 0.476 + 0.708 = 1.184, the average of both exits weighted by their volumes.
  EXPECT_NEAR(r["exit_price"].get<double>(), (0.4 * 1.19 + 0.6 * 1.18) / 1.0, 1e-12);
  // Ticket, close time and reason come from the last exit, the one that brought the leg to zero.
  EXPECT_EQ(r["deal_ticket"], 3);
  EXPECT_EQ(r["close_time"], T0 + 20);
  EXPECT_EQ(r["status"], "Manual");
  EXPECT_EQ(r["close_reason"], 3);
  // Only the exit before the closing one is listed as a partial.
  ASSERT_EQ(r["partials"].size(), 1u);
  EXPECT_EQ(r["partial_count"], 1);
  const Json& p = r["partials"][0];
  EXPECT_EQ(p["deal_ticket"], 2);
  EXPECT_DOUBLE_EQ(p["volume"].get<double>(), 0.4);
  // The partial closed 0.4 of 1.0, so it bears 0.4 of the entry's -2.0, which is -0.8, plus its
  // own -0.1.
  EXPECT_NEAR(p["commission"].get<double>(), -0.8 - 0.1, 1e-12);
  EXPECT_EQ(p["status"], "TP");
  EXPECT_EQ(p["reason"], 5);
  // The row itself carries the full cost of the trade, the partial's part included: -2.3.
  EXPECT_NEAR(r["commission"].get<double>(), -2.0 - 0.1 - 0.2, 1e-12);
  EXPECT_DOUBLE_EQ(r["profit"].get<double>(), 160.0);
}

TEST(ClosedTradeRows, ExitsWithoutEntryAreRowsOfTheirOwn) {
  const Json rows = fold(Json::array({
      deal({.ticket = 21, .position = 4, .type = 1, .entry = 1, .volume = 0.3, .price = 1.3, .time = T0 + 5}),
      deal({.ticket = 22, .position = 4, .type = 1, .entry = 1, .volume = 0.2, .price = 1.31, .time = T0 + 9}),
  }));
  // Both exits name position 4, but without an entry there is no leg to gather them under, so they
  // are not joined.
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) {
    // A sell that closes something must have closed a buy, so the side is the opposite of the
    // deal's own.
    EXPECT_EQ(r["side"], "BUY");
    EXPECT_TRUE(r["entry_price"].is_null());
    // 0 stands for an unknown open time, and the missing entry price is null.
    EXPECT_EQ(r["open_time"], 0);
    EXPECT_EQ(r["partial_count"], 0);
  }
  // Newest first by close time when there is no open time.
  EXPECT_EQ(rows[0]["deal_ticket"], 22);
  EXPECT_EQ(rows[1]["deal_ticket"], 21);
}

TEST(ClosedTradeRows, OpenAndReplacedLegsGiveNoRow) {
  // side is looked at only where a row is expected; the other cases leave it empty.
  struct Case {
    const char* name;
    Json deals;
    std::size_t rows;
    const char* side;
  };
  // An exit of 0.5 from 1.0 leaves half the leg open, so no row appears yet. A deal marked as an
  // entry on the other side drops the old leg without a row: the buy of 1.0 vanishes, and only the
  // sell of 2.0 is reported when it closes. Where the entry member is missing, the first deal
  // opens a leg and the opposite one closes it.
  const Case cases[] = {
      {"closed only in part",
       Json::array({deal({.ticket = 1, .position = 3, .type = 0, .entry = 0, .volume = 1.0, .price = 1.1, .time = T0}),
                    deal({.ticket = 2, .position = 3, .type = 1, .entry = 1, .volume = 0.5, .price = 1.2,
                          .time = T0 + 1})}),
       0, ""},
      {"entry on the other side replaces the leg",
       Json::array({deal({.ticket = 1, .position = 3, .type = 0, .entry = 0, .volume = 1.0, .price = 1.1, .time = T0}),
                    deal({.ticket = 2, .position = 3, .type = 1, .entry = 0, .volume = 2.0, .price = 1.2,
                          .time = T0 + 1}),
                    deal({.ticket = 3, .position = 3, .type = 0, .entry = 1, .volume = 2.0, .price = 1.15,
                          .time = T0 + 2})}),
       1, "SELL"},
      {"missing entry closes against a leg of the other side",
       Json::array({deal({.ticket = 1, .position = 3, .type = 0, .entry = -1, .volume = 1.0, .price = 1.1, .time = T0}),
                    deal({.ticket = 2, .position = 3, .type = 1, .entry = -1, .volume = 1.0, .price = 1.2,
                          .time = T0 + 1})}),
       1, "BUY"},
      {"balance and credit deals are ignored",
       Json::array({deal({.ticket = 1, .position = 3, .type = 2, .entry = 0, .volume = 1.0, .price = 0, .time = T0}),
                    deal({.ticket = 2, .position = 3, .type = 6, .entry = 1, .volume = 1.0, .price = 0,
                          .time = T0 + 1})}),
       0, ""},
      {"no position or no symbol",
       Json::array({deal({.ticket = 1, .position = 0, .type = 1, .entry = 1, .volume = 1.0, .price = 1.1, .time = T0}),
                    deal({.ticket = 2, .position = 3, .type = 1, .entry = 1, .volume = 1.0, .price = 1.1,
                          .time = T0, .symbol = "  "})}),
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json rows = fold(c.deals);
    ASSERT_EQ(rows.size(), c.rows);
    if (c.rows == 1) {
      EXPECT_EQ(rows[0]["side"], c.side);
      EXPECT_EQ(rows[0]["id"], 3);
    }
  }
}

// A plain exit opens nothing: the 0.5 beyond the leg's 1.0 gives neither a second row nor extra
// volume. Only an in/out deal turns its surplus into a new leg.
TEST(ClosedTradeRows, AnExitLargerThanTheLegClosesOnlyTheLeg) {
  const Json rows = fold(Json::array({
      deal({.ticket = 1, .position = 8, .type = 0, .entry = 0, .volume = 1.0, .price = 1.1, .time = T0}),
      deal({.ticket = 2, .position = 8, .type = 1, .entry = 1, .volume = 1.5, .price = 1.2, .time = T0 + 1}),
  }));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0]["volume"].get<double>(), 1.0);
  EXPECT_EQ(rows[0]["partials"].size(), 0u);
}

TEST(ClosedTradeRows, AReversalSplitsItsCommissionSoRowsSumToTheBrokersTotal) {
  const Json rows = fold(Json::array({
      deal({.ticket = 1, .position = 6, .type = 0, .entry = 0, .volume = 1.0, .price = 1.10, .time = T0,
            .commission = -2.0}),
      deal({.ticket = 2, .position = 6, .type = 1, .entry = 2, .volume = 1.5, .price = 1.12, .time = T0 + 60,
            .commission = -3.0}),
      deal({.ticket = 3, .position = 6, .type = 0, .entry = 1, .volume = 0.5, .price = 1.11, .time = T0 + 120}),
  }));
  // Deal 2 sells 1.5 against a buy of 1.0: 1.0 closes the buy and the remaining 0.5 opens a sell,
  // which deal 3 closes.
  ASSERT_EQ(rows.size(), 2u);
  // The new leg opened later, so its row comes first.
  const Json& leg_row = rows[0];
  const Json& first_row = rows[1];
  EXPECT_EQ(first_row["side"], "BUY");
  EXPECT_DOUBLE_EQ(first_row["volume"].get<double>(), 1.0);
  // The reversal's -3.0 is split by volume. The closing part gets 1.0 / 1.5 of it, -2.0, which
  // with the entry's -2.0 makes -4.0.
  EXPECT_NEAR(first_row["commission"].get<double>(), -4.0, 1e-12);
  EXPECT_EQ(first_row["deal_ticket"], 2);
  EXPECT_EQ(leg_row["side"], "SELL");
  EXPECT_DOUBLE_EQ(leg_row["volume"].get<double>(), 0.5);
  // The new leg starts at the price and time of the reversal.
  EXPECT_DOUBLE_EQ(leg_row["entry_price"].get<double>(), 1.12);
  EXPECT_EQ(leg_row["open_time"], T0 + 60);
  // The remaining 0.5 / 1.5 of -3.0; the exit that closes this leg has no commission of its own.
  EXPECT_NEAR(leg_row["commission"].get<double>(), -1.0, 1e-12);
  // Nothing is lost or counted twice in the split: -2.0 and -3.0 were charged in all.
  EXPECT_NEAR(first_row["commission"].get<double>() + leg_row["commission"].get<double>(), -5.0, 1e-12);
}

TEST(ClosedTradeRows, MissingReasonReadsMinusOneAndManual) {
  const Json rows = fold(Json::array({
      deal({.ticket = 1, .position = 2, .type = 0, .entry = 0, .volume = 1.0, .price = 1.1, .time = T0}),
      deal({.ticket = 2, .position = 2, .type = 1, .entry = 1, .volume = 1.0, .price = 1.2, .time = T0 + 1}),
  }));
  ASSERT_EQ(rows.size(), 1u);
  // The fixture leaves the reason out here, so this -1 is the fold's own value for a missing
  // member.
  EXPECT_EQ(rows[0]["close_reason"], -1);
  EXPECT_EQ(rows[0]["status"], "Manual");
  EXPECT_EQ(rows[0]["status_key"], "manual");
}

TEST(ClosedTradeRows, TheRangeIncludesItsStartAndExcludesItsEnd) {
  const Json deals = Json::array({
      deal({.ticket = 1, .position = 1, .type = 1, .entry = 1, .volume = 1.0, .price = 1.1, .time = T0}),
      deal({.ticket = 2, .position = 2, .type = 1, .entry = 1, .volume = 1.0, .price = 1.1, .time = T0 + 100}),
  });
  // Position 1 lies exactly on the start and stays; position 2 lies exactly on the end and falls
  // out. Two adjoining ranges therefore never share a deal.
  const Json rows = fold(deals, T0, T0 + 100);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], 1);
}

TEST(ClosedTradeRows, DealsAreFoldedInTimeAndTicketOrderWhateverTheirListOrder) {
  Json deals = Json::array();
  // Two entries in one millisecond: the ticket decides which opens the leg.
  deals.push_back(deal({.ticket = 31, .position = 10, .type = 0, .entry = 0, .volume = 1.0, .price = 1.0, .time = T0}));
  // The lower ticket comes second in the list and has the other side and another price, so a fold
  // that kept the list order would open the wrong leg.
  deals.push_back(deal({.ticket = 30, .position = 10, .type = 1, .entry = 0, .volume = 1.0, .price = 2.0, .time = T0}));
  deals.push_back(deal({.ticket = 32, .position = 10, .type = 1, .entry = 1, .volume = 1.0, .price = 1.5,
                        .time = T0 + 1}));
  // A fixed seed gives the same sequence of numbers in each run, so a failing round can be
  // repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(deals.begin(), deals.end(), rng);
    const Json rows = fold(deals);
    ASSERT_EQ(rows.size(), 1u);
    // 30 (sell) opens, 31 (buy) replaces it, 32 closes the buy.
    EXPECT_EQ(rows[0]["side"], "BUY");
    // 1.0 is the price of deal 31; 2.0 would mean that the replaced sell had survived.
    EXPECT_DOUBLE_EQ(rows[0]["entry_price"].get<double>(), 1.0);
  }
}

TEST(ClosedTradeRows, FieldsReadLooselyWithTheirFallbacks) {
  // The position is given as position instead of position_id, ticket and price are texts, and the
  // symbol is padded and in lower case.
  Json in = Json::object({{"ticket", "41"}, {"position", 12}, {"symbol", " xauusd "}, {"type", 0},
                          {"entry", 0}, {"volume", 1.0}, {"price", "2000.5"}, {"time", T0}, {"commission", -1.0}, {"fee", -0.5}});
  // The two times disagree on purpose: time says one second after T0, time_msc says 5.25 seconds.
  Json out = Json::object({{"ticket", 42}, {"position", 12}, {"symbol", "XAUUSD"}, {"type", 1},
                           {"entry", 1}, {"price", 2010.0}, {"time", T0 + 1}, {"time_msc", (T0 + 5) * 1000 + 250},
                           {"volume", " 1.0 "}, {"reason", 5}});
  // The exit stands before the entry in the list, and the fold still pairs them by time.
  const Json rows = fold(Json::array({out, in}));
  ASSERT_EQ(rows.size(), 1u);
  const Json& r = rows[0];
  EXPECT_EQ(r["id"], 12);
  EXPECT_EQ(r["symbol"], "XAUUSD");
  EXPECT_DOUBLE_EQ(r["entry_price"].get<double>(), 2000.5);
  // The fee is counted into the commission: -1.0 and -0.5.
  EXPECT_NEAR(r["commission"].get<double>(), -1.5, 1e-12);
  // The milliseconds win over time: 5250 ms after T0 gives T0 + 5 in whole seconds, while
  // close_time_msc keeps the 250.
  EXPECT_EQ(r["close_time"], T0 + 5);
  EXPECT_EQ(r["close_time_msc"], (T0 + 5) * 1000 + 250);
  EXPECT_EQ(r["status"], "TP");
  // The entry alone gives no row, so the row above came from the pair.
  EXPECT_TRUE(fold(Json::array({in})).empty());
}

TEST(ClosedTradeRows, SymbolsAndCommentsAreTrimmedAndSymbolsUpperCased) {
  struct Case {
    const char* symbol;
    const char* comment;
    const char* want_symbol;
    const char* want_comment;
  };
  const Case cases[] = {
      {" xauusd.m ", "\tsl hit \r\n", "XAUUSD.M", "sl hit"},
      {"\u00a0\u00e9ur\u00a0", " caf\u00e9 ", "\u00c9UR", "caf\u00e9"},
      {"GER40", "", "GER40", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want_symbol);
    // A lone exit is enough here, since it becomes a row by itself and its symbol and comment are
    // the only source.
    Json exit = deal({.ticket = 2, .position = 3, .type = 1, .entry = 1, .volume = 1.0, .price = 1.0, .time = T0});
    exit["symbol"] = c.symbol;
    exit["comment"] = c.comment;
    const Json rows = fold(Json::array({exit}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["symbol"], c.want_symbol);
    EXPECT_EQ(rows[0]["comment"], c.want_comment);
  }
}

TEST(ClosedTradeRows, RowsAreNewestFirstAndTiesKeepTheirOrder) {
  Json deals = Json::array();
  // Positions 1 and 2 open at the same moment; 3 opens later.
  deals.push_back(deal({.ticket = 1, .position = 1, .type = 0, .entry = 0, .volume = 1, .price = 1, .time = T0}));
  deals.push_back(deal({.ticket = 2, .position = 2, .type = 0, .entry = 0, .volume = 1, .price = 1, .time = T0}));
  deals.push_back(deal({.ticket = 3, .position = 3, .type = 0, .entry = 0, .volume = 1, .price = 1, .time = T0 + 5}));
  deals.push_back(deal({.ticket = 4, .position = 2, .type = 1, .entry = 1, .volume = 1, .price = 1, .time = T0 + 6}));
  deals.push_back(deal({.ticket = 5, .position = 3, .type = 1, .entry = 1, .volume = 1, .price = 1, .time = T0 + 7}));
  // Position 1 opened first but closes last, which sets the order of opening apart from the order
  // of closing.
  deals.push_back(deal({.ticket = 6, .position = 1, .type = 1, .entry = 1, .volume = 1, .price = 1, .time = T0 + 8}));
  const Json rows = fold(deals);
  ASSERT_EQ(rows.size(), 3u);
  // The open time decides: 3 opened at T0 + 5 and leads, although 1 closed after it. 1 and 2 tie
  // at T0 and keep the order in which their legs closed, T0 + 6 before T0 + 8.
  EXPECT_EQ(rows[0]["id"], 3);
  EXPECT_EQ(rows[1]["id"], 2);  // emitted before position 1
  EXPECT_EQ(rows[2]["id"], 1);
}

}  // namespace
}  // namespace orvanta
