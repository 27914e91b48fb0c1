/*
 * Checks the rules that turn a risk request into an order plan, and those that later find the
 * resulting position. A request carries a tick, symbol figures, a stop and, for pending types, an
 * entry. _plan_risk_order works out the side, refuses bad prices with a text in error, and
 * otherwise sizes the volume from risk_target. The position search then scores broker rows, and
 * the chosen row fills gaps in the order result.
 */
#include <cmath>

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "trading/risk_order_rules.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

// EURUSD-like: 5 digits, pip value 10 per lot, lots 0.01..100 by 0.01.
RiskOrderRequest eurusd(const char* type, double stop, double entry = 0.0) {
  RiskOrderRequest r;
  r.symbol = QStringLiteral("EURUSD");
  r.order_type = QString::fromLatin1(type);
  r.stop = stop;
  r.entry = entry;
  // Last lies in the middle of a 2 pip spread, so the price that decides the side and the price a
  // market order fills at, ask or bid, can be told apart.
  r.tick = J(R"({"bid": 1.10000, "ask": 1.10020, "last": 1.10010})");
  r.figures = _risk_symbol_figures(
      J(R"({"digits": 5, "point": 0.00001, "trade_tick_size": 0.00001, "trade_tick_value": 1,
            "volume_min": 0.01, "volume_max": 100, "volume_step": 0.01})"),
      J(R"({"pip_value": 10, "commission_per_lot": 0})"));
  r.risk_value = 50;
  r.risk_target = 50;
  return r;
}

TEST(RiskOrderRules, LotLimitsMarketPriceAndTarget) {
  // A minimum of 0 falls back to the step and a step of 0 to the minimum; with both at 0 they
  // become 0.01. A maximum below the minimum is replaced by 100, or by the minimum if that is
  // larger: {2, 1, 1} gives 100 and {500, -1, 10} gives 500.
  struct Lots {
    double min, max, step, want_min, want_max, want_step;
  } lots[] = {
      {0.01, 100, 0.01, 0.01, 100, 0.01}, {0.1, 50, 0, 0.1, 50, 0.1},    {0, 0, 0, 0.01, 100, 0.01},
      {0, 0, 0.05, 0.05, 100, 0.05},      {2, 1, 1, 2, 100, 1},          {500, -1, 10, 500, 500, 10},
  };
  for (const Lots& c : lots) {
    const RiskLotLimits l = _risk_lot_limits(c.min, c.max, c.step);
    EXPECT_DOUBLE_EQ(l.volume_min, c.want_min) << c.min << " " << c.max << " " << c.step;
    EXPECT_DOUBLE_EQ(l.volume_max, c.want_max) << c.min << " " << c.max << " " << c.step;
    EXPECT_DOUBLE_EQ(l.volume_step, c.want_step) << c.min << " " << c.max << " " << c.step;
  }

  // A positive last price wins. Failing that, the midpoint of bid and ask is used, (1.1 + 1.2) / 2
  // = 1.15, then whichever side is positive, and 0.0 when there is none. Null, text and negative
  // quotes count as absent.
  struct Price {
    const char* tick;
    double price;
  } prices[] = {
      {R"({"bid": 1.1, "ask": 1.2, "last": 1.15})", 1.15}, {R"({"bid": 1.1, "ask": 1.2, "last": 0})", 1.15},
      {R"({"bid": 0, "ask": 1.2})", 1.2},                  {R"({"bid": 1.1, "ask": null})", 1.1},
      {R"({"bid": "x", "ask": -1})", 0.0},                 {"null", 0.0},
  };
  for (const Price& c : prices) EXPECT_DOUBLE_EQ(_risk_market_price(J(c.tick)), c.price) << c.tick;

  EXPECT_DOUBLE_EQ(_risk_target_amount("fixed", 50, Json::object())->target, 50);
  // Percent risk is taken from equity, or from balance when equity is 0: 1 % of 1000 is 10, and 2
  // % of 500 is also 10. With both at 0 there is no target at all, not a target of 0.
  const std::optional<RiskTarget> pct = _risk_target_amount("percent", 1, J(R"({"equity": 0, "balance": 1000})"));
  ASSERT_TRUE(pct);
  EXPECT_DOUBLE_EQ(pct->target, 10);
  EXPECT_EQ(pct->account_value, 1000.0);
  EXPECT_DOUBLE_EQ(_risk_target_amount("percent", 2, J(R"({"equity": 500, "balance": 1000})"))->target, 10);
  EXPECT_FALSE(_risk_target_amount("percent", 1, J(R"({"equity": 0, "balance": 0})")));
}

