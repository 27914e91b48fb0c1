/*
 * Wraps SQLite's C handles in owning C++ objects and turns its result codes into SqliteError
 * exceptions. Database owns the connection and hands out Statement objects, which own their
 * compiled SQL and use the connection for error details. Transaction and SecureDelete hold a
 * reference to a Database, which must outlive them, and undo their effect on destruction. The free
 * functions sort result codes into failure groups, word them for display and adjust file
 * permissions around opening. Connections report extended codes, so comparisons are made on the
 * low byte.
 */
#include "storage/sqlite_db.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cctype>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvanta::sqlite {

namespace {

// Only the low bytes are compared, so an extended code such as 2067 still matches its primary code
// 19 and gets the connection's more specific text. Without a connection the generic text is used.
std::string make_message(sqlite3* db, int rc, std::string_view what) {
  std::string msg(what);
  if (!msg.empty()) msg += ": ";
  // The connection's message describes its last failure; for a code that did
  // not come from it, use the generic text of the code.
  const bool from_db = db && (sqlite3_errcode(db) & 0xff) == (rc & 0xff);
  msg += from_db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return msg;
}

}  // namespace

// code_ keeps the primary code only, so that the switches can compare it with the plain SQLITE_
// constants; 2067 becomes 19.
SqliteError::SqliteError(const std::string& what, int code, int extended_code)
    : std::runtime_error(what), code_(code & 0xff), extended_code_(extended_code) {}

// Operational is the fallback: it takes in busy, full-disk and I/O errors, and also plain
// SQLITE_ERROR, which bad SQL gives.
ErrorKind SqliteError::kind() const {
  switch (code_) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
      return ErrorKind::Integrity;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_MISUSE:
    case SQLITE_FORMAT:
    case SQLITE_RANGE:
    case SQLITE_INTERNAL:
      return ErrorKind::Other;
    default:
      return ErrorKind::Operational;
  }
}

bool SqliteError::is_locked() const {
  if (code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED) return true;
  std::string lower(what());
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of non-ASCII text can be where char is signed.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower.find("locked") != std::string::npos;
}

bool is_damaged_code(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// SQLITE_BUSY and SQLITE_LOCKED are left out on purpose of the grouping: they mean another user of
// the file, not a file that refuses writes.
bool is_write_failure_code(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return true;
    default:
      return false;
  }
}

QString write_failure_reason(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL: return QStringLiteral("disk full");
    case SQLITE_READONLY: return QStringLiteral("the data folder is read-only");
    case SQLITE_CANTOPEN: return QStringLiteral("the file cannot be opened");
    case SQLITE_PERM: return QStringLiteral("access denied");
    case SQLITE_IOERR: return QStringLiteral("disk I/O error");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return QStringLiteral("the file is damaged");
    default: return QString::fromUtf8(sqlite3_errstr(code));
  }
}

// The code alone does not tell a read-only file from a read-only folder, so a temporary file is
// created beside the database. If that fails, the folder is blamed; if it works, SQLITE_READONLY
// must concern the file itself, and the other two codes keep their general text.
QString write_failure_reason(int code, const QString& db_path) {
  const int primary = code & 0xff;
  if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM) {
    // Only on a failure path: a probe file that is removed at once.
    QTemporaryFile probe(QFileInfo(db_path).absolutePath() + QStringLiteral("/.write-probe-XXXXXX"));
    if (!probe.open()) return QStringLiteral("the data folder is read-only");
    if (primary == SQLITE_READONLY) return QStringLiteral("the file is read-only");
  }
  return write_failure_reason(code);
}

// Run this before opening. A -wal or -shm file that its owner may not write can still block writes
// when the database file itself is writable. Such a file gets the database's own permissions; a
// read-only database is left as it is.
void align_journal_modes(const QString& db_path) {
  // The owner's mode bits, not access(): that answers yes to root whatever
  // the bits say.
  const QFileInfo db(db_path);
  if (!db.exists() || !db.permission(QFile::WriteOwner)) return;
  for (const char* suffix : {"-wal", "-shm"}) {
    const QString journal = db_path + QLatin1String(suffix);
    const QFileInfo info(journal);
    if (info.exists() && !info.permission(QFile::WriteOwner)) QFile::setPermissions(journal, db.permissions());
  }
}

QString result_text(int code) { return QString::fromUtf8(sqlite3_errstr(code)); }

void make_file_private(const QString& db_path) {
#ifndef _WIN32
  // These names are not plain file paths; going on would create a real file with that literal
  // name.
  if (db_path.isEmpty() || db_path == QLatin1String(":memory:") || db_path.startsWith(QLatin1String("file:"))) return;
  const QByteArray path = QFile::encodeName(db_path);
  // O_EXCL: a file made meanwhile by another connection is left to the
  // tightening below. An empty file is an empty database to SQLite.
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);  // whatever the umask
    ::close(fd);
    return;
  }
  // Reached when the file could not be newly created, usually because it exists. The -wal and -shm
  // files hold database content or its index, so they are tightened too.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const QByteArray file = path + suffix;
    struct stat st {};
    if (::stat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Drops all group and other bits and keeps the owner's: 0644 becomes 0600, and 0400 is left
    // untouched.
    if ((st.st_mode & 077) != 0) ::chmod(file.constData(), st.st_mode & 0700);
  }
