// CandleStore: connection, lock, schema, app state and shared helpers.

#include "storage/candle_store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "core/write_failure_monitor.h"
#include "storage/candle_store_internal.h"

namespace orvanta {

namespace candle_store_detail {

namespace {

// Whole-number text with optional sign and surrounding blanks.
std::optional<std::int64_t> parse_int_text(const QString& text) {
  // Blank text, fractions such as "12.5" and values beyond 64 bits all give no value; " -7 " gives
  // -7.
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

std::optional<std::int64_t> truncate_to_int(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  const double t = std::trunc(d);
  // The limit lies just below 2^63 (about 9.223e18), beyond which the cast is undefined. The
  // fraction is cut towards zero, so -3.7 gives -3.
  if (t >= 9.2e18 || t <= -9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

}  // namespace

// Codes that is_write_failure_code does not accept are dropped here, so callers may pass every
// SqliteError they catch.
void note_write_failure(const char* kind, const sqlite::SqliteError& e, const QString& db_path) {
  if (!sqlite::is_write_failure_code(e.code())) return;
  WriteFailureMonitor::instance().failed(QString::fromLatin1(kind), sqlite::write_failure_reason(e.code(), db_path));
}

void note_write_success(const char* kind) { WriteFailureMonitor::instance().succeeded(QString::fromLatin1(kind)); }

std::optional<std::int64_t> json_to_int(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      const auto u = value.get<std::uint64_t>();
      // Anything above the signed maximum would wrap to a negative number, so it gives no value.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float:
      return truncate_to_int(value.get<double>());
    case Json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case Json::value_t::string:
      return parse_int_text(QString::fromStdString(value.get<std::string>()));
    default:
      return std::nullopt;
  }
}

// Unlike json_to_int this accepts fractions and exponents in text: "12.5" gives 12.5 and "1e3"
// gives 1000. Null, arrays and objects give no value.
std::optional<double> json_to_double(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return value.get<double>();
    case Json::value_t::boolean:
      return value.get<bool>() ? 1.0 : 0.0;
    case Json::value_t::string: {
      const QString t = QString::fromStdString(value.get<std::string>()).trimmed();
      if (t.isEmpty()) return std::nullopt;
      bool ok = false;
      const double d = t.toDouble(&ok);
      if (!ok) return std::nullopt;
      return d;
    }
    default:
      return std::nullopt;
  }
}

// Falsy are null, false, numeric zero and empty text or containers. Text is judged by length
// alone, so "0" and " " both count as truthy.
bool json_falsy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return true;
    case Json::value_t::boolean:
      return !value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() == 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() == 0;
    case Json::value_t::number_float:
      return value.get<double>() == 0.0;
    case Json::value_t::string:
      return value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary:
      return value.empty();
  }
  return true;
}

// Text comes back without quotes and null as an empty string. Other values take their compact JSON
// form, so true gives "true"; floats go through format_real instead.
QString json_to_text(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null() || value.is_discarded()) return QString();
  if (value.is_number_float()) return QString::fromStdString(format_real(value.get<double>()));
  return QString::fromStdString(json_compact(value));
}

// Returns a reference into object, or to a static null when the key is absent or object is no JSON
// object. The object must therefore outlive the result; do not pass a temporary and keep the
// reference.
const Json& member(const Json& object, const char* key) {
  static const Json null_value;
  if (!object.is_object()) return null_value;
  const auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// The order of keys is their priority, and a key that is present but falsy is passed over: for
// {"a": "", "b": 5} the keys a, b give 5. Without a match the result is a static null.
const Json& first_truthy(const Json& object, std::initializer_list<const char*> keys) {
  static const Json null_value;
  for (const char* key : keys) {
    const Json& v = member(object, key);
    if (!json_falsy(v)) return v;
  }
  return null_value;
}

std::optional<std::int64_t> optional_int(const sqlite::Statement& st, int col) {
  // SQLite reads a NULL column as 0 through the integer call, so NULL has to be tested first to
  // stay distinct from a stored 0.
  if (st.column_is_null(col)) return std::nullopt;
  return st.column_int64(col);
}

}  // namespace candle_store_detail

