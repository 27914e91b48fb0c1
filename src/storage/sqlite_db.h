#pragma once

// A thin RAII layer over the SQLite C API: one connection, prepared
// statements with positional binds, and a transaction guard. Every value goes
// through a bound parameter; SQL text is only ever a fixed statement.
//
// Failures throw orvanta::sqlite::SqliteError carrying the SQLite result code,
// so callers can tell a locked database from other failures.

#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orvanta::sqlite {

// SQLITE_CORRUPT or SQLITE_NOTADB.
bool is_damaged_code(int code);
// A failure that means the file cannot take writes now (a full disk, a
// read-only file or folder, an I/O error, a damaged file), as opposed to a
// lock to wait for or a fault of the statement.
bool is_write_failure_code(int code);
// Why such a write failed, in a few words for the user ("disk full").
QString write_failure_reason(int code);
// The same for the database at `db_path`: a refused open or write whose
// folder takes no new file is told as "the data folder is read-only".
QString write_failure_reason(int code, const QString& db_path);
// The engine's own text for a result code ("file is not a database").
QString result_text(int code);

// Rough families of failures, modelled on how callers react to them.
enum class ErrorKind {
  Operational,  // locked/busy, I/O, full disk, missing table or column, SQL error
  Integrity,    // constraint violations (unique, foreign key, not null, check)
  Other,        // corrupt file, misuse of the API, closed connection
};

class SqliteError : public std::runtime_error {
 public:
  SqliteError(const std::string& what, int code, int extended_code);

  int code() const { return code_; }                    // primary result code (SQLITE_BUSY, ...)
  int extended_code() const { return extended_code_; }  // extended result code
  ErrorKind kind() const;
  bool is_operational() const { return kind() == ErrorKind::Operational; }
  // True for SQLITE_BUSY / SQLITE_LOCKED or any message mentioning "locked".
  bool is_locked() const;
  // The file is not a database or is malformed.
  bool is_damaged() const { return is_damaged_code(code_); }

 private:
  int code_;
  int extended_code_;
};

class Database;

// A bindable value, for statements whose parameters are gathered first.
using Value = std::variant<std::nullptr_t, std::int64_t, double, QString>;
using Values = std::vector<Value>;

// A prepared statement. Bind indexes start at 1, column indexes at 0.
// Move-only; finalized on destruction.
class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool valid() const { return stmt_ != nullptr; }

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, const QString& value);
  Statement& bind(int index, std::string_view utf8);
  Statement& bind(int index, const char* utf8) { return bind(index, std::string_view(utf8)); }
  Statement& bind_null(int index);
  Statement& bind(int index, std::nullptr_t) { return bind_null(index); }
  template <typename T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  Statement& bind_value(int index, const Value& value);
  // Binds values[i] to parameter i + 1.
  Statement& bind_all(const Values& values);

  // Advances one row: true while a row is available, false when done.
  bool step();
  // Steps to completion, for statements that return no rows of interest.
  void run();
  // Rewinds for another run; bindings are kept unless clear_bindings() is called.
  void reset();
  void clear_bindings();

  int column_count() const;
  bool column_is_null(int col) const;
  std::int64_t column_int64(int col) const;
  double column_double(int col) const;
  QString column_text(int col) const;
  std::string column_utf8(int col) const;
  QString column_name(int col) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Database;

// A bindable value, for statements whose parameters are gathered first.
using Value = std::variant<std::nullptr_t, std::int64_t, double, QString>;
using Values = std::vector<Value>;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  void check_bind(int rc, int index);
  [[noreturn]] void fail(int rc, const char* what) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// One connection. Not thread-safe by itself: guard it with one lock.
// SQLite makes a database's -wal and -shm files with the file's mode. Made
// while the file was read-only, they stay read-only once it is writable
// again, and every new connection is then refused its writes: when the file
// is writable, they take its mode again. For a connection about to reopen.
void align_journal_modes(const QString& db_path);

// Before a connection that may create the file at `db_path`: a missing file
// is made empty with mode 0600, and an existing one, its -wal and its -shm
// lose any group and other bits (SQLite gives the journals the file's mode).
// The store holds sealed secrets and the user's trading history. No-op for
// ":memory:", URI names and on Windows.
void make_file_private(const QString& db_path);

class Database {
 public:
  // SQLITE_OPEN_* flags.
  static int flags_read_write_create();  // READWRITE | CREATE | FULLMUTEX
  static int flags_read_only();          // READONLY | FULLMUTEX

  Database() = default;
  // Opens (throws SqliteError on failure).
  explicit Database(const QString& path, int flags = flags_read_write_create());
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void open(const QString& path, int flags = flags_read_write_create());
  // Closes the connection (statements still open are finalized first). Never throws.
  void close() noexcept;
  bool is_open() const { return db_ != nullptr; }
  // True when the file was opened (or fell back to) read-only.
  bool is_read_only() const;

  void set_busy_timeout(int milliseconds);
  // Runs a fixed statement text (may hold several statements; no parameters).
  void exec(std::string_view sql);
  // "PRAGMA name" or "PRAGMA name = value"; returns the first column of the
  // first row as text, or empty text when the pragma returns no row.
  // `value` must be a fixed token (WAL, NORMAL, 15000), never outside input.
  QString pragma(std::string_view name, std::string_view value = {});

  Statement prepare(std::string_view sql);
  Statement prepare(const char* sql) { return prepare(std::string_view(sql)); }
  Statement prepare(const std::string& sql) { return prepare(std::string_view(sql)); }
  Statement prepare(const QString& sql) { return prepare(sql.toStdString()); }

  std::int64_t last_insert_rowid() const;
  int changes() const;
  // True while a transaction is open on this connection.
  bool in_transaction() const;

  // Copies the WAL into the file and truncates the WAL to nothing, waiting
  // at most wait_ms for readers of other connections. False when it could
  // not complete (the WAL then keeps its frames until a later checkpoint or
  // the last close). Never throws.
  bool checkpoint_truncate(int wait_ms) noexcept;

  sqlite3* handle() const { return db_; }

 private:
  [[noreturn]] void fail(int rc, std::string_view what) const;
  void require_open() const;

  sqlite3* db_ = nullptr;
};

// secure_delete on for the writes made while it lives, the connection's
// earlier setting after: space freed by those writes is overwritten with
// zeros, so a value replaced in place (a secret being sealed) leaves no old
// bytes in its page. Never throws.
class SecureDelete {
 public:
  explicit SecureDelete(Database& db) noexcept;
  ~SecureDelete();
  SecureDelete(const SecureDelete&) = delete;
  SecureDelete& operator=(const SecureDelete&) = delete;

 private:
  Database& db_;
  QString before_;  // "0", "1" or "2" (FAST); empty when unknown
};

// BEGIN on construction; ROLLBACK on destruction unless commit() succeeded.
class Transaction {
 public:
  enum class Mode { Deferred, Immediate, Exclusive };

  explicit Transaction(Database& db, Mode mode = Mode::Deferred);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Throws SqliteError on failure; the transaction is then rolled back by
  // rollback() or the destructor.
  void commit();
  void rollback() noexcept;
  bool active() const { return active_; }

 private:
  Database& db_;
  bool active_ = false;
};

}  // namespace orvanta::sqlite
