#pragma once

#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json_text.h"
#include "storage/sqlite_db.h"

namespace orvanta {

// The verdict on whether a pair's cached bars can be shown at once.
struct CacheHealth {
  bool usable = false;
  // "empty", "missing_broker_ts", "shallow_cache", "fragmented_tail" or "ok"
  QString reason;
  std::int64_t bar_count = 0;
  std::int64_t contiguous_tail_bars = 0;
  std::int64_t latest_utc_time = 0;
  std::int64_t latest_broker_open_ts = 0;

  bool operator==(const CacheHealth&) const = default;
};

// The chart-history cache of the load coordinator and the cache writer: the
// `candles` and `bar_current` tables of the main database file, through a
// connection and a plain lock of its own. Each instance is one connection;
// the design gives each thread its own instance.
//
// Bars are JSON objects (BarRecord) with "time", "broker_open_ts",
// "open_time_utc", "close_time_utc", "broker_open_time", "open", "high",
// "low", "close", "volume", "confirmed" and "source"; lists are JSON arrays.
// Symbol and timeframe are trimmed and upper-cased; when either is empty a
// write returns 0 and a read its empty result.
//
// Database failures throw orvanta::StoreError; a price or volume that is not
// a number throws orvanta::ValueError before anything is written. A write
// that fails is rolled back before the lock is released, so nothing of it is
// committed later by another write on this connection.
class ChartCacheStoreV2 {
 public:
  // Creates the parent folder, opens the connection and brings the schema up
  // to date. Throws orvanta::StoreError when that fails.
  explicit ChartCacheStoreV2(const QString& db_path);
  ~ChartCacheStoreV2();
  ChartCacheStoreV2(const ChartCacheStoreV2&) = delete;
  ChartCacheStoreV2& operator=(const ChartCacheStoreV2&) = delete;

  const QString& db_path() const { return db_path_; }
  void close();

  // Inserts or updates the bars and keeps the pair's forming bar current
  // from the last bar of the list. Returns the number of rows written.
  std::int64_t upsert_bars(const QString& symbol, const QString& tf, const Json& bars);
  // Replaces the pair's candles and forming bar by the bars (their times
  // must be distinct); an empty list empties the pair and returns 0.
  std::int64_t replace_pair(const QString& symbol, const QString& tf, const Json& bars);

  // The newest `limit` candles in ascending time, the forming bar merged in.
  Json get_recent_bars_with_current(const QString& symbol, const QString& tf, std::int64_t limit);
  // At most `limit` candles strictly older than `before_t` (the newest of
  // them) in ascending time, and whether older ones exist.
  std::pair<Json, bool> get_bars_before_page(const QString& symbol, const QString& tf,
                                             std::int64_t before_t, std::int64_t limit);

  CacheHealth assess_pair_health(const QString& symbol, const QString& tf,
                                 std::int64_t timeframe_seconds, std::int64_t seed_limit = 300,
                                 std::int64_t min_usable_bars = 60);

  // One normalised row, as stored.
  struct Row {
    std::int64_t t = 0;
    std::int64_t broker_open_ts = 0;
    std::int64_t open_time_utc = 0;
    std::int64_t close_time_utc = 0;
    std::string broker_open_time;
    double o = 0.0, h = 0.0, l = 0.0, c = 0.0, v = 0.0;
    int confirmed = 1;
    std::string source;
  };

  // Secondary times: epoch seconds from a number (milliseconds from 1e10
  // on), numeric text or ISO 8601 text (a time without an offset is UTC).
  static std::int64_t _coerce_epoch_seconds(const Json& value, std::int64_t default_value = 0);
  // The bar's own "time": a whole number as given, never converted.
  static std::optional<std::int64_t> _read_bar_time(const Json& value);
  // Bars to rows in the given order; unusable times are skipped.
  static std::vector<Row> _normalize_bars(const Json& bars);
  static Json _row_to_bar(Row row);
  // Moves the rows' texts into the bars.
  static Json _rows_to_bars(std::vector<Row>::iterator first, std::vector<Row>::iterator last);

 private:
  void _connect();
  void _init_schema();
  void _ensure_table_columns(const char* table,
                             const std::vector<std::pair<const char*, const char*>>& columns);
  std::vector<Row> _read_rows(sqlite::Statement& st);
  std::optional<Row> _read_current(const QString& symbol, const QString& tf);
  // The statement of `slot`, prepared on first use and kept for the
  // connection's life; the caller holds the lock.
  sqlite::Statement& _cached(sqlite::Statement& slot, const char* sql);
  void _drop_cached_statements() noexcept;

  QString db_path_;
  std::mutex lock_;
  sqlite::Database db_;
  // The live path writes every second or so: these are not prepared anew
  // for each write. Finalized before the connection closes.
  sqlite::Statement _upsert_candle_st;
  sqlite::Statement _upsert_current_st;
  sqlite::Statement _trim_current_st;
};

}  // namespace orvanta
