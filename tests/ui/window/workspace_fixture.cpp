/*
 * Gives the workspace tests their means to seed the database, watch the outgoing links and
 * describe the panels on screen. The raw writers and the row reader open their own connection to
 * the store's file, so they work on the tables without passing through the store. The link
 * recorders append to the shared log, which a test can replace with an empty one at any time
 * without installing them again.
 */
#include "ui/window/workspace_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLayout>
#include <QSplitter>

#include "storage/sqlite_db.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {

// Order matters: the window goes before the store is closed, and the path is copied first because
// the store object is gone when the files are removed.
void WorkspaceTest::reset_store() {
  destroy_window();
  const QString path = store_->db_path;
  store_->close();
  store_.reset();
  // The empty suffix is the database itself, the others are SQLite's side files. A missing file
  // only makes remove return false, which is ignored.
  for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(path + suffix);
  store_ = std::make_unique<CandleStore>(path);
  log_ = LinkLog{};
}

// Slots absent from the map get no row, which is how tests set up gaps in a plan.
std::int64_t WorkspaceTest::add_plan(const QString& name, const QString& layout_code,
                                     const std::map<int, std::pair<QString, QString>>& saved) {
  const std::int64_t id = store_->create_plan(name, layout_code);
  for (const auto& [slot, pair] : saved) store_->set_plan_chart(id, slot, pair.first, pair.second);
  return id;
}

// Writes the symbol and timeframe exactly as given, replacing a row that conflicts with it.
void WorkspaceTest::write_raw_plan_chart(std::int64_t plan_id, int slot, const QString& symbol, const QString& tf) {
  sqlite::Database db;
  db.open(store_->db_path);
  sqlite::Statement st = db.prepare(
      "INSERT OR REPLACE INTO plan_charts (plan_id, slot, symbol, tf) VALUES (?1, ?2, ?3, ?4)");
  st.bind(1, plan_id).bind(2, slot).bind(3, symbol).bind(4, tf);
  st.run();
}

void WorkspaceTest::write_raw_plan_priority(std::int64_t plan_id, std::int64_t priority) {
  sqlite::Database db;
  db.open(store_->db_path);
  sqlite::Statement st = db.prepare("UPDATE plans SET priority = ?1 WHERE id = ?2");
  st.bind(1, priority).bind(2, plan_id);
  st.run();
}

// An absent row gives nullopt, which compares unequal to any expected ChartRow, so a check fails
// cleanly.
std::optional<ChartRow> WorkspaceTest::chart_row(std::int64_t chart_id) {
  sqlite::Database db;
  db.open(store_->db_path, sqlite::Database::flags_read_only());
  sqlite::Statement st = db.prepare("SELECT symbol, tf, sync_tools_enabled FROM charts WHERE chart_id = ?1");
  st.bind(1, chart_id);
  if (!st.step()) return std::nullopt;
  return ChartRow{st.column_text(0), st.column_text(1), st.column_int64(2) != 0};
}

// All the links set here are replaced outright except the pair memory, which is recorded and
// passed on. A second call on the same window would wrap the first recorder and log each pair
// twice.
void WorkspaceTest::record_links(MainWindow& w) {
  WorkspaceLinks& links = w.workspace().links;
  links.load_panel_data = [this](int slot, const QString& reason) { log_.loads.push_back({slot, reason}); };
  auto remember = links.remember_panel_symbol_pair;
  links.remember_panel_symbol_pair = [this, remember](int slot, const QString& symbol, const QString& tf) {
    log_.remembered.push_back({slot, symbol, tf});
    // Calling an empty std::function throws, so an unset link is skipped.
    if (remember) remember(slot, symbol, tf);
  };
  links.arm_symbol_change_reload = [this](int slot, const QString& symbol, const QString& tf) {
    log_.guards.push_back({slot, symbol, tf});
  };
  links.sync_symbol_dock_selection = [this](const QString& symbol) { log_.dock_selections << symbol; };
  links.refresh_price_alerts_for_symbol = [this](const QString& symbol) { log_.alert_refreshes << symbol; };
  links.schedule_chart_flush = [this](int chart_id) { log_.chart_flushes.push_back(chart_id); };
}

// Refers to the live list, which changes with each activation; copy the entries to keep the old
// panels.
QList<ChartPanel*>& WorkspaceTest::panels(MainWindow& w) { return w.workspace()._panels; }

std::vector<SplitterShape> WorkspaceTest::splitter_shape(MainWindow& w) {
  std::vector<SplitterShape> out;
  QWidget* container = w.workspace()._container.data();
  if (container == nullptr || container->layout() == nullptr) return out;
  const QList<ChartPanel*>& open = w.workspace()._panels;
  QLayout* layout = container->layout();
  for (int i = 0; i < layout->count(); ++i) {
    auto* splitter = qobject_cast<QSplitter*>(layout->itemAt(i)->widget());
    if (splitter == nullptr) continue;
    SplitterShape shape{splitter->orientation(), {}};
    for (int k = 0; k < splitter->count(); ++k) {
      // A child that is not an open panel shows up as -1, so it spoils the comparison instead of
      // being skipped.
      shape.panel_slots.push_back(static_cast<int>(open.indexOf(qobject_cast<ChartPanel*>(splitter->widget(k)))));
    }
    out.push_back(shape);
  }
  return out;
}

void WorkspaceTest::run_deferred_deletes() {
  // A null receiver means all objects. Only deferred deletes are delivered; other posted events
  // stay queued.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<std::pair<QString, QString>> WorkspaceTest::panel_pairs(MainWindow& w) {
  std::vector<std::pair<QString, QString>> out;
  for (ChartPanel* panel : w.workspace()._panels) out.emplace_back(panel->symbol(), panel->timeframe());
  return out;
}

QString WorkspaceTest::first_active_symbol(MainWindow& w) {
  // value(0) gives an empty string for an empty list, where indexing would be out of range.
  return w.workspace()._panel_symbols().value(0).trimmed().toUpper();
}

}  // namespace orvanta::test
