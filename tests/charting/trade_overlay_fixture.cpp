/*
 * Adds a fake trading companion to the chart fixture, shows bars 100 to 200 over prices 9 to 11,
 * and builds visible overlay states for tests.
 */
#include "trade_overlay_fixture.h"

#include <memory>

namespace orvanta::test {

void TradeOverlayTest::SetUp() {
  ChartTest::SetUp();
  auto tools = std::make_unique<FakeTradingTools>(*view_);
  // The plain pointer must be taken before the move empties `tools`; it does not own the fake.
  fake_ = tools.get();
  view_->_install_test_companion(std::move(tools));
  view_->set_context("EURUSD", "M1");
  view_->set_price_precision(2, 0.01);
  view_->set_candles(make_bars(300, 1700000000, 60, 10.0));
  settle();
  view_->_manual_y_zoom_locked = true;
  set_view(100, 200, 9.0, 11.0);
  settle();
}

ManagedTradeOverlayState TradeOverlayTest::state(const QString& role, double price, const QString& label,
                                                 const QStringList& actions, const QStringList& menu) {
  ManagedTradeOverlayState s;
  s.visible = true;
  s.price = price;
  s.role = role;
  s.line_color = "#22c55e";
  s.label = label;
  // The name doubles as both texts, and just "SET" gets the true flag.
  for (const QString& a : actions) s.actions.append({a, a, a == "SET"});
  for (const QString& m : menu) s.menu_actions.append({m, m, false});
  return s;
}

}  // namespace orvanta::test
