/*
 * Gives the demo tests a repository on a temporary database file and a clock they can move. The
 * SQL helpers go through the repository's own connection and under its lock. Symbols are written
 * as given, without normalising, which lets tests plant prefixed and mixed-case keys.
 */
#include "demo_repo_fixture.h"

#include <atomic>

#include "storage/candle_store.h"
#include "trading/demo/demo_support.h"

namespace orvanta::demo::test {

namespace {
// Holds epoch microseconds, while the setters take seconds or milliseconds.
std::atomic<std::int64_t> g_clock_us{0};
}

// The order matters: the store is opened and closed first because it creates the tables, and the
// clock is installed before the repository so that any time read during construction is T0.
void DemoRepoTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  path_ = dir_.filePath("data/orvanta_cache.sqlite");
  { CandleStore store(path_); }
  set_clock(T0);
  _set_clock_for_testing([] { return g_clock_us.load(); });
  repo_ = std::make_unique<DemoRepo>(path_);
}

// The repository goes first, while the test clock is still installed and the temporary directory
// still exists.
void DemoRepoTest::TearDown() {
  repo_.reset();
  _set_clock_for_testing({});
}

void DemoRepoTest::reopen() {
  // Closes the old repository before the new one opens the file; assignment alone would have both
  // alive for a moment.
  repo_.reset();
  repo_ = std::make_unique<DemoRepo>(path_);
}

void DemoRepoTest::set_clock_ms(std::int64_t epoch_ms) { g_clock_us = epoch_ms * 1000; }

void DemoRepoTest::exec(const char* sql, const sqlite::Values& values) {
  // Declared before the statement, so the statement is destroyed before the lock is released.
  QMutexLocker guard(&repo_->lock());
  sqlite::Statement st = repo_->db().prepare(sql);
  st.bind_all(values);
  st.run();
}

double DemoRepoTest::scalar(const char* sql, const sqlite::Values& values) {
  QMutexLocker guard(&repo_->lock());
  sqlite::Statement st = repo_->db().prepare(sql);
  st.bind_all(values);
  // No row reads as 0, the same as a stored 0.
  return st.step() ? st.column_double(0) : 0.0;
}

// Serves for any integer result, such as a time in milliseconds, and not just for counts.
std::int64_t DemoRepoTest::count(const char* sql, const sqlite::Values& values) {
  QMutexLocker guard(&repo_->lock());
  sqlite::Statement st = repo_->db().prepare(sql);
  st.bind_all(values);
  return st.step() ? st.column_int64(0) : 0;
}

void DemoRepoTest::add_metadata(const QString& symbol, int digits, double point, double point_value_usd) {
  // Replacing lets a test call this again for the same symbol to change its values.
  exec("INSERT OR REPLACE INTO chart_symbol_metadata (symbol, digits, point, point_value_usd) VALUES (?, ?, ?, ?)",
       {symbol, std::int64_t{digits}, point, point_value_usd});
}

void DemoRepoTest::add_symbol(const QString& name, int priority) {
  exec("INSERT OR REPLACE INTO symbols (name, priority) VALUES (?, ?)", {name, std::int64_t{priority}});
}

void DemoRepoTest::add_cached_account(const QString& account_no, double initial_margin, std::int64_t leverage,
                                      const QString& display_name, const QString& raw_json) {
  exec("INSERT OR REPLACE INTO demo_accounts_cache (account_no, display_name, initial_margin, leverage, raw_json)"
       " VALUES (?, ?, ?, ?, ?)",
       {account_no, display_name, initial_margin, leverage, raw_json});
}

void DemoRepoTest::add_candle(const QString& symbol, const QString& tf, std::int64_t t, double o, double h, double l,
                              double c) {
  exec("INSERT OR REPLACE INTO candles (symbol, tf, t, o, h, l, c) VALUES (?, ?, ?, ?, ?, ?, ?)",
       {symbol, tf, t, o, h, l, c});
}

void DemoRepoTest::add_current(const QString& symbol, const QString& tf, std::int64_t t, double o, double h,
                               double l, double c, double bid, double ask) {
  exec("INSERT OR REPLACE INTO bar_current (symbol, tf, t, o, h, l, c, bid, ask) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
       {symbol, tf, t, o, h, l, c, bid, ask});
}

void DemoRepoTest::add_default_catalog() {
  int priority = 0;
  for (const char* s : {"XAUUSD", "EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "NZDUSD", "USDCAD", "DJIUSD", "BTCUSD",
                        "ETHUSD"})
    add_symbol(QString::fromLatin1(s), priority++);
}

void DemoRepoTest::push(const QString& symbol, double price, std::int64_t bar_time, const QString& tf) {
  Json bar{{"time", bar_time}, {"close", price}};
  repo_->push_live_bar(symbol, tf, bar);
}

// Zero, within rounding, when the balance holds just the booked profits: base 10000 with exits of
// 50 and -20 needs a balance of 10030. SUM over no rows is NULL, hence the COALESCE.
double DemoRepoTest::balance_gap(const QString& account_no) {
  const double balance = scalar("SELECT balance FROM demo_account_state WHERE account_no = ?", {account_no});
  const double base = scalar("SELECT base_balance FROM demo_account_state WHERE account_no = ?", {account_no});
  const double profits =
      scalar("SELECT COALESCE(SUM(profit), 0) FROM demo_deals WHERE account_no = ? AND entry = 1", {account_no});
  return balance - base - profits;
}

}  // namespace orvanta::demo::test
