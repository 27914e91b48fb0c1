/*
 * Opens the demo broker's database, brings its tables up to date, and answers which symbols can be
 * traded, with what spec, and what state an account is in. Symbol answers come from two catalog
 * tables that this code only reads, and an unreadable catalog counts as an empty one. Account rows
 * are created on first use from cached account facts, and later calls carry over only a changed
 * leverage. The connection and its prepared statements are shared, so the lock must be held around
 * them, and writes go through a scope that rolls back unless it is committed.
 */
#include "trading/demo/demo_repo.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>
#include <algorithm>
#include <cmath>

#include "trading/demo/demo_support.h"

namespace orvanta::demo {

namespace {

// Runs on each construction, so every statement has to be harmless when its table or index already
// exists. IF NOT EXISTS leaves an older table as it is, which means that a column added here also
// needs an _ensure_column_locked call to reach existing databases.
const char* const SCHEMA =
    "CREATE TABLE IF NOT EXISTS demo_account_state ("
    " account_no TEXT PRIMARY KEY,"
    " balance REAL NOT NULL DEFAULT 0.0,"
    " base_balance REAL NOT NULL DEFAULT 0.0,"
    " leverage INTEGER NOT NULL DEFAULT 100,"
    " currency TEXT NOT NULL DEFAULT 'USD',"
    " updated_at INTEGER NOT NULL DEFAULT (strftime('%s','now')));"
    "CREATE TABLE IF NOT EXISTS demo_positions ("
    " ticket INTEGER PRIMARY KEY AUTOINCREMENT,"
    " account_no TEXT NOT NULL,"
    " symbol TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " volume REAL NOT NULL,"
    " price_open REAL NOT NULL,"
    " sl REAL NOT NULL DEFAULT 0.0,"
    " tp REAL NOT NULL DEFAULT 0.0,"
    " magic INTEGER NOT NULL DEFAULT 2026,"
    " comment TEXT NOT NULL DEFAULT '',"
    " time INTEGER NOT NULL,"
    " time_msc INTEGER NOT NULL,"
    " time_update INTEGER NOT NULL,"
    " time_update_msc INTEGER NOT NULL,"
    " swap REAL NOT NULL DEFAULT 0.0,"
    " commission REAL NOT NULL DEFAULT 0.0,"
    " closed INTEGER NOT NULL DEFAULT 0,"
    " close_time INTEGER NOT NULL DEFAULT 0,"
    " close_time_msc INTEGER NOT NULL DEFAULT 0,"
    " close_price REAL NOT NULL DEFAULT 0.0,"
    " close_reason INTEGER NOT NULL DEFAULT 0,"
    " initial_volume REAL NOT NULL DEFAULT 0.0,"
    " initial_sl REAL NOT NULL DEFAULT 0.0,"
    " initial_tp REAL NOT NULL DEFAULT 0.0);"
    "CREATE INDEX IF NOT EXISTS idx_demo_positions_account_open"
    " ON demo_positions (account_no, closed, time_update DESC);"
    "CREATE TABLE IF NOT EXISTS demo_pending_orders ("
    " ticket INTEGER PRIMARY KEY AUTOINCREMENT,"
    " account_no TEXT NOT NULL,"
    " symbol TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " type_name TEXT NOT NULL,"
    " volume REAL NOT NULL,"
    " price REAL NOT NULL,"
    " sl REAL NOT NULL DEFAULT 0.0,"
    " tp REAL NOT NULL DEFAULT 0.0,"
    " magic INTEGER NOT NULL DEFAULT 2026,"
    " comment TEXT NOT NULL DEFAULT '',"
    " time_setup INTEGER NOT NULL,"
    " time_setup_msc INTEGER NOT NULL,"
    " state TEXT NOT NULL DEFAULT 'placed');"
    "CREATE INDEX IF NOT EXISTS idx_demo_pending_orders_account"
    " ON demo_pending_orders (account_no, state, time_setup DESC);"
    "CREATE TABLE IF NOT EXISTS demo_deals ("
    " ticket INTEGER PRIMARY KEY AUTOINCREMENT,"
    " account_no TEXT NOT NULL,"
    " position_id INTEGER NOT NULL DEFAULT 0,"
    " order_id INTEGER NOT NULL DEFAULT 0,"
    " symbol TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " entry INTEGER NOT NULL,"
    " reason INTEGER NOT NULL DEFAULT 0,"
    " volume REAL NOT NULL,"
    " price REAL NOT NULL,"
    " profit REAL NOT NULL DEFAULT 0.0,"
    " swap REAL NOT NULL DEFAULT 0.0,"
    " commission REAL NOT NULL DEFAULT 0.0,"
    " magic INTEGER NOT NULL DEFAULT 2026,"
    " comment TEXT NOT NULL DEFAULT '',"
    " time INTEGER NOT NULL,"
    " time_msc INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_demo_deals_account_time"
    " ON demo_deals (account_no, time DESC, ticket DESC);"
    "CREATE TABLE IF NOT EXISTS demo_spread_overrides ("
    " account_no TEXT NOT NULL,"
    " symbol TEXT NOT NULL,"
    " spread_points REAL NOT NULL,"
    " PRIMARY KEY (account_no, symbol));"
    "CREATE TABLE IF NOT EXISTS demo_position_events ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " account_no TEXT NOT NULL,"
    " position_id INTEGER NOT NULL,"
    " event_type TEXT NOT NULL,"
    " old_sl REAL NOT NULL DEFAULT 0.0,"
    " new_sl REAL NOT NULL DEFAULT 0.0,"
    " old_tp REAL NOT NULL DEFAULT 0.0,"
    " new_tp REAL NOT NULL DEFAULT 0.0,"
    " note TEXT NOT NULL DEFAULT '',"
    " time INTEGER NOT NULL,"
    " time_msc INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_demo_position_events_pos"
    " ON demo_position_events (account_no, position_id, time_msc ASC, id ASC);";

QString ovt_demo_name(const QString& account_no) { return QStringLiteral("Ovt-Demo-") + account_no; }

}  // namespace

// ---- write scope -------------------------------------------------------------

DemoRepo::WriteScope::WriteScope(sqlite::Database& db) : _db(db) {
  // BEGIN IMMEDIATE takes the write lock at once, so a wait for another writer happens here and
  // not halfway through the changes. Inside an open transaction the scope owns nothing, and its
  // commit and destructor then do nothing, because SQLite cannot nest BEGIN.
  if (!_db.in_transaction()) {
    _db.exec("BEGIN IMMEDIATE");
    _owned = true;
  }
}

DemoRepo::WriteScope::~WriteScope() {
  if (!_owned) return;
  // A destructor that throws during unwinding would end the program, so a failed rollback is
  // swallowed. The transaction is tested first because SQLite rolls back by itself after some
  // errors, and a second ROLLBACK would then fail.
  try {
    if (_db.in_transaction()) _db.exec("ROLLBACK");
  } catch (...) {
  }
}

void DemoRepo::WriteScope::commit() {
  if (!_owned) return;
  _db.exec("COMMIT");
  // Ownership is given up only after COMMIT has succeeded; if COMMIT throws, the destructor still
  // rolls back.
  _owned = false;
}

DemoRepo::Stmt DemoRepo::_cached(const std::string& sql) {
  // The returned guard holds a reference into the map. That stays valid while other statements are
  // added, since std::map does not move its elements, but erasing an entry while its guard lives
  // would leave the reference dangling.
  auto it = _stmt_cache.find(sql);
  if (it == _stmt_cache.end()) it = _stmt_cache.emplace(sql, _db.prepare(sql)).first;
  return Stmt(it->second);
}

// ---- construction and schema ----------------------------------------------

DemoRepo::DemoRepo(const QString& path) : db_path(path) {
  const QFileInfo info(db_path);
  QDir().mkpath(info.absolutePath());
  // The repository lock serialises every use of the connection, so SQLite's
  // own per-call mutex is not needed.
  _db.open(db_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  _db.set_busy_timeout(5000);
  _db.pragma("journal_mode", "WAL");
  _db.pragma("synchronous", "NORMAL");
  _db.pragma("foreign_keys", "ON");
  _init_schema();
}

void DemoRepo::_ensure_column_locked(const char* table, const char* column, const char* definition) {
  // `table`, `column` and `definition` are fixed names of this file, never input.
  sqlite::Statement info = _db.prepare(std::string("PRAGMA table_info(") + table + ")");
  // SQLite has no ADD COLUMN IF NOT EXISTS, so the existing columns are listed first; field 1 of
  // table_info is the column name. A definition with NOT NULL must also carry a non-null default,
  // or SQLite refuses to add the column.
  while (info.step()) {
    if (info.column_text(1) == QLatin1String(column)) return;
  }
  _db.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + definition);
}

void DemoRepo::_init_schema() {
  QMutexLocker guard(&_lock);
  // Tables, added columns and filled-in values commit together, so a throw from the schema or a
  // column step leaves the database as it was.
  WriteScope tx(_db);
  _db.exec(SCHEMA);
  // The columns have to exist before the updates below, which name them and would otherwise fail
  // on an older table.
  for (const char* column : {"initial_volume", "initial_sl", "initial_tp"})
    _ensure_column_locked("demo_positions", column, "REAL NOT NULL DEFAULT 0.0");
  // Rows from before the initial columns existed take their current values.
  for (const char* sql : {"UPDATE demo_positions SET initial_volume = volume WHERE initial_volume <= 0",
                          "UPDATE demo_positions SET initial_sl = sl WHERE initial_sl <= 0 AND sl > 0",
                          "UPDATE demo_positions SET initial_tp = tp WHERE initial_tp <= 0 AND tp > 0"}) {
    try {
      // Each update gets its own savepoint, so one that fails is undone alone while the schema
      // work and the other updates still commit. The WHERE clauses skip rows already filled, which
      // lets this run at every start.
      _db.exec("SAVEPOINT demo_backfill");
      _db.exec(sql);
      _db.exec("RELEASE demo_backfill");
    } catch (...) {
      try {
        _db.exec("ROLLBACK TO demo_backfill");
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so it must still be
        // released.
        _db.exec("RELEASE demo_backfill");
      } catch (...) {
      }
    }
  }
  tx.commit();
}

// ---- catalog and specs --------------------------------------------------------

std::optional<ChartSymbolMetadata> DemoRepo::_normalize_chart_symbol_metadata_row(const QString& symbol,
                                                                                  double digits, double point,
                                                                                  double point_value_usd) {
  const QString canonical = _canonical_display_symbol(symbol);
  if (canonical.isEmpty()) return std::nullopt;
  // Tested before the cast below, because converting NaN or infinity to int is undefined.
  if (!std::isfinite(digits) || !std::isfinite(point) || !std::isfinite(point_value_usd)) return std::nullopt;
  // The fraction is dropped before the range test: 5.9 counts as 5 digits, while 0.5 becomes 0 and
  // the row is rejected.
  const int whole_digits = static_cast<int>(std::trunc(digits));
  if (whole_digits <= 0 || !(point > 0.0) || !(point_value_usd > 0.0)) return std::nullopt;
  return ChartSymbolMetadata{canonical, whole_digits, point, point_value_usd};
}

std::vector<ChartSymbolMetadata> DemoRepo::_chart_symbol_metadata_rows_locked() {
  std::vector<ChartSymbolMetadata> rows;
  try {
    sqlite::Statement st =
        _db.prepare("SELECT symbol, digits, point, point_value_usd FROM chart_symbol_metadata ORDER BY symbol ASC");
    while (st.step()) {
      if (auto row = _normalize_chart_symbol_metadata_row(st.column_text(0), st.column_double(1),
                                                          st.column_double(2), st.column_double(3)))
        rows.push_back(*row);
    }
  } catch (const std::exception&) {
    // A missing table throws in prepare and ends here as no metadata, which lets callers fall back
    // to the symbols table. A failure partway also drops the rows already read, so a partial list
    // is never returned.
    return {};
  }
  return rows;
}

QStringList DemoRepo::_symbol_catalog_names_locked() {
  QStringList names;
  try {
    sqlite::Statement st = _db.prepare("SELECT name FROM symbols ORDER BY priority ASC, name ASC");
    while (st.step()) {
      const QString name = _canonical_display_symbol(st.column_text(0));
      // Two stored names with the same canonical form are listed once, at the place of the one
      // with the better priority.
      if (!name.isEmpty() && !names.contains(name)) names.push_back(name);
    }
  } catch (const std::exception&) {
    return {};
  }
  return names;
}

std::optional<ChartSymbolMetadata> DemoRepo::_chart_symbol_metadata_row_locked(const QString& symbol) {
  const QString canonical = _canonical_display_symbol(symbol);
  if (canonical.isEmpty()) return std::nullopt;
  try {
    Stmt st = _cached("SELECT symbol, digits, point, point_value_usd FROM chart_symbol_metadata WHERE symbol = ?1");
    st->bind(1, canonical);
    if (!st->step()) return std::nullopt;
    // The row passes the same checks as in the full listing, so a symbol whose stored digits or
    // point values are unusable counts as having no metadata.
    return _normalize_chart_symbol_metadata_row(st->column_text(0), st->column_double(1), st->column_double(2),
                                                st->column_double(3));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QStringList DemoRepo::catalog_symbols() {
  QMutexLocker guard(&_lock);
  QStringList out;
  // Metadata rows win as a whole: the symbols table is consulted only when not one of them is
  // usable, and the two lists are never merged.
  for (const ChartSymbolMetadata& row : _chart_symbol_metadata_rows_locked())
    if (!out.contains(row.symbol)) out.push_back(row.symbol);
  if (!out.isEmpty()) return out;
  return _symbol_catalog_names_locked();
}

bool DemoRepo::_catalog_has_symbols_locked() {
  return !_chart_symbol_metadata_rows_locked().empty() || !_symbol_catalog_names_locked().isEmpty();
}

bool DemoRepo::_catalog_symbol_allowed_locked(const QString& symbol) {
  const QString canonical = _canonical_display_symbol(symbol);
  if (canonical.isEmpty()) return false;
  // Either table is enough to allow a symbol, even when catalog_symbols lists only the metadata
  // rows.
  if (_chart_symbol_metadata_row_locked(canonical)) return true;
  return _symbol_catalog_names_locked().contains(canonical);
}

std::pair<bool, QString> DemoRepo::_catalog_trade_gate_locked(const QString& symbol) {
  // Tested first so that an empty catalog is reported as such; otherwise each symbol would be
  // refused as not tradable while the catalog has simply not been filled.
  if (!_catalog_has_symbols_locked()) return {false, QString::fromLatin1(DEMO_CATALOG_SYNC_ERROR)};
  const QString canonical = _canonical_display_symbol(symbol);
  if (canonical.isEmpty() || !_catalog_symbol_allowed_locked(canonical)) {
    const QString name = canonical.isEmpty() ? QStringLiteral("Symbol") : canonical;
    return {false, name + QStringLiteral(" is not tradable on the selected Orvanta Demo account.")};
  }
  return {true, QString()};
}

std::optional<DemoSymbolSpec> DemoRepo::spec_for_symbol(const QString& symbol) {
  QMutexLocker guard(&_lock);
  return _spec_for_symbol_locked(symbol);
}

std::optional<DemoSymbolSpec> DemoRepo::_spec_for_symbol_locked(const QString& symbol) {
  const QString canonical = _canonical_display_symbol(symbol);
  if (canonical.isEmpty()) return std::nullopt;
  // The built-in spec serves twice: as the whole answer when there is no metadata, and otherwise
  // as the source of contract size and volume limits, which the metadata lacks. With neither, the
  // result is empty.
  const std::optional<DemoSymbolSpec> fallback = _default_spec(canonical);
  const std::optional<ChartSymbolMetadata> meta = _chart_symbol_metadata_row_locked(canonical);
  if (!meta) return fallback;
  DemoSymbolSpec spec;
  spec.symbol = canonical;
  spec.digits = meta->digits;
  spec.point = meta->point;
  // With 3 or 5 digits a pip is ten points, so a point value of 1.0 at 5 digits gives a pip value
  // of 10.0; at 2 digits it stays 1.0.
  spec.pip_value = (meta->digits == 3 || meta->digits == 5) ? meta->point_value_usd * 10.0 : meta->point_value_usd;
  spec.spread_points = 0.0;
  spec.contract_size = fallback ? fallback->contract_size : 1.0;
  spec.volume_min = fallback ? fallback->volume_min : 0.01;
  spec.volume_max = fallback ? fallback->volume_max : 100.0;
  spec.volume_step = fallback ? fallback->volume_step : 0.01;
  return spec;
}

// ---- position events ------------------------------------------------------------

std::int64_t DemoRepo::_record_position_event_locked(const QString& account_no, std::int64_t position_id,
                                                      const QString& event_type, double old_sl, double new_sl,
                                                      double old_tp, double new_tp, const QString& note,
                                                      std::optional<std::int64_t> when_sec,
                                                      std::optional<std::int64_t> when_msc) {
  std::int64_t sec = when_sec.value_or(0);
  std::int64_t msc = when_msc.value_or(0);
  // A time given only in seconds also sets the milliseconds, so 1700 becomes 1700000. Events are
  // indexed by time_msc, and a zero there would sort the event before all others of its position.
  if (msc <= 0 && sec > 0) msc = sec * 1000;
  if (sec <= 0) {
    // One clock reading supplies both values, so the second and the millisecond cannot fall on
    // different sides of a tick.
    const auto [now_sec, now_msc] = _now_pair();
    sec = now_sec;
    if (msc <= 0) msc = now_msc;
  }
  const QString type = event_type.trimmed().isEmpty() ? QStringLiteral("modify") : event_type.trimmed();
  sqlite::Statement st = _db.prepare(
      "INSERT INTO demo_position_events (account_no, position_id, event_type, old_sl, new_sl, old_tp, new_tp,"
      " note, time, time_msc) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  st.bind(1, account_no.trimmed()).bind(2, position_id).bind(3, type);
  st.bind(4, old_sl).bind(5, new_sl).bind(6, old_tp).bind(7, new_tp);
  st.bind(8, note).bind(9, sec).bind(10, msc);
  st.run();
  // The row id belongs to the connection, not to the statement, so it must be read under the lock
  // before any other insert runs.
  return _db.last_insert_rowid();
}

// ---- accounts ------------------------------------------------------------------------

DemoCacheFacts DemoRepo::_load_demo_cache(const QString& account_no) {
  const QString number = account_no.trimmed();
  // These defaults are the answer for an account without a cache row. The lock is not taken here,
  // so the caller must already hold it.
  DemoCacheFacts facts{number, ovt_demo_name(number), 0.0, 100};
  try {
    Stmt cached = _cached(
        "SELECT display_name, initial_margin, leverage, raw_json, typeof(leverage) FROM demo_accounts_cache"
        " WHERE account_no = ?1");
    sqlite::Statement& st = *cached;
    st.bind(1, number);
    if (!st.step()) return facts;
    const QString stored_name = st.column_text(0).trimmed();
    facts.initial_margin = st.column_double(1);
    if (!std::isfinite(facts.initial_margin)) facts.initial_margin = 0.0;
    // A leverage that is not a number counts as unknown (100); a stored 0 as 1.
    std::optional<double> lev;
    // SQLite columns can hold any type, and reading text as a number would give 0 or just its
    // leading digits. The stored type is therefore checked, and text counts only if it is a number
    // throughout: "200" gives 200, "200x" is unknown.
    const QString lev_type = st.column_text(4);
    if (lev_type == QLatin1String("integer") || lev_type == QLatin1String("real")) {
      lev = st.column_double(2);
    } else if (lev_type == QLatin1String("text")) {
      bool ok = false;
      const double v = st.column_text(2).trimmed().toDouble(&ok);
      if (ok) lev = v;
    }
    if (lev && std::isfinite(*lev))
      facts.leverage = static_cast<int>(std::clamp(std::trunc(*lev), 1.0, 1e9));
    else
      facts.leverage = 100;
    Json raw = Json::object();
    const QString raw_text = st.column_text(3).trimmed();
    if (!raw_text.isEmpty()) {
      // Text that does not parse, or parses to something other than an object, leaves the empty
      // object in place, so the name lookups below find nothing and move on.
      if (auto parsed = json_parse(raw_text); parsed && parsed->is_object()) raw = *parsed;
    }
    auto raw_name = [&raw](const char* key) -> QString {
      const auto it = raw.find(key);
      if (it == raw.end() || !it->is_string()) return QString();
      return QString::fromStdString(it->get<std::string>()).trimmed();
    };
    // The stored name wins, then display_name and name from the raw JSON, then the name built from
    // the number, so the result is never empty.
    QString name = stored_name;
    if (name.isEmpty()) name = raw_name("display_name");
    if (name.isEmpty()) name = raw_name("name");
    if (name.isEmpty()) name = ovt_demo_name(number);
    facts.display_name = name;
  } catch (const std::exception&) {
    // Built afresh because the failure may come after some fields were filled; the caller gets
    // either complete facts or plain defaults, not a mix.
    return DemoCacheFacts{number, ovt_demo_name(number), 0.0, 100};
  }
  return facts;
}

DemoAccountRecord DemoRepo::ensure_account(const QString& account_no) {
  const QString number = account_no.trimmed();
  // Answers before the lock and the database are touched, so a blank number never creates an
  // account row.
  if (number.isEmpty()) {
    DemoAccountRecord empty;
    empty.display_name = QStringLiteral("Orvanta Demo");
    return empty;
  }
  QMutexLocker guard(&_lock);
  const DemoCacheFacts facts = _load_demo_cache(number);
  DemoAccountRecord record;
  record.account_no = number;
  record.display_name = facts.display_name.isEmpty() ? ovt_demo_name(number) : facts.display_name;

  bool found = false;
  bool lev_readable = false;
  std::int64_t stored_leverage = 0;
  {
    // The inner block resets this read before a write begins below. A read still open would hold
    // its older WAL snapshot, and BEGIN IMMEDIATE could then fail if another connection had
    // committed since.
    Stmt st = _cached(
        "SELECT balance, base_balance, leverage, currency, typeof(leverage) FROM demo_account_state"
        " WHERE account_no = ?1");
    st->bind(1, number);
    if (st->step()) {
      found = true;
      record.balance = st->column_double(0);
      record.base_balance = st->column_double(1);
      const QString lev_type = st->column_text(4);
      lev_readable = lev_type == QLatin1String("integer") || lev_type == QLatin1String("real");
      stored_leverage = st->column_int64(2);
      record.leverage = lev_readable ? static_cast<int>(std::max<std::int64_t>(1, stored_leverage)) : 100;
      const QString currency = st->column_text(3).trimmed();
      record.currency = currency.isEmpty() ? QString::fromLatin1(ACCOUNT_CURRENCY) : currency;
    }
  }
  if (!found) {
    WriteScope tx(_db);
    const auto [now_sec, now_msc] = _now_pair();
    sqlite::Statement ins = _db.prepare(
        "INSERT INTO demo_account_state (account_no, balance, base_balance, leverage, currency, updated_at)"
        " VALUES (?1, ?2, ?2, ?3, ?4, ?5)");
    // Parameter 2 fills both balance and base_balance, so a cached initial margin of 10000 opens
    // the account with 10000 in each. Without a cache row the account starts at 0 with leverage
    // 100.
    ins.bind(1, number).bind(2, facts.initial_margin).bind(3, facts.leverage);
    ins.bind(4, QString::fromLatin1(ACCOUNT_CURRENCY)).bind(5, now_sec);
    ins.run();
    tx.commit();
    record.balance = facts.initial_margin;
    record.base_balance = facts.initial_margin;
    record.leverage = facts.leverage;
    record.currency = QString::fromLatin1(ACCOUNT_CURRENCY);
  } else if (!lev_readable || stored_leverage != facts.leverage) {
    // Only the leverage follows the cache: stored 100 with 500 cached becomes 500, while the
    // balance keeps its trading result. Writing only on a difference keeps repeated calls from
    // changing the database, which would also discard the reads that are kept between sync passes.
    WriteScope tx(_db);
    const auto [now_sec, now_msc] = _now_pair();
    sqlite::Statement up =
        _db.prepare("UPDATE demo_account_state SET leverage = ?1, updated_at = ?2 WHERE account_no = ?3");
    up.bind(1, facts.leverage).bind(2, now_sec).bind(3, number);
    up.run();
    tx.commit();
    record.leverage = facts.leverage;
  }
  // A cached margin of 0 means none is known, so the balance the account was opened with stands
  // in: a base balance of 5000 gives 5000.
  record.initial_margin = facts.initial_margin != 0.0 ? facts.initial_margin : record.base_balance;
  return record;
}

}  // namespace orvanta::demo
