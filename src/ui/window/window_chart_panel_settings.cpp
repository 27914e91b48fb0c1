#include "ui/window/window_chart_panel_settings.h"

#include "ui/window/main_window.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowChartPanelSettings::WindowChartPanelSettings(MainWindow& window) : WindowFeature(window) {}

void WindowChartPanelSettings::load() {
  _chart_panel_defaults = Json::object();
  _chart_panel_settings = _load_chart_panel_settings();
  _chart_panel_overrides = _load_chart_panel_overrides();
}

Json WindowChartPanelSettings::_load_chart_panel_settings() { return Json::object(); }
Json WindowChartPanelSettings::_load_chart_panel_overrides() { return Json::object(); }
void WindowChartPanelSettings::_apply_chart_panel_settings_to_all() {}
void WindowChartPanelSettings::_open_general_settings() {}
void WindowChartPanelSettings::_open_chart_panel_settings() {}

void WindowChartPanelSettings::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_open_general_settings"), [this] { _open_general_settings(); });
  dispatch.add_simple(QStringLiteral("_open_chart_panel_settings"), [this] { _open_chart_panel_settings(); });
}

}  // namespace orvanta
