#pragma once

// The one-shot worker behind a trade-bar Buy or Sell: it sends the market
// order, then looks for the position the order opened (up to ten position
// lists, 150 ms apart) and completes the result with it.

#include <cstdint>
#include <functional>
#include <tuple>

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
  std::function<void(int ms)> sleep;  // QThread::msleep when empty
};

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
