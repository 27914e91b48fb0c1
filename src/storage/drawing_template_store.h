#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "storage/sqlite_db.h"

namespace orvanta {

// Named drawing styles per tool kind and look ("light"/"dark"), and the last
// style used per tool kind and look. One object per chart view, with its own
// connection to the main database file and no lock: it is used only by its
// view, on the GUI thread. Failed writes of the file are reported as
// "the drawing templates" (core/write_failure_monitor.h). Every call takes and returns text (JSON in, JSON
// out with ", " / ": " separators and non-ASCII kept).
//
// Argument rules: a tool kind is trimmed and lower-cased; a mode is "light"
// when it reads "light" after trimming and lower-casing, else "dark"; a name
// is trimmed. A settings text is valid when empty or when it parses as any
// JSON value; it is stored exactly as given.
class ToolThemeBridge {
 public:
  // Creates the file's folder when missing and opens the connection (5 s
  // busy time-out, WAL, synchronous NORMAL, foreign keys on), then creates
  // the two tables and their index when missing; a failure there is ignored.
  // Throws orvanta::StoreError when the file cannot be opened; one that
  // opens but takes no writes is reported and opened again by the next call.
  explicit ToolThemeBridge(const QString& db_path);
  ~ToolThemeBridge();
  ToolThemeBridge(const ToolThemeBridge&) = delete;
  ToolThemeBridge& operator=(const ToolThemeBridge&) = delete;

  const QString& db_path() const { return db_path_; }

  // JSON array of {"id", "name", "settings"} in byte order of the name, then
  // by id. Throws orvanta::StoreError on a database failure: callers treat
  // that as an empty list.
  QString listTemplates(const QString& tool, const QString& mode);
  // {"ok": true, "id": n} or {"ok": false, "error": "invalid"|"bad_json"|"db"}.
  // Saving an existing name again replaces its settings and keeps its id and
  // created_at.
  QString saveTemplate(const QString& tool, const QString& mode, const QString& name,
                       const QString& settings_json);
  // An id not above 0, or text that does not spell a whole number, gives
  // "invalid". An unknown id still gives ok.
  QString updateTemplate(qint64 template_id, const QString& settings_json);
  QString updateTemplate(const QString& template_id, const QString& settings_json);
  // {"ok": true} (also for an unknown id) or {"ok": false}.
  QString deleteTemplate(qint64 template_id);
  QString deleteTemplate(const QString& template_id);
  // The stored JSON object, or "{}" (never set, unreadable, or a failure).
  QString getLastSettings(const QString& tool, const QString& mode);
  // {"ok": true} or {"ok": false, "error": "bad_json"|"invalid"|"db"}; the
  // settings are checked before the kind.
  QString setLastSettings(const QString& tool, const QString& mode, const QString& settings_json);
  // {"ok": true}, {"ok": false, "error": "invalid"} or {"ok": false}.
  QString clearLastSettings(const QString& tool, const QString& mode);

  // Create-if-missing statements of the two tables and the unique index, the
  // same definitions as the main store's schema.
  static const char* schema_sql();

 private:
  QString update_template(std::optional<std::int64_t> id, const QString& settings_json);
  QString delete_template(std::optional<std::int64_t> id);
  // Opens the connection again when a refused write dropped it.
  void _ensure_open();
  void _connect();
  // A write that failed: reported when the file takes no writes (full disk,
  // read-only file or folder), and the connection dropped so that the next
  // call opens it afresh (a connection that fell back to read-only stays so).
  void _write_failed(const std::exception& e);
  void _write_succeeded();

  QString db_path_;
  sqlite::Database db_;
};

// The name the storage layer's callers know the class by.
using DrawingTemplateStore = ToolThemeBridge;

}  // namespace orvanta
