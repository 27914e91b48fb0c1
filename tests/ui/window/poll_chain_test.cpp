// The live trades poll and the reconnects of a remote account, on real
// timers and workers against orvanta-sim's trading proxy: the selection
// applied again while a poll is out leaves one poll chain and at most one
// positions.list in flight per session; two failures in one cycle send one
// mt5.connect; a proxy that drips its reply ends the poll at its deadline.

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "trading/demo/demo_facade.h"
#include "support/qt_printers.h"
#include "trading/proxy/proxy_client.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"

namespace orvanta::test {
namespace {

class PollChainTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    Json remote;
    sim_->run([&](sim::SimServer& s) { remote = sim::sim_remote_accounts(s); });
    ASSERT_GT(store_->replace_remote_accounts_cache(remote), 0);
  }
  void TearDown() override {
    proxy_detail::set_read_timeout_override_ms(0);
    knob("drip_ms", 0);
    knob("drop", 0);
    knob("command_delay_ms", Json::object());
    knob("command_fail", Json::object());
    if (window_) {
      window().trade_monitor()._live_trades_poll_timer->stop();
      window().trade_accounts()._select_trade_account_orvanta();
      window().workers()._wait_for_known_background_threads(20000);
    }
    destroy_window();
    sim_.reset();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }

  WindowTradeAccounts& accounts() { return window().trade_accounts(); }
  WindowTradeMonitor& monitor() { return window().trade_monitor(); }
  void knob(const char* name, const Json& value) {
    sim_->run([&](sim::SimServer& s) { s.state()["trading_proxy"][name] = value; });
  }
  Json sim_state(const char* name) {
    Json out;
    sim_->run([&](sim::SimServer& s) { out = s.state()["trading_proxy"].value(name, Json()); });
    return out;
  }
  // The parsed request lines of one command.
  std::vector<Json> requests(const char* cmd) {
    std::vector<Json> out;
    for (const Json& line : sim_state("lines")) {
      const std::optional<Json> req = json_parse(QString::fromStdString(line.get<std::string>()));
      if (req && req->value("cmd", std::string()) == cmd) out.push_back(*req);
    }
    return out;
  }
  // Waits for a session other than `old` to be connected; the new one.
  QString wait_connected(const QString& old = QString(), int ms = 20000) {
    QString now;
    static_cast<void>(QTest::qWaitFor(
        [&] {
          now = accounts()._mt5_proxy_session.value_or(QString());
          return !now.isEmpty() && now != old && window().windowTitle().endsWith(QStringLiteral(" -> Connected"));
        },
        ms));
    return now != old ? now : QString();
  }

  std::unique_ptr<sim::SimServerThread> sim_;
};

// The broker takes 800 ms for positions.list and 300 ms for mt5.connect, so
// the first session's poll is still out when the selection is applied again
// (as the start-up and the accounts manager do) and the second session's
// first poll has begun.
constexpr int POSITIONS_MS = 800;
constexpr int CONNECT_MS = 300;

TEST_F(PollChainTest, TheSelectionAppliedAgainLeavesOnePollInFlightPerSession) {
  knob("command_delay_ms", Json{{"positions.list", POSITIONS_MS}, {"mt5.connect", CONNECT_MS}});
  // A minute of the 500 ms timer's ticks (120) is run at 50 ms a tick.
  monitor()._live_trades_poll_timer->setInterval(50);
  store_->set_state(QStringLiteral("trade_accounts.selected"), QStringLiteral("orvanta:remote:1"));
  accounts()._refresh_trade_accounts_menu(true);
  const QString first = wait_connected();
  ASSERT_FALSE(first.isEmpty()) << window().windowTitle().toStdString();
  ASSERT_TRUE(monitor()._live_trades_poll_inflight) << "the first poll is out";

  accounts()._refresh_trade_accounts_menu(true);
  const QString second = wait_connected(first);
  ASSERT_FALSE(second.isEmpty()) << window().windowTitle().toStdString();

  QTest::qWait(120 * 50);

  int second_polls = 0;
  for (const Json& req : requests("positions.list")) {
    if (req.value("session", std::string()) == second.toStdString()) ++second_polls;
  }
  EXPECT_GE(second_polls, 4) << "the second session kept polling";
  const Json most = sim_state("in_flight_max")["positions.list"];
  ASSERT_TRUE(most.is_object());
  for (auto it = most.begin(); it != most.end(); ++it) {
    SCOPED_TRACE(it.key() == second.toStdString() ? "second session" : "first session");
    EXPECT_EQ(it.value(), 1) << "positions.list calls in flight at once";
  }
}

