/*
 * Closes a given volume of one position through a blocking proxy call and emits the outcome, with
 * run() passing the stored copies to the static close_now.
 */
#include "ui/window/partial_close_worker.h"

#include "trading/proxy/proxy_client.h"
#include "ui/window/proxy_call_outcome.h"

namespace orvanta {

PartialCloseWorker::PartialCloseWorker(QString host, int port, QString session, std::int64_t ticket, QString symbol,
                                         double volume, QObject* parent)
    : BackgroundWorker(parent), _host(std::move(host)), _port(port), _session(std::move(session)), _ticket(ticket),
      _symbol(std::move(symbol)), _volume(volume) {}

// Blocks the calling thread until the proxy call returns or throws.
void PartialCloseWorker::close_now(const QString& host, int port, const QString& session, std::int64_t ticket,
                                    const QString& symbol, double volume, bool& ok, QString& result_json,
                                    QString& error) {
  // The lambda may capture by reference because it is called before this function returns.
  run_proxy_call_outcome(
      [&] { return _proxy_position_close_blocking_static(host, port, session, ticket, symbol, volume); },
      ok, result_json, error);
}

void PartialCloseWorker::run() {
  bool ok = false;
  QString result_json;
  QString error;
  close_now(_host, _port, _session, _ticket, _symbol, _volume, ok, result_json, error);
  // Reached after a throwing call as well, since the exception has become ok and error by then.
  emit resultReady(ok, result_json, error);
}

}  // namespace orvanta
