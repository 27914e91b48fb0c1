/*
 * Builds bars as JSON and reads a cache database back over its own SQLite connection, so storage
 * tests can compare what went in with the rows on disk. Test classes derive from the fixture to
 * get a temporary folder and a database path. A probe opened on that path runs SELECTs and reports
 * an absent row through a gtest expectation or as an empty result.
 */
#include "chart_cache_fixture.h"

#include <QDir>

namespace orvanta::test {

Json cache_bar(std::int64_t time, double close, const Json& extra) {
  Json bar = {{"time", time},
              {"broker_open_ts", time + 10800},
              {"open_time_utc", time},
              {"close_time_utc", time + 60},
              {"broker_open_time", "2024-01-01 00:00:00"},
              {"open", close},
              {"high", close + 0.5},
              {"low", close - 0.5},
              {"close", close},
              {"volume", 10.0},
              {"confirmed", true},
              {"source", "dp"}};
  // A null in extra erases the default member, so a bar that must carry a null value has to be
  // given it after this call. Other keys overwrite a default or are added.
  for (const auto& [k, v] : extra.items()) {
    if (v.is_null())
      bar.erase(k);
    else
      bar[k] = v;
  }
  return bar;
}

Json cache_series(std::int64_t first, std::int64_t count, std::int64_t step, double close) {
  Json out = Json::array();
  for (std::int64_t i = 0; i < count; ++i) out.push_back(cache_bar(first + i * step, close));
  return out;
}

std::vector<std::int64_t> bar_times(const Json& bars) {
  std::vector<std::int64_t> out;
  for (const Json& b : bars) out.push_back(b.at("time").get<std::int64_t>());
  return out;
}

// Waits up to 15000 ms for a lock held by another connection instead of failing at once.
CacheFileProbe::CacheFileProbe(const QString& path) : db_(path) { db_.set_busy_timeout(15000); }

std::int64_t CacheFileProbe::scalar(const std::string& sql) {
  sqlite::Statement st = db_.prepare(sql);
  EXPECT_TRUE(st.step()) << sql;
  return st.column_int64(0);
}

std::vector<std::int64_t> CacheFileProbe::candle_times(const char* symbol, const char* tf) {
  sqlite::Statement st = db_.prepare("SELECT t FROM candles WHERE symbol = ?1 AND tf = ?2 ORDER BY t");
  st.bind(1, symbol).bind(2, tf);
  std::vector<std::int64_t> out;
  while (st.step()) out.push_back(st.column_int64(0));
  return out;
}

std::int64_t CacheFileProbe::candle_count(const char* symbol, const char* tf) {
  return static_cast<std::int64_t>(candle_times(symbol, tf).size());
}

std::optional<std::int64_t> CacheFileProbe::current_time(const char* symbol, const char* tf) {
  sqlite::Statement st = db_.prepare("SELECT t FROM bar_current WHERE symbol = ?1 AND tf = ?2");
  st.bind(1, symbol).bind(2, tf);
  if (!st.step()) return std::nullopt;
  return st.column_int64(0);
}

double CacheFileProbe::candle_close(const char* symbol, const char* tf, std::int64_t t) {
  sqlite::Statement st = db_.prepare("SELECT c FROM candles WHERE symbol = ?1 AND tf = ?2 AND t = ?3");
  st.bind(1, symbol).bind(2, tf).bind(3, t);
  EXPECT_TRUE(st.step()) << symbol << " " << tf << " " << t;
  return st.column_double(0);
}

void CacheFileTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  // Only the path is composed here; neither the data folder nor the file is created.
  path_ = QDir(dir_.path()).filePath("data/orvanta_cache.sqlite");
}

}  // namespace orvanta::test
