/*
 * Pins what the repository keeps in its database and what it derives from the tables around it:
 * the schema and its upgrade, symbol specs, the tradable catalog, accounts and position events.
 * Tests plant rows through the fixture, call the repository, then compare the returned record or
 * read the table back. Reopening on the same file stands for a program restart, which is when the
 * upgrade and back-fill run.
 */
#include <gtest/gtest.h>

#include "demo_repo_fixture.h"
#include "storage/candle_store.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo::test {
namespace {

using DemoStoreTest = DemoRepoTest;

TEST_F(DemoStoreTest, SchemaHasEveryTableAndColumnNotNullWithDefaults) {
  for (const char* table : {"demo_account_state", "demo_positions", "demo_pending_orders", "demo_deals",
                            "demo_spread_overrides", "demo_position_events"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {QString(table)}), 1);
    // Primary keys are left out because SQLite reports an INTEGER PRIMARY KEY without NOT NULL as
    // nullable.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info(?) WHERE \"notnull\" = 0 AND pk = 0", {QString(table)}),
              0);
  }
  for (const char* index : {"idx_demo_positions_account_open", "idx_demo_pending_orders_account",
                            "idx_demo_deals_account_time", "idx_demo_position_events_pos"}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?", {QString(index)}), 1);
  }
  // The timeout belongs to a connection, not to the file, so it is read through the repository's
  // own one.
  EXPECT_EQ(QString::fromStdString(std::to_string(count("PRAGMA busy_timeout"))), "5000");
}

TEST_F(DemoStoreTest, OlderPositionsTableGainsInitialColumnsBackFilledAtEveryConstruction) {
  // Closes the repository before a second connection swaps the table for one without the initial_
  // columns. That connection closes at the end of its block, before reopen() runs the upgrade.
  repo_.reset();
  {
    sqlite::Database db(path_);
    db.exec("DROP TABLE demo_positions");
    db.exec(
        "CREATE TABLE demo_positions (ticket INTEGER PRIMARY KEY AUTOINCREMENT, account_no TEXT NOT NULL,"
        " symbol TEXT NOT NULL, type INTEGER NOT NULL, volume REAL NOT NULL, price_open REAL NOT NULL,"
        " sl REAL NOT NULL DEFAULT 0.0, tp REAL NOT NULL DEFAULT 0.0, magic INTEGER NOT NULL DEFAULT 2026,"
        " comment TEXT NOT NULL DEFAULT '', time INTEGER NOT NULL, time_msc INTEGER NOT NULL,"
        " time_update INTEGER NOT NULL, time_update_msc INTEGER NOT NULL, swap REAL NOT NULL DEFAULT 0.0,"
        " commission REAL NOT NULL DEFAULT 0.0, closed INTEGER NOT NULL DEFAULT 0,"
        " close_time INTEGER NOT NULL DEFAULT 0, close_time_msc INTEGER NOT NULL DEFAULT 0,"
        " close_price REAL NOT NULL DEFAULT 0.0, close_reason INTEGER NOT NULL DEFAULT 0)");
    db.exec(
        "INSERT INTO demo_positions (account_no, symbol, type, volume, price_open, sl, tp, time, time_msc,"
        " time_update, time_update_msc) VALUES ('1', 'EURUSD', 0, 0.5, 1.1, 1.09, 0, 1, 1000, 1, 1000)");
  }
  reopen();
  EXPECT_EQ(scalar("SELECT initial_volume FROM demo_positions"), 0.5);
  EXPECT_EQ(scalar("SELECT initial_sl FROM demo_positions"), 1.09);
  // There was no take profit to copy, so the initial value stays 0. A 0 counts as not yet set,
  // which is why the next restart fills it from the tp of 1.2.
  EXPECT_EQ(scalar("SELECT initial_tp FROM demo_positions"), 0.0);
  // A stop added later becomes the initial stop after a restart.
  exec("UPDATE demo_positions SET tp = 1.2");
  reopen();
  EXPECT_EQ(scalar("SELECT initial_tp FROM demo_positions"), 1.2);
  EXPECT_EQ(scalar("SELECT initial_sl FROM demo_positions"), 1.09);
}

