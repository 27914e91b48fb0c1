/*
 * Builds the JSON for trade lines, hands it to a live chart view and plays mouse events on it, so
 * that tests can check the result. Position lines reach the view as compact text, while
 * pending-order lines reach its drawing tools as a JSON object, so the two kinds are held and
 * looked up separately. Both setters settle the chart before they return, and SetUp has to run
 * first because the helpers work on view_.
 */
#include "trade_lines_fixture.h"

#include <QApplication>
#include <QMouseEvent>

#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"

namespace orvanta::test {

void TradeLinesTest::SetUp() {
  ChartTest::SetUp();
  InputStateProvider::install(&held_input_);
  view_->set_context("EURUSD", "M1");
  view_->set_price_precision(5, 0.00001);
  view_->set_candles(make_bars(300, 1700000000, 60, 1.1));
  settle();
  view_->_manual_y_zoom_locked = true;
  set_view(100, 200, 1.09, 1.11);
  settle();
}

void TradeLinesTest::TearDown() {
  // The installed provider is a member of this fixture, so it is taken out before the fixture is
  // destroyed and the pointer dangles.
  InputStateProvider::install(nullptr);
  ChartTest::TearDown();
}

Json TradeLinesTest::position_line(const QString& role, double price, Json style) {
  Json base = Json{{"tag", "trade_sltp"}, {"role", role.toStdString()}, {"uid", "P1"},      {"ticket", 101},
                   {"account_key", "acc"}, {"symbol", "EURUSD"},         {"side", "buy"},   {"volume", 0.1},
                   {"text", role == "entry" ? "BUY 0.10" : role.toUpper().toStdString()}, {"lineWidth", 1},
                   {"dash", Json::array({2, 4})}};
  // Keys in style replace the defaults one by one: a volume of 1.0 changes the volume alone, and a
  // null side leaves the key in place with a null value.
  for (auto it = style.begin(); it != style.end(); ++it) base[it.key()] = it.value();
  return Json{{"id", ("trade-p1-" + role).toStdString()}, {"type", "hline"}, {"src", 0},
              {"locked", false},                         {"p", price},       {"style", base}};
}

Json TradeLinesTest::pending_line(const QString& role, double price, Json style) {
  Json base = Json{{"tag", "trade_pending_order"}, {"role", role.toStdString()}, {"client_tag", "tag-1"},
                   {"ticket", 202},                {"order_ticket", 202},         {"account_key", "acc"},
                   {"symbol", "EURUSD"},           {"order_kind", "buy_limit"},   {"side", "buy"},
                   {"volume", 0.5},                {"state", "placed"},           {"entry_price", 1.1},
                   {"point", 0.0001},              {"point_value_usd", 10.0},     {"text", role.toUpper().toStdString()}};
  for (auto it = style.begin(); it != style.end(); ++it) base[it.key()] = it.value();
  // Only the order line is locked; its stop and target can be dragged. The id keeps "tag-1" even
  // when style overrides client_tag.
  return Json{{"id", ("pending-tag-1-" + role).toStdString()}, {"type", "hline"}, {"src", 0},
              {"locked", role == "order"},                     {"p", price},      {"style", base}};
}

QString TradeLinesTest::payload(const Json& shapes) {
  return json_compact_q(Json{{"v", 1}, {"engine", "native-trade"}, {"shapes", shapes}});
}

void TradeLinesTest::set_positions(const Json& shapes, bool emit_change) {
  view_->set_trade_positions_state(payload(shapes), emit_change);
  settle();
}

void TradeLinesTest::set_drawings(const Json& shapes) {
  view_->drawing_tools()->set_drawings_state(Json{{"v", 2}, {"engine", "native"}, {"shapes", shapes}});
  settle();
}

QGraphicsItem* TradeLinesTest::line(const QString& id) const { return view_->_trade_position_items.value(id, nullptr); }

const Json& TradeLinesTest::held(const QString& id) const {
  // Static because a reference is returned: an unknown id yields this null value instead of a
  // dangling temporary.
  static const Json none;
  const Json* shape = t()._trade_position_shape_by_id(id);
  return shape ? *shape : none;
}

void TradeLinesTest::mouse(QEvent::Type type, QPointF scene) {
  QWidget* viewport = view_->plot_widget()->viewport();
  const QPointF pos = view_->plot_widget()->viewportTransform().map(scene);
  const Qt::MouseButtons buttons =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  // Set before the event is sent, so code that polls the provider sees the same buttons as the
  // event carries. On a release that is none, though the event still names the left button.
  held_input_.buttons = buttons;
  QMouseEvent ev(type, pos, viewport->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                 buttons, held_input_.mods);
  QApplication::sendEvent(viewport, &ev);
}

QPointF TradeLinesTest::at_price(double price, double x) const { return *view_->_scene_pos_for_plot_point(x, price); }

}  // namespace orvanta::test
