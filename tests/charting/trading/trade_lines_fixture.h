#pragma once

#include <QEvent>
#include <QPointF>
#include <QString>

#include "chart_fixture.h"
#include "charting/trading/chart_trading_tools.h"
#include "charting/view/input_state_provider.h"

namespace orvanta::test {

// Mouse buttons and modifiers the chart code asks for, held by the test.
struct HeldTradeInput : InputStateProvider {
  Qt::MouseButtons buttons = Qt::NoButton;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  Qt::MouseButtons mouse_buttons() const override { return buttons; }
  Qt::KeyboardModifiers keyboard_modifiers() const override { return mods; }
};

// EURUSD M1 at five digits, 300 bars around 1.1, bars 100..200 over
// 1.09..1.11 in view, with the real trading companion.
class TradeLinesTest : public ChartTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  ChartTradingTools& t() const { return *view_->trading_tools(); }
  // A position line of position "P1" (ticket 101, account "acc").
  static Json position_line(const QString& role, double price, Json style = Json::object());
  // A pending-order line of order "tag-1" (ticket 202).
  static Json pending_line(const QString& role, double price, Json style = Json::object());
  static QString payload(const Json& shapes);
  void set_positions(const Json& shapes, bool emit_change = false);
  void set_drawings(const Json& shapes);
  // The drawn line of a position line id; nullptr when not drawn.
  QGraphicsItem* line(const QString& id) const;
  const Json& held(const QString& id) const;

  // A left-button event on the viewport at a scene point.
  void mouse(QEvent::Type type, QPointF scene);
  QPointF at_price(double price, double x = 150) const;

  HeldTradeInput held_input_;
};

}  // namespace orvanta::test
