#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "ui/window/main_window_fixture.h"

namespace orvanta {
class ChartPanel;
}

namespace orvanta::test {

// The real window on orvanta-sim's first remote account: a plan whose first
// panel shows EURUSD, the account selected and connected through the
// window's own connect, the live poll running, a fixed money-management
// risk of 40, and every status-line message kept.
class OrderFaultsSimTest : public MainWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Selects the account and waits for the first poll; false on time-out.
  bool connect_remote(const QString& symbol = QStringLiteral("EURUSD"));
  ChartPanel* panel();
  // Sets a knob of the trading proxy (state()["trading_proxy"][name]).
  void set_proxy_knob(const char* name, const Json& value);
  // The request lines the proxy received with this `cmd`.
  std::vector<Json> proxy_lines(const char* cmd);
  // Rows the broker holds now ("positions" or "orders").
  Json broker_rows(const char* kind);
  Json tick(const QString& symbol = QStringLiteral("EURUSD"));
  // The first kept message starting with prefix, waiting up to ms.
  QString wait_status(const QString& prefix, int ms = 30000);
  bool saw_status(const QString& prefix) const;
  QString all_status() const { return messages_.join(QStringLiteral(" | ")); }
  // Clicks the first panel's Buy or Sell with this lot size.
  void click_trade_bar(const QString& side, double volume);

  std::unique_ptr<sim::SimServerThread> sim_;
  QStringList messages_;
};

}  // namespace orvanta::test