using namespace candle_store_detail;

Json CurrentBarRow::to_json() const {
  return Json{{"time", time}, {"open", open},     {"high", high}, {"low", low},
              {"close", close}, {"volume", volume}, {"bid", bid},   {"ask", ask}};
}

Json CandleCacheCounts::to_json() const {
  return Json{{"candles", candles}, {"bar_current", bar_current}, {"total", total}};
}

namespace {

// A secret's write runs on the GUI thread too.
constexpr int SECRET_CHECKPOINT_WAIT_MS = 250;

// Table definitions, in creation order. The store's statements always name
// their columns, so migrated columns appended at the end read like new ones.
struct TableDef {
  const char* name;
  const char* create_sql;
};

// A macro rather than a constant, so that it joins the neighbouring string literals at compile
// time. SQLite takes an expression as a default only inside parentheses.
#define NOW_DEFAULT "DEFAULT (" ORVANTA_SQL_NOW ")"

// One row per symbol, tf and t. Columns that older files lack are repeated in CANDLES_ADDED, and
// the two definitions must stay equal.
const char* const CREATE_CANDLES =
    "CREATE TABLE IF NOT EXISTS candles ("
    " symbol TEXT NOT NULL, tf TEXT NOT NULL, t INTEGER NOT NULL,"
    " broker_open_ts INTEGER NOT NULL DEFAULT 0,"
    " open_time_utc INTEGER NOT NULL DEFAULT 0,"
    " close_time_utc INTEGER NOT NULL DEFAULT 0,"
    " broker_open_time TEXT NOT NULL DEFAULT '',"
    " o REAL NOT NULL, h REAL NOT NULL, l REAL NOT NULL, c REAL NOT NULL,"
    " v REAL DEFAULT 0,"
    " confirmed INTEGER NOT NULL DEFAULT 1,"
    " source TEXT NOT NULL DEFAULT 'vex_app',"
    " PRIMARY KEY (symbol, tf, t))";

// The key leaves out t, so there is at most one row per symbol and tf, whatever its t.
const char* const CREATE_BAR_CURRENT =
    "CREATE TABLE IF NOT EXISTS bar_current ("
    " symbol TEXT NOT NULL, tf TEXT NOT NULL, t INTEGER NOT NULL,"
    " o REAL NOT NULL, h REAL NOT NULL, l REAL NOT NULL, c REAL NOT NULL,"
    " v REAL DEFAULT 0, bid REAL DEFAULT 0, ask REAL DEFAULT 0,"
    " PRIMARY KEY (symbol, tf))";

const char* const CREATE_META =
    "CREATE TABLE IF NOT EXISTS meta ("
    " symbol TEXT NOT NULL, tf TEXT NOT NULL, k TEXT NOT NULL, v TEXT NOT NULL,"
    " PRIMARY KEY (symbol, tf, k))";

const char* const CREATE_SYMBOLS =
    "CREATE TABLE IF NOT EXISTS symbols ("
    " name TEXT PRIMARY KEY, priority INTEGER NOT NULL,"
    " provider_code TEXT NOT NULL DEFAULT '',"
    " broker_name TEXT NOT NULL DEFAULT '',"
    " broker_server_name TEXT NOT NULL DEFAULT '',"
    " account_type TEXT NOT NULL DEFAULT '',"
    " provider_symbol TEXT NOT NULL DEFAULT '',"
    " canonical_symbol TEXT NOT NULL DEFAULT '',"
    " display_name TEXT NOT NULL DEFAULT '')";

const char* const CREATE_CHART_SYMBOL_METADATA =
    "CREATE TABLE IF NOT EXISTS chart_symbol_metadata ("
    " symbol TEXT PRIMARY KEY,"
    " digits INTEGER NOT NULL DEFAULT 0,"
    " point REAL NOT NULL DEFAULT 0.0,"
    " point_value_usd REAL NOT NULL DEFAULT 0.0)";

// AUTOINCREMENT keeps the id of a deleted plan from being given to a later one.
const char* const CREATE_PLANS =
    "CREATE TABLE IF NOT EXISTS plans ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL UNIQUE, layout_code TEXT NOT NULL, priority INTEGER NOT NULL)";

// Deleting a plan deletes its rows here, but only on a connection with foreign_keys on; SQLite has
// it off by default and the constructor switches it on.
const char* const CREATE_PLAN_CHARTS =
    "CREATE TABLE IF NOT EXISTS plan_charts ("
    " plan_id INTEGER NOT NULL, slot INTEGER NOT NULL,"
    " symbol TEXT NOT NULL, tf TEXT NOT NULL,"
    " PRIMARY KEY (plan_id, slot),"
    " FOREIGN KEY (plan_id) REFERENCES plans(id) ON DELETE CASCADE)";

const char* const CREATE_APP_STATE =
    "CREATE TABLE IF NOT EXISTS app_state (k TEXT PRIMARY KEY, v TEXT NOT NULL)";

// Nothing but id is unique, and the index on login is a plain one, so the same login may appear in
// several rows.
const char* const CREATE_TRADE_ACCOUNTS =
    "CREATE TABLE IF NOT EXISTS trade_accounts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " ip_address TEXT NOT NULL DEFAULT '',"
    " login TEXT NOT NULL DEFAULT '',"
    " password TEXT NOT NULL DEFAULT '',"
    " server_name TEXT NOT NULL DEFAULT '',"
    " account_type TEXT NOT NULL DEFAULT '',"
    " created_at INTEGER NOT NULL " NOW_DEFAULT ","
    " updated_at INTEGER NOT NULL " NOW_DEFAULT ")";

const char* const CREATE_DEMO_ACCOUNTS_CACHE =
    "CREATE TABLE IF NOT EXISTS demo_accounts_cache ("
    " account_no TEXT PRIMARY KEY,"
    " display_name TEXT NOT NULL DEFAULT '',"
    " initial_margin REAL NOT NULL DEFAULT 0.0,"
    " leverage INTEGER NOT NULL DEFAULT 0,"
    " fetched_at INTEGER NOT NULL " NOW_DEFAULT ","
    " raw_json TEXT NOT NULL DEFAULT '{}')";

// One broker symbol per account and system symbol. The opposite direction is only indexed, so
// several system symbols may share a broker symbol.
const char* const CREATE_REMOTE_ACCOUNT_SYMBOL_MAPPINGS =
    "CREATE TABLE IF NOT EXISTS remote_account_symbol_mappings ("
    " account_id INTEGER NOT NULL, system_symbol TEXT NOT NULL, broker_symbol TEXT NOT NULL,"
    " created_at INTEGER NOT NULL " NOW_DEFAULT ","
    " updated_at INTEGER NOT NULL " NOW_DEFAULT ","
    " PRIMARY KEY (account_id, system_symbol))";

// The drawing-template store creates the same two tables when it opens first.
const char* const CREATE_TOOL_TEMPLATES =
    "CREATE TABLE IF NOT EXISTS tool_templates ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " tool TEXT NOT NULL, mode TEXT NOT NULL, name TEXT NOT NULL,"
    " settings_json TEXT NOT NULL,"
    " created_at INTEGER NOT NULL " NOW_DEFAULT ")";

// The key holds one settings row per tool and mode, whereas tool_templates can hold many, told
// apart by name.
const char* const CREATE_TOOL_LAST_SETTINGS =
    "CREATE TABLE IF NOT EXISTS tool_last_settings ("
    " tool TEXT NOT NULL, mode TEXT NOT NULL, settings_json TEXT NOT NULL,"
    " updated_at INTEGER NOT NULL " NOW_DEFAULT ","
    " PRIMARY KEY (tool, mode))";

const char* const CREATE_CHARTS =
    "CREATE TABLE IF NOT EXISTS charts ("
    " chart_id INTEGER PRIMARY KEY, symbol TEXT NOT NULL, tf TEXT NOT NULL,"
    " sync_tools_enabled INTEGER NOT NULL DEFAULT 1,"
    " updated_at INTEGER NOT NULL " NOW_DEFAULT ")";

// The owning charts row must exist before a drawing is inserted. Deleting that row removes its
// drawings, and so does INSERT OR REPLACE on charts, since SQLite deletes the old row first; an
// upsert does not.
const char* const CREATE_DRAWINGS =
    "CREATE TABLE IF NOT EXISTS drawings ("
    " drawing_id TEXT PRIMARY KEY, symbol TEXT NOT NULL, type TEXT NOT NULL,"
    " owner_chart_id INTEGER NOT NULL, points_json TEXT NOT NULL, props_json TEXT NOT NULL,"
    " deleted_at INTEGER DEFAULT NULL,"
    " created_at INTEGER NOT NULL " NOW_DEFAULT ","
    " updated_at INTEGER NOT NULL " NOW_DEFAULT ","
    " FOREIGN KEY (owner_chart_id) REFERENCES charts(chart_id) ON DELETE CASCADE)";

// First ten columns; the table guard re-creates this shape.
#define PRICE_ALERTS_BASE_COLUMNS                            \
  " id INTEGER PRIMARY KEY AUTOINCREMENT,"                   \
  " symbol TEXT NOT NULL, price REAL NOT NULL,"              \
  " condition TEXT NOT NULL,"                                \
  " is_active INTEGER NOT NULL DEFAULT 1,"                   \
  " is_one_shot INTEGER NOT NULL DEFAULT 1,"                 \
  " note TEXT NOT NULL DEFAULT '',"                          \
  " triggered_at INTEGER DEFAULT NULL,"                      \
  " created_at INTEGER NOT NULL " NOW_DEFAULT ","            \
  " updated_at INTEGER NOT NULL " NOW_DEFAULT

// The two columns after the shared ones must match the ALTER TABLE statements in _create_schema,
// which add them to older files.
const char* const CREATE_PRICE_ALERTS =
    "CREATE TABLE IF NOT EXISTS price_alerts (" PRICE_ALERTS_BASE_COLUMNS ","
    " owner_chart_id INTEGER NOT NULL DEFAULT 1,"
    " sync_all_charts INTEGER NOT NULL DEFAULT 0)";

// Creates only the ten shared columns; the next opening of the store adds owner_chart_id and
// sync_all_charts.
const char* const GUARD_PRICE_ALERTS =
    "CREATE TABLE IF NOT EXISTS price_alerts (" PRICE_ALERTS_BASE_COLUMNS ")";

// alert_id has no foreign key and may be NULL, so an event stays when its alert is deleted.
const char* const CREATE_PRICE_ALERT_EVENTS =
    "CREATE TABLE IF NOT EXISTS price_alert_events ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " symbol TEXT NOT NULL, alert_id INTEGER,"
    " condition TEXT NOT NULL DEFAULT 'cross',"
    " threshold REAL NOT NULL, hit_price REAL NOT NULL,"
    " note TEXT NOT NULL DEFAULT '',"
    " triggered_at INTEGER NOT NULL,"
    " created_at INTEGER NOT NULL " NOW_DEFAULT ")";

const char* const CREATE_KV_STORE =
    "CREATE TABLE IF NOT EXISTS kv_store ("
    " k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL,"
    " updated_at INTEGER NOT NULL " NOW_DEFAULT ")";

const char* const INDEX_PRICE_ALERTS_SYMBOL =
    "CREATE INDEX IF NOT EXISTS idx_price_alerts_symbol ON price_alerts(symbol)";

// name is looked up in the existing table and definition is what ALTER TABLE appends. SQLite
// demands a constant default for an added column, and a non-null one when it is NOT NULL, so
// NOW_DEFAULT cannot be used here.
struct ColumnDef {
  const char* name;
  const char* definition;
};

// Rows already in an older file take these defaults, so old candles read as confirmed = 1 with
// zero for the added times.
const ColumnDef CANDLES_ADDED[] = {
    {"broker_open_ts", "broker_open_ts INTEGER NOT NULL DEFAULT 0"},
    {"open_time_utc", "open_time_utc INTEGER NOT NULL DEFAULT 0"},
    {"close_time_utc", "close_time_utc INTEGER NOT NULL DEFAULT 0"},
    {"broker_open_time", "broker_open_time TEXT NOT NULL DEFAULT ''"},
    {"confirmed", "confirmed INTEGER NOT NULL DEFAULT 1"},
    {"source", "source TEXT NOT NULL DEFAULT 'vex_app'"},
};

const ColumnDef BAR_CURRENT_ADDED[] = {
    {"bid", "bid REAL DEFAULT 0"},
    {"ask", "ask REAL DEFAULT 0"},
};

const ColumnDef SYMBOLS_ADDED[] = {
    {"provider_code", "provider_code TEXT NOT NULL DEFAULT ''"},
    {"broker_name", "broker_name TEXT NOT NULL DEFAULT ''"},
    {"broker_server_name", "broker_server_name TEXT NOT NULL DEFAULT ''"},
    {"account_type", "account_type TEXT NOT NULL DEFAULT ''"},
    {"provider_symbol", "provider_symbol TEXT NOT NULL DEFAULT ''"},
    {"canonical_symbol", "canonical_symbol TEXT NOT NULL DEFAULT ''"},
    {"display_name", "display_name TEXT NOT NULL DEFAULT ''"},
};

// Column 1 of table_info is the column's name. A table that does not exist gives no rows and so an
// empty set.
std::set<std::string> table_columns(sqlite::Database& db, const char* table) {
  std::set<std::string> names;
  // The table name is one of the fixed names above, never outside input.
  sqlite::Statement st = db.prepare(std::string("PRAGMA table_info(") + table + ")");
  while (st.step()) names.insert(st.column_utf8(1));
  return names;
}

// Adds each missing column at the end of the table; returns the names added.
template <size_t N>
std::set<std::string> add_missing_columns(sqlite::Database& db, const char* table,
                                          const ColumnDef (&columns)[N]) {
  // For bar_current with bid but no ask, only ask is added and {"ask"} returned. A new table
  // already has all columns, so repeated openings change nothing. An error here is thrown and
  // fails the opening, unlike one inside ignored_step.
  const std::set<std::string> have = table_columns(db, table);
  std::set<std::string> added;
  for (const ColumnDef& col : columns) {
    if (have.count(col.name)) continue;
    db.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + col.definition);
    added.insert(col.name);
  }
  return added;
}

