#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/json_text.h"
#include "storage/sqlite_db.h"
#include "trading/demo/demo_repo.h"

namespace orvanta::demo::test {

// 2026-01-05 10:00:00 UTC, the fixture clock's start.
inline constexpr std::int64_t T0 = 1767607200;

// A temporary database file with the store's tables (built by the store
// itself), a demo repository on it and a settable wall clock.
class DemoRepoTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds a new repository on the same file (a restart of the program).
  void reopen();
  void set_clock_ms(std::int64_t epoch_ms);
  void set_clock(std::int64_t epoch_sec) { set_clock_ms(epoch_sec * 1000); }

  void exec(const char* sql, const sqlite::Values& values = {});
  double scalar(const char* sql, const sqlite::Values& values = {});
  std::int64_t count(const char* sql, const sqlite::Values& values = {});

  void add_metadata(const QString& symbol, int digits, double point, double point_value_usd);
  void add_symbol(const QString& name, int priority);
  void add_cached_account(const QString& account_no, double initial_margin, std::int64_t leverage,
                          const QString& display_name = QString(), const QString& raw_json = "{}");
  void add_candle(const QString& symbol, const QString& tf, std::int64_t t, double o, double h, double l, double c);
  void add_current(const QString& symbol, const QString& tf, std::int64_t t, double o, double h, double l, double c,
                   double bid = 0.0, double ask = 0.0);
  // The usual catalog: the ten default symbols in `symbols`.
  void add_default_catalog();
  // Pushes a bar whose close is `price` (and no bid, ask or last).
  void push(const QString& symbol, double price, std::int64_t bar_time = 0, const QString& tf = "M1");
  // Balance minus base balance minus every exit deal's profit.
  double balance_gap(const QString& account_no);

  QTemporaryDir dir_;
  QString path_;
  std::unique_ptr<DemoRepo> repo_;
};

}  // namespace orvanta::demo::test
