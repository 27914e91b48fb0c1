/*
 * Drives the blocking proxy client calls against the server that the fixture provides at host_ and
 * port_. Tests other than the refusal checks open a session before their other proxy calls and
 * pass it along. The state lives on the far side, so a ticket returned by one call feeds the next,
 * and the lists are read again after a change to see its effect. The order of steps inside a test
 * therefore matters.
 */
#include <gtest/gtest.h>

#include "proxy_fixture.h"
#include "support/qt_printers.h"

namespace orvanta::test {
namespace {

using ProxyBrokerTest = ProxySimTest;

TEST_F(ProxyBrokerTest, WrongCredentialsAndUnknownSessionsAreRefused) {
  const ProxyCallResult bad = _proxy_mt5_connect_blocking_static(
      host_, port_, QString::fromStdString(account_["account_number"].get<std::string>()), "wrong", "OrvantaSim-Live");
  EXPECT_FALSE(bad.ok);
  EXPECT_FALSE(bad.error.isEmpty());
  EXPECT_EQ(_proxy_positions_list_blocking_static(host_, port_, "sim-made-up").error, "invalid session");
}

TEST_F(ProxyBrokerTest, AConnectedAccountOpensModifiesAndClosesAPosition) {
  const QString session = connect_session();
  ASSERT_FALSE(session.isEmpty());

  const ProxyCallResult tick = _proxy_symbol_tick_blocking_static(host_, port_, session, "EURUSD");
  ASSERT_TRUE(tick.ok) << tick.error.toStdString();
  const double bid = tick.result["bid"], ask = tick.result["ask"];
  ASSERT_GT(ask, bid);

  // The empty price slot goes with a market order; the pending test below passes a price in the
  // same place. Stop and target start 0.01 either side of the bid, which leaves room for the later
  // move to bid - 0.005.
  const ProxyCallResult order = _proxy_order_create_blocking_static(host_, port_, session, "EURUSD", "buy", 0.1,
                                                                    std::nullopt, bid - 0.01, bid + 0.01);
  ASSERT_TRUE(order.ok) << order.error.toStdString();
  EXPECT_EQ(order.result["retcode"], 10009);
  const std::int64_t ticket = order.result["position"];

  ProxyCallResult list = _proxy_positions_list_blocking_static(host_, port_, session);
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.result.size(), 1u);
  EXPECT_EQ(list.result[0]["ticket"], ticket);
  // Read back from the list instead of reusing bid + 0.01, so the later equality compares two
  // values from the proxy and does not depend on how it rounds.
  const double tp = list.result[0]["tp"];

  // A new stop sent with the current target keeps the target...
  ProxyCallResult modify = _proxy_position_modify_blocking_static(host_, port_, session, ticket, "EURUSD",
                                                                  bid - 0.005, tp);
  ASSERT_TRUE(modify.ok) << modify.error.toStdString();
  list = _proxy_positions_list_blocking_static(host_, port_, session);
  EXPECT_EQ(list.result[0]["sl"], bid - 0.005);
  EXPECT_EQ(list.result[0]["tp"], tp);
  // ...and a null target removes it.
  modify = _proxy_position_modify_blocking_static(host_, port_, session, ticket, "EURUSD", bid - 0.005, std::nullopt);
  ASSERT_TRUE(modify.ok);
  list = _proxy_positions_list_blocking_static(host_, port_, session);
  EXPECT_TRUE(list.result[0]["tp"].is_null());

  // In doubles 0.1 - 0.04 lands one step above the literal 0.06, so the exact volume check below
  // passes only if the reported volume is rounded. A partial close reports 10010, the full one
  // 10009.
  const ProxyCallResult part = _proxy_position_close_blocking_static(host_, port_, session, ticket, "EURUSD", 0.04);
  ASSERT_TRUE(part.ok) << part.error.toStdString();
  EXPECT_EQ(part.result["retcode"], 10010);
  list = _proxy_positions_list_blocking_static(host_, port_, session);
  EXPECT_EQ(list.result[0]["volume"], 0.06);

  // With no volume given, the whole remaining 0.06 is closed.
  const ProxyCallResult close = _proxy_position_close_blocking_static(host_, port_, session, ticket, "EURUSD");
  ASSERT_TRUE(close.ok);
  EXPECT_EQ(close.result["retcode"], 10009);
  EXPECT_TRUE(_proxy_positions_list_blocking_static(host_, port_, session).result.empty());

  // The two modifications add no deal, which leaves the opening, the 0.04 and the 0.06. The upper
  // bound does not fit a signed 32-bit integer.
  const ProxyCallResult deals = _proxy_history_get_blocking_static(host_, port_, session, "deals", 0, 4000000000LL);
  ASSERT_TRUE(deals.ok);
  EXPECT_EQ(deals.result.size(), 3u) << "in, partial out, out";

  // A refused call still fills result, so a caller can read the retcode next to the error text.
  const ProxyCallResult again = _proxy_position_close_blocking_static(host_, port_, session, ticket);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error, "Position not found");
  EXPECT_EQ(again.result["retcode"], 10013);
}

TEST_F(ProxyBrokerTest, PendingOrdersArePlacedModifiedAndCancelled) {
  const QString session = connect_session();
  const double bid = _proxy_symbol_tick_blocking_static(host_, port_, session, "XAUUSD").result["bid"];
  // A price 50 below the bid keeps the buy limit from filling at once, so it is still pending for
  // the steps that follow.
  const ProxyCallResult placed =
      _proxy_order_create_blocking_static(host_, port_, session, "XAUUSD", "buy_limit", 0.01, bid - 50);
  ASSERT_TRUE(placed.ok) << placed.error.toStdString();
  EXPECT_EQ(placed.result["retcode"], 10008);
  // A pending order is identified by "order", while the filled market order above gave its ticket
  // under "position".
  const std::int64_t ticket = placed.result["order"];
  ASSERT_EQ(_proxy_pending_orders_list_blocking_static(host_, port_, session).result.size(), 1u);
  ASSERT_TRUE(_proxy_pending_order_modify_blocking_static(host_, port_, session, ticket, "XAUUSD", bid - 60).ok);
  EXPECT_EQ(_proxy_pending_orders_list_blocking_static(host_, port_, session).result[0]["price_open"], bid - 60);
  ASSERT_TRUE(_proxy_pending_order_cancel_blocking_static(host_, port_, session, ticket, "XAUUSD").ok);
  EXPECT_TRUE(_proxy_pending_orders_list_blocking_static(host_, port_, session).result.empty());

  // A volume of 0.01 was accepted above; 0.015 falls between two multiples of it and is refused,
  // not rounded.
  const ProxyCallResult bad_volume =
      _proxy_order_create_blocking_static(host_, port_, session, "XAUUSD", "buy", 0.015);
  EXPECT_FALSE(bad_volume.ok);
  EXPECT_EQ(bad_volume.result["retcode"], 10014);
}

TEST_F(ProxyBrokerTest, BrokerSymbolsCarryTheSuffix) {
  knob("symbol_suffix", ".m");
  const QString session = connect_session();
  const ProxyCallResult symbols = _proxy_symbols_list_blocking_static(host_, port_, session);
  ASSERT_TRUE(symbols.ok);
  EXPECT_NE(std::find(symbols.result.begin(), symbols.result.end(), Json("EURUSD.m")), symbols.result.end());
  const ProxyCallResult info = _proxy_symbol_info_blocking_static(host_, port_, session, "EURUSD.m");
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.result["digits"], 5);
}

}  // namespace
}  // namespace orvanta::test
