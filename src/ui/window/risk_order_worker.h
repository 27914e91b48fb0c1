#pragma once

// The one-shot worker behind a risk-sized market order of the Magic and
// Parallel tools: it opens the position without a stop, finds it (up to 18
// position lists, 0.18 s apart) and then sets the stop on it, so that a
// broker refusing the stop with the order cannot block the entry.

#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>

#include <QString>

#include "core/json_text.h"
#include "trading/proxy_call_result.h"
#include "widgets/background_worker.h"

namespace orvanta {

// The trading calls of one order, bound to the account's connection; any
// thread. Empty members fall back to the trading proxy client.
struct RiskOrderCalls {
  std::function<ProxyCallResult(const QString& symbol, const QString& side, double volume, const QString& comment)>
      create;
  std::function<ProxyCallResult(const QString& symbol)> list_positions;
  // The list taken just before sending (see OrderCalls); none when empty.
  std::function<ProxyCallResult(const QString& symbol)> list_positions_before;
  std::function<ProxyCallResult(std::int64_t ticket, const QString& symbol, double sl)> modify;
  std::function<void(int ms)> sleep;  // QThread::msleep when empty
};

inline constexpr int RISK_SEARCH_ATTEMPTS = 18;
inline constexpr int RISK_SEARCH_PAUSE_MS = 180;

// The calls of the trading proxy client (demo sessions included).
RiskOrderCalls _risk_order_proxy_calls(const QString& host, int port, const QString& session);

Json _augment_market_result_with_position_static(const RiskOrderCalls& calls, const QString& symbol,
                                                 const QString& side, const Json& order_result,
                                                 double expected_stop = 0.0, double expected_volume = 0.0,
                                                 const QString& comment_text = QString());
Json _augment_market_result_with_position_static(const QString& host, int port, const QString& session,
                                                 const QString& symbol, const QString& side, const Json& order_result,
                                                 double expected_stop = 0.0, double expected_volume = 0.0,
                                                 const QString& comment_text = QString());

// (success, result, error). Touches no window state.
std::tuple<bool, Json, QString> _open_market_position_and_apply_sl_static(
    const RiskOrderCalls& calls, const QString& symbol, const QString& side, double volume, const QString& comment,
    double expected_stop = 0.0);
std::tuple<bool, Json, QString> _open_market_position_and_apply_sl_static(
    const QString& host, int port, const QString& session, const QString& symbol, const QString& side, double volume,
    const QString& comment, double expected_stop = 0.0);

// Sets the stop on the position of a completed result, as after the order:
// the result's `sl` (and `tp`) from the modification, or the marks
// `_sl_apply_failed` and `_sl_apply_error`. Nothing without a ticket or stop.
Json _apply_sl_to_opened_position_static(const RiskOrderCalls& calls, const QString& symbol, Json result,
                                         double expected_stop);

class RiskOrderWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  // resolve_symbol gives the broker symbol; it runs when the work starts.
  RiskOrderWorker(RiskOrderCalls calls, std::function<QString()> resolve_symbol, QString side, double volume,
                   QString comment, double expected_stop);

  std::tuple<bool, Json, QString> run_now() const;
  // The position was found after an unanswered order: only its stop is set.
  void set_opened_position(Json result) { _opened = std::move(result); }

 signals:
  void resultReady(bool ok, const QString& result_json, const QString& error);

 protected:
  void run() override;

 private:
  RiskOrderCalls _calls;
  std::function<QString()> _resolve_symbol;
  QString _side;
  double _volume;
  QString _comment;
  double _expected_stop;
  std::optional<Json> _opened;
};

}  // namespace orvanta
