/*
 * Builds the chart the trading-tool tests share, with a companion whose overlay states and clicks
 * a test can reach. The helpers then turn plot coordinates into scene points and feed mouse events
 * to the viewport.
 */
#include "magic_tools_fixture.h"

#include <memory>

#include <QApplication>
#include <QMouseEvent>

#include "charting/canvas/plot_canvas.h"

namespace orvanta::test {

void MagicToolsTest::SetUp() {
  ChartTest::SetUp();
  auto tools = std::make_unique<ParallelRoutingTools>(*view_, *view_->drawing_tools());
  // Taken before the move, which leaves tools empty; the raw pointer is the tests' way in
  // afterwards.
  tools_ = tools.get();
  view_->_install_test_companion(std::move(tools));
  view_->set_context("EURUSD", "M1");
  view_->set_price_precision(5, 0.00001);
  view_->set_candles(make_bars(300));
  settle();
  view_->_manual_y_zoom_locked = true;
  set_view(100, 200, 1.09, 1.11);
  settle();
}

QWidget* MagicToolsTest::viewport() const { return view_->plot_widget()->viewport(); }

void MagicToolsTest::mouse(QEvent::Type type, QPointF pos, Qt::KeyboardModifiers mods) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent ev(type, pos, viewport()->mapToGlobal(pos), button, buttons, mods);
  QApplication::sendEvent(viewport(), &ev);
}

QPointF MagicToolsTest::scene_at(double x, double price) const {
  // A result of (-1, -1) means the plot point has no scene position.
  return view_->_scene_pos_for_plot_point(x, price).value_or(QPointF(-1, -1));
}

}  // namespace orvanta::test
