#include <QString>
#include <gtest/gtest.h>
#include <thread>

#include "chart_cache_fixture.h"
#include "storage/candle_store.h"
#include "storage/chart_cache_store_v2.h"
#include "storage/chart_cache_writer_v2.h"

namespace orvanta {
namespace {

using test::cache_bar;
using test::CacheFileProbe;

constexpr std::int64_t T0 = 1'700'000'040;

class ChartCacheSharedFileTest : public test::CacheFileTest {};

// The main store, the coordinator's reading store and the writer's thread
// all on one file, as in the running program.
TEST_F(ChartCacheSharedFileTest, WriterCommitsWhileTheMainStoreUsesAppState) {
  CandleStore main_store(path_);
  ChartCacheStoreV2 reader(path_);
  ChartCacheWriterV2 writer(path_);

  constexpr int ROUNDS = 300;
  const char* pairs[] = {":EURUSD", ":GBPUSD", ":XAUUSD"};
  std::atomic<bool> side_done{false};
  std::string side_error;
  // A second thread on the main store, as the drawings writer would be.
  std::thread side([&] {
    try {
      for (int i = 0; i < ROUNDS; ++i) main_store.set_state(QString("side.%1").arg(i), QString::number(i));
    } catch (const std::exception& e) {
      side_error = e.what();
    }
    side_done = true;
  });

  for (int i = 0; i < ROUNDS; ++i) {
    const bool last_forming = i % 7 == 0;
    writer.enqueue_upsert(pairs[i % 3], "M1",
                          Json::array({cache_bar(T0 + i * 60, 1.0 + i, {{"confirmed", !last_forming}})}));
    // One bar time for every replacement: a writer that lags folds several
    // replacements of a pair into their union, which must still be one bar.
    if (i % 50 == 49) writer.enqueue_replace(":TEMP", "M1", Json::array({cache_bar(T0)}));
    main_store.set_state(QString("main.%1").arg(i), QString::number(i));
    ASSERT_EQ(main_store.get_state(QString("main.%1").arg(i)), QString::number(i));
    reader.get_recent_bars_with_current(pairs[i % 3], "M1", 300);
  }
  side.join();
  ASSERT_TRUE(writer.flush(30.0));
  EXPECT_EQ(writer.last_error(), "");
  EXPECT_EQ(side_error, "");

  CacheFileProbe probe(path_);
  std::int64_t total = 0;
  for (const char* p : pairs) total += probe.candle_count(p, "M1");
  EXPECT_EQ(total, ROUNDS);
  EXPECT_EQ(probe.candle_count(":TEMP", "M1"), 1);
  for (int i = 0; i < ROUNDS; ++i) {
    EXPECT_EQ(main_store.get_state(QString("main.%1").arg(i)), QString::number(i)) << i;
    EXPECT_EQ(main_store.get_state(QString("side.%1").arg(i)), QString::number(i)) << i;
  }
  // Every bar reads back through the reading store too.
  std::int64_t read_back = 0;
  for (const char* p : pairs) read_back += static_cast<std::int64_t>(reader.get_recent_bars_with_current(p, "M1", 1000).size());
  EXPECT_EQ(read_back, ROUNDS);
}

// Writes that read before they write (a plan takes the next priority; the
// writer's connection checks the schema as it opens) wait for each other's
// commits instead of failing on a stale snapshot. A writer whose connection
// failed to open would leave the last bars queued and the flush waiting.
TEST_F(ChartCacheSharedFileTest, WritesThatReadFirstWaitForEachOther) {
  CandleStore main_store(path_);
  ChartCacheWriterV2 writer(path_);

  std::atomic<bool> stop{false};
  std::thread feed([&] {
    for (int i = 0; !stop; ++i) {
      writer.enqueue_upsert(":EURUSD", "M1", Json::array({cache_bar(T0 + (i % 500) * 60, 1.0 + i)}));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  constexpr int PLANS = 120;
  std::string error;
  for (int i = 0; i < PLANS && error.empty(); ++i) {
    try {
      main_store.create_plan(QString("P%1").arg(i), "HC3");
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  stop = true;
  feed.join();
  EXPECT_TRUE(writer.flush(30.0)) << writer.last_error().toStdString();
  EXPECT_EQ(error, "");
  EXPECT_EQ(main_store.get_plans().size(), std::size_t{PLANS});
}

}  // namespace
}  // namespace orvanta