// Runs a step whose failure must not fail the opening; a savepoint keeps a
// half-done step from staying in the schema transaction.
template <typename Step>
void ignored_step(sqlite::Database& db, Step&& step) {
  try {
    // Without a savepoint a failed step could not be undone by itself, so the step is then skipped
    // altogether.
    db.exec("SAVEPOINT schema_step");
  } catch (const sqlite::SqliteError&) {
    return;
  }
  try {
    step();
    db.exec("RELEASE schema_step");
  } catch (const sqlite::SqliteError&) {
    try {
      // ROLLBACK TO undoes the step but leaves the savepoint on SQLite's stack; the RELEASE after
      // it removes it. The surrounding transaction stays open and keeps the earlier tables.
      db.exec("ROLLBACK TO schema_step");
      db.exec("RELEASE schema_step");
    } catch (const sqlite::SqliteError&) {
    }
  }
}

}  // namespace

CandleStore::CandleStore(const QString& path, CandleStoreOptions options)
    : db_path(path), options_(options) {
  const QFileInfo info(db_path);
  // SQLite creates a missing database file but not its folder.
  QDir().mkpath(info.absolutePath());
  try {
    _conn.open(db_path, sqlite::Database::flags_read_write_create());
    _conn.set_busy_timeout(options_.busy_timeout_ms);
    _conn.pragma("journal_mode", "WAL");
    _conn.pragma("busy_timeout", std::to_string(options_.busy_timeout_ms));
    _conn.pragma("synchronous", "NORMAL");
    _conn.pragma("temp_store", "MEMORY");
    _conn.pragma("foreign_keys", "ON");
    Lock lock(_lock);
    // The whole schema is one transaction: unless commit() is reached, the file keeps the tables
    // it had before.
    sqlite::Transaction tx(_conn);
    _create_schema();
    tx.commit();
  } catch (const sqlite::SqliteError& e) {
    // The destructor does not run when a constructor throws, so the connection is closed here.
    _conn.close();
    throw StoreError(std::string("cannot open the store: ") + e.what(), e.is_locked(), e.code());
  }
}

