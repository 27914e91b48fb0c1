#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include "charting/view/candle.h"
#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "support/temp_home.h"

namespace orvanta {
class ChartPanel;
class MainWindow;
namespace sim {
class DataServerWs;
}
}  // namespace orvanta

namespace orvanta::test {

// The program as a user starts it: a temporary home whose store already
// holds the simulator's desktop token, the simulator on 127.0.0.1 as the
// site, and the whole start-up sequence up to the event loop.
class MainRoadTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the start-up sequence; `drive` runs as soon as the main window is
  // shown, and the window is closed once it returns. Returns the exit code.
  int start_program(const std::function<void(MainWindow&)>& drive);

  // Runs fn on the simulator's thread with its history and live streams.
  void with_streams(const std::function<void(sim::DataServerWs&)>& fn);
  // How often the simulator logged `what` ("subscribed", "drop") on stream
  // paths beginning with the prefix.
  int stream_events(const QString& path_prefix, const QString& what);
  // The JSON frames the history sockets received whose action is `action`.
  std::vector<Json> history_requests(const QString& action);

  // The first chart panel once its chart shows at least min_bars bars; null
  // when that does not happen in time.
  static ChartPanel* wait_for_chart(MainWindow& w, int min_bars, int timeout_ms = 30000);
  static QList<Candle> shown_candles(ChartPanel* panel);

  // The rows of the candles table for the panel's pair, as the store reads
  // them; only while the program is not running.
  Json stored_rows(const QString& symbol, const QString& timeframe);

  std::unique_ptr<TempHome> home_;
  std::unique_ptr<sim::SimServerThread> sim_;
  std::unique_ptr<ScopedEnv> site_;
};

// The candle as the simulator's history computes it for the same slot, read
// at broker time now_broker_ms.
Candle sim_candle(const QString& symbol, const QString& timeframe, qint64 utc_open, qint64 now_broker_ms);

}  // namespace orvanta::test
