#pragma once

// candles.get on the simulator's trading proxy, from the seeded history of
// the data server streams (SimPriceHistory), in its two forms:
//   latest bars: `symbol`, `timeframe`, `start_pos`, `count`
//   range:       `symbol`, `timeframe`, `from`, `to` as local wall-clock
//                "YYYY-MM-DD HH:MM:SS" texts, both ends included
// Rows: `time` (UTC bar open), `open`, `high`, `low`, `close`, `tick_volume`,
// `spread`, `real_volume`, oldest first, at most 5000.

#include <memory>

#include <QObject>

#include "core/json_text.h"

namespace orvanta::sim {

class SimServer;
class SimPriceHistory;

class SimProxyCandles : public QObject {
  Q_OBJECT

 public:
  explicit SimProxyCandles(SimServer& server);
  ~SimProxyCandles() override;

  Json candles_get(const Json& request);

 private:
  SimServer& _server;
  std::unique_ptr<SimPriceHistory> _history;
};

void register_trading_proxy_candles_routes(SimServer& server);

}  // namespace orvanta::sim