CandleStore::~CandleStore() { close(); }

// Runs inside the constructor's transaction. For each table the order is fixed: create it, add the
// columns an older file lacks, then build the indexes that may name those columns.
void CandleStore::_create_schema() {
  sqlite::Database& db = _conn;
  // An index made through this one is required: its failure is thrown and fails the opening. One
  // made through ignored_index may be missing afterwards, which costs speed but no data.
  auto index = [&](const char* sql) { db.exec(sql); };
  auto ignored_index = [&](const char* sql) { ignored_step(db, [&] { db.exec(sql); }); };

  db.exec(CREATE_CANDLES);
  // Must come before the index below, which names confirmed; an older file has that column only
  // after this call.
  add_missing_columns(db, "candles", CANDLES_ADDED);
  ignored_index(
      "CREATE INDEX IF NOT EXISTS idx_candles_symbol_tf_confirmed_t"
      " ON candles(symbol, tf, confirmed, t)");

  db.exec(CREATE_BAR_CURRENT);
  add_missing_columns(db, "bar_current", BAR_CURRENT_ADDED);

  db.exec(CREATE_META);

  db.exec(CREATE_SYMBOLS);
  add_missing_columns(db, "symbols", SYMBOLS_ADDED);

  db.exec(CREATE_CHART_SYMBOL_METADATA);
  db.exec(CREATE_PLANS);
  db.exec(CREATE_PLAN_CHARTS);
  db.exec(CREATE_APP_STATE);

  db.exec(CREATE_TRADE_ACCOUNTS);
  ignored_index("CREATE INDEX IF NOT EXISTS idx_trade_accounts_login ON trade_accounts(login)");

  db.exec(CREATE_DEMO_ACCOUNTS_CACHE);
  ignored_index(
      "CREATE INDEX IF NOT EXISTS idx_demo_accounts_cache_fetched"
      " ON demo_accounts_cache(fetched_at)");

  db.exec(CREATE_REMOTE_ACCOUNT_SYMBOL_MAPPINGS);
  ignored_index(
      "CREATE INDEX IF NOT EXISTS idx_remote_account_symbol_mappings_broker"
      " ON remote_account_symbol_mappings(account_id, broker_symbol)");

  db.exec(CREATE_TOOL_TEMPLATES);
  // The table itself has no such constraint, so this index alone keeps a template name unique
  // within its tool and mode.
  index(
      "CREATE UNIQUE INDEX IF NOT EXISTS idx_tool_templates_unique"
      " ON tool_templates(tool, mode, name)");
  db.exec(CREATE_TOOL_LAST_SETTINGS);

  db.exec(CREATE_CHARTS);
  index("CREATE INDEX IF NOT EXISTS idx_charts_symbol ON charts(symbol)");

  db.exec(CREATE_DRAWINGS);
  index("CREATE INDEX IF NOT EXISTS idx_drawings_symbol ON drawings(symbol)");
  index("CREATE INDEX IF NOT EXISTS idx_drawings_owner ON drawings(owner_chart_id)");

  db.exec(CREATE_PRICE_ALERTS);
  index(INDEX_PRICE_ALERTS_SYMBOL);
  ignored_step(db, [&] {
    const std::set<std::string> have = table_columns(db, "price_alerts");
    // True only when this opening adds sync_all_charts. On a new table or at a later opening it
    // stays false, so the UPDATE does not overwrite values stored since.
    bool sync_added = false;
    if (!have.count("owner_chart_id")) {
      // Alerts already in the table get owner chart 1 through the default.
      db.exec("ALTER TABLE price_alerts ADD COLUMN owner_chart_id INTEGER NOT NULL DEFAULT 1");
    }
    if (!have.count("sync_all_charts")) {
      db.exec("ALTER TABLE price_alerts ADD COLUMN sync_all_charts INTEGER NOT NULL DEFAULT 0");
      sync_added = true;
    }
    // Built after the ALTER TABLE, as an older table has no owner_chart_id to index before it. The
    // columns, the index and the update share one savepoint, so they are kept or undone together.
    db.exec("CREATE INDEX IF NOT EXISTS idx_price_alerts_owner ON price_alerts(owner_chart_id)");
    // Alerts of an older file showed on every chart of their symbol.
    if (sync_added) db.exec("UPDATE price_alerts SET sync_all_charts = 1");
  });

  db.exec(CREATE_PRICE_ALERT_EVENTS);
  index("CREATE INDEX IF NOT EXISTS idx_price_alert_events_symbol ON price_alert_events(symbol)");
  index("CREATE INDEX IF NOT EXISTS idx_price_alert_events_alert ON price_alert_events(alert_id)");

  db.exec(CREATE_KV_STORE);
}

