#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "support/qt_printers.h"
#include "core/secret_sealer.h"
#include "storage/candle_store.h"
#include "storage/sqlite_db.h"

// Readable failure messages for Qt text (internal linkage: other test files
// may print Qt text their own way).
// QString printing comes from support/qt_printers.h.

namespace orvanta::test {

// Options that make a locked database fail within milliseconds.
CandleStoreOptions fast_store_options();

// A raw connection to the store's file, for building old shapes and for
// checking rows behind the store's back.
class RawDb {
 public:
  explicit RawDb(const QString& path);
  void exec(const char* sql) { db_.exec(sql); }
  std::int64_t int_of(const QString& sql);
  QString text_of(const QString& sql);
  // One row per result row, columns joined by "|".
  QStringList rows(const QString& sql);
  sqlite::Database& db() { return db_; }

 private:
  sqlite::Database db_;
};

// A sealer for tests: reversible, marked, and never contains the plain text.
class FakeSealer : public SecretSealer {
 public:
  QString seal(const QString& plain) override;
  QString unseal(const QString& stored) override;
  int seal_calls = 0;
};

// Installs a FakeSealer as the process-wide sealer for the object's life.
class ScopedFakeSealer {
 public:
  ScopedFakeSealer();
  ~ScopedFakeSealer();
  FakeSealer& sealer() { return *sealer_; }

 private:
  std::shared_ptr<FakeSealer> sealer_;
};

// A temporary folder with a store file in it.
class CandleStoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens (or re-opens) the store on path_.
  CandleStore& open_store(CandleStoreOptions options = fast_store_options());
  void close_store();
  // Creates the folder first, so old shapes can be built before the store opens.
  RawDb raw();

  QTemporaryDir dir_;
  QString path_;
  std::unique_ptr<CandleStore> store_;
};

}  // namespace orvanta::test
