#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "ui/window/main_window_fixture.h"

namespace orvanta {
class WindowChartTrading;
class WindowTradeAccounts;
class WindowTradeMonitor;
}  // namespace orvanta

namespace orvanta::test {

// A window connected to a remote account on orvanta-sim's trading proxy.
// The monitor's timed follow-ups are kept, not run, and its poll counts as
// in flight, so a requested poll only leaves its flags and the test's state
// stays what the test made it.
class ChartActionsTest : public MainWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  struct Status {
    QString text;
    int timeout_ms = 0;
  };

  WindowTradeAccounts& accounts();
  WindowTradeMonitor& monitor();
  WindowChartTrading& trading();

  void connect_window();
  void disconnect_window();

  // A market position of EURUSD; its ticket (0 on failure).
  std::int64_t open_position(const char* side, double volume, std::optional<double> sl_offset = std::nullopt,
                             std::optional<double> tp_offset = std::nullopt);
  // A pending order of EURUSD `offset` below (buy) or above (sell) the ask; its ticket.
  std::int64_t place_order(const char* type, double volume, double offset, std::optional<double> sl_offset,
                           std::optional<double> tp_offset, const QString& comment = QString());
  // Moves the sim's open price of a position (e.g. into profit).
  void set_open_price(std::int64_t ticket, double price);
  Json positions();
  Json orders();
  Json position(std::int64_t ticket);
  Json order(std::int64_t ticket);
  double ask();

  // The sim's requests of one command, parsed, in order.
  std::vector<Json> requests(const char* cmd);
  void knob(const char* name, const Json& value);

  // Every status text shown since SetUp with the time it was shown for.
  const std::vector<Status>& statuses() const { return *statuses_; }
  std::optional<Status> last_status() const;
  // Waits until a status starting with `prefix` was shown.
  std::optional<Status> wait_status(const QString& prefix, int ms = 15000);
  bool saw_status_starting(const QString& prefix) const;

  // Whether a follow-up was armed with `ms`.
  bool has_followup(int ms) const;
  bool forced_poll_asked();
  void clear_followups();

  std::unique_ptr<sim::SimServerThread> sim_;
  int port_ = 0;
  QString session_;
  std::vector<std::pair<int, std::function<void()>>> shots_;
  std::shared_ptr<std::vector<Status>> statuses_ = std::make_shared<std::vector<Status>>();
};

}  // namespace orvanta::test
