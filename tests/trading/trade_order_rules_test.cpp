/*
 * Checks the trade bar's stored state and the rules around a sent order. An order result may lack
 * details, so the new position is searched for among broker rows and the chosen row completes the
 * result. The status text and a local position row are built from results of the same shape. A
 * position or ticket of 0 counts as absent when a result is completed.
 */
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "trading/trade_order_rules.h"

namespace orvanta::test {
namespace {

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

TEST(TradeOrderRules, TradeBarStateKeysAndValues) {
  // Whole numbers outside 1 to 8 are pulled to the nearest end: 0 gives 1 and 12 gives 8. A
  // fraction or a text, even "4", is not converted and falls back to 1.
  EXPECT_EQ(_trade_ui_key(0), "trade_ui:1");
  EXPECT_EQ(_trade_ui_key(9), "trade_ui:8");
  EXPECT_EQ(_trade_ui_key(3), "trade_ui:3");
  EXPECT_EQ(_trade_ui_key(Json(2.5)), "trade_ui:1");
  EXPECT_EQ(_trade_ui_key(Json("4")), "trade_ui:1");
  EXPECT_EQ(_trade_ui_key(Json(12)), "trade_ui:8");

  // A missing open means true, and a stored 0 reads as false. Trade types are trimmed and
  // lower-cased before matching, and an unknown one becomes market. A stored value that is not an
  // object yields the defaults.
  struct Case {
    const char* stored;
    const char* state;
  } cases[] = {
      {R"({"open": false})", R"({"open": false, "trade_type": "market"})"},
      {R"({"trade_type": "STOP "})", R"({"open": true, "trade_type": "stop"})"},
      {R"({"open": 0, "trade_type": "Limit"})", R"({"open": false, "trade_type": "limit"})"},
      {R"({"trade_type": "twap"})", R"({"open": true, "trade_type": "market"})"},
      {R"([1, 2])", R"({"open": true, "trade_type": "market"})"},
      {R"(null)", R"({"open": true, "trade_type": "market"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(_normalize_trade_ui_state(J(c.stored)), J(c.state)) << c.stored;
  // The stored text: both keys in order, a blank after each comma and colon.
  EXPECT_EQ(json_ordinary(_normalize_trade_ui_state(J(R"({"open": false, "trade_type": "stop"})"))),
            R"({"open": false, "trade_type": "stop"})");
}

TEST(TradeOrderRules, CommentsAndVolumes) {
  EXPECT_EQ(_trade_open_comment("Magic "), "Orvanta-magic");
  EXPECT_EQ(_trade_open_comment("parallel", "tag"), "Orvanta-parallel");
  EXPECT_EQ(_trade_open_comment("grid"), "Orvanta-classic");
  EXPECT_EQ(_trade_open_comment(""), "Orvanta-classic");
  // Six significant digits with trailing zeros dropped, as %g prints. Long values therefore lose
  // digits: 1234567 reads 1.23457e+06.
  EXPECT_EQ(_format_order_volume(0.1), "0.1");
  EXPECT_EQ(_format_order_volume(1.0), "1");
  EXPECT_EQ(_format_order_volume(0.00001), "1e-05");
  EXPECT_EQ(_format_order_volume(1234567.0), "1.23457e+06");
}

TEST(TradeOrderRules, NewPositionSearch) {
  const Json manual = J(R"({"ticket": 7, "symbol": "EURUSD", "type": 0, "magic": 0, "comment": "", "time": 900})");
  const Json ours = J(R"({"ticket": 8, "symbol": "eurusd ", "type": 0, "magic": 2026, "comment": "Orvanta-classic",
                          "time": 100})");
  // No row and a row without a ticket both read as 0, which is why the row identified by position
  // alone is checked further down without this helper.
  auto pick = [](const Json& rows, std::int64_t hint = 0, const char* side = "buy") {
    const std::optional<Json> row = _pick_new_position_row(rows, "EURUSD", side, hint);
    return row ? row->value("ticket", 0) : 0;
  };
  // This order's row (18 points) beats a newer manual one.
  EXPECT_EQ(pick(Json::array({manual, ours})), 8);
  // A lone manual row is never taken; a hinted ticket takes only its row.
  EXPECT_EQ(pick(Json::array({manual})), 0);
  EXPECT_EQ(pick(Json::array({manual, ours}), 7), 7);
  // Row 8 would be taken without a hint, yet ticket 99 is not in the list, so the answer is none
  // instead of some other position.
  EXPECT_EQ(pick(Json::array({ours}), 99), 0);
  EXPECT_EQ(_pick_new_position_row(J(R"([{"position": 99, "symbol": "EURUSD"}])"), "EURUSD", "buy", 99)
                ->value("position", 0),
            99);
  // Ties: the newer time, then list order.
  const Json a = J(R"({"ticket": 1, "symbol": "EURUSD", "magic": 2026, "time_update": 5})");
  const Json b = J(R"({"ticket": 2, "symbol": "EURUSD", "magic": 2026, "time_update": 9})");
  const Json c = J(R"({"ticket": 3, "symbol": "EURUSD", "magic": 2026, "time_update": 9})");
  EXPECT_EQ(pick(Json::array({a, b, c})), 2);
  // The side's 3 points decide between two of ours.
  const Json sell = J(R"({"ticket": 4, "symbol": "EURUSD", "magic": 2026, "type": 1})");
  const Json buy = J(R"({"ticket": 5, "symbol": "EURUSD", "magic": 2026, "type": 0})");
  EXPECT_EQ(pick(Json::array({sell, buy}), 0, "sell"), 4);
  // Rows with a broken type, magic or time are passed over; other symbols too.
  EXPECT_EQ(pick(J(R"([{"ticket": 1, "symbol": "EURUSD", "magic": 2026, "type": null},
                       {"ticket": 2, "symbol": "EURUSD", "magic": 2026, "type": 0.5},
                       {"ticket": 3, "symbol": "EURUSD", "magic": "x"},
                       {"ticket": 4, "symbol": "EURUSD", "magic": 2026, "time": "soon"},
                       {"ticket": 5, "symbol": "GBPUSD", "magic": 2026}])")),
            0);
}

TEST(TradeOrderRules, ResultCompletionAndStatus) {
  const Json row = J(R"({"ticket": 0, "position": 55, "price_open": 1.1, "price_current": null, "sl": 1.09})");
  // The row's ticket of 0 is skipped in favour of its position 55. The null price_current does not
  // overwrite the known 1.2, and tp, which neither side has, is not added as null.
  const Json done = _complete_order_result(J(R"({"retcode": 10009, "position": 0, "price_current": 1.2})"), row);
  EXPECT_EQ(done["position"], 55);
  EXPECT_EQ(done["price_open"], 1.1);
  EXPECT_EQ(done["price_current"], 1.2);
  EXPECT_EQ(done["sl"], 1.09);
  EXPECT_FALSE(done.contains("tp"));
  EXPECT_EQ(_complete_order_result(J(R"({"position": 12})"), J(R"({"ticket": 0})"))["position"], 12);

  EXPECT_EQ(_order_sent_status_text("EURUSD", J(R"({"retcode": 10009})")), "Order sent (EURUSD) retcode=10009");
  EXPECT_EQ(_order_sent_status_text("EURUSD", J(R"({"retcode": 10009, "order": 1234, "deal": 5678.0})")),
            "Order sent (EURUSD) retcode=10009 order=1234 deal=5678");
  EXPECT_EQ(_order_sent_status_text("XAUUSD", Json::object()), "Order sent (XAUUSD)");
}

TEST(TradeOrderRules, LocalRowOfANewPosition) {
  // The result's magic of 0 is not copied: the row carries 2026. The one price given serves as
  // both opening and current price, and the symbol is trimmed and upper-cased.
  const std::optional<Json> row =
      _local_open_position_row(" eurusd", "Buy", 0.1, J(R"({"position": 9, "price": 1.1, "magic": 0})"));
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, J(R"({"ticket": 9, "position": 9, "symbol": "EURUSD", "type": 0, "volume": 0.1,
                       "price_open": 1.1, "price_current": 1.1, "sl": null, "tp": null, "comment": "",
                       "magic": 2026})"));
  // The null price_open is passed over, and price is tried before price_current.
  EXPECT_EQ(_order_result_entry_price(J(R"({"price_open": null, "price_current": 1.3, "price": 1.2})")), 1.2);
  EXPECT_FALSE(_local_open_position_row("EURUSD", "sell", 0.1, J(R"({"price": 1.1})")));
  EXPECT_FALSE(_local_open_position_row("EURUSD", "sell", 0.1, J(R"({"position": 3, "price": 0})")));
  // The flag lets "ticket" stand in for a missing position; by default it is ignored.
  EXPECT_EQ(_order_result_position_ticket(J(R"({"ticket": 4})"), true), 4);
  EXPECT_EQ(_order_result_position_ticket(J(R"({"ticket": 4})")), 0);
}

}  // namespace
}  // namespace orvanta::test