// The first session's poll and the second session's both fail with a
// transport error; each failure asks for a reconnect, and the proxy then
// refuses every connect, so the attempts repeat every 2.5 s.
TEST_F(PollChainTest, TwoFailuresInACycleSendOneConnectPerCycle) {
  knob("command_delay_ms", Json{{"positions.list", POSITIONS_MS}, {"mt5.connect", CONNECT_MS}});
  knob("command_fail", Json{{"positions.list", "timed out"}});
  int applied = 0;
  monitor()._live_trades_probe = [&](const QString& event) {
    if (event == QLatin1String("refresh_windows")) ++applied;
  };
  accounts()._select_trade_account(1);
  const QString first = wait_connected();
  ASSERT_FALSE(first.isEmpty()) << window().windowTitle().toStdString();
  accounts()._select_trade_account(1);  // the selection applied again
  ASSERT_FALSE(wait_connected(first).isEmpty()) << window().windowTitle().toStdString();
  knob("drop", 100000);
  // Both sessions' polls have failed, before the first reconnect is due.
  ASSERT_TRUE(QTest::qWaitFor([&] { return applied >= 2; }, 2 * POSITIONS_MS + 2000));
  EXPECT_FALSE(accounts()._mt5_proxy_session.has_value());
  const std::size_t before = requests("mt5.connect").size();

  for (std::size_t cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("mt5.connect").size() >= before + cycle; }, 6000));
    QTest::qWait(1200);  // well inside the next 2.5 s
    EXPECT_EQ(requests("mt5.connect").size(), before + cycle) << "mt5.connect calls so far";
  }
}

// The proxy drips positions.list a byte every 300 ms: some 15 s for the
// reply. With a read time-out of 1.5 s the poll fails as timed out within
// the connect time-out plus the read time-out of its start.
TEST_F(PollChainTest, ADrippingPollEndsWithinConnectPlusReadTimeOut) {
  accounts()._select_trade_account(1);
  ASSERT_FALSE(wait_connected().isEmpty()) << window().windowTitle().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor()._live_trades_last_update_ms > 0; }, 10000));

  constexpr int READ_MS = 1500;
  proxy_detail::set_read_timeout_override_ms(READ_MS);
  std::vector<qint64> poll_starts;
  QElapsedTimer clock;
  clock.start();
  monitor()._live_trades_probe = [&](const QString& event) {
    if (event == QLatin1String("poll")) poll_starts.push_back(clock.elapsed());
  };
  knob("drip_ms", Json{{"positions.list", 300}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor()._live_trades_last_error.isEmpty(); },
                              PROXY_CONNECT_TIMEOUT_MS + 2 * READ_MS + 1000))
      << "the poll is still held";
  const qint64 failed_at = clock.elapsed();
  EXPECT_EQ(monitor()._live_trades_last_error, QStringLiteral("timed out"));
  ASSERT_FALSE(poll_starts.empty());
  EXPECT_LE(failed_at - poll_starts.back(), PROXY_CONNECT_TIMEOUT_MS + READ_MS + 200);
  EXPECT_FALSE(accounts()._mt5_proxy_session.has_value()) << "the session was dropped for a reconnect";
}

// A demo account selected again keeps its session ("demo:77"): the poll that
// the stop let go still runs in the demo broker, so the new chain's first
// poll waits for it.
TEST_F(PollChainTest, ADemoAccountSelectedAgainWaitsForItsStoppedPoll) {
  demo::_reset_repo_for_testing();
  ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
            0);
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int running = 0;
    int most = 0;
    int calls = 0;
  };
  auto gate = std::make_shared<Gate>();
  monitor()._live_trades_fetch_calls.positions = [gate](const QString&, int, const QString&, std::int64_t) {
    std::unique_lock lock(gate->mutex);
    ++gate->calls;
    gate->most = std::max(gate->most, ++gate->running);
    gate->changed.wait(lock, [&] { return gate->open; });
    --gate->running;
    return ProxyCallResult::success(Json::array());
  };
  const auto open_gate = [gate] {
    {
      std::lock_guard lock(gate->mutex);
      gate->open = true;
    }
    gate->changed.notify_all();
  };
  // However the test ends, no worker stays held.
  struct Opener {
    std::function<void()> fn;
    ~Opener() { fn(); }
  } opener{open_gate};
  accounts()._select_trade_account_demo(QStringLiteral("77"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard lock(gate->mutex);
        return gate->running == 1;
      },
      5000));
  accounts()._select_trade_account_demo(QStringLiteral("77"));
  QTest::qWait(1200);  // the 500 ms timer asks twice meanwhile
  {
    std::lock_guard lock(gate->mutex);
    EXPECT_EQ(gate->most, 1) << "polls of demo:77 running at once";
  }
  open_gate();
  // Once the stopped poll is back the chain polls on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor()._live_trades_last_update_ms > 0; }, 5000));
  const int calls_then = [&] {
    std::lock_guard lock(gate->mutex);
    return gate->calls;
  }();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard lock(gate->mutex);
        return gate->calls > calls_then + 2;
      },
      5000));
}

}  // namespace
}  // namespace orvanta::test
