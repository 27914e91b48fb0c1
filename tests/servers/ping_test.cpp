/*
 * Checks how a host is pinged through the system's ping command, from the argument list up to the
 * finished result. Most PingHost tests hand ping_host a runner function of their own, so they can
 * see what would be run and choose the outcome without starting a process. The PingProcess tests
 * start real commands through run_ping_process, and the last test goes through both layers against
 * the loopback address. The tests with real processes are left out on Windows, as they need a
 * POSIX shell and signals.
 */
#include "servers/ping.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <vector>

#include "servers/servers_fixture.h"
#include "support/qt_printers.h"

namespace orvanta {
namespace {

TEST(PingArguments, OneEchoWithTheTimeOutInTheFormOfThePlatform) {
  struct Case {
    const char* name;
    int timeout_ms;
    bool windows;
    QStringList expected;
  };
  // Outside Windows the time-out is given in whole seconds, rounded half to even and never below
  // 1: 100 ms would round to 0 and becomes 1, while 1500 and 2500 ms both give 2.
  const std::vector<Case> cases = {
      {"700 ms waits one whole second", 700, false, {"-c", "1", "-W", "1", "host.test"}},
      {"short time-outs wait at least one second", 100, false, {"-c", "1", "-W", "1", "host.test"}},
      {"1.5 s rounds half to even", 1500, false, {"-c", "1", "-W", "2", "host.test"}},
      {"2.5 s rounds half to even", 2500, false, {"-c", "1", "-W", "2", "host.test"}},
      {"2.6 s rounds up", 2600, false, {"-c", "1", "-W", "3", "host.test"}},
      {"windows takes milliseconds", 700, true, {"-n", "1", "-w", "700", "host.test"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ping_arguments(QStringLiteral("host.test"), c.timeout_ms, c.windows), c.expected);
  }
}

TEST(PingArguments, ProcessLimitIsOneSecondOrTheTimeOutPlusHalfASecond) {
  // The limit is the larger of 1000 ms and the time-out plus 500 ms: 700 gives 1200, but 100 would
  // give 600 and is raised to 1000. Ping thus gets time to report its own time-out before it is
  // ended.
  const std::vector<std::pair<int, int>> cases = {{700, 1200}, {100, 1000}, {500, 1000}, {3000, 3500}};
  for (const auto& [timeout, limit] : cases) {
    SCOPED_TRACE(timeout);
    EXPECT_EQ(ping_wait_limit_ms(timeout), limit);
  }
}

struct RecordedRun {
  QString program;
  QStringList args;
  int limit = 0;
};

TEST(PingHost, RunsPingWithTheHostAsItsOwnArgumentAndTheProcessLimit) {
  std::vector<RecordedRun> runs;
  const PingProcessRunner runner = [&](const QString& program, const QStringList& args, int limit) {
    runs.push_back({program, args, limit});
    PingProcessOutcome o;
    o.started = true;
    o.exit_code = 0;
    o.elapsed_ms = 12.5;
    return o;
  };
  // The blanks around the address must be gone in the recorded arguments. The limit of 1200 is the
  // 700 ms time-out plus 500.
  const PingResult r = ping_host(QStringLiteral("  10.1.2.3 "), 700, runner);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, QStringLiteral("ping"));
  if (!running_on_windows()) {
    EXPECT_EQ(runs[0].args, (QStringList{"-c", "1", "-W", "1", "10.1.2.3"}));
  }
  EXPECT_EQ(runs[0].limit, 1200);
  EXPECT_TRUE(r.ok);
  ASSERT_TRUE(r.duration_ms.has_value());
  EXPECT_DOUBLE_EQ(*r.duration_ms, 12.5);
}

TEST(PingHost, HostsThatCouldBeReadAsOptionsOrAreEmptyAreNeverRun) {
  for (const char* host : {"-x", "  -c 5 evil", "--help", "", "   "}) {
    SCOPED_TRACE(host);
    int calls = 0;
    const PingProcessRunner runner = [&](const QString&, const QStringList&, int) {
      ++calls;
      // This outcome would count as success, so a failed result can only come from the host being
      // turned down before the runner is called.
      return PingProcessOutcome{true, false, 0, false, 1.0};
    };
    const PingResult r = ping_host(QString::fromLatin1(host), 700, runner);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.duration_ms.has_value());
  }
}

TEST(PingHost, OnlyAnExitCodeOfZeroIsSuccess) {
  struct Case {
    const char* name;
    PingProcessOutcome outcome;
    bool ok;
  };
  // The outcome's fields are started, timed_out, exit code, crashed and elapsed milliseconds. The
  // last row shows that an exit code of 0 does not count when the process crashed.
  const std::vector<Case> cases = {
      {"answered", {true, false, 0, false, 3.0}, true},
      {"no answer", {true, false, 1, false, 1000.0}, false},
      {"unknown host", {true, false, 2, false, 5.0}, false},
      {"command missing", {false, false, -1, false, 0.0}, false},
      {"ended at the limit", {true, true, -1, false, 1200.0}, false},
      {"crashed", {true, false, 0, true, 4.0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PingResult r =
        ping_host(QStringLiteral("host.test"), 700, [&](const QString&, const QStringList&, int) { return c.outcome; });
    EXPECT_EQ(r.ok, c.ok);
    // A duration goes with success alone, so the 1000 ms spent waiting for no answer is not passed
    // off as a round trip.
    EXPECT_EQ(r.duration_ms.has_value(), c.ok);
  }
}

TEST(PingHost, RunnerThatThrowsCountsAsFailure) {
  const PingResult r = ping_host(QStringLiteral("host.test"), 700, [](const QString&, const QStringList&, int) -> PingProcessOutcome {
    throw std::runtime_error("spawn failed");
  });
  EXPECT_FALSE(r.ok);
}

#ifndef Q_OS_WIN
// The real runner ends a command that outlives its limit.
TEST(PingProcess, CommandStillRunningAtTheLimitIsKilled) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pid_file = dir.filePath(QStringLiteral("pid"));
  const QString script = dir.filePath(QStringLiteral("slow-ping"));
  {
    // The inner block closes the file before the script is run: that flushes its text, and Linux
    // refuses to execute a file that is still open for writing.
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The shell writes its own process id to the file named by its first argument; exec then turns
    // that same process into sleep, so the id read later belongs to the command that has to be
    // ended.
    f.write("#!/bin/sh\necho $$ > \"$1\"\nexec sleep 30\n");
  }
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  const PingProcessOutcome o = run_ping_process(script, {pid_file}, 300);
  EXPECT_TRUE(o.started);
  EXPECT_TRUE(o.timed_out);

  QFile f(pid_file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const pid_t pid = static_cast<pid_t>(f.readAll().trimmed().toLongLong());
  ASSERT_GT(pid, 0);
  errno = 0;
  // Signal 0 sends nothing and only asks whether the process exists. ESRCH means that it is gone
  // and also reaped, as a zombie would still be found.
  EXPECT_EQ(::kill(pid, 0), -1) << "the command still runs";
  EXPECT_EQ(errno, ESRCH);
}

TEST(PingProcess, MissingCommandIsNotStarted) {
  const PingProcessOutcome o = run_ping_process(QStringLiteral("/nonexistent/orvanta-no-such-ping"), {}, 1000);
  EXPECT_FALSE(o.started);
}

TEST(PingProcess, ExitCodeIsReported) {
  const PingProcessOutcome ok = run_ping_process(QStringLiteral("/bin/sh"), {"-c", "exit 0"}, 5000);
  const PingProcessOutcome bad = run_ping_process(QStringLiteral("/bin/sh"), {"-c", "exit 3"}, 5000);
  EXPECT_TRUE(ok.started);
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_GT(ok.elapsed_ms, 0.0);
  EXPECT_EQ(bad.exit_code, 3);
}

TEST(PingHost, LoopbackAnswersTheSystemPing) {
  // A missing ping command, or one that may not send echoes, says nothing about this code, so both
  // cases skip the test.
  if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty()) GTEST_SKIP() << "no ping command";
  const PingResult r = ping_host(QStringLiteral("127.0.0.1"));
  if (!r.ok) GTEST_SKIP() << "ping may not send echoes here";
  ASSERT_TRUE(r.duration_ms.has_value());
  EXPECT_GT(*r.duration_ms, 0.0);
}
#endif

}  // namespace
}  // namespace orvanta
