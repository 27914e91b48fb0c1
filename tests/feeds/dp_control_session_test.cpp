/*
 * Drives a DpControlSession against a simulated data server, and once against a stub that
 * withholds its answer, to check what the session publishes, which requests it sends and what
 * survives a stop or a change of base URL. Setting the base URL is enough to set the session going
 * here; its own thread then fetches the report and opens the control socket. Snapshots come back
 * to the test thread as queued signals, so the tests wait with qWaitFor, which runs the event
 * loop; a plain sleep would deliver none. The server's script sits under state()["control"],
 * filled in before the session connects.
 */
#include "feeds/dp_control_session.h"

#include "core/state_store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <vector>

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "sim/data_server_control.h"
#include "sim/sim_server.h"
#include "sim/sim_server_thread.h"
#include "support/http_stub.h"

namespace orvanta {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ControlSnapshot and outside the unnamed one.
void PrintTo(const ControlSnapshot& snapshot, std::ostream* os) { *os << snapshot.to_json().dump(); }

namespace {

// Collects the published snapshots on the test's (GUI) thread, as the main
// window receives them: through a queued connection.
class SnapshotLog {
 public:
  explicit SnapshotLog(DpControlSession& session) {
    // With _context as receiver the lambda runs on the thread that made the log, so seen needs no
    // lock.
    QObject::connect(&session, &DpControlSession::snapshot_changed, &_context,
                     [this](const ControlSnapshot& snapshot) { seen.push_back(snapshot); });
  }
  // The count is the total since the log was made, not the number of new snapshots.
  bool wait_for(std::size_t count, int timeout_ms = 10000) {
    return QTest::qWaitFor([&] { return seen.size() >= count; }, timeout_ms);
  }
  std::vector<ControlSnapshot> seen;

 private:
  // Declared after seen and so destroyed before it, which cuts the connection while the vector
  // still exists.
  QObject _context;
};

// Holds a plain desktop token; read from the control thread.
class TokenStore : public StateStore {
 public:
  explicit TokenStore(const QString& token) : _token(token) {}
  QString get_state(const QString& key, const QString& default_value) override {
    std::lock_guard lock(_mutex);
    return key == QLatin1String("general.desktop_token") ? _token : default_value;
  }
  void set_state(const QString&, const QString&) override {}

