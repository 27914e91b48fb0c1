#pragma once

#include <QHash>
#include <QStringList>

#include "chart_fixture.h"
#include "charting/trading/chart_trading_tools.h"

namespace orvanta::test {

// The real trading companion, with the overlay items' questions for the
// Parallel draft answered by its own state and clicks, and any other id
// answered from a table (its clicks logged).
class ParallelRoutingTools : public ChartTradingTools {
 public:
  using ChartTradingTools::ChartTradingTools;

  ManagedTradeOverlayState _managed_trade_overlay_state(const QString& shape_id) const override {
    if (shape_id == QLatin1String("__parallel__")) return _parallel_draft_overlay_state();
    return states.value(shape_id);
  }
  void _on_managed_trade_action_requested(const QString& shape_id, const QString& action_id) override {
    actions << shape_id + " " + action_id;
    if (shape_id == QLatin1String("__parallel__")) _on_parallel_draft_action(action_id);
  }

  QHash<QString, ManagedTradeOverlayState> states;
  QStringList actions;
};

// EURUSD M1, 300 bars around 1.1 (bar i at 1700000000 + 60 i), the price
// range locked and bars 100..200 over 1.09..1.11 in view.
class MagicToolsTest : public ChartTest {
 protected:
  void SetUp() override;

  ParallelRoutingTools& tools() const { return *tools_; }
  QWidget* viewport() const;
  // Through the application, so that the view's filter and the scene see it.
  void mouse(QEvent::Type type, QPointF pos, Qt::KeyboardModifiers mods = Qt::NoModifier);
  // Exact scene point of a plot point.
  QPointF scene_at(double x, double price) const;

  ParallelRoutingTools* tools_ = nullptr;
};

}  // namespace orvanta::test