// The statements do nothing when the tables exist. _set_state calls this before its commit, so
// what is re-created normally becomes permanent together with the written value.
void CandleStore::_table_guard() {
  // Another program may have dropped these while the store was open.
  _conn.exec(GUARD_PRICE_ALERTS);
  _conn.exec(INDEX_PRICE_ALERTS_SYMBOL);
  _conn.exec(CREATE_KV_STORE);
}

// Gives access to the connection and also serves as the open check, throwing StoreError once the
// store is closed.
sqlite::Database& CandleStore::_db() {
  if (!_conn.is_open()) throw StoreError("the store is closed");
  return _conn;
}

void CandleStore::close() {
  // Waits for a running write to finish, including the pauses between its retries.
  Lock lock(_lock);
  _conn.close();
}

bool CandleStore::is_closed() const {
  Lock lock(_lock);
  return !_conn.is_open();
}

void CandleStore::set_clock_for_tests(Clock clock) { clock_ = std::move(clock); }

std::int64_t CandleStore::_now() const {
  // A replacement clock must return whole seconds since the epoch, as the system clock below does;
  // an empty one restores the system clock.
  if (clock_) return clock_();
  return QDateTime::currentSecsSinceEpoch();
}

bool CandleStore::_is_locked_error(const std::exception& error) {
  // Goes by the message, so it covers both "database is locked" and "database table is locked".
  return QString::fromUtf8(error.what()).toLower().contains(QLatin1String("locked"));
}