 private:
  std::mutex _mutex;
  QString _token;
};

sim::SimServerThread control_server(const Json& control) {
  // The lambda keeps its own copy of the script and so does not depend on how long the caller's
  // argument lives.
  return sim::SimServerThread([control](sim::SimServer& s) {
    sim::register_data_server_control_routes(s);
    s.state()["control"] = control;
  });
}

std::size_t count_paths(sim::SimServerThread& server, const QString& path) {
  std::size_t n = 0;
  for (const auto& p : server.request_paths()) n += (p == path) ? 1 : 0;
  return n;
}

int open_control_sockets(sim::SimServerThread& server) {
  // Stays -1 if the lambda does not run, so a wait for 0 cannot pass on a count that was never
  // read.
  int open = -1;
  server.run([&](sim::SimServer& s) { open = s.state()["control"].value("open_sockets", 0); });
  return open;
}

Json control_frame(const Json& payload) { return Json{{"type", "control_state"}, {"payload", payload}}; }

TEST(DpControlSession, ControlMessagesReplaceTheirRecordWhole) {
  // The report covers the seeding rules: the blank phase becomes "unknown", 3.9 symbols become 3,
  // the two reference tick fields move to the clock record, and the unknown key is dropped.
  const Json report = {
      {"ok", true},
      {"storage",
       {{"phase", ""},
        {"control_mode", "live"},
        {"snapshot_status", "ok"},
        {"active_run_id", 7},
        {"runtime_symbol_count", 3.9},
        {"reference_tick_time_broker_text", "2024.05.01 14:00:00"},
        {"reference_tick_time_utc_iso", "2024-05-01T12:00:00Z"},
        {"ignored", "x"}}}};
  const Json seeded_state = {{"phase", "unknown"},     {"control_mode", "live"},  {"snapshot_status", "ok"},
                             {"active_run_id", 7},       {"runtime_symbol_count", 3}};
  const Json seeded_time = {
      {"broker_time_text", "2024.05.01 14:00:00"}, {"utc_time", "2024-05-01T12:00:00Z"}, {"broker_time_msc", 0}};
  // The text "120" arrives as the number 120. The text fields are blank because the frame has none
  // and the seeded ones must not shine through.
  const Json clock = {{"broker_time_msc", 1714564800000}, {"broker_time_text", ""}, {"utc_time", ""},
                      {"broker_offset_minutes", 120},     {"symbol", "XAUUSD"},     {"updated_at", ""}};
  const Json catalog = {{"type", "catalog_refresh"}, {"version", 5}};
  const Json running = {{"type", "storage_state"}, {"phase", "running"}};

  // Frames in the order the server sends them, and what each one publishes.
  struct Step {
    const char* name;
    Json frame;
    // When false, the step's after is not looked at, which is why those steps leave it empty.
    bool emits;
    ControlSnapshot after;
  };
  const std::vector<Step> steps = {
      {"storage_time replaces the seeded clock whole",
       control_frame({{"type", "storage_time"}, {"broker_time_msc", 1714564800000}, {"broker_offset_minutes", "120"},
                      {"symbol", "XAUUSD"}}),
       true, {seeded_state, clock, Json::object()}},
      {"another message type is ignored",
       Json{{"type", "market"}, {"payload", {{"type", "storage_time"}, {"broker_time_msc", 1}}}}, false, {}},
      {"a frame that is not JSON is ignored", Json("{not json"), false, {}},
      {"catalog_refresh touches only the catalog", Json{{"type", " Control_State "}, {"payload", catalog}}, true,
       {seeded_state, clock, catalog}},
      {"any other payload replaces the storage state", control_frame(running), true, {running, clock, catalog}},
      {"an empty payload clears the storage state", control_frame(Json::object()), true,
       {Json::object(), clock, catalog}},
  };
  Json frames = Json::array();
  // The seed comes first, then one entry for each emitting step: 1 + 4 = 5 snapshots for the six
  // frames.
  std::vector<ControlSnapshot> expected = {{seeded_state, seeded_time, Json::object()}};
  for (const auto& step : steps) {
    frames.push_back(step.frame);
    if (step.emits) expected.push_back(step.after);
  }

  auto server = control_server({{"report", report}, {"frames", frames}, {"clock_interval_ms", 0}});
  TokenStore store(" tok-1 ");
  DpControlSession session(&store, [] { return QString(); });
  SnapshotLog log(session);
  session.set_api_base_url(server.base_url() + "/backend/api/");
  ASSERT_TRUE(log.wait_for(expected.size()));
  session.stop();
  // The server lets go of a socket only once it has seen it close.
  EXPECT_TRUE(QTest::qWaitFor([&] { return open_control_sockets(server) == 0; }, 5000));

  // The wait ends at five snapshots or more, so only this exact count shows that the two ignored
  // frames published nothing.
  ASSERT_EQ(log.seen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "seed" : "emit " + std::to_string(i));
    EXPECT_EQ(log.seen[i].to_json(), expected[i].to_json());
  }
  EXPECT_EQ(session.latest_broker_time_msc(), 1714564800000);
  EXPECT_EQ(session.snapshot(), expected.back());

  // Both the report and the socket carry the trimmed token.
  const auto requests = server.requests();
  // An ASSERT, because the first two requests are indexed below; their order shows the report is
  // fetched before the socket is opened.
  ASSERT_GE(requests.size(), 2u);
  for (const auto& r : requests) {
    SCOPED_TRACE(r.path.toStdString());
    EXPECT_EQ(r.header("X-Desktop-Token"), "tok-1");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r.header("User-Agent"), "Orvanta-NEXO");
  }
  EXPECT_EQ(requests[0].path, "/backend/api/report/");
  EXPECT_EQ(requests[1].path, "/ws/proxy/control/");
}

