// The control thread's stop while it listens on an idle channel: the stop
// wakes the thread itself, so the thread need not wake every few hundred ms
// to look at its flag.
#include "feeds/dp_control_session.h"

#include <mutex>

#include <QTest>
#include <gtest/gtest.h>

#include "core/state_store.h"
#include "sim/data_server_control.h"
#include "sim/sim_server.h"
#include "sim/sim_server_thread.h"

namespace orvanta {
namespace {

class TokenStore : public StateStore {
 public:
  QString get_state(const QString& key, const QString& default_value) override {
    std::lock_guard lock(_mutex);
    return key == QLatin1String("general.desktop_token") ? QStringLiteral("tok-1") : default_value;
  }
  void set_state(const QString&, const QString&) override {}

 private:
  std::mutex _mutex;
};

int open_control_sockets(sim::SimServerThread& server) {
  int open = -1;
  server.run([&](sim::SimServer& s) { open = s.state()["control"].value("open_sockets", 0); });
  return open;
}

// The thread's own look at its flag, far beyond the 2 s a stop waits: only a
// stop that wakes the thread ends it within that wait.
class SlowOwnStopCheck {
 public:
  SlowOwnStopCheck() { DpControlSession::set_listen_stop_check_ms_for_tests(60000); }
  ~SlowOwnStopCheck() { DpControlSession::set_listen_stop_check_ms_for_tests(0); }
};

TEST(DpControlSessionStop, StopEndsAThreadListeningOnAQuietChannel) {
  SlowOwnStopCheck slow;
  // One seeding report, then a channel that sends nothing.
  sim::SimServerThread server([](sim::SimServer& s) {
    sim::register_data_server_control_routes(s);
    s.state()["control"] = Json{{"report", Json{{"storage_state", Json{{"phase", "ready"}}}}},
                                {"frames", Json::array()},
                                {"clock_interval_ms", 0}};
  });
  TokenStore store;
  DpControlSession session(&store, [] { return QString(); });
  session.set_api_base_url(server.base_url() + "/backend/api/");
  ASSERT_TRUE(QTest::qWaitFor([&] { return open_control_sockets(server) == 1; }, 10000));

  session.stop();
  EXPECT_FALSE(session.is_running());
  // A thread left behind by the stop would hold its socket for a minute more.
  EXPECT_TRUE(QTest::qWaitFor([&] { return open_control_sockets(server) == 0; }, 5000));

  // The session starts again and listens as before after such a stop.
  session.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return open_control_sockets(server) == 1; }, 10000));
  session.stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return open_control_sockets(server) == 0; }, 5000));
}

}  // namespace
}  // namespace orvanta
