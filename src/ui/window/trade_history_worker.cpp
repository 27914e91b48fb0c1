/*
 * Fetches closed deals with one blocking call and folds them into rows, either on the worker's
 * thread or directly on the caller's, with failures returned as values in both cases.
 */
#include "ui/window/trade_history_worker.h"

#include <exception>

#include "trading/proxy/proxy_client.h"
#include "ui/history/trade_history_deals.h"

namespace orvanta {

TradeHistoryFetchResult run_trade_history_fetch(const TradeHistoryDealsCall& call, const TradeHistoryRequest& request) {
  TradeHistoryFetchResult out;
  try {
    // An empty call falls back to the proxy client with the same arguments.
    const ProxyCallResult r =
        call ? call(request.host, request.port, request.session, request.mode, Json(request.fetch_from),
                    Json(request.fetch_to))
             : _proxy_history_get_blocking_static(request.host, request.port, request.session, request.mode,
                                                  Json(request.fetch_from), Json(request.fetch_to));
    out.ok = r.ok;
    out.error = r.error;
    // The fetched range and the shown range are separate: folding gets all fetched deals but is
    // given the shown bounds.
    if (r.ok) {
      out.rows = TradeHistoryDeals::_build_closed_trade_rows_from_deals(r.result, request.shown_from,
                                                                         request.shown_to);
    }
  } catch (const std::exception& e) {
    // Replaces the whole result, because ok may already be true when the folding throws.
    out = TradeHistoryFetchResult{false, Json::array(), QString::fromUtf8(e.what())};
  } catch (...) {
    out = TradeHistoryFetchResult{false, Json::array(), QStringLiteral("error")};
  }
  if (!out.ok) out.rows = Json::array();
  return out;
}

TradeHistoryWorker::TradeHistoryWorker(TradeHistoryRequest request, TradeHistoryDealsCall call, QObject* parent)
    : BackgroundWorker(parent), _request(std::move(request)), _call(std::move(call)) {}

void TradeHistoryWorker::run() {
  TradeHistoryFetchResult r = run_trade_history_fetch(_call, _request);
  // The token goes back unchanged, so the receiver can tell which request the rows answer.
  emit resultReady(_request.token, r.ok, LiveTradesPayload{std::move(r.rows)}, r.error);
}

}  // namespace orvanta
