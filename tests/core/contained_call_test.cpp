/*
 * Checks guarded and guarded_value, which run a callable, keep its exception from reaching the
 * caller and write a diagnostic line at most once a minute per operation. The fixture puts a Qt
 * message handler in place that appends to a shared list, and a clock that stands still until a
 * test advances it, so wording and timing can both be checked exactly. Tests make a step fail,
 * then drain the list with take_lines and judge what was written since the last drain.
 */
#include "core/contained_call.h"

#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace orvanta {
namespace {

using std::chrono::seconds;
using TimePoint = std::chrono::steady_clock::time_point;

// Needed because Qt calls the handler on the thread that logs, and one test logs from eight
// workers.
std::mutex g_lines_lock;
QStringList g_lines;

// The message type is ignored, so an unrelated Qt message during a test would count as a line too.
void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
  std::lock_guard<std::mutex> guard(g_lines_lock);
  g_lines.append(message);
}

// Captures the diagnostic output and runs the report interval on a clock the
// test moves by hand.
class ContainedCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    // The clock starts at 1000 s again for each test, so a write time kept from an earlier one
    // would look recent and hold back the first line.
    ContainedCall::forget_written();
    ContainedCall::set_clock([this] { return _now; });
    _previous = qInstallMessageHandler(collect);
  }
  void TearDown() override {
    qInstallMessageHandler(_previous);
    // Drops the lambda that holds this fixture's pointer; a later call through it would read _now
    // of a destroyed object.
    ContainedCall::set_clock({});
    ContainedCall::forget_written();
  }

  // Changes _now without a lock, so call it only while no worker thread is running.
  void advance(seconds by) { _now += by; }
  static QStringList take_lines() {
    std::lock_guard<std::mutex> guard(g_lines_lock);
    // Reads and empties the list under one lock, so no line is lost or returned twice.
    return std::exchange(g_lines, {});
  }

  TimePoint _now{seconds(1000)};
  QtMessageHandler _previous = nullptr;
};

// Has no std::exception base, so there is no what() text to report.
struct NotAStandardError {};

// Named callers, so the line can be checked for the function that failed.
bool refresh_quote_board(const std::function<void()>& step) { return guarded(step); }
bool rebuild_symbol_index(const std::function<void()>& step) { return guarded(step); }

TEST_F(ContainedCallTest, LineNamesTheCallerAndWhatWasThrown) {
  struct Case {
    const char* name;
    std::function<void()> step;
    const char* expected_reason;
  };
  const Case cases[] = {
      {"std exception", [] { throw std::runtime_error("quote feed closed"); }, "quote feed closed"},
      {"derived std exception", [] { throw std::out_of_range("row 7 of 3"); }, "row 7 of 3"},
      {"int", [] { throw 42; }, "unknown exception"},
      {"own type", [] { throw NotAStandardError{}; }, "unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases fail through the same caller at the same clock time; without this only the first
    // would write.
    ContainedCall::forget_written();
    EXPECT_FALSE(refresh_quote_board(c.step));
    const QStringList lines = take_lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    const QString& line = lines.front();
    EXPECT_TRUE(line.startsWith(QStringLiteral("orvanta: "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("refresh_quote_board"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("failed: ") + QLatin1String(c.expected_reason))) << line.toStdString();
  }
}

TEST_F(ContainedCallTest, NormalReturnWritesNothing) {
  int runs = 0;
  EXPECT_TRUE(refresh_quote_board([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(take_lines().isEmpty());
}

TEST_F(ContainedCallTest, ExplicitOperationNameIsWrittenAsGiven) {
  EXPECT_FALSE(guarded([] { throw std::logic_error("no chart"); }, QStringLiteral("_open_chart_properties")));
  EXPECT_EQ(take_lines(), QStringList{QStringLiteral("orvanta: _open_chart_properties failed: no chart")});
}

TEST_F(ContainedCallTest, EachOperationWritesAtMostOncePerMinute) {
  const auto fail = [] { throw std::runtime_error("boom"); };

  refresh_quote_board(fail);
  EXPECT_EQ(take_lines().size(), 1);

  advance(seconds(30));
  refresh_quote_board(fail);
  advance(seconds(29));
  // 59 s after the first line, still inside its minute.
  refresh_quote_board(fail);
  EXPECT_TRUE(take_lines().isEmpty()) << "a second failure within the minute is written";

  // Another operation has a minute of its own.
  rebuild_symbol_index(fail);
  const QStringList other = take_lines();
  ASSERT_EQ(other.size(), 1);
  EXPECT_TRUE(other.front().contains(QStringLiteral("rebuild_symbol_index"))) << other.front().toStdString();

  // Now exactly 60 s have passed, so the boundary itself already allows a new line.
  advance(seconds(1));  // a minute after the first line
  refresh_quote_board(fail);
  const QStringList again = take_lines();
  ASSERT_EQ(again.size(), 1);
  EXPECT_TRUE(again.front().contains(QStringLiteral("refresh_quote_board"))) << again.front().toStdString();

  // The window restarts at the line just written, not at the first one.
  advance(seconds(59));
  refresh_quote_board(fail);
  EXPECT_TRUE(take_lines().isEmpty());
}

TEST_F(ContainedCallTest, ConcurrentFailuresOfOneOperationWriteOneLine) {
  constexpr int THREADS = 8;
  std::vector<std::thread> threads;
  for (int i = 0; i < THREADS; ++i) {
    threads.emplace_back([] {
      // 1600 failures with the clock standing still. Testing for an earlier write and recording
      // the new one must be one step, or two threads could both find none and write twice.
      for (int k = 0; k < 200; ++k) guarded([] { throw std::runtime_error("worker"); }, QStringLiteral("feed_worker"));
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(take_lines().size(), 1);
}

TEST_F(ContainedCallTest, GuardedValueReturnsResultOrFallback) {
  EXPECT_EQ(guarded_value([] { return 7; }, -1), 7);
  EXPECT_TRUE(take_lines().isEmpty());

  EXPECT_EQ(guarded_value([]() -> int { throw std::runtime_error("no price"); }, -1), -1);
  EXPECT_EQ(guarded_value([]() -> QString { throw 3; }, QStringLiteral("H1")), QStringLiteral("H1"));
  // The fallback converts to the callable's own type.
  EXPECT_EQ(guarded_value([]() -> double { throw 3; }, 0), 0.0);

  // Three calls threw, but they share one operation name and one minute, so just the first reason,
  // "no price", is written.
  const QStringList lines = take_lines();
  ASSERT_EQ(lines.size(), 1) << "one operation: the test body";
  EXPECT_TRUE(lines.front().endsWith(QStringLiteral("failed: no price"))) << lines.front().toStdString();
}

}  // namespace
}  // namespace orvanta