TEST(RiskOrderRules, SymbolInformationFallsBackToTheCostsRecord) {
  // Null counts as missing, so digits come from the nested symbol_info, while the direct
  // trade_tick_size of 0.01 beats the nested 0.5. Negative costs are used by magnitude. The absent
  // volume_step takes the minimum, 0.1.
  const RiskSymbolFigures f = _risk_symbol_figures(
      J(R"({"digits": null, "trade_tick_size": 0.01, "volume_min": 0.1})"),
      J(R"({"pip_value": -7.5, "commission_per_lot": -3,
            "symbol_info": {"digits": 3, "point": 0.001, "trade_tick_size": 0.5, "trade_tick_value": 2}})"));
  EXPECT_EQ(f.digits, 3);
  EXPECT_DOUBLE_EQ(f.point, 0.001);
  EXPECT_DOUBLE_EQ(f.tick_size, 0.01);  // the information's own value wins
  EXPECT_DOUBLE_EQ(f.tick_value, 2);
  EXPECT_DOUBLE_EQ(f.pip_value, 7.5);
  EXPECT_DOUBLE_EQ(f.commission_per_lot, 3);
  EXPECT_DOUBLE_EQ(f.lots.volume_min, 0.1);
  EXPECT_DOUBLE_EQ(f.lots.volume_step, 0.1);
}

TEST(RiskOrderRules, SideAndEntryRefusals) {
  // For pending orders the stop's side of the entry decides between buy and sell: stop 1.09700
  // under entry 1.09900 makes a buy limit. An entry equal to the quote is refused as well, as with
  // the buy limit at the ask of 1.10020. The two "too close" rows have distances of 0.000002 and
  // 0.000001, a fraction of the 0.00001 point.
  struct Case {
    const char* name;
    const char* type;
    double stop;
    double entry;
    const char* error;  // empty: accepted
    const char* kind;
  } cases[] = {
      {"market stop below buys", "market", 1.09800, 0, "", "buy"},
      {"market stop above sells", "market", 1.10300, 0, "", "sell"},
      {"stop within a quarter point of last", "market", 1.100102, 0,
       "Stop line is too close to current market price. Move it clearly above or below price.", ""},
      {"pending without entry", "limit", 1.09, 0, "Entry price is missing for this pending setup.", ""},
      {"entry and stop too close", "limit", 1.09000, 1.090001,
       "Entry and stop are too close. Draw a clear risk distance.", ""},
      {"buy limit at the ask", "limit", 1.09800, 1.10020, "BUY LIMIT entry must be below current Ask (1.10020).", ""},
      {"buy limit below", "limit", 1.09700, 1.09900, "", "buy_limit"},
      {"sell limit below the bid", "limit", 1.10200, 1.09990, "SELL LIMIT entry must be above current Bid (1.10000).",
       ""},
      {"sell limit above", "limit", 1.10300, 1.10100, "", "sell_limit"},
      {"buy stop below the ask", "stop", 1.09800, 1.10010, "BUY STOP entry must be above current Ask (1.10020).", ""},
      {"buy stop above", "stop", 1.10000, 1.10200, "", "buy_stop"},
      {"sell stop above the bid", "stop", 1.10300, 1.10010, "SELL STOP entry must be below current Bid (1.10000).",
       ""},
      {"sell stop below", "stop", 1.10000, 1.09800, "", "sell_stop"},
  };
  for (const Case& c : cases) {
    const RiskOrderPlan plan = _plan_risk_order(eurusd(c.type, c.stop, c.entry));
    EXPECT_EQ(plan.error, QString::fromUtf8(c.error)) << c.name;
    // A refused plan's kind is compared with itself, so the kind is checked for accepted rows
    // alone.
    EXPECT_EQ(plan.order_kind, plan.ok() ? QString::fromUtf8(c.kind) : plan.order_kind) << c.name;
    if (plan.ok()) { EXPECT_EQ(plan.is_pending(), std::string(c.type) != "market") << c.name; }
  }

  // A last price outside the spread: the side follows last, the stop must
  // still clear the price the order fills at.
  RiskOrderRequest r = eurusd("market", 1.10030);
  // Stop 1.10030 is under last 1.10040, which makes this a buy, but it is above the ask of 1.10020
  // where the order would fill. Accepting it would put the stop on the wrong side of the entry.
  r.tick = J(R"({"bid": 1.10000, "ask": 1.10020, "last": 1.10040})");
  EXPECT_EQ(_plan_risk_order(r).error, "For a market BUY, stop loss must be below the current price.");
  r.stop = 1.09990;
  // The mirror case: stop 1.09990 is above last 1.09980, hence a sell, yet below the bid of
  // 1.10000.
  r.tick = J(R"({"bid": 1.10000, "ask": 1.10020, "last": 1.09980})");
  EXPECT_EQ(_plan_risk_order(r).error, "For a market SELL, stop loss must be above the current price.");
  // Market entries are the ask for a buy and the bid for a sell.
  r.tick = J(R"({"bid": 1.10000, "ask": 1.10020, "last": 1.10010})");
  r.stop = 1.09800;
  EXPECT_DOUBLE_EQ(_plan_risk_order(r).entry, 1.1002);
  r.stop = 1.10200;
  EXPECT_DOUBLE_EQ(_plan_risk_order(r).entry, 1.1);
}