// A pip is ten points at 3 or 5 digits and one point at 2 digits. So EURUSD gives 10 * 1.0 = 10,
// SOLUSD 10 * 0.02 = 0.2 and XAUUSD just its point value of 0.5. Each lookup sees the current row,
// with no restart between the changes.
TEST_F(DemoStoreTest, SpecsFollowTheMetadataOnEveryLookup) {
  EXPECT_EQ(repo_->spec_for_symbol("EURUSD")->pip_value, 10.0);  // default spec
  add_metadata("EURUSD", 5, 0.00001, 1.0);
  std::optional<DemoSymbolSpec> spec = repo_->spec_for_symbol(":eurusd");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->pip_value, 10.0);
  EXPECT_NEAR(spec->trade_tick_value(), 1.0, 1e-12);
  EXPECT_EQ(spec->contract_size, 100000.0);
  EXPECT_EQ(spec->volume_min, 0.01);
  EXPECT_EQ(spec->volume_max, 100.0);
  EXPECT_EQ(spec->volume_step, 0.01);
  EXPECT_EQ(spec->spread_points, 0.0);

  add_metadata("XAUUSD", 2, 0.01, 0.5);
  EXPECT_EQ(repo_->spec_for_symbol("XAUUSD")->pip_value, 0.5);

  add_metadata("SOLUSD", 3, 0.001, 0.02);
  spec = repo_->spec_for_symbol("SOLUSD");
  ASSERT_TRUE(spec);
  // SOLUSD exists through its metadata row alone and gets a contract size of 1, against 100000 for
  // EURUSD.
  EXPECT_EQ(spec->contract_size, 1.0);
  EXPECT_NEAR(spec->pip_value, 0.2, 1e-12);
  EXPECT_NEAR(spec->trade_tick_value(), 0.02, 1e-12);

  // A point value of 0 does not count: back to the default spec, or none.
  add_metadata("EURUSD", 5, 0.00001, 0.0);
  EXPECT_EQ(repo_->spec_for_symbol("EURUSD")->pip_value, 10.0);
  add_metadata("SOLUSD", 3, 0.001, 0.0);
  EXPECT_FALSE(repo_->spec_for_symbol("SOLUSD"));
}

TEST_F(DemoStoreTest, CatalogListingAndTradeGate) {
  {
    QMutexLocker guard(&repo_->lock());
    // With no symbols and no metadata yet, the gate refuses with the sync error and not with the
    // message for an untradable symbol.
    EXPECT_EQ(repo_->_catalog_trade_gate_locked("EURUSD"),
              std::make_pair(false, QString::fromLatin1(DEMO_CATALOG_SYNC_ERROR)));
  }
  add_symbol("GBPUSD", 2);
  add_symbol("EURUSD", 1);
  add_symbol(":eurusd", 3);
  // :eurusd normalises to EURUSD and is listed once, and the order follows the priority, not the
  // order of insertion.
  EXPECT_EQ(repo_->catalog_symbols(), (QStringList{"EURUSD", "GBPUSD"}));
  add_metadata("XAUUSD", 2, 0.01, 1.0);
  add_metadata("BTCUSD", 0, 0.01, 1.0);  // not valid
  // One valid metadata row is enough for the listing to come from the metadata instead of the
  // symbols table.
  EXPECT_EQ(repo_->catalog_symbols(), (QStringList{"XAUUSD"}));
  QMutexLocker guard(&repo_->lock());
  // GBPUSD is no longer listed but still passes, since the gate also accepts names from the
  // symbols table. USDJPY is in neither table, and a blank name is reported as "Symbol".
  EXPECT_EQ(repo_->_catalog_trade_gate_locked("gbpusd"), std::make_pair(true, QString()));
  EXPECT_EQ(repo_->_catalog_trade_gate_locked("USDJPY").second,
            "USDJPY is not tradable on the selected Orvanta Demo account.");
  EXPECT_EQ(repo_->_catalog_trade_gate_locked("  ").second,
            "Symbol is not tradable on the selected Orvanta Demo account.");
}

