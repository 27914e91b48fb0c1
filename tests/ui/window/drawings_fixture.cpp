/*
 * Lets tests drive the window's drawings code with fake panels and then read what reached the
 * database. A test adds panels, emits a change as a panel would, and calls write_through() before
 * it looks at the stored rows, because changes are queued and written later. The rows are read
 * through a separate connection, so they show what is in the file and not what the window holds in
 * memory. The remaining helpers build shapes and take drawing payloads apart.
 */
#include "ui/window/drawings_fixture.h"

#include <QTest>

#include "storage/sqlite_db.h"
#include "ui/window/window_drawings.h"

namespace orvanta::test {

WindowDrawings& DrawingsTest::drawings() {
  WindowDrawings& d = window().drawings();
  // Installs the fake access on first use only; later calls find it by its type and keep it.
  if (dynamic_cast<FakeDrawingsPanels*>(&d.panels()) == nullptr) {
    d.set_panel_access(std::make_unique<FakeDrawingsPanels>(panels_, last_interacted_));
  }
  return d;
}

FakeDrawingsPanel& DrawingsTest::add_panel(const QString& symbol, const QString& timeframe, bool sync) {
  FakeDrawingsPanel panel;
  panel.symbol = symbol;
  panel.timeframe = timeframe;
  panel.sync = sync;
  panels_.push_back(panel);
  return panels_.back();
}

// The index is the panel's position in the order of add_panel() calls, and at() throws when there
// is no such panel. The symbol is passed separately, so it may differ from the panel's own.
void DrawingsTest::emit_change(int idx, const Json& shapes, const QString& symbol) {
  const Json payload{{"v", 2}, {"engine", "native"}, {"shapes", shapes}};
  drawings()._on_panel_drawings(idx, symbol, panels_.at(static_cast<size_t>(idx)).timeframe,
                                QString::fromStdString(json_compact(payload)));
}

void DrawingsTest::write_through() {
  WindowDrawings& d = drawings();
  // Pending changes must enter the queue first; an empty queue would otherwise end the wait before
  // they were written.
  d._shadow_flush_drawings_pending();
  ASSERT_TRUE(QTest::qWaitFor([&] { return d._shadow_drawings_queue->unfinished_tasks() == 0; }, 10000));
}

std::vector<StoredDrawing> DrawingsTest::stored_drawings(const QString& symbol) {
  sqlite::Database db;
  db.open(store_->db_path, sqlite::Database::flags_read_only());
  sqlite::Statement st = db.prepare(
      "SELECT drawing_id, symbol, type, owner_chart_id, points_json, props_json, deleted_at, updated_at"
      " FROM drawings WHERE ?1 = '' OR symbol = ?1 ORDER BY drawing_id");
  st.bind(1, symbol);
  std::vector<StoredDrawing> out;
  while (st.step()) {
    StoredDrawing row;
    row.drawing_id = st.column_text(0);
    row.symbol = st.column_text(1);
    row.type = st.column_text(2);
    row.owner_chart_id = st.column_int64(3);
    row.points_json = st.column_text(4);
    row.props_json = st.column_text(5);
    // Deleted drawings are returned too; deleted_at stays unset for a live one.
    if (!st.column_is_null(6)) row.deleted_at = st.column_int64(6);
    row.updated_at = st.column_int64(7);
    out.push_back(row);
  }
  return out;
}

std::optional<StoredDrawing> DrawingsTest::stored(const QString& id) {
  for (const StoredDrawing& row : stored_drawings())
    if (row.drawing_id == id) return row;
  return std::nullopt;
}

Json DrawingsTest::shapes_of(const QString& text) {
  const std::optional<Json> parsed = json_parse(text);
  // Unreadable text, a non-object or a missing key gives an empty array, so callers can loop
  // without checking.
  if (!parsed || !parsed->is_object() || !parsed->contains("shapes")) return Json::array();
  return (*parsed)["shapes"];
}

QStringList DrawingsTest::ids_of(const QString& text) {
  QStringList ids;
  for (const Json& shape : shapes_of(text))
    if (shape.is_object() && shape.contains("id")) ids.append(QString::fromStdString(shape["id"].get<std::string>()));
  return ids;
}

Json DrawingsTest::line(const QString& id, int src, double price) {
  // The second point is derived: a price of 1.10 gives p2 = 1.11, with t2 3600 after t1.
  return Json{{"id", id.toStdString()}, {"type", "trend"}, {"src", src},     {"t1", 1700000000},
              {"p1", price},            {"t2", 1700003600}, {"p2", price + 0.01}, {"locked", false},
              {"style", {{"color", "#2962ff"}, {"width", 2}}}};
}

Json DrawingsTest::auto_rr(const QString& id, int src, const QString& account_key) {
  return Json{{"id", id.toStdString()},
              {"type", "rr"},
              {"src", src},
              {"t1", 1700000000},
              {"p1", 1.1},
              {"t2", 1700003600},
              {"p2", 1.2},
              {"style", {{"tag", "auto_rr_snapshot"}, {"account_key", account_key.toStdString()}}}};
}

}  // namespace orvanta::test