void CandleStore::_commit() { _conn.exec("COMMIT"); }

void CandleStore::_rollback() noexcept {
  // SQLite ends the transaction itself after some errors, and a ROLLBACK would then fail with an
  // error of its own.
  if (!_conn.in_transaction()) return;
  try {
    _conn.exec("ROLLBACK");
  } catch (...) {
  }
}

// Runs one write, repeating it while the database is locked. True means it ran; with commit false
// the transaction is then still open and the caller must end it. False means a locked database
// outlasted all attempts or another operational error came up, which is not retried. Other SQLite
// errors are thrown as StoreError. The caller must hold the lock.
bool CandleStore::_execute_write_retry(const char* sql, const sqlite::Values& params, bool commit,
                                       int attempts, double delay_s) {
  // Zero or a negative count still makes one attempt. With 3 attempts there are at most two waits,
  // since the third failure returns without sleeping.
  const int max_attempts = attempts < 1 ? 1 : attempts;
  for (int attempt = 1;; ++attempt) {
    try {
      // Joins a transaction that is already open. A failure rolls all of it back, including
      // earlier statements of the caller, and the next attempt begins a new one.
      if (!_conn.in_transaction()) _conn.exec("BEGIN");
      sqlite::Statement st = _conn.prepare(sql);
      st.bind_all(params);
      st.run();
      if (commit) _commit();
      return true;
    } catch (const sqlite::SqliteError& e) {
      // Comes before the wait, so no database lock is held while another connection needs to
      // finish.
      _rollback();
      note_write_failure(SETTINGS_WRITE_KIND, e, db_path);
      if (!e.is_operational()) throw to_store_error(e);
      if (!_is_locked_error(e) || attempt >= max_attempts) return false;
    }
    // Waits with the lock held, as every other user of the store must.
    if (delay_s > 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(delay_s));
    }
  }
}

