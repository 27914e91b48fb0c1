#include "ui/window/workspace_drawings_panels.h"

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_workspace.h"

namespace orvanta {

ChartPanel* WorkspaceDrawingsPanels::_panel(int idx) const {
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  if (idx < 0 || idx >= panels.size()) return nullptr;
  return panels.at(idx);
}

int WorkspaceDrawingsPanels::panel_count() const { return static_cast<int>(w.workspace()._panels.size()); }

QString WorkspaceDrawingsPanels::symbol(int idx) const {
  ChartPanel* panel = _panel(idx);
  return panel != nullptr ? panel->symbol() : QString();
}

QString WorkspaceDrawingsPanels::timeframe(int idx) const {
  ChartPanel* panel = _panel(idx);
  return panel != nullptr ? panel->timeframe() : QString();
}

int WorkspaceDrawingsPanels::chart_id(int idx) const {
  ChartPanel* panel = _panel(idx);
  return panel != nullptr ? panel->chart_id : 0;
}

bool WorkspaceDrawingsPanels::sync_tools_enabled(int idx) const {
  ChartPanel* panel = _panel(idx);
  return panel != nullptr && panel->sync_tools_enabled();
}

bool WorkspaceDrawingsPanels::has_view(int idx) const {
  ChartPanel* panel = _panel(idx);
  return panel != nullptr && panel->has_chart_body() && panel->view != nullptr &&
         panel->view->drawing_tools() != nullptr;
}

void WorkspaceDrawingsPanels::set_drawings_state(int idx, const QString& state_json) {
  if (!has_view(idx)) return;
  _panel(idx)->view->drawing_tools()->set_drawings_state(state_json);
}

QString WorkspaceDrawingsPanels::export_drawings_state(int idx) const {
  if (!has_view(idx)) return {};
  return _panel(idx)->view->drawing_tools()->export_drawings_state();
}

QString WorkspaceDrawingsPanels::view_state_json(int idx) const {
  if (!has_view(idx)) return {};
  return _panel(idx)->view->get_view_state_json();
}

void WorkspaceDrawingsPanels::note_interacted_panel(int idx) { w.chart_history()._last_interacted_panel_idx = idx; }

}  // namespace orvanta