TEST_F(DemoStoreTest, AccountsComeFromTheCacheAndOnlyTheLeverageFollowsIt) {
  // The number is trimmed, and an account not in the cache starts with a balance of 0 and a
  // leverage of 100.
  DemoAccountRecord fresh = repo_->ensure_account(" 501 ");
  EXPECT_EQ(fresh.account_no, "501");
  EXPECT_EQ(fresh.display_name, "Ovt-Demo-501");
  EXPECT_EQ(fresh.balance, 0.0);
  EXPECT_EQ(fresh.leverage, 100);
  EXPECT_EQ(fresh.currency, "USD");

  add_cached_account("77", 10000, 500, "", R"({"name": "Gold test"})");
  DemoAccountRecord acct = repo_->ensure_account("77");
  EXPECT_EQ(acct.balance, 10000.0);
  EXPECT_EQ(acct.base_balance, 10000.0);
  EXPECT_EQ(acct.leverage, 500);
  // The cached display name is empty, so the name comes from the raw JSON.
  EXPECT_EQ(acct.display_name, "Gold test");
  EXPECT_EQ(acct.initial_margin, 10000.0);

  const struct {
    const char* name;
    Json leverage;  // null: the account is gone from the cache
    int expected;
  } cases[] = {{"later cache", 200, 200}, {"zero", 0, 1}, {"unreadable", "abc", 100}, {"gone", nullptr, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The account's state row stays from case to case; just the cache row is replaced. Its margin
    // of 25000 must not reach the balance, which stays at the 10000 first taken over.
    exec("DELETE FROM demo_accounts_cache");
    if (!c.leverage.is_null()) {
      exec("INSERT INTO demo_accounts_cache (account_no, display_name, initial_margin, leverage) VALUES (?, ?, ?, ?)",
           {QString("77"), QString("Seventy"), 25000.0,
            c.leverage.is_string() ? sqlite::Value(QString("abc")) : sqlite::Value(c.leverage.get<std::int64_t>())});
    }
    acct = repo_->ensure_account("77");
    EXPECT_EQ(acct.leverage, c.expected);
    // The leverage is written back to the state row as well as returned.
    EXPECT_EQ(scalar("SELECT leverage FROM demo_account_state WHERE account_no = '77'"), c.expected);
    EXPECT_EQ(acct.balance, 10000.0);
    EXPECT_EQ(acct.base_balance, 10000.0);
  }

  const DemoAccountRecord empty = repo_->ensure_account("  ");
  EXPECT_EQ(empty.display_name, "Orvanta Demo");
  // A blank account number gets a usable record, but no row is stored for it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_account_state WHERE account_no = ''"), 0);
}

TEST_F(DemoStoreTest, PositionEventTimes) {
  // count() locks again under this guard, so the lock must be re-entrant here too.
  QMutexLocker guard(&repo_->lock());
  // Seconds without milliseconds are scaled, 1000 to 1000000, and the empty event type is stored
  // as modify. The second event passes no times and takes both from the clock.
  const std::int64_t a = repo_->_record_position_event_locked("1", 9, "", 0, 1.1, 0, 0, "sl", 1000, std::nullopt);
  const std::int64_t b = repo_->_record_position_event_locked("1", 9, "modify");
  EXPECT_EQ(count("SELECT time_msc FROM demo_position_events WHERE id = ?", {a}), 1000000);
  EXPECT_EQ(count("SELECT time FROM demo_position_events WHERE id = ?", {b}), T0);
  EXPECT_EQ(count("SELECT time_msc FROM demo_position_events WHERE id = ?", {b}), T0 * 1000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM demo_position_events WHERE event_type = 'modify'"), 2);
}

}  // namespace
}  // namespace orvanta::demo::test
