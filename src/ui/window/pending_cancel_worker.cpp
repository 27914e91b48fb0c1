/*
 * Cancels one pending order through a blocking proxy call; run() hands its members to the static
 * cancel_now and emits what that wrote into the three out parameters.
 */
#include "ui/window/pending_cancel_worker.h"

#include "trading/proxy/proxy_client.h"
#include "ui/window/proxy_call_outcome.h"

namespace orvanta {

PendingCancelWorker::PendingCancelWorker(QString host, int port, QString session, std::int64_t order_ticket,
                                           QString symbol, QObject* parent)
    : BackgroundWorker(parent), _host(std::move(host)), _port(port), _session(std::move(session)),
      _order_ticket(order_ticket), _symbol(std::move(symbol)) {}

// Uses its arguments alone, so it works without a worker object, but it holds up the calling
// thread for the whole call.
void PendingCancelWorker::cancel_now(const QString& host, int port, const QString& session,
                                      std::int64_t order_ticket, const QString& symbol, bool& ok,
                                      QString& result_json, QString& error) {
  run_proxy_call_outcome(
      [&] { return _proxy_pending_order_cancel_blocking_static(host, port, session, order_ticket, symbol); },
      ok, result_json, error);
}

void PendingCancelWorker::run() {
  // These locals are reset inside cancel_now before the call, so their starting values never reach
  // the signal.
  bool ok = false;
  QString result_json;
  QString error;
  cancel_now(_host, _port, _session, _order_ticket, _symbol, ok, result_json, error);
  emit resultReady(ok, result_json, error);
}

}  // namespace orvanta
