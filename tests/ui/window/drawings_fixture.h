#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/json_text.h"
#include "ui/window/drawings_panel_access.h"
#include "ui/window/workspace_fixture.h"

namespace orvanta {
class WindowDrawings;
}

namespace orvanta::test {

// An open chart panel as the drawings area sees it, with a view that records
// every drawings state it is given.
struct FakeDrawingsPanel {
  QString symbol;
  QString timeframe;
  bool sync = true;
  bool has_view = true;
  int chart_id = 0;  // 0: index + 1
  QStringList given;
  QString exported;    // the view's own drawings export
  QString view_state;  // the view's current view state
};

class FakeDrawingsPanels : public DrawingsPanelAccess {
 public:
  explicit FakeDrawingsPanels(std::deque<FakeDrawingsPanel>& panels, int& last_interacted)
      : _panels(panels), _last(last_interacted) {}
  int panel_count() const override { return static_cast<int>(_panels.size()); }
  QString symbol(int idx) const override { return at(idx) ? at(idx)->symbol : QString(); }
  QString timeframe(int idx) const override { return at(idx) ? at(idx)->timeframe : QString(); }
  int chart_id(int idx) const override { return at(idx) ? (at(idx)->chart_id > 0 ? at(idx)->chart_id : idx + 1) : 0; }
  bool sync_tools_enabled(int idx) const override { return at(idx) && at(idx)->sync; }
  bool has_view(int idx) const override { return at(idx) && at(idx)->has_view; }
  void set_drawings_state(int idx, const QString& state) override {
    if (at(idx)) at(idx)->given.append(state);
  }
  QString export_drawings_state(int idx) const override { return at(idx) ? at(idx)->exported : QString(); }
  QString view_state_json(int idx) const override { return at(idx) ? at(idx)->view_state : QString(); }
  void note_interacted_panel(int idx) override { _last = idx; }

 private:
  FakeDrawingsPanel* at(int idx) const {
    return idx >= 0 && idx < panel_count() ? &_panels[static_cast<size_t>(idx)] : nullptr;
  }
  std::deque<FakeDrawingsPanel>& _panels;
  int& _last;
};

// One row of the drawings table as stored.
struct StoredDrawing {
  QString drawing_id;
  QString symbol;
  QString type;
  std::int64_t owner_chart_id = 0;
  QString points_json;
  QString props_json;
  std::optional<std::int64_t> deleted_at;
  std::int64_t updated_at = 0;
};

// The window's drawings area over a temporary store, with fake panels in
// place of the workspace's.
class DrawingsTest : public WorkspaceTest {
 protected:
  WindowDrawings& drawings();  // the window is built on first use
  FakeDrawingsPanel& add_panel(const QString& symbol, const QString& timeframe, bool sync = true);
  // Emits a chart's change with these shapes.
  void emit_change(int idx, const Json& shapes, const QString& symbol = QStringLiteral("EURUSD"));
  // Moves pending snapshots to the writer and waits until it is idle.
  void write_through();
  std::vector<StoredDrawing> stored_drawings(const QString& symbol = QString());
  std::optional<StoredDrawing> stored(const QString& id);

 public:
  // The shapes of a text payload; empty for an unreadable one.
  static Json shapes_of(const QString& text);
  static QStringList ids_of(const QString& text);

 protected:
  // A trend line with that id.
  static Json line(const QString& id, int src, double price = 1.1);
  static Json auto_rr(const QString& id, int src, const QString& account_key);

  std::deque<FakeDrawingsPanel> panels_;
  int last_interacted_ = -1;
};

}  // namespace orvanta::test
