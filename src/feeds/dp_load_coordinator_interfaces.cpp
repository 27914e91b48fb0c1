#include "feeds/dp_load_coordinator_interfaces.h"

namespace orvanta {

DpPanelRef::DpPanelRef(DpLoadPanel* panel) : _panel(panel) {
  if (!panel) return;
  try {
    _guard = panel->panel_object();
  } catch (...) {
    // A panel that cannot name its object counts as gone.
  }
}

}  // namespace orvanta
