#include "storage/sqlite_db.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvanta::sqlite {
namespace {

class SqliteDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = QDir(dir_.path()).filePath("t.sqlite");
    db_.open(path_);
    db_.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT)");
  }
  int count() {
    Statement st = db_.prepare("SELECT COUNT(*) FROM t");
    EXPECT_TRUE(st.step());
    return static_cast<int>(st.column_int64(0));
  }
  // Declared before db_ and therefore destroyed after it: the Database object is gone before the
  // directory with its file is removed.
  QTemporaryDir dir_;
  QString path_;
  Database db_;
};

TEST_F(SqliteDbTest, BindsAndReadsEveryValueKind) {
  Statement ins = db_.prepare("INSERT INTO t (i, r, s) VALUES (?1, ?2, ?3)");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
  // would change it. The quote and the SQL in the text must come back as plain data, which shows
  // that the text is bound and not spliced into the statement.
  ins.bind(1, std::int64_t{9007199254740993}).bind(2, 1.5).bind(3, QString::fromUtf8("ü'; DROP TABLE t;--"));
  ins.run();
  ins.reset();
  // SQLite's own reset keeps earlier bindings, so all three parameters are set again, each through
  // a different way of saying NULL.
  ins.bind_null(1).bind(2, nullptr).bind(3, std::optional<QString>{});
  ins.run();

  Statement sel = db_.prepare("SELECT i, r, s FROM t ORDER BY id");
  ASSERT_TRUE(sel.step());
  EXPECT_EQ(sel.column_int64(0), 9007199254740993);
  EXPECT_DOUBLE_EQ(sel.column_double(1), 1.5);
  EXPECT_EQ(sel.column_text(2), QString::fromUtf8("ü'; DROP TABLE t;--"));
  ASSERT_TRUE(sel.step());
  EXPECT_TRUE(sel.column_is_null(0));
  EXPECT_TRUE(sel.column_is_null(1));
  EXPECT_TRUE(sel.column_is_null(2));
  EXPECT_TRUE(sel.column_text(2).isNull());
  EXPECT_FALSE(sel.step());
  EXPECT_EQ(sel.column_name(0), "i");
}

TEST_F(SqliteDbTest, TransactionRollsBackUnlessCommitted) {
  {
    Transaction tx(db_);
    db_.exec("INSERT INTO t (i) VALUES (1)");
    EXPECT_TRUE(db_.in_transaction());
  }
  EXPECT_FALSE(db_.in_transaction());
  EXPECT_EQ(count(), 0);
  {
    Transaction tx(db_);
    db_.exec("INSERT INTO t (i) VALUES (2)");
    tx.commit();
  }
  EXPECT_EQ(count(), 1);
}

TEST_F(SqliteDbTest, ErrorsCarryTheirKind) {
  db_.exec("CREATE TABLE u (k TEXT PRIMARY KEY)");
  db_.exec("INSERT INTO u VALUES ('a')");
  struct Case {
    const char* name;
    const char* sql;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"unique", "INSERT INTO u VALUES ('a')", ErrorKind::Integrity},
      {"missing table", "SELECT * FROM nope", ErrorKind::Operational},
      {"syntax", "SELEC 1", ErrorKind::Operational},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Both calls belong inside the try: SQLite finds a syntax error or a missing table while
      // preparing, but a duplicate key only when the statement runs.
      db_.prepare(c.sql).run();
      ADD_FAILURE() << "no error";
    } catch (const SqliteError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_FALSE(e.is_locked());
    }
  }
}

TEST_F(SqliteDbTest, LockedWriteIsToldApart) {
  db_.pragma("journal_mode", "WAL");
  Database other(path_);
  // Both connections live on this one thread, so waiting for the lock could not help: the commit
  // that frees it comes later in the same function.
  other.set_busy_timeout(0);
  // Takes the write lock at once; WAL still allows only one writer at a time.
  db_.exec("BEGIN IMMEDIATE");
  db_.exec("INSERT INTO t (i) VALUES (1)");
  try {
    other.exec("INSERT INTO t (i) VALUES (2)");
    ADD_FAILURE() << "no error";
  } catch (const SqliteError& e) {
    EXPECT_TRUE(e.is_locked()) << e.what();
    EXPECT_TRUE(e.is_operational());
  }
  db_.exec("COMMIT");
  other.exec("INSERT INTO t (i) VALUES (3)");
  // Rows 1 and 3 are stored; the refused row 2 is not.
  EXPECT_EQ(count(), 2);
}

TEST_F(SqliteDbTest, PragmaReturnsItsValueAndClosedConnectionFails) {
  EXPECT_EQ(db_.pragma("journal_mode", "WAL").toLower(), "wal");
  // Setting foreign_keys yields no row, hence the empty text, while journal_mode answers with the
  // mode now in force.
  EXPECT_EQ(db_.pragma("foreign_keys", "ON"), "");
  EXPECT_EQ(db_.pragma("foreign_keys"), "1");
  db_.close();
  EXPECT_FALSE(db_.is_open());
  EXPECT_THROW(db_.prepare("SELECT 1"), SqliteError);
  // SQLite creates a missing file but not its missing directories.
  EXPECT_THROW(Database("/nonexistent-dir/x/y.sqlite"), SqliteError);
}

}  // namespace
}  // namespace orvanta::sqlite
