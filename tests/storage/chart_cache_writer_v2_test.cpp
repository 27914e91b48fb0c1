/*
 * Checks how queued bar writes reach the chart cache file: first merging and batch folding as
 * direct static calls, then the same rules through the writer's background thread. The fixture's
 * store puts known rows in the file, a writer changes them, and a separate probe reads the file
 * back, so results are judged by what is stored. As the thread runs on its own, tests hold it
 * inside the batch hook, call flush, or poll the probe until a row appears. Failure tests also
 * look at last_error or at the messages of the process-wide failure monitor.
 */
#include "storage/chart_cache_writer_v2.h"

#include <pthread.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <algorithm>
#include <future>
#include <mutex>
#include <gtest/gtest.h>

#include "chart_cache_fixture.h"
#include "core/store_error.h"
#include "core/write_failure_monitor.h"
#include "storage/chart_cache_store_v2.h"
#include "support/file_access_checks.h"

namespace orvanta {
namespace {

using test::bar_times;
using test::cache_bar;
using test::cache_series;
using test::CacheFileProbe;
using Job = ChartCacheWriterV2::WriteJob;
using Times = std::vector<std::int64_t>;

// A multiple of 60 (28,333,334 * 60), so T0 plus whole slots of 60 stays on minute boundaries, as
// suits the M1 pairs used throughout.
constexpr std::int64_t T0 = 1'700'000'040;

// Keeps the slots in the order given, so {5, 1, 3} yields an unsorted list. Slot 2 becomes T0 +
// 120, and all bars of one call share the same close, which lets a test tell which call a stored
// bar came from.
Json bars_at(std::initializer_list<std::int64_t> slot_list, double close = 1.0) {
  Json out = Json::array();
  for (auto s : slot_list) out.push_back(cache_bar(T0 + s * 60, close));
  return out;
}

// Uses the same slot arithmetic as bars_at, so the expected times and the input can be written
// with the same small numbers.
Times at_slots(std::initializer_list<std::int64_t> s) {
  Times out;
  for (auto v : s) out.push_back(T0 + v * 60);
  return out;
}

// Fills WriteJob by position: operation, symbol, time frame, bars. Reordering the fields of that
// struct would silently swap the strings here.
Job upsert(const char* symbol, Json bars) { return {"upsert", symbol, "M1", std::move(bars)}; }
Job replace(const char* symbol, Json bars) { return {"replace", symbol, "M1", std::move(bars)}; }

// Holds the writer thread inside the hook of its next batch until released.
struct BatchGate {
  // Can be fulfilled only once; a second set_value would throw on the writer thread, which is why
  // the hook returns early for later batches.
  std::promise<void> entered;
  std::promise<void> release;
  // Initialised from `release`, so it has to be declared after it.
  std::shared_future<void> released = release.get_future().share();
  // Counted on the writer thread and read by the test thread, hence atomic.
  std::atomic<int> batches{0};
  // Written before `entered` is fulfilled, so a test may read it without a lock once it has waited
  // for `entered`.
  std::string thread_name;
};

// The hook captures the shared pointer by value, so the gate lives as long as the hook does, even
// if the writer thread outlasts the test's own reference.
void hold_first_batch(ChartCacheWriterV2& writer, const std::shared_ptr<BatchGate>& gate) {
  writer._set_batch_hook([gate](std::size_t) {
    // The old value is tested: the first batch sees 0 and is held, the second sees 1 and passes
    // straight through, yet both are counted.
    if (gate->batches++ != 0) return;
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    gate->thread_name = name;
    gate->entered.set_value();
    gate->released.wait();
  });
}

class ChartCacheWriterV2Test : public test::CacheFileTest {
 protected:
  void SetUp() override {
    CacheFileTest::SetUp();
    store_ = std::make_unique<ChartCacheStoreV2>(path_);
    probe_ = std::make_unique<CacheFileProbe>(path_);
  }
  std::unique_ptr<ChartCacheStoreV2> store_;
  std::unique_ptr<CacheFileProbe> probe_;
};

TEST_F(ChartCacheWriterV2Test, MergeKeysBarsByTime) {
  struct Case {
    const char* name;
    Json existing;
    Json incoming;
    Times times;
    std::vector<double> closes;
  };
  // The rows cover one key rule each. In the first, slot 2 is in both lists and the incoming close
  // 2.0 replaces 1.0. In the fourth, the text "soon" and the bare 7, which is no object, both
  // vanish. In the last, a textual time equal to T0 must meet the integer T0 as one key, or two
  // bars would come out.
  const Case cases[] = {
      {"incoming wins whole", bars_at({1, 2}, 1.0), bars_at({2, 3}, 2.0), at_slots({1, 2, 3}), {1.0, 2.0, 2.0}},
      {"later wins within a list", Json::array(), Json::array({cache_bar(T0, 1.0), cache_bar(T0, 3.0)}),
       at_slots({0}), {3.0}},
      {"sorted ascending", bars_at({5, 1, 3}), Json::array(), at_slots({1, 3, 5}), {1.0, 1.0, 1.0}},
      {"unreadable time dropped", Json::array({cache_bar(T0, 1.0, {{"time", "soon"}}), 7}), bars_at({1}),
       at_slots({1}), {1.0}},
      {"text time keyed as integer", Json::array({cache_bar(T0, 1.0, {{"time", std::to_string(T0)}})}),
       bars_at({0}, 4.0), at_slots({0}), {4.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json merged = ChartCacheWriterV2::_merge_bars(c.existing, c.incoming);
    EXPECT_EQ(bar_times(merged), c.times);
    std::vector<double> closes;
    for (const Json& b : merged) closes.push_back(b["close"].get<double>());
    EXPECT_EQ(closes, c.closes);
  }
  // A bar without a time is keyed 0 and kept (the store then skips it).
  const Json merged = ChartCacheWriterV2::_merge_bars(Json::array({cache_bar(T0, 1.0, {{"time", nullptr}})}),
                                                      Json::array());
  ASSERT_EQ(merged.size(), 1u);
  // The 0 serves as a merge key only and is not written into the bar.
  EXPECT_FALSE(merged[0].contains("time"));
}

TEST_F(ChartCacheWriterV2Test, BatchFoldingPerPair) {
  struct Case {
    const char* name;
    std::vector<Job> jobs;
    Times eurusd;
    std::vector<double> closes;
  };
  // EURUSD holds slots 0..5 (close 1.0) before each case.
  const Case cases[] = {
      {"upsert, replace, upsert", {upsert(":EURUSD", bars_at({10, 11})), replace(":EURUSD", bars_at({12})),
                                   upsert(":EURUSD", bars_at({13}))},
       at_slots({12, 13}), {1.0, 1.0}},
      {"two replaces give their union",
       {replace(":EURUSD", bars_at({10, 11}, 1.0)), replace(":EURUSD", bars_at({11, 12}, 2.0))},
       at_slots({10, 11, 12}), {1.0, 2.0, 2.0}},
      {"upserts give their union, later winning",
       {upsert(":EURUSD", bars_at({5, 6}, 3.0)), upsert(":EURUSD", bars_at({6, 7}, 4.0))},
       at_slots({0, 1, 2, 3, 4, 5, 6, 7}), {1.0, 1.0, 1.0, 1.0, 1.0, 3.0, 4.0, 4.0}},
      {"keys are normalised", {upsert(" :eurusd ", bars_at({6})), Job{"replace", ":EURUSD", " m1", bars_at({9})}},
       at_slots({9}), {1.0}},
      {"empty replace empties the pair", {upsert(":EURUSD", bars_at({6})), replace(":EURUSD", Json::array())},
       {}, {}},
      {"empty symbol skipped", {replace("  ", bars_at({9}))}, at_slots({0, 1, 2, 3, 4, 5}),
       {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replacing instead of upserting wipes what the previous case left, so each case starts from
    // the same six bars.
    store_->replace_pair(":EURUSD", "M1", bars_at({0, 1, 2, 3, 4, 5}));
    // A replacement discards the stored bars and the pair's earlier upserts in the batch, while
    // later upserts add to it. In the first case 0..5, 10 and 11 go, 12 comes from the replacement
    // and 13 is added. A second replacement does not discard the first: slot 10 survives, and the
    // shared slot 11 takes the later close 2.0.
    ChartCacheWriterV2::_process_batch(*store_, c.jobs);
    EXPECT_EQ(probe_->candle_times(":EURUSD", "M1"), c.eurusd);
    std::vector<double> closes;
    // Closes are looked up by the expected times, so they line up with c.closes index by index.
    for (auto t : c.eurusd) closes.push_back(probe_->candle_close(":EURUSD", "M1", t));
    EXPECT_EQ(closes, c.closes);
  }
}

TEST_F(ChartCacheWriterV2Test, AFailingPairStopsTheBatchAndTheNextBatchWorks) {
  store_->replace_pair(":XAUUSD", "M1", bars_at({0}));
  const std::vector<Job> batch = {
      replace(":XAUUSD", bars_at({1})),  // replacements come first and stay committed
      upsert(":EURUSD", Json::array({cache_bar(T0, 1.0, {{"close", "n/a"}})})),
      upsert(":GBPUSD", bars_at({1, 2})),
  };
  // The error surfaces at the EURUSD upsert. XAUUSD is committed by then and GBPUSD has not been
  // reached, so a batch is atomic per pair and not as a whole.
  EXPECT_THROW(ChartCacheWriterV2::_process_batch(*store_, batch), ValueError);
  EXPECT_EQ(probe_->candle_times(":XAUUSD", "M1"), at_slots({1}));
  EXPECT_EQ(probe_->candle_count(":EURUSD", "M1"), 0);
  EXPECT_EQ(probe_->candle_count(":GBPUSD", "M1"), 0);

  // Runs on the same store object, which shows that the failed batch left no half-open transaction
  // to block it.
  ChartCacheWriterV2::_process_batch(*store_, {upsert(":GBPUSD", bars_at({1, 2}))});
  EXPECT_EQ(probe_->candle_times(":GBPUSD", "M1"), at_slots({1, 2}));
}

TEST_F(ChartCacheWriterV2Test, AFailedReplaceLosesNothingThatWasStored) {
  store_->upsert_bars(":EURUSD", "M1", bars_at({0, 1, 2}));
  // Slot 3 is unconfirmed and so becomes the pair's current bar; the last check needs that mark to
  // outlive the failed replacement.
  store_->upsert_bars(":EURUSD", "M1", Json::array({cache_bar(T0 + 180, 1.0, {{"confirmed", false}})}));
  // A trigger is part of the database file, so it also fires for the writer's own connection. It
  // gives a failure inside SQLite, past the checks made on the bar values.
  probe_->db().exec(
      "CREATE TRIGGER refuse_negative BEFORE INSERT ON candles WHEN NEW.c < 0"
      " BEGIN SELECT RAISE(ABORT, 'refused'); END");

  ChartCacheWriterV2 writer(path_);
  // The acceptable bar at slot 10 stands before the refused one at slot 11, so neither a partial
  // insert nor the removal of old rows may remain.
  writer.enqueue_replace(":EURUSD", "M1", Json::array({cache_bar(T0 + 600), cache_bar(T0 + 660, -1.0)}));
  // True means that the queue was worked through, not that the rows were stored: the batch failed,
  // and only last_error says so.
  ASSERT_TRUE(writer.flush(5.0));
  EXPECT_NE(writer.last_error().indexOf("refused"), -1) << writer.last_error().toStdString();
  // A later batch on the writer's connection commits only its own rows.
  writer.enqueue_upsert(":GBPUSD", "M1", bars_at({0}));
  ASSERT_TRUE(writer.flush(5.0));
  EXPECT_EQ(probe_->candle_count(":GBPUSD", "M1"), 1);
  EXPECT_EQ(probe_->candle_times(":EURUSD", "M1"), at_slots({0, 1, 2, 3}));
  EXPECT_EQ(probe_->current_time(":EURUSD", "M1"), T0 + 180);
}

TEST_F(ChartCacheWriterV2Test, TheThreadFoldsWhatIsQueuedTogether) {
  store_->replace_pair(":EURUSD", "M1", bars_at({0, 1, 2}));
  ChartCacheWriterV2 writer(path_);
  auto gate = std::make_shared<BatchGate>();
  hold_first_batch(writer, gate);
  // Serves only to bring the thread into the hook; what is queued while it waits there has to end
  // up in one second batch.
  writer.enqueue_upsert(":HOLD", "M1", bars_at({0}));
  gate->entered.get_future().wait();
  // Linux keeps at most 15 characters of a thread name, so the constant is cut to that length
  // before comparing.
  EXPECT_EQ(gate->thread_name, std::string(ChartCacheWriterV2::THREAD_NAME).substr(0, 15));

  writer.enqueue_upsert(":EURUSD", "M1", bars_at({10, 11}));
  writer.enqueue_replace(":EURUSD", "M1", bars_at({12}));
  writer.enqueue_upsert(":EURUSD", "M1", bars_at({13}));
  // The empty time frame must count as M1: only then does this replacement join the next one,
  // giving slots 1, 2 and 3 with the later close at slot 2.
  writer.enqueue_replace(":GBPUSD", "", bars_at({1, 2}, 1.0));
  writer.enqueue_replace(":GBPUSD", "M1", bars_at({2, 3}, 2.0));
  writer.enqueue_upsert(":BAD", "M1", Json::array({cache_bar(T0, 1.0, {{"open", "x"}})}));
  writer.enqueue_upsert(":AFTER", "M1", bars_at({0}));
  // The first batch is still in the hook, so the wait has to run out and report unfinished work.
  EXPECT_FALSE(writer.flush(0.1));
  gate->release.set_value();
  ASSERT_TRUE(writer.flush(5.0));

  // One batch for :HOLD and one for the seven jobs queued behind it. A higher count would mean
  // that they were not folded together.
  EXPECT_EQ(gate->batches.load(), 2);
  EXPECT_EQ(probe_->candle_times(":EURUSD", "M1"), at_slots({12, 13}));
  EXPECT_EQ(probe_->candle_times(":GBPUSD", "M1"), at_slots({1, 2, 3}));
  EXPECT_DOUBLE_EQ(probe_->candle_close(":GBPUSD", "M1", T0 + 120), 2.0);
  // The bad pair failed the batch; the pair queued after it was lost with it.
  EXPECT_EQ(probe_->candle_count(":AFTER", "M1"), 0);
  EXPECT_NE(writer.last_error().indexOf("not a number"), -1);

  // Queued afresh because a failed batch is not retried; the same writer must go on working after
  // the error.
  writer.enqueue_upsert(":AFTER", "M1", bars_at({0}));
  ASSERT_TRUE(writer.flush(5.0));
  EXPECT_EQ(probe_->candle_count(":AFTER", "M1"), 1);
}

TEST_F(ChartCacheWriterV2Test, LastErrorIsCutTo2000Characters) {
  ChartCacheWriterV2 writer(path_);
  EXPECT_EQ(writer.last_error(), "");
  // The error text quotes the bad value, so 5000 characters of input push the message past the
  // limit.
  writer.enqueue_upsert(":EURUSD", "M1",
                        Json::array({cache_bar(T0, 1.0, {{"close", std::string(5000, 'y')}})}));
  ASSERT_TRUE(writer.flush(5.0));
  EXPECT_EQ(writer.last_error().size(), 2000);
}

TEST_F(ChartCacheWriterV2Test, EmptyUpsertQueuesNothingAndStartsNoThread) {
  // Neither the folder nor the file exists. The file still missing at the end shows that no store
  // was opened.
  const QString fresh = QDir(dir_.path()).filePath("other/never.sqlite");
  ChartCacheWriterV2 writer(fresh);
  writer.enqueue_upsert(":EURUSD", "M1", Json::array());
  writer.enqueue_upsert(":EURUSD", "M1", QList<Json>());
  writer.enqueue_replace(":EURUSD", "M1", Json::object());  // not a list: ignored
  EXPECT_TRUE(writer.flush(0.1));
  EXPECT_FALSE(QFile::exists(fresh));
}

TEST_F(ChartCacheWriterV2Test, EmptyReplaceEmptiesThePair) {
  store_->upsert_bars(":EURUSD", "M1", bars_at({0, 1}));
  ChartCacheWriterV2 writer(path_);
  // Unlike an empty upsert, an empty replacement is a real job: it means that the pair now has no
  // bars.
  writer.enqueue_replace(":EURUSD", "M1", QList<Json>());
  ASSERT_TRUE(writer.flush(5.0));
  EXPECT_EQ(probe_->candle_count(":EURUSD", "M1"), 0);
}

TEST_F(ChartCacheWriterV2Test, AStoreThatCannotOpenLeavesJobsUnfinishedUntilANewThread) {
  // A plain file takes the place of the folder the database needs, so the store cannot open until
  // the file is removed.
  const QString blocker = QDir(dir_.path()).filePath("late");
  {
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const QString db = blocker + "/cache.sqlite";
  ChartCacheWriterV2 writer(db);
  writer.enqueue_upsert(":EURUSD", "M1", bars_at({0}));
  // Differs from a failed batch: with no store the job was never worked on, so it stays pending
  // and flush returns false.
  EXPECT_FALSE(writer.flush(0.3));

  ASSERT_TRUE(QFile::remove(blocker));
  // This call starts a new thread, which takes the kept slot 0 along with slot 1. The test never
  // creates the folder, so opening the cache has to do so.
  writer.enqueue_upsert(":EURUSD", "M1", bars_at({1}));
  ASSERT_TRUE(writer.flush(5.0));
  CacheFileProbe probe(db);
  EXPECT_EQ(probe.candle_times(":EURUSD", "M1"), at_slots({0, 1}));
}

// What the write-failure monitor hands its listener, gathered from any thread.
class HeardFailures {
 public:
  // The monitor is shared by the whole process, so it is reset first to drop failures from earlier
  // tests. The listener holds `this`, so it must be removed before the object dies.
  HeardFailures() {
    WriteFailureMonitor::instance().reset_for_tests();
    id_ = WriteFailureMonitor::instance().set_listener([this](const QString& message) {
      std::lock_guard lock(mutex_);
      messages_ << message;
    });
  }
  ~HeardFailures() {
    WriteFailureMonitor::instance().remove_listener(id_);
    WriteFailureMonitor::instance().reset_for_tests();
  }
  // Returns a copy made under the lock, so the caller can inspect it while further messages
  // arrive.
  QStringList messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // Waits until `count` messages arrived (at most 5 s).
  bool wait_for(qsizetype count) const {
    // The lock is taken anew for each poll and not held between polls; otherwise the listener
    // could not add the awaited message.
    return QTest::qWaitFor([&] { return messages().size() >= count; }, 5000);
  }

 private:
  mutable std::mutex mutex_;
  QStringList messages_;
  std::uint64_t id_ = 0;
};

// The folder matters as well as the file, since SQLite creates its journal files there. The
// execute bit stays set in both modes, as without it the file inside could not be reached at all.
void set_writable(const QString& folder, const QString& file, bool writable) {
  const auto dir_mode = writable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                 : QFile::ReadOwner | QFile::ExeOwner;
  const auto file_mode = writable ? QFile::ReadOwner | QFile::WriteOwner : QFile::ReadOwner;
  ASSERT_TRUE(QFile::setPermissions(file, file_mode));
  ASSERT_TRUE(QFile::setPermissions(folder, dir_mode));
}

TEST_F(ChartCacheWriterV2Test, AReadOnlyDataFolderIsReportedOnceUntilAWriteSucceeds) {
  store_->upsert_bars(":EURUSD", "M1", bars_at({0, 1}));
  // Every connection closed: the journal files are gone, as after a clean exit.
  store_.reset();
  probe_.reset();
  HeardFailures heard;
  const QString folder = QFileInfo(path_).absolutePath();
  {
    test::ScopedFileAccessChecks checks;
    // Permission bits do not bind a privileged user, so without active checks the writes would
    // succeed and the test would prove nothing.
    ASSERT_TRUE(checks.active());
    set_writable(folder, path_, false);
    ChartCacheWriterV2 writer(path_);
    writer.enqueue_upsert(":EURUSD", "M1", bars_at({2}));
    ASSERT_TRUE(heard.wait_for(1));
    writer.enqueue_upsert(":EURUSD", "M1", bars_at({3}));
    // The result is ignored: the call only gives the thread time to fail again, which must not add
    // a second message.
    writer.flush(0.5);
    writer.enqueue_upsert(":EURUSD", "M1", bars_at({4}));
    writer.flush(0.5);
    EXPECT_EQ(heard.messages(), QStringList{"Cannot write the chart cache: the data folder is read-only"});
    EXPECT_EQ(WriteFailureMonitor::instance().failing_kinds(), QStringList{"the chart cache"});

    set_writable(folder, path_, true);
    writer.enqueue_upsert(":EURUSD", "M1", bars_at({5}));
    ASSERT_TRUE(writer.flush(5.0));
    EXPECT_TRUE(WriteFailureMonitor::instance().failing_kinds().isEmpty());
    // Stopped before the folder is locked again, so the second message can only come from the new
    // writer.
    writer.stop();

    // A new failure after the success is told again.
    set_writable(folder, path_, false);
    ChartCacheWriterV2 again(path_);
    again.enqueue_upsert(":EURUSD", "M1", bars_at({6}));
    EXPECT_TRUE(heard.wait_for(2));
    again.stop();
    // The probe below needs the folder writable again to open the database normally.
    set_writable(folder, path_, true);
  }
  EXPECT_EQ(heard.messages().size(), 2);
  // What was committed before stays; the job that came once the folder was
  // writable again is written.
  CacheFileProbe probe(path_);
  const Times stored = probe.candle_times(":EURUSD", "M1");
  // Only slots 0, 1 and 5 are certain. Whether the jobs for 2, 3 and 4 were kept or dropped during
  // the failure is left open.
  EXPECT_EQ(std::vector<std::int64_t>(stored.begin(), stored.begin() + 2), at_slots({0, 1}));
  EXPECT_NE(std::find(stored.begin(), stored.end(), T0 + 5 * 60), stored.end());
}

// The cache file alone read-only (the folder writable, so SQLite can still
// make its journal files): told once, and the first batch after the file is
// writable again is written by the same writer.
TEST_F(ChartCacheWriterV2Test, AReadOnlyCacheFileInAWritableFolderIsReportedAndRecovers) {
  store_->upsert_bars(":EURUSD", "M1", bars_at({0, 1}));
  store_.reset();
  probe_.reset();
  HeardFailures heard;
  {
    test::ScopedFileAccessChecks checks;
    ASSERT_TRUE(checks.active());
    ASSERT_TRUE(QFile::setPermissions(path_, QFile::ReadOwner));
    ChartCacheWriterV2 writer(path_);
    writer.enqueue_upsert(":EURUSD", "M1", bars_at({2}));
    ASSERT_TRUE(heard.wait_for(1));
    writer.enqueue_upsert(":EURUSD", "M1", bars_at({3}));
    writer.flush(0.5);
    EXPECT_EQ(heard.messages(), QStringList{"Cannot write the chart cache: the file is read-only"});

    ASSERT_TRUE(QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner));
    writer.enqueue_upsert(":EURUSD", "M1", bars_at({4}));
    EXPECT_TRUE(writer.flush(5.0)) << writer.last_error().toStdString();
    EXPECT_TRUE(WriteFailureMonitor::instance().failing_kinds().isEmpty()) << writer.last_error().toStdString();
    writer.stop();
  }
  EXPECT_EQ(heard.messages().size(), 1);
  CacheFileProbe probe(path_);
  const Times stored = probe.candle_times(":EURUSD", "M1");
  // Guards the `begin() + 2` below, which needs at least two elements.
  ASSERT_GE(stored.size(), 3u);
  EXPECT_EQ(std::vector<std::int64_t>(stored.begin(), stored.begin() + 2), at_slots({0, 1}));
  EXPECT_NE(std::find(stored.begin(), stored.end(), T0 + 4 * 60), stored.end());
}

// A live bar as the pair session queues it: not yet closed.
Json open_bar(std::int64_t slot, double close) {
  return cache_bar(T0 + slot * 60, close, {{"confirmed", false}, {"source", "dp-live"}});
}

// Leaves `confirmed` at the fixture's default, which the cases below count as closed.
Json closed_bar(std::int64_t slot, double close) { return cache_bar(T0 + slot * 60, close); }

// What the cache holds for one bar, and whether it is the pair's current bar.
struct Stored {
  double close;
  bool current;
};

// A pair has one current time, so `current` is true for at most one slot of a pair.
Stored stored(CacheFileProbe& probe, const char* symbol, std::int64_t slot) {
  const std::int64_t t = T0 + slot * 60;
  return {probe.candle_close(symbol, "M1", t), probe.current_time(symbol, "M1") == t};
}

TEST_F(ChartCacheWriterV2Test, TicksOfTheOpenBarAreHeldBackAndWrittenOnAnyOtherChange) {
  struct Case {
    const char* name;
    const char* op;
    Json bars;
    bool held;
    std::int64_t slot;  // the bar whose close tells whether the job was written
    double close;
    bool current;       // that bar is then the pair's current bar
  };
  // All cases start from slot 0 closed at 1.0 and slot 1 open at 1.0. A job is held only if it is
  // an upsert whose sole stored change is to the open bar; repeating slot 0 unchanged does not
  // count as a change.
  const Case cases[] = {
      {"a tick of the open bar", "upsert", Json::array({closed_bar(0, 1.0), open_bar(1, 1.5)}), true, 1, 1.5, true},
      // Tick fields that the cache does not keep change with every tick.
      {"a tick with new tick fields", "upsert",
       Json::array({cache_bar(T0, 1.0, {{"tick_seq", 28}, {"utc_time_msc", 1}}), open_bar(1, 1.5)}), true, 1, 1.5,
       true},
      {"the open bar alone", "upsert", Json::array({open_bar(1, 1.5)}), true, 1, 1.5, true},
      {"an older bar changed", "upsert", Json::array({closed_bar(0, 0.5), open_bar(1, 1.0)}), false, 0, 0.5, false},
      {"the open bar closed", "upsert", Json::array({closed_bar(0, 1.0), closed_bar(1, 1.5)}), false, 1, 1.5, false},
      {"a new bar opened", "upsert", Json::array({open_bar(1, 1.5), open_bar(2, 2.0)}), false, 2, 2.0, true},
      {"an older bar alone", "upsert", Json::array({closed_bar(0, 0.5)}), false, 0, 0.5, false},
      {"a replacement", "replace", Json::array({closed_bar(0, 1.0), open_bar(1, 1.5)}), false, 1, 1.5, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A pair of its own per case keeps rows left by one case from affecting the next.
    const std::string sym = ":PAIR" + std::to_string(n++);
    const std::string marker = sym + "-MARK";
    ChartCacheWriterV2 writer(path_);
    // Ten minutes, far beyond the waits here, so the deadline cannot write a held job and hide a
    // wrong decision.
    writer._set_hold_limit_ms(600'000);
    writer.enqueue_upsert(sym.c_str(), "M1", Json::array({closed_bar(0, 1.0), open_bar(1, 1.0)}));
    ASSERT_TRUE(writer.flush(5.0));
    if (std::string(c.op) == "replace")
      writer.enqueue_replace(sym.c_str(), "M1", c.bars);
    else
      writer.enqueue_upsert(sym.c_str(), "M1", c.bars);
    // Jobs are taken in order: once the marker is in, the job was judged.
    writer.enqueue_upsert(marker.c_str(), "M1", bars_at({0}));
    // Polls instead of calling flush, because a flush would itself write the held tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe_->candle_count(marker.c_str(), "M1") == 1; }, 5000));
    const Stored now = stored(*probe_, sym.c_str(), c.slot);
    // Compares two truths: for a held tick the file still has 1.0 and not 1.5, so both sides are
    // false; for a job written at once both are true.
    EXPECT_EQ(now.close == c.close, !c.held) << now.close;

    // Held or not, a stop leaves the newest state in the file.
    writer.stop();
    const Stored after = stored(*probe_, sym.c_str(), c.slot);
    EXPECT_DOUBLE_EQ(after.close, c.close);
    EXPECT_EQ(after.current, c.current);
    EXPECT_TRUE(writer.flush(0.1));
  }
}

TEST_F(ChartCacheWriterV2Test, HeldTicksAreWrittenByAFlushAStopOrTheirDeadline) {
  ChartCacheWriterV2 writer(path_);
  writer.enqueue_upsert(":EURUSD", "M1", Json::array({closed_bar(0, 1.0), open_bar(1, 1.0)}));
  ASSERT_TRUE(writer.flush(5.0));

  // The deadline: written within the hold limit with nothing else to do.
  writer.enqueue_upsert(":EURUSD", "M1", Json::array({closed_bar(0, 1.0), open_bar(1, 1.1)}));
  writer.enqueue_upsert(":EURUSD", "M1", Json::array({closed_bar(0, 1.0), open_bar(1, 1.2)}));
  // No flush is called, so only the deadline can write this. The default hold limit therefore has
  // to expire within the 5 s wait, and the later tick, 1.2, has to win over 1.1.
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe_->candle_close(":EURUSD", "M1", T0 + 60) == 1.2; }, 5000));

  // From here on the deadline is out of play, so each later write is due to the flush, the new bar
  // or the stop.
  writer._set_hold_limit_ms(600'000);
  writer.enqueue_upsert(":EURUSD", "M1", Json::array({closed_bar(0, 1.0), open_bar(1, 1.3)}));
  ASSERT_TRUE(writer.flush(5.0));
  EXPECT_DOUBLE_EQ(probe_->candle_close(":EURUSD", "M1", T0 + 60), 1.3);

  // The bar closes (a new one opens): written at once, with the held tick
  // folded in.
  writer.enqueue_upsert(":EURUSD", "M1", Json::array({open_bar(1, 1.4)}));
  writer.enqueue_upsert(":EURUSD", "M1", Json::array({open_bar(1, 1.5), open_bar(2, 2.0)}));
  // Three rows mean that slot 2 has arrived. Slot 1 must then show 1.5, as the newer value
  // overrides the held 1.4.
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe_->candle_count(":EURUSD", "M1") == 3; }, 5000));
  EXPECT_DOUBLE_EQ(probe_->candle_close(":EURUSD", "M1", T0 + 60), 1.5);
  EXPECT_EQ(probe_->current_time(":EURUSD", "M1"), T0 + 120);

  // A tick of the new bar is held; the program quits: the tick is in the file.
  writer.enqueue_upsert(":EURUSD", "M1", Json::array({open_bar(1, 1.5), open_bar(2, 2.1)}));
  writer.enqueue_upsert(":MARK", "M1", bars_at({0}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe_->candle_count(":MARK", "M1") == 1; }, 5000));
  // The marker was queued after the tick and is already stored, so the old 2.0 proves that the
  // tick was held and not merely late.
  EXPECT_DOUBLE_EQ(probe_->candle_close(":EURUSD", "M1", T0 + 120), 2.0);
  writer.stop();
  EXPECT_EQ(probe_->candle_times(":EURUSD", "M1"), at_slots({0, 1, 2}));
  EXPECT_DOUBLE_EQ(probe_->candle_close(":EURUSD", "M1", T0 + 60), 1.5);
  EXPECT_DOUBLE_EQ(probe_->candle_close(":EURUSD", "M1", T0 + 120), 2.1);
  EXPECT_EQ(probe_->current_time(":EURUSD", "M1"), T0 + 120);
}

TEST_F(ChartCacheWriterV2Test, StopLeavesQueuedJobsForTheNextThread) {
  ChartCacheWriterV2 writer(path_);
  auto gate = std::make_shared<BatchGate>();
  hold_first_batch(writer, gate);
  writer.enqueue_upsert(":FIRST", "M1", bars_at({0}));
  gate->entered.get_future().wait();
  writer.enqueue_upsert(":SECOND", "M1", bars_at({0}));

  // The batch in hand is still held: stop gives up after its time-out.
  writer.stop(0.1);
  gate->release.set_value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe_->candle_count(":FIRST", "M1") == 1; }, 5000));
  // The stopped thread ends after the batch in hand. Held ticks are written on a stop, but jobs
  // still in the queue are not, and flush does not start a thread to take them.
  EXPECT_FALSE(writer.flush(0.2));
  EXPECT_EQ(probe_->candle_count(":SECOND", "M1"), 0);

  // Queueing starts a new thread, which must pick up :SECOND, left over from before, as well as
  // :THIRD.
  writer.enqueue_upsert(":THIRD", "M1", bars_at({0}));
  ASSERT_TRUE(writer.flush(5.0));
  EXPECT_EQ(probe_->candle_count(":SECOND", "M1"), 1);
  EXPECT_EQ(probe_->candle_count(":THIRD", "M1"), 1);

  writer.stop();
  writer.stop();  // no thread: nothing to do
  writer.start();
  writer.enqueue_upsert(":FOURTH", "M1", bars_at({0}));
  ASSERT_TRUE(writer.flush(5.0));
  EXPECT_EQ(probe_->candle_count(":FOURTH", "M1"), 1);
}

TEST_F(ChartCacheWriterV2Test, DestroyingTheWriterDuringABatchIsSafe) {
  // Declared outside the block because the hook still waits on it after the writer is gone.
  auto gate = std::make_shared<BatchGate>();
  {
    ChartCacheWriterV2 writer(path_);
    hold_first_batch(writer, gate);
    writer.enqueue_upsert(":EURUSD", "M1", bars_at({0, 1}));
    gate->entered.get_future().wait();
    writer.enqueue_upsert(":LEFT", "M1", bars_at({0}));
    // The destructor waits at most its stop time-out, then lets the thread go.
  }
  gate->release.set_value();
  // The abandoned thread finishes its batch on its own objects.
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe_->candle_count(":EURUSD", "M1") == 2; }, 5000));
  // This job was still queued when the writer was destroyed, and no later thread exists to take
  // it, so it is lost.
  EXPECT_EQ(probe_->candle_count(":LEFT", "M1"), 0);
}

}  // namespace
}  // namespace orvanta
