// A call ends within the connect time-out plus the read time-out, however
// the peer paces its bytes: orvanta-sim drips each reply a byte at a time.

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>

#include "proxy_fixture.h"

namespace orvanta::test {
namespace {

using ProxyDeadlineTest = ProxySimTest;

constexpr int READ_MS = 1000;

TEST_F(ProxyDeadlineTest, ADrippingReplyEndsWithinConnectPlusReadTimeOut) {
  const QString session = connect_session();
  const QString login = QString::fromStdString(account_["account_number"].get<std::string>());
  const QString password = QString::fromStdString(account_["password"].get<std::string>());
  const QString server = QString::fromStdString(account_["server_name"].get<std::string>());
  struct Case {
    const char* name;
    int drip_ms;                          // pause between two bytes of the reply
    int exchanges;                        // the symbol list may fall back to a second
    bool completes;                       // the whole reply fits in the deadline
    std::function<ProxyCallResult()> call;
  };
  const Case cases[] = {
      // A reply that drips but is whole well before the deadline still counts
      // (about 40 bytes while no position is open).
      {"positions.list, quick drip", 5, 1, true,
       [&] { return _proxy_positions_list_blocking_static(host_, port_, session); }},
      // The same at 200 ms a byte: eight seconds of a peer that never stalls
      // for a whole read time-out.
      {"positions.list", 200, 1, false,
       [&] { return _proxy_positions_list_blocking_static(host_, port_, session); }},
      {"order.create", 200, 1, false,
       [&] { return _proxy_order_create_blocking_static(host_, port_, session, "EURUSD", "buy", 0.01); }},
      {"mt5.connect", 200, 1, false,
       [&] {
         return proxy_detail::mt5_connect(host_, port_, login, password, server,
                                          proxy_detail::ConnectTimings{10000, PROXY_CONNECT_TIMEOUT_MS, READ_MS});
       }},
      {"symbols, both commands", 200, 2, false,
       [&] { return _proxy_symbols_list_blocking_static(host_, port_, session); }},
  };
  proxy_detail::set_read_timeout_override_ms(READ_MS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    knob("drip_ms", c.drip_ms);
    QElapsedTimer clock;
    clock.start();
    const ProxyCallResult r = c.call();
    const qint64 took = clock.elapsed();
    knob("drip_ms", 0);
    if (c.completes) {
      EXPECT_TRUE(r.ok) << r.error.toStdString();
      continue;
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("timed out"));
    EXPECT_LE(took, c.exchanges * (PROXY_CONNECT_TIMEOUT_MS + READ_MS));
    // The deadline is what ended it: the peer was still sending.
    EXPECT_GE(took, c.exchanges * READ_MS - 50);
  }
}

TEST_F(ProxyDeadlineTest, TheSimulatorDripsOnlyTheNamedCommand) {
  const QString session = connect_session();
  knob("drip_ms", Json{{"account.info", 200}});
  proxy_detail::set_read_timeout_override_ms(READ_MS);
  EXPECT_EQ(_proxy_account_info_blocking_static(host_, port_, session).error, QStringLiteral("timed out"));
  const ProxyCallResult other = _proxy_positions_list_blocking_static(host_, port_, session);
  EXPECT_TRUE(other.ok) << other.error.toStdString();
}

}  // namespace
}  // namespace orvanta::test
