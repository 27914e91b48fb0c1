#pragma once

#include "ui/window/drawings_panel_access.h"

namespace orvanta {

class ChartPanel;
class MainWindow;

// The window's open chart panels as the drawings area sees them.
class WorkspaceDrawingsPanels : public DrawingsPanelAccess {
 public:
  explicit WorkspaceDrawingsPanels(MainWindow& window) : w(window) {}

  int panel_count() const override;
  QString symbol(int idx) const override;
  QString timeframe(int idx) const override;
  int chart_id(int idx) const override;
  bool sync_tools_enabled(int idx) const override;
  bool has_view(int idx) const override;
  void set_drawings_state(int idx, const QString& state_json) override;
  QString export_drawings_state(int idx) const override;
  QString view_state_json(int idx) const override;
  void note_interacted_panel(int idx) override;

 private:
  ChartPanel* _panel(int idx) const;

  MainWindow& w;
};

}  // namespace orvanta
