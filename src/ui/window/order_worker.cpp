#include "ui/window/order_worker.h"

#include <exception>

#include <QThread>

#include "trading/trade_order_rules.h"

namespace orvanta {

OrderWorker::OrderWorker(OrderCalls calls, QString symbol, QString side, double volume, QString comment)
    : _calls(std::move(calls)),
      _symbol(std::move(symbol)),
      _side(std::move(side)),
      _volume(volume),
      _comment(std::move(comment)) {}

std::tuple<bool, Json, QString> OrderWorker::run_now(const OrderCalls& calls, const QString& symbol,
                                                      const QString& side, double volume, const QString& comment) {
  try {
    if (!calls.create) return {false, Json::object(), QStringLiteral("not connected")};
    const ProxyCallResult order = calls.create(symbol, side, volume, comment);
    if (!order.ok) return {false, order.result.is_object() ? order.result : Json::object(), order.error};
    Json result = order.result.is_object() ? order.result : Json::object();
    const std::int64_t hinted = _order_result_position_ticket(result);
    for (int attempt = 0; attempt < SEARCH_ATTEMPTS && calls.list_positions; ++attempt) {
      const ProxyCallResult listed = calls.list_positions(symbol);
      if (listed.ok && listed.result.is_array() && !listed.result.empty()) {
        if (const std::optional<Json> row = _pick_new_position_row(listed.result, symbol, side, hinted)) {
          result = _complete_order_result(std::move(result), *row);
          break;
        }
      }
      if (calls.sleep) {
        calls.sleep(SEARCH_PAUSE_MS);
      } else {
        QThread::msleep(SEARCH_PAUSE_MS);
      }
    }
    return {true, result, QString()};
  } catch (const std::exception& e) {
    return {false, Json::object(), QString::fromUtf8(e.what())};
  } catch (...) {
    return {false, Json::object(), QStringLiteral("order worker failed")};
  }
}

void OrderWorker::run() {
  const auto [ok, result, error] = run_now();
  emit resultReady(ok, QString::fromStdString(json_compact(result)), error);
}

}  // namespace orvanta
