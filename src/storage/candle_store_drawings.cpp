// CandleStore: drawing rows with soft deletion.
//
// Drawing operations never report failures: writes end silently (rolled back,
// so the table stays as it was) and reads give empty results.

#include "storage/candle_store.h"
#include "storage/candle_store_internal.h"

namespace orvanta {

using namespace candle_store_detail;

namespace {

// Trims the ids and drops blank ones, so a list of nothing but blanks comes back empty and the
// callers return before they open a transaction. Order and duplicates stay: a repeated id merely
// runs its UPDATE twice.
QStringList clean_ids(const QStringList& ids) {
  QStringList out;
  for (const QString& id : ids) {
    const QString t = id.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

// isEmpty() holds for null and for zero-length text, so both become "{}". Other text passes
// through without a check that it is valid JSON.
QString json_or_empty_object(const QString& text) {
  return text.isEmpty() ? QStringLiteral("{}") : text;
}

// Deleted rows of one symbol, newest deletion first.
#define DELETED_NEWEST_FIRST " ORDER BY deleted_at DESC, rowid DESC"

}  // namespace

// One transaction covers the batch, so either all rows are stored or none. A known id is updated
// in place and keeps its rowid and created_at. Values are bound as given, while the reads look a
// symbol up trimmed and upper-cased, so callers must hand it over in that form.
void CandleStore::upsert_drawings_batch(const std::vector<DrawingRow>& rows) {
  if (rows.empty()) return;
  try {
    _write([&](sqlite::Database& db) {
      // Writing a deleted id again makes it active again.
      sqlite::Statement st = db.prepare(
          "INSERT INTO drawings (drawing_id, symbol, type, owner_chart_id, points_json, props_json,"
          " deleted_at, created_at, updated_at)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, " ORVANTA_SQL_NOW ", " ORVANTA_SQL_NOW ")"
          " ON CONFLICT(drawing_id) DO UPDATE SET symbol = excluded.symbol, type = excluded.type,"
          " owner_chart_id = excluded.owner_chart_id, points_json = excluded.points_json,"
          " props_json = excluded.props_json, deleted_at = NULL, updated_at = " ORVANTA_SQL_NOW);
      for (const DrawingRow& r : rows) {
        st.bind(1, r.drawing_id).bind(2, r.symbol).bind(3, r.type).bind(4, r.owner_chart_id);
        st.bind(5, r.points_json).bind(6, r.props_json);
        st.run();
        // Rewinds the statement for the next row; SQLite refuses new values on a statement that is
        // still in the middle of a run.
        st.reset();
      }
    });
  } catch (const std::exception&) {
    // A row whose chart has no `charts` row fails the whole batch.
  }
}

// An id is marked only if its row also belongs to this symbol and chart; an id of another chart
// matches nothing and is passed over without an error.
void CandleStore::soft_delete_drawings(const QString& symbol, std::int64_t owner_chart_id,
                                       const QStringList& drawing_ids) {
  const QString sym = norm_upper(symbol);
  const QStringList ids = clean_ids(drawing_ids);
  if (sym.isEmpty() || owner_chart_id < 1 || ids.isEmpty()) return;
  try {
    _write([&](sqlite::Database& db) {
      // The `deleted_at IS NULL` condition keeps the first deletion time of a row that is already
      // deleted. Without it a repeated call would move the row to the front of the newest-first
      // order.
      sqlite::Statement st = db.prepare(
          "UPDATE drawings SET deleted_at = " ORVANTA_SQL_NOW ", updated_at = " ORVANTA_SQL_NOW
          " WHERE drawing_id = ?1 AND symbol = ?2 AND owner_chart_id = ?3 AND deleted_at IS NULL");
      for (const QString& id : ids) {
        st.bind(1, id).bind(2, sym).bind(3, owner_chart_id);
        st.run();
        st.reset();
      }
    });
  } catch (const std::exception&) {
  }
}

// Goes by id alone, whatever symbol or chart the row belongs to. Rows already deleted keep their
// deletion time here too.
void CandleStore::soft_delete_drawing_ids(const QStringList& drawing_ids) {
  const QStringList ids = clean_ids(drawing_ids);
  if (ids.isEmpty()) return;
  try {
    _write([&](sqlite::Database& db) {
      sqlite::Statement st = db.prepare(
          "UPDATE drawings SET deleted_at = " ORVANTA_SQL_NOW ", updated_at = " ORVANTA_SQL_NOW
          " WHERE drawing_id = ?1 AND deleted_at IS NULL");
      for (const QString& id : ids) {
        st.bind(1, id);
        st.run();
        st.reset();
      }
    });
  } catch (const std::exception&) {
  }
}

// Has no condition on deleted_at, so an id that is already active is written as well and gets a
// new updated_at. That moves it to the end of the active lists, which are sorted by updated_at.
// Purged ids match no row and stay gone.
void CandleStore::restore_drawing_ids(const QStringList& drawing_ids) {
  const QStringList ids = clean_ids(drawing_ids);
  if (ids.isEmpty()) return;
  try {
    _write([&](sqlite::Database& db) {
      sqlite::Statement st = db.prepare(
          "UPDATE drawings SET deleted_at = NULL, updated_at = " ORVANTA_SQL_NOW " WHERE drawing_id = ?1");
      for (const QString& id : ids) {
        st.bind(1, id);
        st.run();
        st.reset();
      }
    });
  } catch (const std::exception&) {
  }
}

// Finds active and deleted rows alike; deleted_at tells them apart. A blank id, an unknown id and
// a failed read all give nullopt, so the caller cannot tell these cases from one another.
std::optional<DrawingRow> CandleStore::get_drawing_row(const QString& drawing_id) {
  const QString id = drawing_id.trimmed();
  if (id.isEmpty()) return std::nullopt;
  try {
    return _read([&](sqlite::Database& db) -> std::optional<DrawingRow> {
      sqlite::Statement st = db.prepare(
          "SELECT drawing_id, symbol, type, owner_chart_id, points_json, props_json, deleted_at"
          " FROM drawings WHERE drawing_id = ?1");
      st.bind(1, id);
      if (!st.step()) return std::nullopt;
      DrawingRow r;
      r.drawing_id = st.column_text(0);
      r.symbol = st.column_text(1);
      r.type = st.column_text(2);
      r.owner_chart_id = st.column_is_null(3) ? 0 : st.column_int64(3);
      r.points_json = json_or_empty_object(st.column_text(4));
      r.props_json = json_or_empty_object(st.column_text(5));
      r.deleted_at = optional_int(st, 6);
      // Turns a null QString into an empty one, so isNull() is false for the type handed out.
      // Unlike read_active, this read puts no "shape" in place of an empty type.
      if (r.type.isNull()) r.type = QString("");
      return r;
    });
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Gives the ids in the order in which purge_deleted_drawings keeps them. Deletion times are whole
// seconds, so rows deleted within the same second are ordered by rowid, higher first.
QStringList CandleStore::get_recent_deleted_drawing_ids(const QString& symbol, std::int64_t limit) {
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty()) return {};
  // Zero and negative limits mean 100, not "none" and not "all".
  const std::int64_t n = limit <= 0 ? 100 : limit;
  try {
    return _read([&](sqlite::Database& db) {
      QStringList ids;
      sqlite::Statement st = db.prepare(
          "SELECT drawing_id FROM drawings WHERE symbol = ?1 AND deleted_at IS NOT NULL"
          DELETED_NEWEST_FIRST " LIMIT ?2");
      st.bind(1, sym).bind(2, n);
      while (st.step()) ids << st.column_text(0);
      return ids;
    });
  } catch (const std::exception&) {
    return {};
  }
}

// Removes deleted rows of the symbol for good, across all its charts, apart from the newest ones.
// Active rows are neither counted nor touched.
void CandleStore::purge_deleted_drawings(const QString& symbol, std::int64_t keep_last) {
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty()) return;
  // As with the limit above, 0 does not mean "keep nothing": it keeps 100. With 130 deleted rows,
  // a call with 0 removes the 30 oldest deletions.
  const std::int64_t keep = keep_last <= 0 ? 100 : keep_last;
  try {
    _write([&](sqlite::Database& db) {
      // The inner SELECT picks the rows to keep and the DELETE takes the other deleted ones. Both
      // need the same symbol and deleted_at conditions; a looser inner one would let active rows
      // use up the kept places.
      sqlite::Statement st = db.prepare(
          "DELETE FROM drawings WHERE symbol = ?1 AND deleted_at IS NOT NULL AND rowid NOT IN ("
          " SELECT rowid FROM drawings WHERE symbol = ?1 AND deleted_at IS NOT NULL"
          DELETED_NEWEST_FIRST " LIMIT ?2)");
      st.bind(1, sym).bind(2, keep);
      st.run();
    });
  } catch (const std::exception&) {
  }
}

QStringList CandleStore::get_active_drawing_ids(const QString& symbol, std::int64_t owner_chart_id) {
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty() || owner_chart_id < 1) return {};
  try {
    return _read([&](sqlite::Database& db) {
      QStringList ids;
      sqlite::Statement st = db.prepare(
          "SELECT drawing_id FROM drawings WHERE symbol = ?1 AND owner_chart_id = ?2 AND deleted_at IS NULL");
      st.bind(1, sym).bind(2, owner_chart_id);
      while (st.step()) {
        const QString id = st.column_text(0);
        if (!id.isEmpty()) ids << id;
      }
      return ids;
    });
  } catch (const std::exception&) {
    return {};
  }
}

namespace {

// Reads by position, so both callers must select drawing_id, type, owner_chart_id, points_json,
// props_json, symbol in this order. deleted_at stays unset, as the queries let through active rows
// only.
std::vector<DrawingRow> read_active(sqlite::Statement& st) {
  std::vector<DrawingRow> rows;
  while (st.step()) {
    DrawingRow r;
    r.drawing_id = st.column_text(0);
    if (r.drawing_id.isEmpty()) continue;
    r.type = st.column_text(1);
    if (r.type.isEmpty()) r.type = QStringLiteral("shape");
    r.owner_chart_id = st.column_is_null(2) ? 0 : st.column_int64(2);
    r.points_json = json_or_empty_object(st.column_text(3));
    r.props_json = json_or_empty_object(st.column_text(4));
    r.symbol = st.column_text(5);
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace

// Oldest change first, so a drawing that was just written comes last; rowid settles equal seconds.
std::vector<DrawingRow> CandleStore::get_active_drawings(const QString& symbol, std::int64_t owner_chart_id) {
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty() || owner_chart_id < 1) return {};
  try {
    return _read([&](sqlite::Database& db) {
      sqlite::Statement st = db.prepare(
          "SELECT drawing_id, type, owner_chart_id, points_json, props_json, symbol FROM drawings"
          " WHERE symbol = ?1 AND owner_chart_id = ?2 AND deleted_at IS NULL ORDER BY updated_at, rowid");
      st.bind(1, sym).bind(2, owner_chart_id);
      return read_active(st);
    });
  } catch (const std::exception&) {
    return {};
  }
}

// Covers all charts of the symbol, including rows whose owner is NULL, which come back with
// owner_chart_id 0.
std::vector<DrawingRow> CandleStore::get_active_drawings_for_symbol(const QString& symbol) {
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty()) return {};
  try {
    return _read([&](sqlite::Database& db) {
      sqlite::Statement st = db.prepare(
          "SELECT drawing_id, type, owner_chart_id, points_json, props_json, symbol FROM drawings"
          " WHERE symbol = ?1 AND deleted_at IS NULL ORDER BY updated_at, rowid");
      st.bind(1, sym);
      return read_active(st);
    });
  } catch (const std::exception&) {
    return {};
  }
}

// LIMIT 1 ends the search at the first match, so step() alone is the answer. False can also mean
// that the read failed.
bool CandleStore::has_any_active_drawings(const QString& symbol) {
  const QString sym = norm_upper(symbol);
  if (sym.isEmpty()) return false;
  try {
    return _read([&](sqlite::Database& db) {
      sqlite::Statement st =
          db.prepare("SELECT 1 FROM drawings WHERE symbol = ?1 AND deleted_at IS NULL LIMIT 1");
      st.bind(1, sym);
      return st.step();
    });
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace orvanta
