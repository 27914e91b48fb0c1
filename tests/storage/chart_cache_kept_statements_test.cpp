// The chart cache keeps its write statements for the connection's life:
// they must survive failures and schema changes made by other connections,
// hold no lock between writes, and never keep the file open after a close.

#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

#include "chart_cache_fixture.h"
#include "core/store_error.h"
#include "storage/chart_cache_store_v2.h"
#include "storage/chart_cache_writer_v2.h"

namespace orvanta {
namespace {

using test::cache_bar;
using test::cache_series;
using test::CacheFileProbe;

constexpr std::int64_t T0 = 1'700'000'040;  // a whole minute

Json open_bar(std::int64_t time, double close) { return cache_bar(time, close, {{"confirmed", false}}); }

Json list_of(const Json& bar) { return Json::array({bar}); }

class ChartCacheKeptStatementsTest : public test::CacheFileTest {
 protected:
  QString wal_path() const { return path_ + QStringLiteral("-wal"); }
};

TEST_F(ChartCacheKeptStatementsTest, WritesGoOnAfterAFailureAndASchemaChangeByAnotherConnection) {
  ChartCacheStoreV2 store(path_);
  CacheFileProbe probe(path_);
  // Every kept statement is in use before the other connection changes the schema.
  ASSERT_EQ(store.upsert_bars("EURUSD", "M1", cache_series(T0, 2)), 2);
  ASSERT_EQ(store.upsert_bars("EURUSD", "M1", list_of(open_bar(T0 + 120, 2.0))), 1);
  probe.db().exec("ALTER TABLE candles ADD COLUMN note TEXT");
  probe.db().exec(
      "CREATE TRIGGER refuse_13 BEFORE INSERT ON candles WHEN NEW.c = 13.0"
      " BEGIN SELECT RAISE(ABORT, 'refused'); END");

  EXPECT_THROW(store.upsert_bars("EURUSD", "M1", list_of(open_bar(T0 + 180, 13.0))), StoreError);
  // The failed write left no lock behind: another connection can write at once.
  probe.db().exec("BEGIN IMMEDIATE; COMMIT;");
  EXPECT_EQ(probe.current_time("EURUSD", "M1"), T0 + 120);

  // Values of one write never leak into the next through kept bindings.
  ASSERT_EQ(store.upsert_bars("EURUSD", "M1", list_of(open_bar(T0 + 180, 3.0))), 1);
  EXPECT_EQ(probe.current_time("EURUSD", "M1"), T0 + 180);
  EXPECT_DOUBLE_EQ(probe.candle_close("EURUSD", "M1", T0 + 180), 3.0);
  ASSERT_EQ(store.upsert_bars("GBPUSD", "H1", list_of(cache_bar(T0, 4.0))), 1);
  EXPECT_DOUBLE_EQ(probe.candle_close("GBPUSD", "H1", T0), 4.0);
  EXPECT_EQ(probe.current_time("GBPUSD", "H1"), std::nullopt);
  EXPECT_EQ(probe.candle_count("EURUSD", "M1"), 4);

  // A closed newest bar still clears the forming bar of its pair.
  ASSERT_EQ(store.upsert_bars("EURUSD", "M1", list_of(cache_bar(T0 + 180, 3.5))), 1);
  EXPECT_EQ(probe.current_time("EURUSD", "M1"), std::nullopt);
  EXPECT_EQ(probe.candle_count("EURUSD", "M1"), 4);
}

TEST_F(ChartCacheKeptStatementsTest, ClosingLeavesNoConnectionOpen) {
  auto store = std::make_unique<ChartCacheStoreV2>(path_);
  store->upsert_bars("EURUSD", "M1", cache_series(T0, 3));
  store->upsert_bars("EURUSD", "M1", list_of(open_bar(T0 + 180, 2.0)));
  store->replace_pair("GBPUSD", "M1", Json::array({cache_bar(T0, 1.0), open_bar(T0 + 60, 1.5)}));
  ASSERT_TRUE(QFileInfo::exists(wal_path()));
  // The last connection to close removes the WAL; a statement left alive
  // would keep the connection, and the file, open.
  store->close();
  EXPECT_FALSE(QFileInfo::exists(wal_path()));
  EXPECT_THROW(store->upsert_bars("EURUSD", "M1", list_of(open_bar(T0 + 180, 3.0))), StoreError);
  store.reset();

  CacheFileProbe probe(path_);
  EXPECT_EQ(probe.candle_count("EURUSD", "M1"), 4);
  EXPECT_EQ(probe.current_time("GBPUSD", "M1"), T0 + 60);
}

TEST_F(ChartCacheKeptStatementsTest, StoppingAnIdleWriterEndsItsThreadAndClosesItsConnection) {
  ChartCacheWriterV2 writer(path_);
  writer.enqueue_upsert("EURUSD", "M1", cache_series(T0, 2));
  ASSERT_TRUE(writer.flush(5.0));
  // Idle now: the stop has to wake the thread, which then closes its store.
  writer.stop(5.0);
  EXPECT_FALSE(QFileInfo::exists(wal_path()));

  // A later job starts a new thread that finds its work without a poll.
  writer.enqueue_upsert("EURUSD", "M1", list_of(cache_bar(T0 + 120, 2.0)));
  ASSERT_TRUE(writer.flush(5.0));
  writer.stop(5.0);
  CacheFileProbe probe(path_);
  EXPECT_EQ(probe.candle_count("EURUSD", "M1"), 3);
}

}  // namespace
}  // namespace orvanta
