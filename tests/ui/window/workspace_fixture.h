#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

#include "ui/window/main_window_fixture.h"

namespace orvanta {
class ChartPanel;
class WindowWorkspace;
}  // namespace orvanta

namespace orvanta::test {

// Calls the workspace made into the other areas, in order.
struct LinkLog {
  struct Load {
    int slot;
    QString reason;
    bool operator==(const Load&) const = default;
  };
  struct Pair {
    int slot;
    QString symbol;
    QString tf;
    bool operator==(const Pair&) const = default;
  };
  std::vector<Load> loads;
  std::vector<Pair> remembered;
  std::vector<Pair> guards;
  QStringList dock_selections;
  QStringList alert_refreshes;
  std::vector<int> chart_flushes;
};

// One row of the charts table.
struct ChartRow {
  QString symbol;
  QString tf;
  bool sync_tools_enabled = true;
  bool operator==(const ChartRow&) const = default;
};

// A splitter of the workspace: its orientation and the slots of its panels.
struct SplitterShape {
  Qt::Orientation orientation;
  std::vector<int> panel_slots;
  bool operator==(const SplitterShape&) const = default;
};

// The main window with helpers for layouts: stored plans, the charts table,
// the shape of the workspace and a log of the workspace's outward calls.
class WorkspaceTest : public MainWindowTest {
 protected:
  // A stored plan with its saved slots (slot -> (symbol, tf)).
  // A fresh, empty store in place of the current one (the window goes first).
  void reset_store();
  std::int64_t add_plan(const QString& name, const QString& layout_code,
                        const std::map<int, std::pair<QString, QString>>& saved = {});
  // A plan slot row as a damaged or foreign file may hold it (blank values
  // the store's own writer refuses).
  void write_raw_plan_chart(std::int64_t plan_id, int slot, const QString& symbol, const QString& tf);
  void write_raw_plan_priority(std::int64_t plan_id, std::int64_t priority);
  std::optional<ChartRow> chart_row(std::int64_t chart_id);
  // Replaces the loading, guard, dock, alert and flush links of the window's
  // workspace by recorders. Remembered pairs are still kept by the window.
  void record_links(MainWindow& w);
  // The splitters of the current container in layout order.
  std::vector<SplitterShape> splitter_shape(MainWindow& w);
  QList<ChartPanel*>& panels(MainWindow& w);
  // Runs pending deferred deletions.
  static void run_deferred_deletes();
  // (symbol, timeframe) of every open panel in slot order.
  std::vector<std::pair<QString, QString>> panel_pairs(MainWindow& w);
  QString first_active_symbol(MainWindow& w);

  LinkLog log_;
};

}  // namespace orvanta::test
