#pragma once

#include <QString>
#include <gtest/gtest.h>

#include <memory>

#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "trading/proxy/proxy_client.h"

namespace orvanta::test {

// orvanta-sim with its trading proxy, and a session of its first remote
// account.
class ProxySimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets state()["trading_proxy"][key] on the simulator's thread.
  void knob(const char* key, const Json& value);
  // The request lines the proxy received, parsed.
  std::vector<Json> lines();
  Json last_line();
  // Connects with the site's first remote account.
  QString connect_session();

  std::unique_ptr<sim::SimServerThread> sim_;
  QString host_ = QStringLiteral("127.0.0.1");
  int port_ = 0;
  Json account_;  // the site's first remote account, password included
};

}  // namespace orvanta::test