TEST(RiskOrderRules, SizingByPipsTicksCommissionAndBoost) {
  // Buy limit 1.09900, stop 1.09700: 20 pips, 200 per lot, 50 of risk.
  RiskOrderRequest r = eurusd("limit", 1.09700, 1.09900);
  RiskOrderPlan plan = _plan_risk_order(r);
  ASSERT_TRUE(plan.ok()) << plan.error.toStdString();
  EXPECT_NEAR(plan.figures["risk_per_lot"].get<double>(), 200.0, 1e-9);
  EXPECT_NEAR(plan.figures["target_volume"].get<double>(), 0.25, 1e-9);
  EXPECT_DOUBLE_EQ(plan.volume, 0.25);
  EXPECT_NEAR(plan.risk_actual, 50.0, 1e-9);
  EXPECT_NEAR(plan.figures["stop_pips"].get<double>(), 20.0, 1e-9);
  // With 5 digits a pip is ten points, so the distance of 0.00200 is 20 pips, and 10 per pip makes
  // 1 per point.
  EXPECT_DOUBLE_EQ(plan.figures["pip_size"].get<double>(), 0.0001);
  EXPECT_NEAR(plan.figures["point_value_usd"].get<double>(), 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(plan.entry, 1.099);
  EXPECT_DOUBLE_EQ(plan.stop, 1.097);
  EXPECT_FALSE(plan.figures.contains("risk_account_value"));

  // A 10 % boost raises the per-lot risk by a tenth: 220, so 0.22 lots.
  r.boost_pct = 10;
  plan = _plan_risk_order(r);
  ASSERT_TRUE(plan.ok());
  EXPECT_NEAR(plan.figures["risk_per_lot_total"].get<double>(), 220.0, 1e-9);
  // 50 / 220 = 0.227 is cut down to the lot step: 0.22 lots risk 48.40, while 0.23 would risk
  // 50.60 and exceed the target.
  EXPECT_DOUBLE_EQ(plan.volume, 0.22);
  EXPECT_LE(plan.risk_actual, 50.0);

  // Commission is added before the boost: (200 + 50) * 1.1 = 275.
  r.figures.commission_per_lot = 50;
  plan = _plan_risk_order(r);
  EXPECT_NEAR(plan.figures["risk_per_lot_total"].get<double>(), 275.0, 1e-9);
  EXPECT_DOUBLE_EQ(plan.volume, 0.18);

  // Without a pip value the ticks price the risk: 200 ticks of 1.
  r = eurusd("limit", 1.09700, 1.09900);
  r.figures.pip_value = 0;
  plan = _plan_risk_order(r);
  ASSERT_TRUE(plan.ok());
  EXPECT_NEAR(plan.figures["risk_per_lot"].get<double>(), 200.0, 1e-6);
  EXPECT_TRUE(plan.figures["stop_pips"].is_null());

  r.figures.tick_value = 0;
  EXPECT_EQ(_plan_risk_order(r).error,
            "Cannot calculate monetary risk for EURUSD. Proxy returned no valid pip/tick value.");

  // Rounding to the digits can close the distance.
  r = eurusd("limit", 1.098996, 1.09900);
  r.figures.point = 0;
  EXPECT_EQ(_plan_risk_order(r).error, "Stop loss must stay below entry for BUY trades.");

  r = eurusd("limit", 1.09700, 1.09900);
  // 0.5 / 200 = 0.0025 lots is raised to the 0.01 minimum, so the order risks 2, more than was
  // asked for. Here risk_target is not an upper bound on the risk taken.
  r.risk_target = 0.5;  // below the smallest lot's risk of 2
  plan = _plan_risk_order(r);
  ASSERT_TRUE(plan.ok());
  EXPECT_DOUBLE_EQ(plan.volume, 0.01);
  // NaN makes ordered comparisons false, so range checks alone could let it through into the
  // volume.
  r.risk_target = std::nan("");
  EXPECT_EQ(_plan_risk_order(r).error, "Calculated volume target is invalid.");
}

TEST(RiskOrderRules, PositionSearchScoresAndLimits) {
  const Json manual = J(R"({"ticket": 7, "symbol": "EURUSD", "type": 0, "volume": 0.3, "magic": 0, "time": 99})");
  const Json ours = J(R"({"ticket": 8, "symbol": "eurusd", "type": 0, "volume": 0.25, "magic": 2026,
                          "comment": "Orvanta-magic", "time": 1})");
  const Json other_kind = J(R"({"ticket": 9, "symbol": "EURUSD", "type": 0, "volume": 0.25,
                                "comment": "orvanta-classic", "time_update_msc": 5000})");
  const Json sell = J(R"({"ticket": 10, "symbol": "EURUSD", "type": 1, "volume": 0.25, "magic": 2026})");
  // The manual row has a later time than the row with ticket 8, so being newer is not enough.
  // Without a hint, a row that has neither the 2026 magic nor an Orvanta comment is not taken. A
  // hint takes its own row or none, even when a good candidate is listed.
  struct Case {
    const char* name;
    Json rows;
    std::int64_t hinted;
    std::int64_t want;  // 0: none
  } cases[] = {
      {"own row beats a manual one", Json::array({manual, other_kind, ours}), 0, 8},
      {"a lone manual row is never taken", Json::array({manual}), 0, 0},
      {"a lone sell row for a buy", Json::array({sell}), 0, 0},
      {"the hinted ticket takes only its row", Json::array({ours, manual}), 7, 7},
      {"a hinted ticket never listed", Json::array({ours, other_kind}), 42, 0},
      {"comment of another kind still counts", Json::array({manual, other_kind}), 0, 9},
  };
  for (const Case& c : cases) {
    const std::optional<Json> row = _pick_risk_position_row(c.rows, "EURUSD", "buy", c.hinted, "magic", 0.25, 0);
    EXPECT_EQ(row ? (*row)["ticket"].get<std::int64_t>() : 0, c.want) << c.name;
  }
  // A matching stop outweighs the newer row.
  const Json a = J(R"({"ticket": 1, "symbol": "EURUSD", "type": 0, "comment": "Orvanta-magic", "sl": 1.098, "time": 1})");
  const Json b = J(R"({"ticket": 2, "symbol": "EURUSD", "type": 0, "comment": "Orvanta-magic", "sl": 1.09, "time": 9})");
  // Row b is both first in the list and newer, so it takes the stop match to bring out row a.
  EXPECT_EQ((*_pick_risk_position_row(Json::array({b, a}), "EURUSD", "buy", 0, "magic", 0, 1.098))["ticket"], 1);
  // Ties go to the newest, then to list order.
  EXPECT_EQ((*_pick_risk_position_row(Json::array({a, b}), "EURUSD", "buy", 0, "magic", 0, 0))["ticket"], 2);

  // The row's position 11 replaces the 5 from the order, its null sl leaves the known 1 alone, and
  // fields the result lacked are added.
  const Json done = _complete_risk_order_result(
      J(R"({"retcode": 10009, "position": 5, "sl": 1})"),
      J(R"({"position": 11, "price_open": 1.1, "sl": null, "tp": 1.2, "comment": "Orvanta-magic"})"));
  EXPECT_EQ(done, J(R"({"retcode": 10009, "position": 11, "sl": 1, "price_open": 1.1, "tp": 1.2,
                       "comment": "Orvanta-magic"})"));
  // A ticket of 0 identifies no position, so it must not replace the 5.
  EXPECT_EQ(_complete_risk_order_result(J(R"({"position": 5})"), J(R"({"ticket": 0})"))["position"], 5);

  const QString tag = _new_risk_client_tag("magic");
  EXPECT_TRUE(QRegularExpression("^magic_[0-9a-f]{10}$").match(tag).hasMatch()) << tag.toStdString();
  EXPECT_NE(tag, _new_risk_client_tag("magic"));
}

}  // namespace
}  // namespace orvanta::test