#else
  (void)db_path;
#endif
}

// ---- Statement -------------------------------------------------------------

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// The source is left with null handles, so that only one object finalizes the statement.
Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

void Statement::fail(int rc, const char* what) const {
  throw SqliteError(make_message(db_, rc, what), rc, db_ ? sqlite3_extended_errcode(db_) : rc);
}

// SQLite answers SQLITE_RANGE for an index outside the statement's parameters, which count from 1,
// and SQLITE_MISUSE when the statement has been stepped but not reset.
void Statement::check_bind(int rc, int index) {
  if (rc != SQLITE_OK) fail(rc, "bind failed");
}

Statement& Statement::bind(int index, std::int64_t value) {
  check_bind(sqlite3_bind_int64(stmt_, index, value), index);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check_bind(sqlite3_bind_double(stmt_, index, value), index);
  return *this;
}

Statement& Statement::bind(int index, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 dies when this
  // method returns. A null QString is bound as empty text, not as NULL, so it satisfies a NOT NULL
  // column; use bind_null() for NULL.
  check_bind(sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                               SQLITE_TRANSIENT),
             index);
  return *this;
}

Statement& Statement::bind(int index, std::string_view utf8) {
  check_bind(sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()),
                               SQLITE_TRANSIENT),
             index);
  return *this;
}

Statement& Statement::bind_null(int index) {
  check_bind(sqlite3_bind_null(stmt_, index), index);
  return *this;
}

Statement& Statement::bind_value(int index, const Value& value) {
  // The overload is picked by the type the variant holds, so a new alternative in Value needs a
  // bind() that accepts it.
  std::visit([&](const auto& v) { bind(index, v); }, value);
  return *this;
}

Statement& Statement::bind_all(const Values& values) {
  // values[0] goes to parameter 1. Parameters beyond the end of the list keep whatever was bound
  // before.
  for (size_t i = 0; i < values.size(); ++i) bind_value(static_cast<int>(i) + 1, values[i]);
  return *this;
}

// True means a row is ready to read, false that the statement has finished. Column values belong
// to the current row and must be read before the next step.
bool Statement::step() {
  if (!stmt_) throw SqliteError("step on an empty statement", SQLITE_MISUSE, SQLITE_MISUSE);
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Reset so the statement can be reused; the error stays on the connection.
  const int ext = db_ ? sqlite3_extended_errcode(db_) : rc;
  // Code and message are collected before the reset, so they do not depend on what it does to the
  // connection's error state.
  const std::string msg = make_message(db_, rc, "statement failed");
  sqlite3_reset(stmt_);
  throw SqliteError(msg, rc, ext);
}

// Rows are discarded. Running to the end matters for writes, as a COMMIT can fail while a write
// statement is unfinished.
void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  // The result is ignored, since it only repeats the error of the last step, which step() has
  // thrown already. Bindings survive a reset; clear_bindings() sets them to NULL.
  if (stmt_) sqlite3_reset(stmt_);
}

