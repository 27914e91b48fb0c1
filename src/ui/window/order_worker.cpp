/*
 * Places one market order off the GUI thread and reports a single outcome. run() calls the static
 * run_now, which sends through _order_create_with_baseline and then polls the position list for
 * the new row. Three results leave here: success with the result completed from that row, success
 * with only the broker's answer when no row turned up, and failure. A failure whose answer went
 * missing carries marks that the reader functions here take apart again.
 */
#include "ui/window/order_worker.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include <QElapsedTimer>
#include <QThread>

#include "trading/trade_order_rules.h"

namespace orvanta {

Json _order_answer_missing_result(const ProxyCallResult* before, std::int64_t waited_ms) {
  Json out = Json::object();
  out["_answer_missing"] = true;
  // An empty ticket list can mean no open positions or a failed listing; this flag tells the two
  // apart.
  out["_before_ok"] = before != nullptr && before->ok && before->result.is_array();
  Json tickets = Json::array();
  if (before != nullptr && before->ok) {
    for (const std::int64_t t : _order_row_tickets(before->result)) tickets.push_back(t);
  }
  out["_before_tickets"] = tickets;
  out["_waited_ms"] = waited_ms;
  return out;
}

int _unanswered_waited_s(const Json& marks) {
  // The key is checked first because operator[] on a const Json must not be given a missing key.
  const Json& v = marks.is_object() && marks.contains("_waited_ms") ? marks["_waited_ms"] : Json();
  const double ms = v.is_number() ? v.get<double>() : 0.0;
  // Rounds to the nearest second but not below one: 12400 ms gives 12, while 300 ms rounds to 0
  // and is raised to 1. Missing or non-numeric marks also end up as 1.
  return std::max(1, static_cast<int>(std::lround(ms / 1000.0)));
}

std::vector<std::int64_t> _unanswered_before_tickets(const Json& marks) {
  std::vector<std::int64_t> out;
  if (!marks.is_object() || !marks.contains("_before_tickets") || !marks["_before_tickets"].is_array()) return out;
  for (const Json& t : marks["_before_tickets"]) {
    // An entry that is no integer is skipped, so the other tickets still count.
    if (t.is_number_integer()) out.push_back(t.get<std::int64_t>());
  }
  return out;
}

ProxyCallResult _order_create_with_baseline(const std::function<ProxyCallResult(const QString& symbol)>& list_before,
                                            const std::function<ProxyCallResult()>& create, const QString& symbol) {
  std::optional<ProxyCallResult> before;
  // Must run before create(), or the new position could be among the old tickets. A failed listing
  // does not hold the order back.
  if (list_before) before = list_before(symbol);
  // Started after the listing, so the waited time covers the create call alone.
  QElapsedTimer clock;
  clock.start();
  ProxyCallResult order = create();
  // Other failures keep the result they came with; ok stays false in both cases.
  if (!order.ok && _order_create_answer_missing(order.error)) {
    order.result = _order_answer_missing_result(before ? &*before : nullptr, clock.elapsed());
  }
  return order;
}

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
    const ProxyCallResult order = _order_create_with_baseline(
        calls.list_positions_before, [&] { return calls.create(symbol, side, volume, comment); }, symbol);
    // The marks of an unanswered order leave through this result, so it is passed on although the
    // call failed.
    if (!order.ok) return {false, order.result.is_object() ? order.result : Json::object(), order.error};
    Json result = order.result.is_object() ? order.result : Json::object();
    const std::int64_t hinted = _order_result_position_ticket(result);
    // Without list_positions the loop is skipped and the broker's answer is returned as it is.
    for (int attempt = 0; attempt < SEARCH_ATTEMPTS && calls.list_positions; ++attempt) {
      const ProxyCallResult listed = calls.list_positions(symbol);
      if (listed.ok && listed.result.is_array() && !listed.result.empty()) {
        if (const std::optional<Json> row = _pick_new_position_row(listed.result, symbol, side, hinted)) {
          result = _complete_order_result(std::move(result), *row);
          break;
        }
      }
      // The pause follows the last attempt too, so a search that finds nothing adds 10 x 150 =
      // 1500 ms to the time of its calls.
      if (calls.sleep) {
        calls.sleep(SEARCH_PAUSE_MS);
      } else {
        QThread::msleep(SEARCH_PAUSE_MS);
      }
    }
    // Reached with or without a matching row: the order was accepted, so a search that finds
    // nothing is still a success.
    return {true, result, QString()};
  } catch (const std::exception& e) {
    return {false, Json::object(), QString::fromUtf8(e.what())};
  } catch (...) {
    return {false, Json::object(), QStringLiteral("order worker failed")};
  }
}

void OrderWorker::run() {
  const auto [ok, result, error] = run_now();
  // Sent as text, so a queued connection needs no registered metatype for Json.
  emit resultReady(ok, QString::fromStdString(json_compact(result)), error);
}

}  // namespace orvanta
