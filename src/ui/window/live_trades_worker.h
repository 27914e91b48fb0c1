#pragma once

#include <cstdint>
#include <functional>

#include <QMetaType>
#include <QString>

#include "core/json_text.h"
#include "trading/proxy_call_result.h"
#include "widgets/background_worker.h"

namespace orvanta {

// A list or map of one poll result as it crosses to the GUI thread.
struct LiveTradesPayload {
  Json value;
};

// The three trading calls of one poll; each may run on any thread.
struct LiveTradesFetchCalls {
  std::function<ProxyCallResult(const QString& host, int port, const QString& session, std::int64_t mapping_id)>
      positions;
  std::function<ProxyCallResult(const QString& host, int port, const QString& session, std::int64_t mapping_id)>
      pending_orders;
  std::function<ProxyCallResult(const QString& host, int port, const QString& session)> account_info;
};

// What one poll asks for: copies only, the worker reads no window state.
struct LiveTradesRequest {
  QString host;
  int port = 0;
  QString session;
  QString account_key;
  std::int64_t mapping_account_id = 0;
  bool want_account_info = false;
};

// The eight values of a poll result, in the order of `resultReady`.
struct LiveTradesResult {
  QString account_key;
  bool ok = false;
  Json positions = Json::array();
  Json pending_orders = Json::array();
  Json account_info = Json::object();
  QString error;
  bool orders_ok = false;
  bool account_ok = false;
};

// The fetch of one poll; never throws (an exception becomes a failed result).
LiveTradesResult run_live_trades_fetch(const LiveTradesFetchCalls& calls, const LiveTradesRequest& request);

// The worker thread of one poll: runs the fetch once, emits `resultReady`
// once with the account key it was made for, and ends. An interruption
// request does not cut the calls short; the receiver drops a stale result by
// its account key.
class LiveTradesWorker : public BackgroundWorker {
  Q_OBJECT

 public:
  LiveTradesWorker(LiveTradesRequest request, LiveTradesFetchCalls calls, QObject* parent = nullptr);

 signals:
  void resultReady(const QString& account_key, bool ok, const orvanta::LiveTradesPayload& positions,
                   const orvanta::LiveTradesPayload& pending_orders, const orvanta::LiveTradesPayload& account_info,
                   const QString& error, bool orders_ok, bool account_ok);

 protected:
  void run() override;

 private:
  LiveTradesRequest _request;
  LiveTradesFetchCalls _calls;
};

}  // namespace orvanta

Q_DECLARE_METATYPE(orvanta::LiveTradesPayload)