void Statement::clear_bindings() {
  if (stmt_) sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

bool Statement::column_is_null(int col) const {
  // Ask this before reading the column as another type: after a conversion SQLite no longer
  // defines the type it reports.
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

std::int64_t Statement::column_int64(int col) const { return sqlite3_column_int64(stmt_, col); }

double Statement::column_double(int col) const { return sqlite3_column_double(stmt_, col); }

QString Statement::column_text(int col) const {
  // The text is fetched before its size, because that call may convert the value to UTF-8 and the
  // byte count must be that of the converted text. Passing the size keeps embedded zero bytes.
  // NULL gives a null QString, empty text a non-null one.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  const int size = sqlite3_column_bytes(stmt_, col);
  return data ? QString::fromUtf8(data, size) : QString();
}

std::string Statement::column_utf8(int col) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  const int size = sqlite3_column_bytes(stmt_, col);
  return data ? std::string(data, static_cast<size_t>(size)) : std::string();
}

QString Statement::column_name(int col) const {
  const char* name = sqlite3_column_name(stmt_, col);
  return name ? QString::fromUtf8(name) : QString();
}

// ---- Database --------------------------------------------------------------

int Database::flags_read_write_create() {
  // FULLMUTEX makes SQLite serialize calls on the connection; it does not keep the statements of
  // two threads out of each other's transactions.
  return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
}

int Database::flags_read_only() { return SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX; }

Database::Database(const QString& path, int flags) { open(path, flags); }

Database::~Database() { close(); }

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
  // Without this check a self-move would close the connection it is meant to keep.
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

void Database::fail(int rc, std::string_view what) const {
  throw SqliteError(make_message(db_, rc, what), rc, db_ ? sqlite3_extended_errcode(db_) : rc);
}

void Database::require_open() const {
  // SQLITE_MISUSE keeps a closed connection out of the write failure group.
  if (!db_) throw SqliteError("database connection is closed", SQLITE_MISUSE, SQLITE_MISUSE);
}

// An earlier connection is closed first, and db_ is set only on success, so a failed open leaves
// the object closed.
void Database::open(const QString& path, int flags) {
  close();
  // Must come before sqlite3_open_v2, which would otherwise create the file with its default
  // permissions.
  if ((flags & SQLITE_OPEN_CREATE) != 0) make_file_private(path);
  sqlite3* handle = nullptr;
  const QByteArray utf8 = path.toUtf8();
  const int rc = sqlite3_open_v2(utf8.constData(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string msg = make_message(handle, rc, "cannot open database");
    const int ext = handle ? sqlite3_extended_errcode(handle) : rc;
    // SQLite usually returns a handle even when opening fails. It carries the error text and must
    // still be closed.
    if (handle) sqlite3_close_v2(handle);
    throw SqliteError(msg, rc, ext);
  }
  sqlite3_extended_result_codes(handle, 1);
  db_ = handle;
}

void Database::close() noexcept {
  if (!db_) return;
  // close_v2 defers the real close until outstanding statements are finalized.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Useful after a read-write open too, since SQLite falls back to read-only when the file is
// write-protected.
bool Database::is_read_only() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

void Database::set_busy_timeout(int milliseconds) {
  require_open();
  const int rc = sqlite3_busy_timeout(db_, milliseconds);
  if (rc != SQLITE_OK) fail(rc, "busy timeout");
}

void Database::exec(std::string_view sql) {
  require_open();
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = "exec failed: ";
    msg += err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw SqliteError(msg, rc, sqlite3_extended_errcode(db_));
  }
  sqlite3_free(err);
}

QString Database::pragma(std::string_view name, std::string_view value) {
  std::string sql = "PRAGMA ";
  sql += name;
  if (!value.empty()) {
    sql += " = ";
    sql += value;
  }
  Statement st = prepare(sql);
  QString result;
  if (st.step()) result = st.column_text(0);
  while (st.step()) {
  }
  return result;
}

Statement Database::prepare(std::string_view sql) {
  require_open();
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in the text is compiled. Blank text yields no error but an empty
  // Statement, whose step() throws.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    fail(rc, "prepare failed");
  }
  return Statement(db_, stmt);
}

std::int64_t Database::last_insert_rowid() const {
  require_open();
  return sqlite3_last_insert_rowid(db_);
}

int Database::changes() const {
  require_open();
  return sqlite3_changes(db_);
}

bool Database::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

// Gives false inside a transaction, where a checkpoint cannot run, and when other connections
// still hold the log after the wait. On success in WAL mode the -wal file is cut to zero bytes.
bool Database::checkpoint_truncate(int wait_ms) noexcept {
  if (!db_ || in_transaction()) return false;
  int before_ms = 0;
  try {
    before_ms = pragma("busy_timeout").toInt();
  } catch (...) {
    before_ms = 0;
  }
  // A short wait of its own: the caller may be the GUI thread.
  sqlite3_busy_timeout(db_, std::max(0, wait_ms));
  const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  // Puts back the connection's earlier time-out, such as the 5000 ms a caller set at opening.
  sqlite3_busy_timeout(db_, before_ms);
  return rc == SQLITE_OK;
}

// ---- SecureDelete ----------------------------------------------------------

SecureDelete::SecureDelete(Database& db) noexcept : db_(db) {
  // The old setting is read before the new one is made. If that read fails, before_ stays empty
  // and the destructor changes nothing.
  try {
    before_ = db_.pragma("secure_delete").trimmed();
    db_.pragma("secure_delete", "ON");
  } catch (...) {
  }
}

SecureDelete::~SecureDelete() {
  if (before_ != QLatin1String("0") && before_ != QLatin1String("1") && before_ != QLatin1String("2")) return;
  try {
    // The value 2 has to be written as FAST, because SQLite takes a numeric 2 as plain ON.
    db_.pragma("secure_delete", before_ == QLatin1String("2") ? "FAST" : before_.toStdString());
  } catch (...) {
  }
}

// ---- Transaction -----------------------------------------------------------

Transaction::Transaction(Database& db, Mode mode) : db_(db) {
  // Deferred takes no lock until the first access, while Immediate claims the write lock here, so
  // a busy file shows up before any work is done. If BEGIN throws, the destructor does not run and
  // nothing needs undoing.
  switch (mode) {
    case Mode::Deferred: db_.exec("BEGIN"); break;
    case Mode::Immediate: db_.exec("BEGIN IMMEDIATE"); break;
    case Mode::Exclusive: db_.exec("BEGIN EXCLUSIVE"); break;
  }
  active_ = true;
}

Transaction::~Transaction() { rollback(); }

void Transaction::commit() {
  if (!active_) return;
  // If COMMIT throws, active_ stays true, so the destructor still rolls back.
  db_.exec("COMMIT");
  active_ = false;
}

void Transaction::rollback() noexcept {
  if (!active_) return;
  active_ = false;
  // Some failures (I/O, full disk) already ended the transaction.
  if (db_.in_transaction()) {
    // This also runs during unwinding, from a noexcept method, where an escaping exception would
    // end the program.
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

}  // namespace orvanta::sqlite
