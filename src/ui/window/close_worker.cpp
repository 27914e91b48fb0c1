#include "ui/window/close_worker.h"

#include "trading/proxy/proxy_client.h"
#include "ui/window/proxy_call_outcome.h"

namespace orvanta {

CloseWorker::CloseWorker(QString host, int port, QString session, std::int64_t ticket, QString symbol,
                           QObject* parent)
    : BackgroundWorker(parent), _host(std::move(host)), _port(port), _session(std::move(session)), _ticket(ticket),
      _symbol(std::move(symbol)) {}

void CloseWorker::close_now(const QString& host, int port, const QString& session, std::int64_t ticket,
                             const QString& symbol, bool& ok, QString& result_json, QString& error) {
  run_proxy_call_outcome(
      [&] { return _proxy_position_close_blocking_static(host, port, session, ticket, symbol, std::nullopt); },
      ok, result_json, error);
}

void CloseWorker::run() {
  bool ok = false;
  QString result_json;
  QString error;
  close_now(_host, _port, _session, _ticket, _symbol, ok, result_json, error);
  emit resultReady(ok, result_json, error);
}

}  // namespace orvanta
