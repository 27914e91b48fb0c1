#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <gtest/gtest.h>
#include <vector>

#include "core/json_text.h"
#include "storage/sqlite_db.h"

namespace orvanta::test {

// A BarRecord as the data-proxy feed hands it over; `extra` members are
// added or override the defaults (a null removes the member).
Json cache_bar(std::int64_t time, double close = 1.0, const Json& extra = Json::object());

// `count` bars `step` seconds apart from `first`, each with a broker time.
Json cache_series(std::int64_t first, std::int64_t count, std::int64_t step = 60, double close = 1.0);

std::vector<std::int64_t> bar_times(const Json& bars);

// A second, independent connection to the cache file for looking at rows.
class CacheFileProbe {
 public:
  explicit CacheFileProbe(const QString& path);
  std::int64_t scalar(const std::string& sql);
  // Times of the stored candles of a pair, ascending.
  std::vector<std::int64_t> candle_times(const char* symbol, const char* tf);
  std::int64_t candle_count(const char* symbol, const char* tf);
  std::optional<std::int64_t> current_time(const char* symbol, const char* tf);
  double candle_close(const char* symbol, const char* tf, std::int64_t t);
  sqlite::Database& db() { return db_; }

 private:
  sqlite::Database db_;
};

// A temporary folder with the path of a database file in it.
class CacheFileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  QTemporaryDir dir_;
  QString path_;
};

}  // namespace orvanta::test
