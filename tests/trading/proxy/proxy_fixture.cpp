/*
 * Gives each test a fresh simulator on its own thread and reaches its state only through
 * sim_->run. The lambdas write to members and locals by reference that are read right after, so
 * run has to finish its work before it returns.
 */
#include "proxy_fixture.h"

#include "sim/site_accounts.h"
#include "sim/trading_proxy.h"

namespace orvanta::test {

void ProxySimTest::SetUp() {
  sim_ = std::make_unique<sim::SimServerThread>();
  sim_->run([this](sim::SimServer& s) {
    port_ = static_cast<int>(sim::SimTradingProxy::of(s)->port());
    account_ = sim::sim_remote_accounts(s).at(0);
  });
  ASSERT_GT(port_, 0);
}

void ProxySimTest::TearDown() {
  // The override is not part of the fixture object and would otherwise carry over into the next
  // test.
  proxy_detail::set_read_timeout_override_ms(0);
  sim_.reset();
}

void ProxySimTest::knob(const char* key, const Json& value) {
  sim_->run([&](sim::SimServer& s) { s.state()["trading_proxy"][key] = value; });
}

std::vector<Json> ProxySimTest::lines() {
  std::vector<Json> out;
  sim_->run([&](sim::SimServer& s) {
    for (const Json& l : s.state()["trading_proxy"]["lines"]) out.push_back(l);
  });
  return out;
}

Json ProxySimTest::last_line() {
  const std::vector<Json> all = lines();
  // Null when nothing was received yet.
  return all.empty() ? Json() : all.back();
}

QString ProxySimTest::connect_session() {
  const ProxyCallResult r = _proxy_mt5_connect_blocking_static(
      host_, port_, QString::fromStdString(account_["account_number"].get<std::string>()),
      QString::fromStdString(account_["password"].get<std::string>()),
      QString::fromStdString(account_["server_name"].get<std::string>()));
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  // Empty unless the connect result is a text.
  return r.result.is_string() ? QString::fromStdString(r.result.get<std::string>()) : QString();
}

}  // namespace orvanta::test
