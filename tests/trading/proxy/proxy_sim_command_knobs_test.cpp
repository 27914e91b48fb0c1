// orvanta-sim's per-command knobs: one command held or failed while the
// others answer as usual.

#include <gtest/gtest.h>

#include "proxy_fixture.h"

namespace orvanta::test {
namespace {

using ProxyCommandKnobsTest = ProxySimTest;
using proxy_detail::Exchange;
using proxy_detail::exchange;
using proxy_detail::request_line;
using proxy_detail::request_object;

// A command maps either to a text, which fails each call, or to a list, which is used up one entry
// per call. Commands without an entry are answered as usual.
TEST_F(ProxyCommandKnobsTest, AFailureHitsOnlyItsCommand) {
  const QString session = connect_session();
  knob("command_fail", Json{{"position.close", "market closed"}});
  const ProxyCallResult close = _proxy_position_close_blocking_static(host_, port_, session, 5, "EURUSD", std::nullopt);
  EXPECT_FALSE(close.ok);
  EXPECT_EQ(close.error, QStringLiteral("market closed"));
  EXPECT_FALSE(_proxy_position_close_blocking_static(host_, port_, session, 5, "EURUSD", std::nullopt).ok)
      << "a text fails every call";
  // Asked with the same session while the close is still set to fail, which shows that the failure
  // does not spill over.
  EXPECT_TRUE(_proxy_positions_list_blocking_static(host_, port_, session).ok);

  // A list fails the next calls, one each, then the broker answers again.
  knob("command_fail", Json{{"positions.list", Json::array({"first", "second"})}});
  // The order of these three calls matters: each takes the next text, and the third finds the list
  // used up.
  EXPECT_EQ(_proxy_positions_list_blocking_static(host_, port_, session).error, QStringLiteral("first"));
  EXPECT_EQ(_proxy_positions_list_blocking_static(host_, port_, session).error, QStringLiteral("second"));
  EXPECT_TRUE(_proxy_positions_list_blocking_static(host_, port_, session).ok);

  // The session is checked first.
  EXPECT_EQ(_proxy_position_close_blocking_static(host_, port_, "sim-made-up", 5, "EURUSD", std::nullopt).error,
            QStringLiteral("invalid session"));
}

TEST_F(ProxyCommandKnobsTest, ADelayHoldsOnlyItsCommand) {
  const QString session = connect_session();
  knob("command_delay_ms", Json{{"account.info", 3000}});
  // Builds the raw line with no extra members, so exchange can be given its own read time-out per
  // call without the global override.
  const auto line_of = [&](const char* cmd) {
    return request_line(request_object(cmd, session, Json::object()));
  };
  // The limit of 300 ms lies far below the 3000 ms hold, so this call must give up first.
  const Exchange held = exchange(host_, port_, line_of("account.info"), 300);
  EXPECT_FALSE(held.ok) << "no reply within 300 ms";
  const Exchange other = exchange(host_, port_, line_of("positions.list"), 3000);
  EXPECT_TRUE(other.ok) << other.error.toStdString();
}

}  // namespace
}  // namespace orvanta::test