QString CandleStore::get_state(const QString& key, const QString& default_value) {
  return _read([&](sqlite::Database& db) {
    sqlite::Statement st = db.prepare("SELECT v FROM app_state WHERE k = ?1");
    st.bind(1, key);
    // A stored empty text is returned as it is; the default stands in only for a key that has no
    // row.
    if (st.step()) return st.column_text(0);
    return default_value;
  });
}

void CandleStore::set_state(const QString& key, const QString& value) { _set_state(key, value, false); }

void CandleStore::set_secret_state(const QString& key, const QString& value) {
  _set_state(key, value, true);
  // The replaced value's page may still sit in older WAL frames: copy the
  // new page into the file and empty the WAL. Busy readers only delay it.
  try {
    // Must follow the commit in _set_state, because a checkpoint copies only committed pages. A
    // failure is swallowed, as the write itself is already over by then.
    _read([&](sqlite::Database& db) { return db.checkpoint_truncate(SECRET_CHECKPOINT_WAIT_MS); });
  } catch (...) {
  }
}

// Writes the value and runs the table guard in one transaction, then commits. With scrub set,
// SQLite's secure delete is requested for the duration of the call.
void CandleStore::_set_state(const QString& key, const QString& value, bool scrub) {
  Lock lock(_lock);
  // The old cell's bytes are zeroed rather than left as free space.
  std::optional<sqlite::SecureDelete> zeroing;
  // The object is declared after the lock and so destroyed before it, which keeps the zeroing in
  // force past the commit and ends it while the lock is still held.
  if (scrub) zeroing.emplace(_db());
  // Called for its check alone: a closed store throws here, before any statement is tried.
  _db();
  const sqlite::Values params{key, value};
  try {
    // commit is false so that the transaction stays open for the table guard below.
    bool ok = _execute_write_retry(
        "INSERT INTO app_state (k, v) VALUES (?1, ?2) ON CONFLICT(k) DO UPDATE SET v = excluded.v",
        params, false, options_.write_attempts, options_.write_delay_s);
    if (!ok) {
      // The second form gets its own full set of attempts: with write_attempts at 3, a database
      // that stays locked is tried six times in all.
      _execute_write_retry("INSERT OR REPLACE INTO app_state (k, v) VALUES (?1, ?2)", params, false,
                           options_.write_attempts, options_.write_delay_s);
    }
    _table_guard();
  } catch (const sqlite::SqliteError& e) {
    _rollback();
    throw to_store_error(e);
  } catch (...) {
    // Exceptions of other types pass on unchanged, but the transaction must not stay open for the
    // next user of the connection.
    _rollback();
    throw;
  }
  // When both writes gave up, their rollback already ended the transaction and there is nothing to
  // commit. The call then returns without an exception; the failed attempts went to
  // note_write_failure one by one.
  if (!_conn.in_transaction()) return;
  try {
    _commit();
    // Reported only after the commit, since until then the value can still be lost.
    note_write_success(SETTINGS_WRITE_KIND);
  } catch (const sqlite::SqliteError& e) {
    // A COMMIT refused because of a lock leaves the transaction open in SQLite; without this the
    // next write would join it.
    _rollback();
    note_write_failure(SETTINGS_WRITE_KIND, e, db_path);
    // A locked commit loses the value without a report.
    if (!e.is_operational() || !_is_locked_error(e)) throw to_store_error(e);
  }
}

}  // namespace orvanta
