#pragma once

// Helpers shared by the CandleStore sources; not part of the store's API.

#include <QString>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "core/json_text.h"
#include "core/store_error.h"
#include "storage/candle_store.h"
#include "storage/sqlite_db.h"

namespace orvanta::candle_store_detail {

// "Now" of the database engine as an integer epoch second.
#define ORVANTA_SQL_NOW "CAST(strftime('%s','now') AS INTEGER)"

inline StoreError to_store_error(const sqlite::SqliteError& e) {
  return StoreError(e.what(), e.is_locked(), e.code());
}

// What the write-failure notices call the store's tables and its settings.
inline constexpr const char* STORE_WRITE_KIND = "the data store";
inline constexpr const char* SETTINGS_WRITE_KIND = "the settings";

// Reports a failure that means the file takes no writes now (full disk,
// read-only folder, damaged file) to the write-failure monitor.
void note_write_failure(const char* kind, const sqlite::SqliteError& e, const QString& db_path);
void note_write_success(const char* kind);

inline QString norm_upper(const QString& text) { return text.trimmed().toUpper(); }

// Loose conversions of received JSON values, in the manner of a dynamic
// language: numbers, flags and numeric text convert; anything else gives
// nothing.
std::optional<std::int64_t> json_to_int(const Json& value);
std::optional<double> json_to_double(const Json& value);
// Missing, null, false, 0, empty text or an empty container.
bool json_falsy(const Json& value);
// Text of a scalar: strings unchanged, null as empty text, numbers and flags
// in their JSON form.
QString json_to_text(const Json& value);
// The member `key` of an object, or null.
const Json& member(const Json& object, const char* key);
// "A, else B": the first member among keys that is not falsy, or null.
const Json& first_truthy(const Json& object, std::initializer_list<const char*> keys);

std::optional<std::int64_t> optional_int(const sqlite::Statement& st, int col);

}  // namespace orvanta::candle_store_detail

namespace orvanta {

template <typename Body>
auto CandleStore::_write(Body&& body, bool table_guard) {
  Lock lock(_lock);
  sqlite::Database& db = _db();
  try {
    // Immediate: a body that reads before it writes would otherwise hold a
    // snapshot that another connection's commit makes stale, and SQLite
    // fails that upgrade at once instead of waiting out the busy timeout.
    sqlite::Transaction tx(db, sqlite::Transaction::Mode::Immediate);
    if constexpr (std::is_void_v<decltype(body(db))>) {
      body(db);
      if (table_guard) _table_guard();
      tx.commit();
    } else {
      auto result = body(db);
      if (table_guard) _table_guard();
      tx.commit();
      candle_store_detail::note_write_success(candle_store_detail::STORE_WRITE_KIND);
      return result;
    }
    candle_store_detail::note_write_success(candle_store_detail::STORE_WRITE_KIND);
  } catch (const sqlite::SqliteError& e) {
    // The transaction guard has rolled back by now, still under the lock.
    candle_store_detail::note_write_failure(candle_store_detail::STORE_WRITE_KIND, e, db_path);
    throw candle_store_detail::to_store_error(e);
  }
}

template <typename Body>
auto CandleStore::_read(Body&& body) {
  Lock lock(_lock);
  sqlite::Database& db = _db();
  try {
    return body(db);
  } catch (const sqlite::SqliteError& e) {
    throw candle_store_detail::to_store_error(e);
  }
}

}  // namespace orvanta
