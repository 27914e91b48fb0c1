#include "ui/window/order_outcome_lookup.h"

#include <QDateTime>
#include <QTimer>

#include "trading/trade_order_rules.h"
#include "ui/window/main_window.h"
#include "ui/window/window_trade_monitor.h"

namespace orvanta {

OrderOutcomeLookup* OrderOutcomeLookup::start(MainWindow& window, OrderOutcomeQuery query, Found found,
                                              Missing missing) {
  auto* lookup = new OrderOutcomeLookup(window, std::move(query), std::move(found), std::move(missing));
  lookup->_window.trade_monitor()._schedule_live_trades_poll(true);
  lookup->_timer->start();
  return lookup;
}

OrderOutcomeLookup::OrderOutcomeLookup(MainWindow& window, OrderOutcomeQuery query, Found found, Missing missing)
    : QObject(&window),
      _window(window),
      _query(std::move(query)),
      _found(std::move(found)),
      _missing(std::move(missing)),
      _timer(new QTimer(this)),
      _started_ms(QDateTime::currentMSecsSinceEpoch()) {
  if (_query.timeout_ms <= 0) _query.timeout_ms = DEFAULT_TIMEOUT_MS;
  // Only a poll that starts after now can hold the order: the snapshot of
  // the poll before may already be older than the send.
  _seen_update_ms = _window.trade_monitor()._live_trades_last_update_ms;
  _timer->setInterval(TICK_MS);
  connect(_timer, &QTimer::timeout, this, [this] {
    try {
      _tick();
    } catch (...) {
      // A failing pass is retried on the next tick; the deadline still holds.
    }
  });
}

bool OrderOutcomeLookup::_look_in_snapshot() {
  const WindowTradeMonitor& monitor = _window.trade_monitor();
  const std::optional<Json> row =
      _query.pick ? _query.pick(monitor._live_trades_positions, monitor._live_pending_orders)
                  : _pick_unanswered_order_row(monitor._live_trades_positions, _query.before_tickets, _query.symbol,
                                               _query.side, _query.volume, _query.kind);
  if (!row) return false;
  const Json copy = *row;
  _finish();
  if (_found) _found(copy);
  return true;
}

void OrderOutcomeLookup::_tick() {
  if (_done) return;
  WindowTradeMonitor& monitor = _window.trade_monitor();
  if (monitor._live_trades_last_update_ms != _seen_update_ms) {
    _seen_update_ms = monitor._live_trades_last_update_ms;
    if (_look_in_snapshot()) return;
    // The next poll at once, not the timer's turn.
    monitor._schedule_live_trades_poll(true);
  }
  if (QDateTime::currentMSecsSinceEpoch() - _started_ms >= _query.timeout_ms) {
    _finish();
    if (_missing) _missing();
  }
}

void OrderOutcomeLookup::_finish() {
  _done = true;
  _timer->stop();
  deleteLater();
}

}  // namespace orvanta
