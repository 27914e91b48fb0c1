#pragma once

// The look-up after an order.create whose answer never came: the broker may
// have executed it, so the order is neither failed nor placed until the
// trade polls say which. It forces a positions and pending-orders poll at
// once and after every result, and looks in each polled list for a position
// that the list taken before sending did not hold.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "core/json_text.h"

class QTimer;

namespace orvanta {

class MainWindow;

struct OrderOutcomeQuery {
  QString symbol;
  QString side;
  double volume = 0.0;
  QString kind;  // "classic", "magic" or "parallel"
  std::vector<std::int64_t> before_tickets;
  int timeout_ms = 30000;
  // When set, picks the order's row from the polled positions and pending
  // orders instead of the position search (a pending order's look-up).
  std::function<std::optional<Json>(const Json& positions, const Json& pending_orders)> pick;
};

class OrderOutcomeLookup : public QObject {
  Q_OBJECT

 public:
  using Found = std::function<void(const Json& row)>;
  using Missing = std::function<void()>;

  static constexpr int DEFAULT_TIMEOUT_MS = 30000;
  static constexpr int TICK_MS = 50;

  // Starts a look-up owned by the window; it deletes itself when it ends.
  // Exactly one of found and missing is called, on the GUI thread.
  static OrderOutcomeLookup* start(MainWindow& window, OrderOutcomeQuery query, Found found, Missing missing);

 private:
  OrderOutcomeLookup(MainWindow& window, OrderOutcomeQuery query, Found found, Missing missing);
  void _tick();
  bool _look_in_snapshot();
  void _finish();

  MainWindow& _window;
  OrderOutcomeQuery _query;
  Found _found;
  Missing _missing;
  QTimer* _timer = nullptr;
  std::int64_t _started_ms = 0;
  std::int64_t _seen_update_ms = -1;
  bool _done = false;
};

}  // namespace orvanta
