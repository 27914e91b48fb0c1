#pragma once

// The one-shot worker behind a trade-bar Buy or Sell: it lists the symbol's
// positions, sends the market order, then looks for the position the order
// opened (up to ten position lists, 150 ms apart) and completes the result
// with it. An order whose answer never came is no failure to show as such:
// its result carries the list from before for the look-up on the GUI side.

#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

#include <QString>

#include "core/json_text.h"
#include "trading/proxy_call_result.h"
#include "widgets/background_worker.h"

namespace orvanta {

// The trading calls the worker makes, already bound to the account's
// connection and symbol mapping; callable from any thread.
struct OrderCalls {
  std::function<ProxyCallResult(const QString& symbol, const QString& side, double volume, const QString& comment)>
      create;
  std::function<ProxyCallResult(const QString& symbol)> list_positions;
  // The list taken just before sending, so that a position found after an
  // unanswered order is known to be new; none when empty.
  std::function<ProxyCallResult(const QString& symbol)> list_positions_before;
  std::function<void(int ms)> sleep;  // QThread::msleep when empty
};

// Marks of a result whose order.create went out and never got an answer:
// `_answer_missing` true, `_before_ok` (the list before sending succeeded),
// `_before_tickets` and `_waited_ms`.
Json _order_answer_missing_result(const ProxyCallResult* before, std::int64_t waited_ms);
// The whole seconds waited for the answer (at least 1) and the tickets
// listed before sending, read back from those marks.
int _unanswered_waited_s(const Json& marks);
std::vector<std::int64_t> _unanswered_before_tickets(const Json& marks);

// The order.create of a worker with the list before it: the call's outcome,
// and for an unanswered one a failure whose result carries the marks above.
ProxyCallResult _order_create_with_baseline(
    const std::function<ProxyCallResult(const QString& symbol)>& list_before,
    const std::function<ProxyCallResult()>& create, const QString& symbol);

class OrderWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  static constexpr int SEARCH_ATTEMPTS = 10;
  static constexpr int SEARCH_PAUSE_MS = 150;

  OrderWorker(OrderCalls calls, QString symbol, QString side, double volume, QString comment);

  // The whole job on the calling thread: (success, result, error).
  static std::tuple<bool, Json, QString> run_now(const OrderCalls& calls, const QString& symbol, const QString& side,
                                                 double volume, const QString& comment);
  std::tuple<bool, Json, QString> run_now() const { return run_now(_calls, _symbol, _side, _volume, _comment); }

 signals:
  void resultReady(bool ok, const QString& result_json, const QString& error);

 protected:
  void run() override;

 private:
  OrderCalls _calls;
  QString _symbol;
  QString _side;
  double _volume;
  QString _comment;
};

}  // namespace orvanta
