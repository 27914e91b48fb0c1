// Opening, schema, migrations, app state and the transaction discipline.

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <thread>

#include "core/store_error.h"
#include "storage/candle_store_fixture.h"

namespace orvanta::test {
namespace {

// One expected column, in the terms of SQLite's table_info. Defaults are SQL text, not values: a
// string default carries its quotes, "NULL" is a written DEFAULT NULL, and nullptr means no
// DEFAULT clause.
struct Col {
  const char* table;
  const char* name;
  const char* type;
  // Also 0 for a primary key declared without NOT NULL, such as symbols.name, since SQLite does
  // not report it as implied.
  int notnull;
  const char* dflt;  // nullptr: no default; "NOW": the engine's clock
  int pk;            // position in the primary key, 0 when not part of it
};

// The rows of a table must keep its column order, because the test compares them as a list with
// the columns sorted by cid. Default text has to match exactly, so 0 and 0.0 differ. A new table
// also changes the count of 18 that the tests expect.
const Col kColumns[] = {
    {"candles", "symbol", "TEXT", 1, nullptr, 1},
    {"candles", "tf", "TEXT", 1, nullptr, 2},
    {"candles", "t", "INTEGER", 1, nullptr, 3},
    {"candles", "broker_open_ts", "INTEGER", 1, "0", 0},
    {"candles", "open_time_utc", "INTEGER", 1, "0", 0},
    {"candles", "close_time_utc", "INTEGER", 1, "0", 0},
    {"candles", "broker_open_time", "TEXT", 1, "''", 0},
    {"candles", "o", "REAL", 1, nullptr, 0},
    {"candles", "h", "REAL", 1, nullptr, 0},
    {"candles", "l", "REAL", 1, nullptr, 0},
    {"candles", "c", "REAL", 1, nullptr, 0},
    {"candles", "v", "REAL", 0, "0", 0},
    {"candles", "confirmed", "INTEGER", 1, "1", 0},
    {"candles", "source", "TEXT", 1, "'vex_app'", 0},
    {"bar_current", "symbol", "TEXT", 1, nullptr, 1},
    {"bar_current", "tf", "TEXT", 1, nullptr, 2},
    {"bar_current", "t", "INTEGER", 1, nullptr, 0},
    {"bar_current", "o", "REAL", 1, nullptr, 0},
    {"bar_current", "h", "REAL", 1, nullptr, 0},
    {"bar_current", "l", "REAL", 1, nullptr, 0},
    {"bar_current", "c", "REAL", 1, nullptr, 0},
    {"bar_current", "v", "REAL", 0, "0", 0},
    {"bar_current", "bid", "REAL", 0, "0", 0},
    {"bar_current", "ask", "REAL", 0, "0", 0},
    {"meta", "symbol", "TEXT", 1, nullptr, 1},
    {"meta", "tf", "TEXT", 1, nullptr, 2},
    {"meta", "k", "TEXT", 1, nullptr, 3},
    {"meta", "v", "TEXT", 1, nullptr, 0},
    {"symbols", "name", "TEXT", 0, nullptr, 1},
    {"symbols", "priority", "INTEGER", 1, nullptr, 0},
    {"symbols", "provider_code", "TEXT", 1, "''", 0},
    {"symbols", "broker_name", "TEXT", 1, "''", 0},
    {"symbols", "broker_server_name", "TEXT", 1, "''", 0},
    {"symbols", "account_type", "TEXT", 1, "''", 0},
    {"symbols", "provider_symbol", "TEXT", 1, "''", 0},
    {"symbols", "canonical_symbol", "TEXT", 1, "''", 0},
    {"symbols", "display_name", "TEXT", 1, "''", 0},
    {"chart_symbol_metadata", "symbol", "TEXT", 0, nullptr, 1},
    {"chart_symbol_metadata", "digits", "INTEGER", 1, "0", 0},
    {"chart_symbol_metadata", "point", "REAL", 1, "0.0", 0},
    {"chart_symbol_metadata", "point_value_usd", "REAL", 1, "0.0", 0},
    {"plans", "id", "INTEGER", 0, nullptr, 1},
    {"plans", "name", "TEXT", 1, nullptr, 0},
    {"plans", "layout_code", "TEXT", 1, nullptr, 0},
    {"plans", "priority", "INTEGER", 1, nullptr, 0},
    {"plan_charts", "plan_id", "INTEGER", 1, nullptr, 1},
    {"plan_charts", "slot", "INTEGER", 1, nullptr, 2},
    {"plan_charts", "symbol", "TEXT", 1, nullptr, 0},
    {"plan_charts", "tf", "TEXT", 1, nullptr, 0},
    {"app_state", "k", "TEXT", 0, nullptr, 1},
    {"app_state", "v", "TEXT", 1, nullptr, 0},
    {"trade_accounts", "id", "INTEGER", 0, nullptr, 1},
    {"trade_accounts", "ip_address", "TEXT", 1, "''", 0},
    {"trade_accounts", "login", "TEXT", 1, "''", 0},
    {"trade_accounts", "password", "TEXT", 1, "''", 0},
    {"trade_accounts", "server_name", "TEXT", 1, "''", 0},
    {"trade_accounts", "account_type", "TEXT", 1, "''", 0},
    {"trade_accounts", "created_at", "INTEGER", 1, "NOW", 0},
    {"trade_accounts", "updated_at", "INTEGER", 1, "NOW", 0},
    {"demo_accounts_cache", "account_no", "TEXT", 0, nullptr, 1},
    {"demo_accounts_cache", "display_name", "TEXT", 1, "''", 0},
    {"demo_accounts_cache", "initial_margin", "REAL", 1, "0.0", 0},
    {"demo_accounts_cache", "leverage", "INTEGER", 1, "0", 0},
    {"demo_accounts_cache", "fetched_at", "INTEGER", 1, "NOW", 0},
    {"demo_accounts_cache", "raw_json", "TEXT", 1, "'{}'", 0},
    {"remote_account_symbol_mappings", "account_id", "INTEGER", 1, nullptr, 1},
    {"remote_account_symbol_mappings", "system_symbol", "TEXT", 1, nullptr, 2},
    {"remote_account_symbol_mappings", "broker_symbol", "TEXT", 1, nullptr, 0},
    {"remote_account_symbol_mappings", "created_at", "INTEGER", 1, "NOW", 0},
    {"remote_account_symbol_mappings", "updated_at", "INTEGER", 1, "NOW", 0},
    {"tool_templates", "id", "INTEGER", 0, nullptr, 1},
    {"tool_templates", "tool", "TEXT", 1, nullptr, 0},
    {"tool_templates", "mode", "TEXT", 1, nullptr, 0},
    {"tool_templates", "name", "TEXT", 1, nullptr, 0},
    {"tool_templates", "settings_json", "TEXT", 1, nullptr, 0},
    {"tool_templates", "created_at", "INTEGER", 1, "NOW", 0},
    {"tool_last_settings", "tool", "TEXT", 1, nullptr, 1},
    {"tool_last_settings", "mode", "TEXT", 1, nullptr, 2},
    {"tool_last_settings", "settings_json", "TEXT", 1, nullptr, 0},
    {"tool_last_settings", "updated_at", "INTEGER", 1, "NOW", 0},
    {"charts", "chart_id", "INTEGER", 0, nullptr, 1},
    {"charts", "symbol", "TEXT", 1, nullptr, 0},
    {"charts", "tf", "TEXT", 1, nullptr, 0},
    {"charts", "sync_tools_enabled", "INTEGER", 1, "1", 0},
    {"charts", "updated_at", "INTEGER", 1, "NOW", 0},
    {"drawings", "drawing_id", "TEXT", 0, nullptr, 1},
    {"drawings", "symbol", "TEXT", 1, nullptr, 0},
    {"drawings", "type", "TEXT", 1, nullptr, 0},
    {"drawings", "owner_chart_id", "INTEGER", 1, nullptr, 0},
    {"drawings", "points_json", "TEXT", 1, nullptr, 0},
    {"drawings", "props_json", "TEXT", 1, nullptr, 0},
    {"drawings", "deleted_at", "INTEGER", 0, "NULL", 0},
    {"drawings", "created_at", "INTEGER", 1, "NOW", 0},
    {"drawings", "updated_at", "INTEGER", 1, "NOW", 0},
    {"price_alerts", "id", "INTEGER", 0, nullptr, 1},
    {"price_alerts", "symbol", "TEXT", 1, nullptr, 0},
    {"price_alerts", "price", "REAL", 1, nullptr, 0},
    {"price_alerts", "condition", "TEXT", 1, nullptr, 0},
    {"price_alerts", "is_active", "INTEGER", 1, "1", 0},
    {"price_alerts", "is_one_shot", "INTEGER", 1, "1", 0},
    {"price_alerts", "note", "TEXT", 1, "''", 0},
    {"price_alerts", "triggered_at", "INTEGER", 0, "NULL", 0},
    {"price_alerts", "created_at", "INTEGER", 1, "NOW", 0},
    {"price_alerts", "updated_at", "INTEGER", 1, "NOW", 0},
    {"price_alerts", "owner_chart_id", "INTEGER", 1, "1", 0},
    {"price_alerts", "sync_all_charts", "INTEGER", 1, "0", 0},
    {"price_alert_events", "id", "INTEGER", 0, nullptr, 1},
    {"price_alert_events", "symbol", "TEXT", 1, nullptr, 0},
    {"price_alert_events", "alert_id", "INTEGER", 0, nullptr, 0},
    {"price_alert_events", "condition", "TEXT", 1, "'cross'", 0},
    {"price_alert_events", "threshold", "REAL", 1, nullptr, 0},
    {"price_alert_events", "hit_price", "REAL", 1, nullptr, 0},
    {"price_alert_events", "note", "TEXT", 1, "''", 0},
    {"price_alert_events", "triggered_at", "INTEGER", 1, nullptr, 0},
    {"price_alert_events", "created_at", "INTEGER", 1, "NOW", 0},
    {"kv_store", "k", "TEXT", 1, nullptr, 1},
    {"kv_store", "v", "TEXT", 1, nullptr, 0},
    {"kv_store", "updated_at", "INTEGER", 1, "NOW", 0},
};

// The columns are in index order, joined by commas. The order counts, because SQLite looks rows up
// by the leading columns of an index.
struct Idx {
  const char* name;
  const char* table;
  const char* columns;
  bool unique;
};

// Indexes that must exist; an extra one in the file goes unnoticed.
const Idx kIndexes[] = {
    {"idx_candles_symbol_tf_confirmed_t", "candles", "symbol,tf,confirmed,t", false},
    {"idx_trade_accounts_login", "trade_accounts", "login", false},
    {"idx_demo_accounts_cache_fetched", "demo_accounts_cache", "fetched_at", false},
    {"idx_remote_account_symbol_mappings_broker", "remote_account_symbol_mappings",
     "account_id,broker_symbol", false},
    {"idx_tool_templates_unique", "tool_templates", "tool,mode,name", true},
    {"idx_charts_symbol", "charts", "symbol", false},
    {"idx_drawings_symbol", "drawings", "symbol", false},
    {"idx_drawings_owner", "drawings", "owner_chart_id", false},
    {"idx_price_alerts_symbol", "price_alerts", "symbol", false},
    {"idx_price_alerts_owner", "price_alerts", "owner_chart_id", false},
    {"idx_price_alert_events_symbol", "price_alert_events", "symbol", false},
    {"idx_price_alert_events_alert", "price_alert_events", "alert_id", false},
};

// Leaves out SQLite's own tables, such as sqlite_sequence, which appears once a table uses
// AUTOINCREMENT and would upset the count.
QStringList table_names(RawDb& db) {
  return db.rows(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
}

// Holds the CREATE text as well as the names, so comparing two dumps also reveals an added column
// or a changed default.
QString schema_dump(RawDb& db) {
  return db.rows("SELECT type, name, sql FROM sqlite_master ORDER BY type, name").join('\n');
}

using CandleStoreSchemaTest = CandleStoreTest;

TEST_F(CandleStoreSchemaTest, NewFileHasTheEighteenTablesWithTheirColumnsAndDefaults) {
  open_store();
  RawDb db = raw();

  // Collects each table once, in order of first appearance. The size check that follows catches a
  // table left out of kColumns itself.
  QStringList expected_tables;
  for (const Col& c : kColumns) {
    if (!expected_tables.contains(c.table)) expected_tables << c.table;
  }
  ASSERT_EQ(expected_tables.size(), 18);
  QStringList sorted = expected_tables;
  sorted.sort();
  EXPECT_EQ(table_names(db), sorted);

  for (const QString& table : expected_tables) {
    SCOPED_TRACE(table.toStdString());
    QStringList want;
    for (const Col& c : kColumns) {
      if (table != c.table) continue;
      want << QString("%1 %2 %3 %4 %5")
                  .arg(c.name, c.type)
                  .arg(c.notnull)
                  .arg(c.dflt ? QString(c.dflt) : QString("-"))
                  .arg(c.pk);
    }
    QStringList got;
    for (QString row : db.rows(QString("SELECT name, type, \"notnull\", ifnull(dflt_value, '-'), pk"
                                       " FROM pragma_table_info('%1') ORDER BY cid")
                                   .arg(table))) {
      const QStringList f = row.split('|');
      // Clock defaults are longer expressions, so one that contains this strftime call counts as
      // NOW and its exact wording may vary.
      const QString dflt = f[3].contains("strftime('%s','now')") ? QString("NOW") : f[3];
      got << QString("%1 %2 %3 %4 %5").arg(f[0], f[1], f[2], dflt, f[4]);
    }
    EXPECT_EQ(got, want);
  }

  // Foreign keys with cascades, and auto-increment ids.
  EXPECT_EQ(db.rows("PRAGMA foreign_key_list(plan_charts)").join(";").contains("plans|plan_id|id|NO ACTION|CASCADE"), true);
  EXPECT_EQ(db.rows("PRAGMA foreign_key_list(drawings)").join(";").contains("charts|owner_chart_id|chart_id|NO ACTION|CASCADE"), true);
  for (const char* t : {"plans", "trade_accounts", "tool_templates", "price_alerts", "price_alert_events"}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(db.text_of(QString("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(t)).contains("AUTOINCREMENT"));
  }
}

TEST_F(CandleStoreSchemaTest, NewFileHasTheIndexesAndConnectionSettings) {
  CandleStore& store = open_store();
  RawDb db = raw();
  for (const Idx& idx : kIndexes) {
    SCOPED_TRACE(idx.name);
    EXPECT_EQ(db.text_of(QString("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = '%1'").arg(idx.name)),
              idx.table);
    // Rows of index_info read seqno|cid|name. The pattern strips the two numbers, so 0|0|symbol
    // becomes symbol, and the joined names take the form used in kIndexes.
    EXPECT_EQ(db.rows(QString("PRAGMA index_info(%1)").arg(idx.name)).replaceInStrings(QRegularExpression("^\\d+\\|\\d+\\|"), "").join(','),
              idx.columns);
    // The bars around the name make the filter match the whole name and not part of a longer one.
    // When the index is missing, value gives an empty string, so the check fails instead of
    // reading past the end of the list. Field 2 of the row is the unique flag.
    const QString list = db.rows(QString("PRAGMA index_list(%1)").arg(idx.table)).filter(QString("|%1|").arg(idx.name)).value(0);
    EXPECT_EQ(list.split('|').value(2), idx.unique ? "1" : "0");
  }
  // WAL mode is stored in the file, so this second connection sees what the store has set.
  EXPECT_EQ(db.text_of("PRAGMA journal_mode").toLower(), "wal");
  EXPECT_EQ(store.db_path, path_);

  // Row times default to the engine's clock as integers.
  const std::int64_t before = QDateTime::currentSecsSinceEpoch();
  // The clock is read before and after the write, in whole seconds like the stored time, so the
  // check holds even if a second passes in between.
  store.set_kv("k", "v");
  const std::int64_t after = QDateTime::currentSecsSinceEpoch();
  EXPECT_EQ(db.text_of("SELECT typeof(updated_at) FROM kv_store"), "integer");
  const std::int64_t t = db.int_of("SELECT updated_at FROM kv_store");
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
}

TEST_F(CandleStoreSchemaTest, OlderFileGainsMissingColumnsOnceAndAReopenChangesNothing) {
  {
    // The inner block closes this connection before the store opens the file.
    RawDb db = raw();
    // Older shapes of four tables: candles lacks six columns, bar_current lacks bid and ask,
    // symbols has only name and priority, and price_alerts lacks owner_chart_id and
    // sync_all_charts. Each holds data, to show which values existing rows receive.
    db.exec(
        "CREATE TABLE candles (symbol TEXT NOT NULL, tf TEXT NOT NULL, t INTEGER NOT NULL,"
        " o REAL NOT NULL, h REAL NOT NULL, l REAL NOT NULL, c REAL NOT NULL, v REAL DEFAULT 0,"
        " PRIMARY KEY (symbol, tf, t));"
        "INSERT INTO candles (symbol, tf, t, o, h, l, c, v) VALUES (':EURUSD', 'M1', 600, 1, 2, 0.5, 1.5, 7);"
        "CREATE TABLE bar_current (symbol TEXT NOT NULL, tf TEXT NOT NULL, t INTEGER NOT NULL,"
        " o REAL NOT NULL, h REAL NOT NULL, l REAL NOT NULL, c REAL NOT NULL, v REAL DEFAULT 0,"
        " PRIMARY KEY (symbol, tf));"
        "INSERT INTO bar_current (symbol, tf, t, o, h, l, c) VALUES (':EURUSD', 'M1', 660, 1, 1, 1, 1);"
        "CREATE TABLE symbols (name TEXT PRIMARY KEY, priority INTEGER NOT NULL);"
        "INSERT INTO symbols VALUES ('EURUSD', 1);"
        "CREATE TABLE price_alerts (id INTEGER PRIMARY KEY AUTOINCREMENT, symbol TEXT NOT NULL,"
        " price REAL NOT NULL, condition TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 1,"
        " is_one_shot INTEGER NOT NULL DEFAULT 1, note TEXT NOT NULL DEFAULT '',"
        " triggered_at INTEGER DEFAULT NULL, created_at INTEGER NOT NULL DEFAULT 0,"
        " updated_at INTEGER NOT NULL DEFAULT 0);"
        "INSERT INTO price_alerts (symbol, price, condition) VALUES ('EURUSD', 1.1, 'cross');"
        "INSERT INTO price_alerts (symbol, price, condition) VALUES ('GBPUSD', 1.3, 'cross_up');");
  }
  open_store();
  RawDb db = raw();
  // The old candle takes the defaults of the new columns; the gap between two bars is the empty
  // broker_open_time. The volume was inserted as 7 and prints as 7.0 because the column is REAL.
  EXPECT_EQ(db.rows("SELECT broker_open_ts, open_time_utc, close_time_utc, broker_open_time, confirmed, source, v"
                    " FROM candles"),
            QStringList{"0|0|0||1|vex_app|7.0"});
  EXPECT_EQ(db.rows("SELECT bid, ask FROM bar_current"), QStringList{"0.0|0.0"});
  EXPECT_EQ(db.rows("SELECT name, priority, provider_code, display_name FROM symbols"), QStringList{"EURUSD|1||"});
  // Alerts from before the migration get sync_all_charts 1, although the default for new rows is
  // 0, so adding the column with its default is not enough.
  EXPECT_EQ(db.rows("SELECT id, owner_chart_id, sync_all_charts FROM price_alerts ORDER BY id"),
            (QStringList{"1|1|1", "2|1|1"}));
  // Both indexes use columns that the old tables lacked, so the columns must be added before the
  // indexes are built.
  EXPECT_EQ(db.int_of("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_price_alerts_owner'"), 1);
  EXPECT_EQ(db.int_of("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_candles_symbol_tf_confirmed_t'"), 1);
  EXPECT_EQ(table_names(db).size(), 18);

  // A new alert after the migration defaults to its own chart only.
  db.exec("INSERT INTO price_alerts (symbol, price, condition) VALUES ('EURUSD', 1.2, 'cross')");
  const QString schema = schema_dump(db);
  const QStringList alerts = db.rows("SELECT * FROM price_alerts ORDER BY id");
  const QStringList candles = db.rows("SELECT * FROM candles");
  // The last field is sync_all_charts. It is 0 for the new alert and must still be 0 after the
  // reopen: setting old alerts to 1 a second time would change it, and the comparison with the
  // saved rows would fail.
  EXPECT_EQ(alerts.value(2).section('|', -1), "0");

  close_store();
  open_store();
  EXPECT_EQ(schema_dump(db), schema);
  EXPECT_EQ(db.rows("SELECT * FROM price_alerts ORDER BY id"), alerts);
  EXPECT_EQ(db.rows("SELECT * FROM candles"), candles);
}

TEST_F(CandleStoreSchemaTest, OpeningFailuresReachTheCaller) {
  {
    RawDb db = raw();
    db.exec("CREATE TABLE charts (x TEXT)");  // idx_charts_symbol cannot be built on this shape
  }
  EXPECT_THROW(open_store(), StoreError);
  // The pointer is empty because open_store drops the old store before it builds the new one, and
  // the constructor threw.
  EXPECT_EQ(store_, nullptr);

  // A path under a file cannot become a folder.
  QFile blocker(QDir(dir_.path()).filePath("plainfile"));
  // A plain file now has the name that the next path uses as a folder, so the folder cannot be
  // created.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THROW(CandleStore(QDir(dir_.path()).filePath("plainfile/x.sqlite"), fast_store_options()), StoreError);
}

TEST_F(CandleStoreSchemaTest, StateRoundTripsAndMissingKeysGiveTheDefault) {
  CandleStore& store = open_store();
  EXPECT_EQ(store.get_state("missing"), "");
  EXPECT_TRUE(store.get_state("missing").isEmpty());
  EXPECT_EQ(store.get_state("missing", "fallback"), "fallback");
  store.set_state("k", "one");
  // A second write to a key replaces its value, which is why the table ends with two rows, k and
  // empty.
  store.set_state("k", QString::fromUtf8("два"));
  store.set_state("empty", "");
  EXPECT_EQ(store.get_state("k"), QString::fromUtf8("два"));
  // A stored empty string counts as a value; the default is only for keys without a row.
  EXPECT_EQ(store.get_state("empty", "fallback"), "");
  EXPECT_EQ(raw().int_of("SELECT COUNT(*) FROM app_state"), 2);

  // Values survive a reopen; the store is usable through its interface.
  close_store();
  StateStore& state = open_store();
  EXPECT_EQ(state.get_state("k"), QString::fromUtf8("два"));
}

TEST_F(CandleStoreSchemaTest, AFailedWriteLeavesNoTraceForALaterCommit) {
  CandleStore& store = open_store();
  store.replace_symbols({{"EURUSD", 1}, {"GBPUSD", 2}});
  // The third insert aborts after the delete and two inserts have run.
  raw().exec(
      "CREATE TRIGGER boom BEFORE INSERT ON symbols WHEN NEW.name = 'BOOM'"
      " BEGIN SELECT RAISE(ABORT, 'boom'); END");
  EXPECT_THROW(store.replace_symbols({{"AAA", 1}, {"BBB", 2}, {"BOOM", 3}}), StoreError);
  // These writes commit on the same connection. Without a rollback after the failure, the pending
  // delete and the rows AAA and BBB would be saved along with them.
  store.set_state("after", "1");
  store.set_kv("kv_after", "1");
  close_store();
  RawDb db = raw();
  EXPECT_EQ(db.rows("SELECT name, priority FROM symbols ORDER BY priority"), (QStringList{"EURUSD|1", "GBPUSD|2"}));
  EXPECT_EQ(db.text_of("SELECT v FROM app_state WHERE k = 'after'"), "1");
}

TEST_F(CandleStoreSchemaTest, SetStateWhileAnotherConnectionHoldsTheWriteLockIsSilentlyLost) {
  CandleStore& store = open_store();
  store.set_state("before", "1");
  RawDb other = raw();
  // BEGIN IMMEDIATE takes the write lock at once and holds it until the COMMIT below. The
  // fixture's options allow two attempts with a 20 ms busy timeout, so the store's blocked writes
  // give up quickly.
  other.exec("BEGIN IMMEDIATE");
  other.exec("INSERT INTO kv_store (k, v) VALUES ('other', 'x')");

  // A locked database is a failure that set_state hides, whereas on a closed store it throws. The
  // caller gets no sign here that the value was lost.
  EXPECT_NO_THROW(store.set_state("k", "v"));
  // Readers are not blocked by the writer.
  EXPECT_EQ(store.get_state("before"), "1");
  // Writes that report errors say the database was locked.
  try {
    store.replace_symbols({{"EURUSD", 1}});
    // Reached only if the call did not throw; without this line a missing error would pass
    // unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const StoreError& e) {
    EXPECT_TRUE(e.locked()) << e.what();
  }
  other.exec("COMMIT");

  // The lock is free by now and the value is still absent: a lost write is not queued for later.
  EXPECT_EQ(store.get_state("k", "absent"), "absent");
  // Nothing is left open on the store's connection: the next write commits.
  store.set_state("k", "v2");
  EXPECT_EQ(raw().text_of("SELECT v FROM app_state WHERE k = 'k'"), "v2");
}

TEST_F(CandleStoreSchemaTest, TableGuardRestoresDroppedTablesOnTheNextGuardedWrite) {
  CandleStore& store = open_store();
  RawDb db = raw();
  // Dropping price_alerts also drops its indexes, so they have to come back with the table.
  db.exec("DROP TABLE kv_store; DROP TABLE price_alerts;");
  store.set_kv("lost", "1");  // fails silently: the table is gone
  // This write goes to app_state, yet it brings back both dropped tables. The count of 3 below is
  // those two plus one index.
  store.set_state("k", "v");
  EXPECT_EQ(db.int_of("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('kv_store', 'price_alerts',"
                      " 'idx_price_alerts_symbol')"),
            3);
  store.set_kv("kept", "1");
  EXPECT_EQ(store.get_kv("kept"), QString("1"));
  // The restored table starts empty, so the write made while it was gone stays lost.
  EXPECT_EQ(store.get_kv("lost"), std::nullopt);
}

TEST_F(CandleStoreSchemaTest, AfterCloseOperationsFailOrReturnTheirEmptyResults) {
  CandleStore& store = open_store();
  store.set_kv("k", "v");
  store.close();
  store.close();  // a second close is harmless
  EXPECT_TRUE(store.is_closed());
  // Calls on a closed store fall into two groups. Key-value and chart calls hide the failure,
  // giving the default or doing nothing, while state and symbol calls throw StoreError.
  EXPECT_EQ(store.get_kv("k", QString("default")), QString("default"));
  EXPECT_NO_THROW(store.set_kv("k", "w"));
  EXPECT_NO_THROW(store.upsert_chart(1, "EURUSD", "M1"));
  EXPECT_THROW(store.get_state("k"), StoreError);
  EXPECT_THROW(store.set_state("k", "v"), StoreError);
  EXPECT_THROW(store.get_symbols(), StoreError);
  close_store();
  // The value from before the close is still in the file, so the attempt to write w changed
  // nothing.
  EXPECT_EQ(raw().text_of("SELECT v FROM kv_store WHERE k = 'k'"), "v");
}

TEST_F(CandleStoreSchemaTest, ConcurrentWritersAndReadersShareTheOneConnection) {
  CandleStore& store = open_store();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The store is shared by reference, but t is copied because the loop changes it while the
    // threads run. Each thread has its own keys, so no write replaces another's and each
    // successful one leaves a row.
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 50; ++i) {
        store.set_state(QString("t%1.%2").arg(t).arg(i), QString::number(i));
        store.get_state(QString("t%1.%2").arg(t).arg(i));
        store.set_kv(QString("kv%1.%2").arg(t).arg(i), "x");
      }
    });
  }
  // The threads must finish before the rows are counted: 4 threads x 50 writes = 200 rows in each
  // table. Since set_state and set_kv can fail without throwing, a lower count is what would
  // reveal a lost write.
  for (auto& th : threads) th.join();
  RawDb db = raw();
  EXPECT_EQ(db.int_of("SELECT COUNT(*) FROM app_state"), 200);
  EXPECT_EQ(db.int_of("SELECT COUNT(*) FROM kv_store"), 200);
}

}  // namespace
}  // namespace orvanta::test
