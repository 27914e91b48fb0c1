/*
 * Polls positions, pending orders and, on request, account details for one trading account and
 * packs the outcome into a single result. run does the fetch on the worker's thread and emits that
 * result once, failed or not. The positions decide whether the poll succeeds; orders and account
 * details carry flags of their own, so the receiver has to read ok, orders_ok and account_ok
 * separately.
 */
#include "ui/window/live_trades_worker.h"

#include <exception>

namespace orvanta {

namespace {

QString error_or_default(const QString& error) { return error.isEmpty() ? QStringLiteral("error") : error; }

LiveTradesResult failed(const QString& account_key, const QString& error) {
  LiveTradesResult r;
  r.account_key = account_key;
  r.error = error_or_default(error);
  return r;
}

// A successful reply that is not a list counts as no rows, so the payload is an array either way.
Json rows_of(const Json& result) { return result.is_array() ? result : Json::array(); }

}  // namespace

LiveTradesResult run_live_trades_fetch(const LiveTradesFetchCalls& calls, const LiveTradesRequest& q) {
  try {
    const ProxyCallResult pos = calls.positions ? calls.positions(q.host, q.port, q.session, q.mapping_account_id)
                                                : ProxyCallResult::failure(QStringLiteral("not connected"));
    // Without positions the poll ends here; neither orders nor account details are asked for.
    if (!pos.ok) return failed(q.account_key, pos.error);
    const ProxyCallResult ord = calls.pending_orders
                                    ? calls.pending_orders(q.host, q.port, q.session, q.mapping_account_id)
                                    : ProxyCallResult::failure(QStringLiteral("not connected"));
    LiveTradesResult r;
    r.account_key = q.account_key;
    r.ok = true;
    r.positions = rows_of(pos.result);
    if (q.want_account_info && calls.account_info) {
      // A try of its own: an exception from this optional call must not discard the positions and
      // orders already fetched.
      try {
        const ProxyCallResult info = calls.account_info(q.host, q.port, q.session);
        if (info.ok && info.result.is_object()) {
          r.account_info = info.result;
          r.account_ok = true;
        }
      } catch (...) {
        r.account_ok = false;
      }
    }
    // Failed orders leave ok true and the order list empty; only orders_ok tells this from an
    // account without orders.
    if (!ord.ok) {
      r.error = ord.error;
      r.orders_ok = false;
    } else {
      r.pending_orders = rows_of(ord.result);
      r.orders_ok = true;
    }
    return r;
  } catch (const std::exception& e) {
    return failed(q.account_key, QString::fromUtf8(e.what()));
  } catch (...) {
    return failed(q.account_key, QString());
  }
}

LiveTradesWorker::LiveTradesWorker(LiveTradesRequest request, LiveTradesFetchCalls calls, QObject* parent)
    : BackgroundWorker(parent), _request(std::move(request)), _calls(std::move(calls)) {
  // A queued connection to another thread can carry the payload only if its type is registered.
  qRegisterMetaType<LiveTradesPayload>("orvanta::LiveTradesPayload");
}

void LiveTradesWorker::run() {
  const LiveTradesResult r = run_live_trades_fetch(_calls, _request);
  emit resultReady(r.account_key, r.ok, LiveTradesPayload{r.positions}, LiveTradesPayload{r.pending_orders},
                   LiveTradesPayload{r.account_info}, r.error, r.orders_ok, r.account_ok);
}

}  // namespace orvanta
