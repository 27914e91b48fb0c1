#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "core/json_text.h"
#include "trading/proxy_call_result.h"
#include "ui/window/live_trades_worker.h"
#include "widgets/background_worker.h"

namespace orvanta {

// The deals call of one history fetch (host, port, session, mode, from, to);
// it may run on any thread.
using TradeHistoryDealsCall = std::function<ProxyCallResult(const QString& host, int port, const QString& session,
                                                            const QString& mode, const Json& from, const Json& to)>;

// What one remote history fetch asks for: copies only.
struct TradeHistoryRequest {
  QString host;
  int port = 0;
  QString session;
  QString mode = QStringLiteral("deals");
  std::int64_t fetch_from = 0;  // epoch seconds
  std::int64_t fetch_to = 0;
  std::int64_t shown_from = 0;
  std::int64_t shown_to = 0;
  qint64 token = 0;
};

struct TradeHistoryFetchResult {
  bool ok = false;
  Json rows = Json::array();
  QString error;
};

// The deals call and the folding into closed rows; never throws. Also the
// GUI-thread fallback when the worker cannot start.
TradeHistoryFetchResult run_trade_history_fetch(const TradeHistoryDealsCall& call, const TradeHistoryRequest& request);

// A one-shot thread per remote fetch: the blocking deals call and the
// folding both run here, so the GUI thread only applies finished rows.
class TradeHistoryWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  TradeHistoryWorker(TradeHistoryRequest request, TradeHistoryDealsCall call, QObject* parent = nullptr);

 signals:
  void resultReady(qint64 token, bool ok, const orvanta::LiveTradesPayload& rows, const QString& error);

 protected:
  void run() override;

 private:
  TradeHistoryRequest _request;
  TradeHistoryDealsCall _call;
};

}  // namespace orvanta
