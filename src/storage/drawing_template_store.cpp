/*
 * Maps text calls onto two SQLite tables, one of named templates and one of last-used settings,
 * and answers in JSON text. Writes follow one path: normalise and check the arguments, reopen the
 * connection if it was dropped, run one statement in a transaction, then tell the failure monitor
 * how it went. A refused write closes the connection, which is why calls that reach the database
 * begin with _ensure_open(). Writes turn database errors into an "ok": false result, whereas
 * listTemplates throws and getLastSettings falls back to an empty object.
 */
#include "storage/drawing_template_store.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/json_text.h"
#include "core/store_error.h"
#include "core/write_failure_monitor.h"

namespace orvanta {

namespace {

// The upserts below depend on these keys: ON CONFLICT (tool, mode, name) needs the unique index
// and ON CONFLICT (tool, mode) needs the primary key, or the statements fail to prepare. strftime
// gives text, hence the casts to INTEGER.
constexpr const char* SCHEMA_SQL =
    "CREATE TABLE IF NOT EXISTS tool_templates ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " tool TEXT NOT NULL,"
    " mode TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " settings_json TEXT NOT NULL,"
    " created_at INTEGER NOT NULL DEFAULT (CAST(strftime('%s','now') AS INTEGER))"
    ");"
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_tool_templates_unique"
    " ON tool_templates (tool, mode, name);"
    "CREATE TABLE IF NOT EXISTS tool_last_settings ("
    " tool TEXT NOT NULL,"
    " mode TEXT NOT NULL,"
    " settings_json TEXT NOT NULL,"
    " updated_at INTEGER NOT NULL DEFAULT (CAST(strftime('%s','now') AS INTEGER)),"
    " PRIMARY KEY (tool, mode)"
    ");";

QString norm_tool(const QString& tool) { return tool.trimmed().toLower(); }

// Anything that is not "light" lands on "dark", so " LIGHT " gives "light" while "" and "auto"
// give "dark". Reads and writes must both go through here to hit the same rows.
QString norm_mode(const QString& mode) {
  return mode.trimmed().toLower() == QLatin1String("light") ? QStringLiteral("light")
                                                            : QStringLiteral("dark");
}

constexpr const char* WRITE_KIND = "the drawing templates";

// Accepts more than settings_object() gives back: "[1,2]" passes here and is stored, yet reads
// back as {}.
bool settings_valid(const QString& text) { return text.isEmpty() || json_parse(text).has_value(); }

// Stored settings as they are handed back: only a JSON object counts.
Json settings_object(const QString& stored) {
  if (auto parsed = json_parse(stored); parsed && parsed->is_object()) return *parsed;
  return Json::object();
}

QString text_of(const Json& value) { return QString::fromStdString(json_ordinary(value)); }

QString ok_result() { return text_of(Json{{"ok", true}}); }
QString fail_result() { return text_of(Json{{"ok", false}}); }
QString error_result(const char* code) { return text_of(Json{{"ok", false}, {"error", code}}); }

// Text ids must spell a whole number (blanks around it allowed).
std::optional<std::int64_t> read_id(const QString& text) {
  // Base 10 is fixed, so " 12 " gives 12, while "0x10", "1.5", blank text and numbers beyond 64
  // bits give nullopt.
  bool ok = false;
  const std::int64_t n = text.trimmed().toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace

const char* ToolThemeBridge::schema_sql() { return SCHEMA_SQL; }

void ToolThemeBridge::_connect() {
  db_.open(db_path_);
  db_.set_busy_timeout(5000);
  db_.pragma("journal_mode", "WAL");
  db_.pragma("synchronous", "NORMAL");
  db_.pragma("foreign_keys", "ON");
}

// Leaves the connection closed when reopening fails. The caller's next database call then throws
// with SQLITE_MISUSE, which is not a write failure code, so the same trouble is not reported
// twice.
void ToolThemeBridge::_ensure_open() {
  if (db_.is_open()) return;
  sqlite::align_journal_modes(db_path_);
  try {
    _connect();
  } catch (const sqlite::SqliteError& e) {
    _write_failed(e);
    db_.close();  // the call that follows fails with a result
  }
}

// Codes outside the write failure group, such as SQLITE_BUSY, return early: nothing is reported
// and the connection stays open. Callers run this from a catch block, when unwinding has already
// finalized the statement and rolled back the transaction, so closing cuts off no work in
// progress.
void ToolThemeBridge::_write_failed(const std::exception& e) {
  const auto* sql = dynamic_cast<const sqlite::SqliteError*>(&e);
  if (!sql || !sqlite::is_write_failure_code(sql->code())) return;
  WriteFailureMonitor::instance().failed(QString::fromLatin1(WRITE_KIND),
                                         sqlite::write_failure_reason(sql->code(), db_path_));
  db_.close();
}

void ToolThemeBridge::_write_succeeded() {
  WriteFailureMonitor::instance().succeeded(QString::fromLatin1(WRITE_KIND));
}

ToolThemeBridge::ToolThemeBridge(const QString& db_path) : db_path_(db_path) {
  // SQLite creates a missing file but not a missing folder.
  QDir().mkpath(QFileInfo(db_path_).absolutePath());
  try {
    _connect();
  } catch (const sqlite::SqliteError& e) {
    db_.close();
    // A file that opens but takes no writes (a read-only file or folder) is
    // reported and tried again by the next call.
    if ((e.code() & 0xff) == SQLITE_READONLY) {
      _write_failed(e);
      return;
    }
    // The locked flag travels along so that a caller can tell a busy file from one that cannot be
    // opened.
    throw StoreError(std::string("cannot open template store: ") + e.what(), e.is_locked());
  }
  // One transaction, so the tables and the index appear together or not at all.
  try {
    sqlite::Transaction tx(db_);
    db_.exec(SCHEMA_SQL);
    tx.commit();
  } catch (const std::exception&) {
    // The main store creates the same tables; the calls report any trouble.
  }
}

ToolThemeBridge::~ToolThemeBridge() { db_.close(); }

// A failure part-way through the rows throws, so a shortened list is not returned. A row whose
// settings are not a JSON object is still listed, with {} as its settings.
QString ToolThemeBridge::listTemplates(const QString& tool, const QString& mode) {
  Json out = Json::array();
  _ensure_open();
  try {
    sqlite::Statement st = db_.prepare(
        "SELECT id, name, settings_json FROM tool_templates"
        " WHERE tool = ?1 AND mode = ?2 ORDER BY name ASC, id ASC");
    st.bind(1, norm_tool(tool)).bind(2, norm_mode(mode));
    while (st.step()) {
      out.push_back(Json{{"id", st.column_int64(0)},
                         {"name", st.column_utf8(1)},
                         {"settings", settings_object(st.column_text(2))}});
    }
  } catch (const sqlite::SqliteError& e) {
    throw StoreError(std::string("listing templates failed: ") + e.what(), e.is_locked());
  }
  return text_of(out);
}

QString ToolThemeBridge::saveTemplate(const QString& tool, const QString& mode, const QString& name,
                                      const QString& settings_json) {
  const QString k = norm_tool(tool);
  const QString m = norm_mode(mode);
  const QString n = name.trimmed();
  if (k.isEmpty() || n.isEmpty()) return error_result("invalid");
  if (!settings_valid(settings_json)) return error_result("bad_json");
  _ensure_open();
  try {
    {
      // The inner block finalizes the upsert and ends the transaction before the id is looked up.
      sqlite::Transaction tx(db_);
      // An update in place keeps the row's id and created_at.
      sqlite::Statement up = db_.prepare(
          "INSERT INTO tool_templates (tool, mode, name, settings_json) VALUES (?1, ?2, ?3, ?4)"
          " ON CONFLICT (tool, mode, name) DO UPDATE SET settings_json = excluded.settings_json");
      up.bind(1, k).bind(2, m).bind(3, n).bind(4, settings_json);
      up.run();
      tx.commit();
    }
    _write_succeeded();
    // The id is selected rather than taken from last_insert_rowid(), which does not move when the
    // upsert only updates an existing row.
    sqlite::Statement look = db_.prepare(
        "SELECT id FROM tool_templates WHERE tool = ?1 AND mode = ?2 AND name = ?3");
    look.bind(1, k).bind(2, m).bind(3, n);
    // Stays null if the row is gone by now, for example deleted through another connection after
    // the commit.
    Json id = nullptr;
    if (look.step()) id = look.column_int64(0);
    return text_of(Json{{"ok", true}, {"id", id}});
  } catch (const std::exception& e) {
    _write_failed(e);
    return error_result("db");
  }
}

QString ToolThemeBridge::updateTemplate(qint64 template_id, const QString& settings_json) {
  return update_template(template_id, settings_json);
}

QString ToolThemeBridge::updateTemplate(const QString& template_id, const QString& settings_json) {
  return update_template(read_id(template_id), settings_json);
}

QString ToolThemeBridge::deleteTemplate(qint64 template_id) { return delete_template(template_id); }

QString ToolThemeBridge::deleteTemplate(const QString& template_id) {
  return delete_template(read_id(template_id));
}

QString ToolThemeBridge::update_template(std::optional<std::int64_t> id, const QString& settings_json) {
  // Stricter than delete_template(): an id of -1 is "invalid" here, but there it simply matches no
  // row and gives ok.
  if (!id || *id <= 0) return error_result("invalid");
  if (!settings_valid(settings_json)) return error_result("bad_json");
  _ensure_open();
  try {
    sqlite::Transaction tx(db_);
    sqlite::Statement st = db_.prepare("UPDATE tool_templates SET settings_json = ?1 WHERE id = ?2");
    st.bind(1, settings_json).bind(2, *id);
    // run() steps to the end, so no write is pending at the commit. The statement is declared
    // after the transaction and is therefore destroyed before it, also when an exception unwinds
    // the block.
    st.run();
    tx.commit();
    _write_succeeded();
    return ok_result();
  } catch (const std::exception& e) {
    _write_failed(e);
    return error_result("db");
  }
}

QString ToolThemeBridge::delete_template(std::optional<std::int64_t> id) {
  if (!id) return fail_result();
  _ensure_open();
  try {
    sqlite::Transaction tx(db_);
    sqlite::Statement st = db_.prepare("DELETE FROM tool_templates WHERE id = ?1");
    st.bind(1, *id);
    st.run();
    tx.commit();
    _write_succeeded();
    return ok_result();
  } catch (const std::exception& e) {
    _write_failed(e);
    return fail_result();
  }
}

// Failures are swallowed without going through _write_failed(), so a failed read neither reports
// anything nor drops the connection.
QString ToolThemeBridge::getLastSettings(const QString& tool, const QString& mode) {
  const QString k = norm_tool(tool);
  if (k.isEmpty()) return text_of(Json::object());
  _ensure_open();
  try {
    sqlite::Statement st =
        db_.prepare("SELECT settings_json FROM tool_last_settings WHERE tool = ?1 AND mode = ?2");
    st.bind(1, k).bind(2, norm_mode(mode));
    if (st.step()) return text_of(settings_object(st.column_text(0)));
  } catch (const std::exception&) {
  }
  return text_of(Json::object());
}

QString ToolThemeBridge::setLastSettings(const QString& tool, const QString& mode,
                                         const QString& settings_json) {
  // The settings are checked before the kind here, unlike saveTemplate.
  if (!settings_valid(settings_json)) return error_result("bad_json");
  const QString k = norm_tool(tool);
  if (k.isEmpty()) return error_result("invalid");
  _ensure_open();
  try {
    sqlite::Transaction tx(db_);
    // updated_at is set explicitly in the conflict branch because a column default applies only to
    // inserted rows.
    sqlite::Statement st = db_.prepare(
        "INSERT INTO tool_last_settings (tool, mode, settings_json) VALUES (?1, ?2, ?3)"
        " ON CONFLICT (tool, mode) DO UPDATE SET settings_json = excluded.settings_json,"
        " updated_at = CAST(strftime('%s','now') AS INTEGER)");
    st.bind(1, k).bind(2, norm_mode(mode)).bind(3, settings_json);
    st.run();
    tx.commit();
    _write_succeeded();
    return ok_result();
  } catch (const std::exception& e) {
    _write_failed(e);
    return error_result("db");
  }
}

// Clearing a pair that has no row also gives ok, since a DELETE that matches nothing succeeds.
QString ToolThemeBridge::clearLastSettings(const QString& tool, const QString& mode) {
  const QString k = norm_tool(tool);
  if (k.isEmpty()) return error_result("invalid");
  _ensure_open();
  try {
    sqlite::Transaction tx(db_);
    sqlite::Statement st = db_.prepare("DELETE FROM tool_last_settings WHERE tool = ?1 AND mode = ?2");
    st.bind(1, k).bind(2, norm_mode(mode));
    st.run();
    tx.commit();
    _write_succeeded();
    return ok_result();
  } catch (const std::exception& e) {
    _write_failed(e);
    return fail_result();
  }
}

}  // namespace orvanta
