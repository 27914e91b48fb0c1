#pragma once

#include "core/json_text.h"
#include "ui/window/window_feature.h"

namespace orvanta {

// Chart panel settings, per-panel overrides, general settings and the
// performance tuning of the charts. The packaged defaults, the loading and
// the dialogs are not built yet; the settings start empty.
class WindowChartPanelSettings : public WindowFeature {
 public:
  explicit WindowChartPanelSettings(MainWindow& window);

  Json _chart_panel_defaults = Json::object();
  Json _chart_panel_settings = Json::object();
  Json _chart_panel_overrides = Json::object();

  // Constructor step 11: defaults, then settings, then overrides.
  void load();
  Json _load_chart_panel_settings();
  Json _load_chart_panel_overrides();
  void _apply_chart_panel_settings_to_all();
  void _open_general_settings();
  void _open_chart_panel_settings();

  void register_operations(SafeDispatch& dispatch) override;
};

}  // namespace orvanta