TEST(DpControlSession, StopAgainstAHostThatNeverAnswersAbandonsTheThread) {
  // The report request gets no answer until the test lets it go.
  std::mutex mutex;
  // The mutex, this variable and the flag are declared before the stub, so they outlive the
  // handler that refers to them.
  std::condition_variable cv;
  bool released = false;
  test::HttpStub stub;
  stub.set_handler([&](const test::StubRequest&) {
    std::unique_lock lock(mutex);
    // The predicate covers a release that comes before the wait begins.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
    return test::StubResponse::json(200, R"({"storage": {"phase": "late", "runtime_symbol_count": 1}})");
  });
  const auto release = [&] {
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
  };
  // Also runs when an ASSERT leaves the test early. Being declared after the stub, it lets the
  // handler go before the stub is destroyed.
  struct ReleaseAtExit {
    std::function<void()> fn;
    ~ReleaseAtExit() { fn(); }
  } release_at_exit{release};

  DpControlSession session(nullptr, [] { return QString(); });
  SnapshotLog log(session);
  session.set_api_base_url(stub.base_url() + "/backend/api");
  // The request must be in flight before the stop, or the stop would not meet a thread blocked on
  // its reply.
  ASSERT_TRUE(stub.wait_for_requests(1));

  QElapsedTimer clock;
  clock.start();
  session.stop();
  const qint64 stop_ms = clock.elapsed();
  EXPECT_LE(stop_ms, DpControlSession::STOP_WAIT_MS + 1500);
  EXPECT_FALSE(session.is_running());

  // The reply now reaches the abandoned thread, well inside its 5 s time-out:
  // it must neither publish nor go on to open the control socket.
  release();
  // These two checks pass by running out their time. The second asks for a total of 2, since the
  // report request already counts as 1.
  EXPECT_FALSE(log.wait_for(1, 2000));
  EXPECT_FALSE(stub.wait_for_requests(2, 500));
  EXPECT_EQ(session.snapshot(), ControlSnapshot{});
}

TEST(DpControlSession, OnlyARealChangeOfBaseRestartsAndTheSnapshotSurvives) {
  auto server = control_server({{"clock_interval_ms", 200}});
  DpControlSession session(nullptr, [] { return QString(); });
  SnapshotLog log(session);
  const QString base = server.base_url() + "/backend/api";
  session.set_api_base_url(base);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.latest_broker_time_msc() > 0; }, 10000));
  const std::uint64_t generation = session.run_generation();

  // All three spellings come down to the same base once outer blanks and trailing slashes are
  // gone, so none may start a new run.
  for (const QString& same : {base, base + "/", "  " + base + "///  "}) {
    SCOPED_TRACE(same.toStdString());
    session.set_api_base_url(same);
    EXPECT_EQ(session.run_generation(), generation);
    EXPECT_TRUE(session.is_running());
  }
  EXPECT_EQ(count_paths(server, "/backend/api/report/"), 1u);
  EXPECT_EQ(count_paths(server, "/ws/proxy/control/"), 1u);

  // A new server that cannot be reached keeps the previous server's records.
  const ControlSnapshot before = session.snapshot();
  session.set_api_base_url("http://127.0.0.1:9/backend/api");
  EXPECT_NE(session.run_generation(), generation);
  EXPECT_TRUE(session.is_running());
  // Only the storage state is compared with the earlier copy; the clock, which the server sends
  // every 200 ms, is just checked to be above zero.
  EXPECT_EQ(session.snapshot().storage_state, before.storage_state);
  EXPECT_EQ(session.snapshot().storage_state["phase"], "ready");
  EXPECT_GT(session.latest_broker_time_msc(), 0);
  session.stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return open_control_sockets(server) == 0; }, 5000));
}

}  // namespace
}  // namespace orvanta
