/*
 * Installs a fake trading companion in a chart view and builds overlay states for it to answer, so
 * overlay tests can run without real trade lines.
 */
#include "trade_overlay_fixture.h"

#include <memory>

namespace orvanta::test {

void TradeOverlayTest::SetUp() {
  ChartTest::SetUp();
  auto tools = std::make_unique<FakeTradingTools>(*view_, *view_->drawing_tools());
  // The raw pointer is taken before the move, because tools is empty once the view owns the fake.
  fake_ = tools.get();
  view_->_install_test_companion(std::move(tools));
  show_fixed_window();
}

ManagedTradeOverlayState TradeOverlayTest::state(const QString& role, double price, const QString& label,
                                                 const QStringList& actions, const QStringList& menu) {
  ManagedTradeOverlayState s;
  s.visible = true;
  s.price = price;
  s.role = role;
  s.line_color = "#22c55e";
  s.label = label;
  for (const QString& a : actions) s.actions.append({a, a, a == "SET"});
  for (const QString& m : menu) s.menu_actions.append({m, m, false});
  return s;
}

}  // namespace orvanta::test
