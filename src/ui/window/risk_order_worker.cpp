/*
 * Places a market order, looks through the symbol's open positions for the one it created and then
 * sets the stop on that one, with a single Json result handed from step to step. The overloads
 * taking host, port and session only build the call bundle for the proxy client and pass it on.
 * RiskOrderWorker runs this chain and reports through resultReady. A stop that could not be set
 * does not make the order a failure; the result carries marks instead. set_opened_position belongs
 * before the start, since no lock guards what it stores.
 */
#include "ui/window/risk_order_worker.h"

#include <exception>

#include <QThread>

#include "trading/money_management_rules.h"
#include "trading/proxy/proxy_client.h"
#include "trading/risk_order_rules.h"
#include "trading/trade_order_rules.h"
#include "ui/window/order_worker.h"

namespace orvanta {

// The lambdas hold their own copies of host, port and session, so they stay usable on another
// thread after the caller's strings are gone. sleep stays empty here, which makes the position
// search pause with QThread::msleep.
RiskOrderCalls _risk_order_proxy_calls(const QString& host, int port, const QString& session) {
  RiskOrderCalls calls;
  calls.create = [host, port, session](const QString& s, const QString& side, double v, const QString& c) {
    // The optional arguments stay empty: the stop travels separately, through modify, once the
    // position's ticket is known.
    return _proxy_order_create_blocking_static(host, port, session, s, side, v, std::nullopt, std::nullopt,
                                               std::nullopt, c);
  };
  calls.list_positions = [host, port, session](const QString& s) {
    return _proxy_positions_list_blocking_static(host, port, session, s);
  };
  calls.list_positions_before = calls.list_positions;
  calls.modify = [host, port, session](std::int64_t ticket, const QString& s, double sl) {
    return _proxy_position_modify_blocking_static(host, port, session, ticket, s, sl, std::nullopt);
  };
  return calls;
}

// Repeats listing and matching until a row fits the symbol, side, hinted ticket, comment kind,
// volume and stop, then merges that row into the result. It gives no error of its own: without a
// match the caller gets the order's result back, at most with the hinted ticket added.
Json _augment_market_result_with_position_static(const RiskOrderCalls& calls, const QString& symbol_in,
                                                 const QString& side_in, const Json& order_result,
                                                 double expected_stop, double expected_volume,
                                                 const QString& comment_text) {
  // Anything but an object is replaced by an empty one, so that keys can be written to it later.
  Json result = order_result.is_object() ? order_result : Json::object();
  const QString symbol = symbol_in.trimmed().toUpper();
  const QString side = side_in.trimmed().toLower();
  if (symbol.isEmpty() || (side != QLatin1String("buy") && side != QLatin1String("sell"))) return result;
  const std::int64_t hinted = _order_result_position_ticket(result, true);
  const QString kind = _extract_open_trade_kind_from_comment(comment_text);
  // A failed or malformed listing uses up an attempt like a listing without a match. With 18
  // attempts there are 17 pauses of 180 ms, so a fruitless search sleeps 3060 ms on top of the
  // time the calls take.
  for (int attempt = 0; attempt < RISK_SEARCH_ATTEMPTS; ++attempt) {
    if (calls.list_positions) {
      const ProxyCallResult listed = calls.list_positions(symbol);
      if (listed.ok && listed.result.is_array()) {
        if (const std::optional<Json> row =
                _pick_risk_position_row(listed.result, symbol, side, hinted, kind, expected_volume, expected_stop)) {
          return _complete_risk_order_result(std::move(result), *row);
        }
      }
    }
    // Leaves before the pause, as no further listing would follow it.
    if (attempt + 1 >= RISK_SEARCH_ATTEMPTS) break;
    if (calls.sleep) {
      calls.sleep(RISK_SEARCH_PAUSE_MS);
    } else {
      QThread::msleep(RISK_SEARCH_PAUSE_MS);
    }
  }
  // The order named its position: the stop still goes onto that one.
  if (hinted > 0 && _order_result_position_ticket(result) <= 0) result["position"] = hinted;
  return result;
}

Json _augment_market_result_with_position_static(const QString& host, int port, const QString& session,
                                                 const QString& symbol, const QString& side, const Json& order_result,
                                                 double expected_stop, double expected_volume,
                                                 const QString& comment_text) {
  return _augment_market_result_with_position_static(_risk_order_proxy_calls(host, port, session), symbol, side,
                                                     order_result, expected_stop, expected_volume, comment_text);
}

std::tuple<bool, Json, QString> _open_market_position_and_apply_sl_static(const RiskOrderCalls& calls,
                                                                          const QString& symbol, const QString& side,
                                                                          double volume, const QString& comment,
                                                                          double expected_stop) {
  // Checked before anything is sent, so this failure means that no order went out.
  if (!calls.create) return {false, Json::object(), QStringLiteral("not connected")};
  const ProxyCallResult order = _order_create_with_baseline(
      calls.list_positions_before, [&] { return calls.create(symbol, side, volume, comment); }, symbol);
  // A refused order keeps its result object for the caller, and neither the search nor the stop is
  // tried.
  if (!order.ok) return {false, order.result.is_object() ? order.result : Json::object(), order.error};
  Json result = _augment_market_result_with_position_static(calls, symbol, side, order.result, expected_stop, volume,
                                                            comment);
  // Success here means the order was accepted. Whether the stop was set has to be read from the
  // result's marks.
  return {true, _apply_sl_to_opened_position_static(calls, symbol, std::move(result), expected_stop), QString()};
}

Json _apply_sl_to_opened_position_static(const RiskOrderCalls& calls, const QString& symbol, Json result,
                                         double expected_stop) {
  const std::int64_t ticket = _order_result_position_ticket(result);
  // A stop of 0.0, the default of the opening functions, means none is wanted. Without a ticket
  // there is no position to address, so the result passes through unmarked.
  if (expected_stop > 0.0 && ticket > 0 && calls.modify) {
    const ProxyCallResult mod = calls.modify(ticket, symbol, expected_stop);
    if (mod.ok) {
      const Json& sl = mm_member(mod.result, "sl");
      // The stop reported by the modification wins over the requested one. If 1.2345 was asked for
      // and the answer says 1.2340, the result holds 1.2340; with a null there it holds 1.2345.
      result["sl"] = sl.is_null() ? Json(expected_stop) : sl;
      if (!mm_member(mod.result, "tp").is_null()) result["tp"] = mm_member(mod.result, "tp");
    } else {
      result["_sl_apply_failed"] = true;
      result["_sl_apply_error"] = (mod.error.isEmpty() ? QStringLiteral("modify failed") : mod.error).toStdString();
    }
  }
  return result;
}

std::tuple<bool, Json, QString> _open_market_position_and_apply_sl_static(const QString& host, int port,
                                                                          const QString& session,
                                                                          const QString& symbol, const QString& side,
                                                                          double volume, const QString& comment,
                                                                          double expected_stop) {
  return _open_market_position_and_apply_sl_static(_risk_order_proxy_calls(host, port, session), symbol, side, volume,
                                                   comment, expected_stop);
}

RiskOrderWorker::RiskOrderWorker(RiskOrderCalls calls, std::function<QString()> resolve_symbol, QString side,
                                   double volume, QString comment, double expected_stop)
    : _calls(std::move(calls)),
      _resolve_symbol(std::move(resolve_symbol)),
      _side(std::move(side)),
      _volume(volume),
      _comment(std::move(comment)),
      _expected_stop(expected_stop) {}

// Exceptions become a failed tuple, because none may leave the thread's run().
std::tuple<bool, Json, QString> RiskOrderWorker::run_now() const {
  try {
    // Resolved inside the try, so a throwing resolver is reported like any other failure.
    const QString symbol = _resolve_symbol ? _resolve_symbol() : QString();
    // This branch never reaches create, so a position that already exists does not get a second
    // order. The stored result is passed as a copy and stays unchanged.
    if (_opened) return {true, _apply_sl_to_opened_position_static(_calls, symbol, *_opened, _expected_stop), QString()};
    return _open_market_position_and_apply_sl_static(_calls, symbol, _side, _volume, _comment, _expected_stop);
  } catch (const std::exception& e) {
    return {false, Json::object(), QString::fromUtf8(e.what())};
  } catch (...) {
    return {false, Json::object(), QStringLiteral("risk order worker failed")};
  }
}

void RiskOrderWorker::run() {
  const auto [ok, result, error] = run_now();
  emit resultReady(ok, QString::fromStdString(json_compact(result)), error);
}

}  // namespace orvanta
