#include "ui/window/pending_cancel_worker.h"

#include <exception>

#include "core/json_text.h"
#include "trading/proxy/proxy_client.h"

namespace orvanta {

_PendingCancelWorker::_PendingCancelWorker(QString host, int port, QString session, std::int64_t order_ticket,
                                           QString symbol, QObject* parent)
    : BackgroundWorker(parent), _host(std::move(host)), _port(port), _session(std::move(session)),
      _order_ticket(order_ticket), _symbol(std::move(symbol)) {}

void _PendingCancelWorker::cancel_now(const QString& host, int port, const QString& session,
                                      std::int64_t order_ticket, const QString& symbol, bool& ok,
                                      QString& result_json, QString& error) {
  ok = false;
  result_json = QStringLiteral("{}");
  error.clear();
  try {
    const ProxyCallResult r = _proxy_pending_order_cancel_blocking_static(host, port, session, order_ticket, symbol);
    ok = r.ok;
    error = r.error;
    if (r.ok && r.result.is_object()) result_json = QString::fromStdString(json_compact(r.result));
  } catch (const std::exception& e) {
    ok = false;
    error = QString::fromUtf8(e.what());
  } catch (...) {
    ok = false;
    error = QStringLiteral("error");
  }
}

void _PendingCancelWorker::run() {
  bool ok = false;
  QString result_json;
  QString error;
  cancel_now(_host, _port, _session, _order_ticket, _symbol, ok, result_json, error);
  emit resultReady(ok, result_json, error);
}

}  // namespace orvanta
