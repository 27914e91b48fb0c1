/*
 * Reads the proxy port and the first remote account inside the simulator's `run()`, then logs in
 * from the calling thread with a blocking call. The lambda fills locals by reference, so it must
 * have finished when `run()` returns.
 */
#include "ui/window/sim_login_fixture.h"

#include "core/json_text.h"
#include "sim/site_accounts.h"
#include "sim/trading_proxy.h"
#include "trading/proxy/proxy_client.h"

namespace orvanta::test {

SimLogin sim_remote_login(sim::SimServerThread& sim) {
  SimLogin out;
  Json account;
  sim.run([&](sim::SimServer& s) {
    out.port = static_cast<int>(sim::SimTradingProxy::of(s)->port());
    account = sim::sim_remote_accounts(s).at(0);
  });
  const ProxyCallResult c = _proxy_mt5_connect_blocking_static(
      QStringLiteral("127.0.0.1"), out.port, QString::fromStdString(account["account_number"].get<std::string>()),
      QString::fromStdString(account["password"].get<std::string>()),
      QString::fromStdString(account["server_name"].get<std::string>()));
  if (!c.ok) {
    // A failure without a reason still gets a text, because callers take an empty `error` as
    // success.
    out.error = c.error.isEmpty() ? QStringLiteral("login failed") : c.error;
    return out;
  }
  out.session = QString::fromStdString(c.result.get<std::string>());
  return out;
}

}  // namespace orvanta::test
