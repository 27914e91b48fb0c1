#pragma once

#include <QHash>
#include <QStringList>

#include "chart_fixture.h"
#include "charting/trading/chart_trading_tools.h"

namespace orvanta::test {

// A trading companion that answers overlay states from a table and logs the
// calls the overlays make; the open-menu and pressed sets stay the real ones.
class FakeTradingTools : public ChartTradingTools {
 public:
  using ChartTradingTools::ChartTradingTools;

  ManagedTradeOverlayState _managed_trade_overlay_state(const QString& shape_id) const override {
    return states.value(shape_id);
  }
  std::optional<double> _managed_trade_live_price(const QString& shape_id) const override {
    if (live_prices.contains(shape_id)) return live_prices.value(shape_id);
    return std::nullopt;
  }
  void _set_managed_trade_menu_open(const QString& shape_id, bool is_open) override {
    calls << QStringLiteral("menu %1 %2").arg(shape_id, is_open ? "open" : "closed");
    ChartTradingTools::_set_managed_trade_menu_open(shape_id, is_open);
  }
  void _set_managed_trade_action_active(const QString& shape_id, bool active) override {
    calls << QStringLiteral("active %1 %2").arg(shape_id, active ? "true" : "false");
    ChartTradingTools::_set_managed_trade_action_active(shape_id, active);
  }

  QHash<QString, ManagedTradeOverlayState> states;
  QHash<QString, double> live_prices;
  mutable QStringList calls;
};

// A chart over prices 9..11 with a fake trading companion installed.
class TradeOverlayTest : public ChartTest {
 protected:
  void SetUp() override;
  FakeTradingTools* fake() const { return fake_; }
  // An entry, stop-loss or take-profit state at a price.
  static ManagedTradeOverlayState state(const QString& role, double price, const QString& label,
                                        const QStringList& actions = {"X"}, const QStringList& menu = {});

  FakeTradingTools* fake_ = nullptr;
};

}  // namespace orvanta::test
