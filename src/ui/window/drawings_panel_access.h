#pragma once

#include <QString>

namespace orvanta {

// What the drawings area needs of the open chart panels, by panel index
// (slot order). An index outside the open panels answers empty, false or 0
// and does nothing. Everything runs on the GUI thread.
class DrawingsPanelAccess {
 public:
  virtual ~DrawingsPanelAccess() = default;

  virtual int panel_count() const = 0;
  virtual QString symbol(int idx) const = 0;
  virtual QString timeframe(int idx) const = 0;
  // The panel's chart id; 0 when it has none.
  virtual int chart_id(int idx) const = 0;
  virtual bool sync_tools_enabled(int idx) const = 0;
  // Whether the panel has a chart body with a view.
  virtual bool has_view(int idx) const = 0;
  virtual void set_drawings_state(int idx, const QString& state_json) = 0;
  virtual QString export_drawings_state(int idx) const = 0;
  virtual QString view_state_json(int idx) const = 0;
  // The window's last interacted panel, shared with the crosshair handler.
  virtual void note_interacted_panel(int idx) = 0;
};

}  // namespace orvanta
