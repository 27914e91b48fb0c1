#pragma once

#include <QString>

#include "core/json_text.h"
#include "ui/window/window_feature.h"

namespace orvanta {

class ChartPanel;

// The merged tuning every panel and view receives: the user's general
// settings with the runtime performance profile laid over three of them.
struct PerfTuning {
  int chart_default_zoom = 200;
  int chart_right_margin_bars = 20;
  double pan_speed_x = 1.9;
  double pan_speed_y = 1.35;
  double wheel_zoom_speed = 1.0;
  int update_flush_ms = 500;
  int crosshair_sync_fps = 20;
  double viewstate_save_interval_s = 10.0;
  QString time_zone = QStringLiteral("system");
  QString magnet_mode = QStringLiteral("soft");
  int magnet_soft_px = 14;
  int magnet_hard_px = 30;
  int overlay_redraw_fps = 45;
  int text_measure_cache_size = 768;
  QString runtime_profile_name = QStringLiteral("balanced");
};

// The object a chart view receives through apply_perf_config.
Json view_perf_config(const PerfTuning& tuning);

// Chart panel settings, per-panel colour overrides, general settings and the
// performance tuning of the charts.
class WindowChartPanelSettings : public WindowFeature {
 public:
  explicit WindowChartPanelSettings(MainWindow& window);

  Json _chart_panel_defaults = Json::object();
  Json _chart_panel_settings = Json::object();
  Json _chart_panel_overrides = Json::object();

  // Constructor step 11: defaults, then settings, then overrides.
  void load();
  Json _load_chart_panel_settings();
  void _save_chart_panel_settings(const Json& settings);
  Json _load_chart_panel_overrides();
  void _save_chart_panel_overrides();
  Json _base_panel_colors() const;
  Json _effective_panel_colors(int position) const;
  void _on_chart_properties(int position);
  void _apply_chart_panel_settings_to_all();
  void _open_chart_panel_settings();

  PerfTuning _current_perf_tuning();
  void _apply_perf_tuning_to_panel(ChartPanel* panel, const PerfTuning& tuning);
  void _apply_perf_tuning_to_all();
  void _open_general_settings();

  void register_operations(SafeDispatch& dispatch) override;

 private:
  QString _theme_key() const;
};

}  // namespace orvanta
