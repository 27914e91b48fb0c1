#include "ui/window/window_chart_panel_settings.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "charting/view/native_chart_view.h"
#include "core/general_settings.h"
#include "feeds/chart_feed_interface.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/settings/chart_panel_settings.h"
#include "ui/settings/chart_panel_settings_dialog.h"
#include "ui/settings/chart_properties_dialog.h"
#include "ui/settings/general_settings_dialog.h"
#include "ui/window/main_window.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_sessions.h"
#include "ui/window/window_workspace.h"
#include "widgets/modal_runner.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

constexpr char KV_CHART_PANEL_OVERRIDES[] = "chart_panel_overrides";
const char* const COLOR_KEYS[3] = {"backgroundColor", "upColor", "downColor"};

// A profile member as a number: numbers and numeric texts; nothing for a
// missing member or one that does not convert.
std::optional<double> profile_number(const char* key) {
  const std::optional<Json> value = _runtime_profile_value(QString::fromLatin1(key));
  if (!value) return std::nullopt;
  if (value->is_number()) {
    const double d = value->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (value->is_string()) {
    const std::optional<double> d = parse_decimal_text(QString::fromStdString(value->get<std::string>()));
    if (d && std::isfinite(*d)) return d;
  }
  return std::nullopt;
}

// A profile value that is missing, 0 or unreadable counts as the setting.
double profile_or(const char* key, double setting, bool whole) {
  std::optional<double> v = profile_number(key);
  if (!v) return setting;
  double d = whole ? std::trunc(*v) : *v;
  return d == 0.0 ? setting : d;
}

int held_profile_int(const char* key, int fallback, int lo, int hi) {
  std::optional<double> v = profile_number(key);
  double d = v ? std::trunc(*v) : 0.0;
  if (d == 0.0) d = fallback;
  return static_cast<int>(std::clamp(d, static_cast<double>(lo), static_cast<double>(hi)));
}

template <typename T, typename F>
T read_or(F&& read, T fallback) {
  try {
    return read();
  } catch (...) {
    return fallback;
  }
}

QString lowered_trimmed(const Json& v) {
  if (!v.is_string()) return QString();
  return QString::fromStdString(v.get<std::string>()).trimmed().toLower();
}

}  // namespace

Json view_perf_config(const PerfTuning& t) {
  return Json{{"panSpeedX", t.pan_speed_x},
              {"panSpeedY", t.pan_speed_y},
              {"wheelZoomSpeed", t.wheel_zoom_speed},
              {"magnetMode", t.magnet_mode.toStdString()},
              {"magnetSoftPx", t.magnet_soft_px},
              {"magnetHardPx", t.magnet_hard_px},
              {"overlayRedrawFps", t.overlay_redraw_fps},
              {"textMeasureCacheSize", t.text_measure_cache_size}};
}

WindowChartPanelSettings::WindowChartPanelSettings(MainWindow& window) : WindowFeature(window) {}

void WindowChartPanelSettings::load() {
  try {
    _chart_panel_defaults = normalize_settings(load_defaults());
  } catch (...) {
    _chart_panel_defaults = normalize_settings(builtin_chart_panel_settings());
  }
  _chart_panel_settings = _load_chart_panel_settings();
  _chart_panel_overrides = _load_chart_panel_overrides();
}

QString WindowChartPanelSettings::_theme_key() const {
  return w._theme.toLower() == QLatin1String("dark") ? QStringLiteral("dark") : QStringLiteral("light");
}

Json WindowChartPanelSettings::_load_chart_panel_settings() {
  try {
    const QString text = w._store.get_state(QString::fromLatin1(STATE_KEY_CHART_PANEL_SETTINGS));
    if (!text.isEmpty()) {
      const std::optional<Json> parsed = json_parse(text);
      if (parsed) return normalize_settings(merge_settings(_chart_panel_defaults, *parsed));
    }
  } catch (...) {
  }
  return normalize_settings(_chart_panel_defaults);
}

void WindowChartPanelSettings::_save_chart_panel_settings(const Json& settings) {
  try {
    Json normalized = normalize_settings(settings);
    w._store.set_state(QString::fromLatin1(STATE_KEY_CHART_PANEL_SETTINGS),
                       QString::fromStdString(json_ordinary(normalized)));
    _chart_panel_settings = std::move(normalized);
  } catch (...) {
  }
}

Json WindowChartPanelSettings::_load_chart_panel_overrides() {
  try {
    const std::optional<QString> text = w._store.get_kv(QString::fromLatin1(KV_CHART_PANEL_OVERRIDES));
    if (!text || text->isEmpty()) return Json::object();
    const std::optional<Json> parsed = json_parse(*text);
    if (parsed && parsed->is_object()) return *parsed;
  } catch (...) {
  }
  return Json::object();
}

void WindowChartPanelSettings::_save_chart_panel_overrides() {
  guarded([this] {
    w._store.set_kv(QString::fromLatin1(KV_CHART_PANEL_OVERRIDES),
                    QString::fromStdString(json_ordinary(_chart_panel_overrides)));
  });
}

Json WindowChartPanelSettings::_base_panel_colors() const {
  Json merged = Json::object();
  const std::string theme = _theme_key().toStdString();
  for (const std::string& part : {theme, std::string("shared")}) {
    if (_chart_panel_settings.is_object() && _chart_panel_settings.contains(part) &&
        _chart_panel_settings[part].is_object()) {
      for (auto it = _chart_panel_settings[part].begin(); it != _chart_panel_settings[part].end(); ++it)
        merged[it.key()] = it.value();
    }
  }
  Json out = Json::object();
  for (const char* key : COLOR_KEYS) {
    if (merged.contains(key)) out[key] = merged[key];
  }
  return out;
}

Json WindowChartPanelSettings::_effective_panel_colors(int position) const {
  Json out = _base_panel_colors();
  const std::string key = std::to_string(position);
  if (_chart_panel_overrides.is_object() && _chart_panel_overrides.contains(key) &&
      _chart_panel_overrides[key].is_object()) {
    const Json& entry = _chart_panel_overrides[key];
    for (const char* k : COLOR_KEYS) {
      if (entry.contains(k)) out[k] = entry[k];
    }
  }
  return out;
}

void WindowChartPanelSettings::_on_chart_properties(int position) {
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  if (panels.isEmpty() || position < 0 || position >= panels.size()) return;
  ChartPanel* panel = panels[position];

  const Json defaults = _base_panel_colors();
  ChartPropertiesDialog dialog(w._theme, _effective_panel_colors(position), defaults, &w);
  if (run_modal(dialog) != QDialog::Accepted) return;

  const std::string key = std::to_string(position);
  if (!_chart_panel_overrides.is_object()) _chart_panel_overrides = Json::object();
  Json entry = (_chart_panel_overrides.contains(key) && _chart_panel_overrides[key].is_object())
                   ? _chart_panel_overrides[key]
                   : Json::object();
  const Json values = dialog.values();
  const Json dialog_defaults = dialog.defaults();
  for (const char* k : COLOR_KEYS) {
    const Json value = values.is_object() && values.contains(k) ? values[k] : Json();
    if (!value.is_string() || value.get<std::string>().empty()) continue;
    const Json def = dialog_defaults.is_object() && dialog_defaults.contains(k) ? dialog_defaults[k] : Json();
    if (lowered_trimmed(value) == lowered_trimmed(def) && def.is_string()) {
      entry.erase(k);
    } else {
      entry[k] = value;
    }
  }
  if (entry.empty()) {
    _chart_panel_overrides.erase(key);
  } else {
    _chart_panel_overrides[key] = entry;
  }
  _save_chart_panel_overrides();

  if (panel == nullptr) return;
  guarded([&] { panel->set_panel_overrides(entry); });
  guarded([&] { panel->apply_chart_panel_settings(_chart_panel_settings, w._theme); });
}

void WindowChartPanelSettings::_apply_chart_panel_settings_to_all() {
  if (!_chart_panel_settings.is_object()) return;
  const QString theme = w._theme.isEmpty() ? QStringLiteral("dark") : w._theme;
  const QString mode = theme.toLower() == QLatin1String("dark") ? QStringLiteral("dark") : QStringLiteral("light");
  const Json settings = _chart_panel_settings;
  for (ChartPanel* panel : w.workspace()._panels) {
    if (panel == nullptr) continue;
    guarded([&] { panel->apply_chart_panel_settings(settings, mode); });
  }
}

void WindowChartPanelSettings::_open_chart_panel_settings() {
  const Json before = _chart_panel_settings;
  auto preview = [this](const Json& previewed) {
    try {
      _chart_panel_settings = normalize_settings(merge_settings(_chart_panel_defaults, previewed));
    } catch (...) {
      return;
    }
    _apply_chart_panel_settings_to_all();
  };
  ChartPanelSettingsDialog dialog(w._theme, _chart_panel_settings, _chart_panel_defaults, preview, &w);
  if (run_modal(dialog) == QDialog::Accepted) {
    _save_chart_panel_settings(dialog.get_settings());
  } else {
    _chart_panel_settings = before;
  }
  _apply_chart_panel_settings_to_all();
}

PerfTuning WindowChartPanelSettings::_current_perf_tuning() {
  StateStore& s = w._store;
  PerfTuning t;
  t.chart_default_zoom = read_or([&] { return get_chart_default_zoom(s); }, 200);
  t.chart_right_margin_bars = read_or([&] { return get_chart_right_margin_bars(s); }, 20);
  t.pan_speed_x = read_or([&] { return get_pan_speed_x(s); }, 1.9);
  t.pan_speed_y = read_or([&] { return get_pan_speed_y(s); }, 1.35);
  t.wheel_zoom_speed = read_or([&] { return get_wheel_zoom_speed(s); }, 1.0);
  const int flush = read_or([&] { return get_update_flush_ms(s); }, 500);
  const int fps = read_or([&] { return get_crosshair_sync_fps(s); }, 20);
  const double viewstate = read_or([&] { return get_viewstate_save_interval_s(s); }, 10.0);
  t.time_zone = read_or([&] { return get_time_zone(s); }, QString());
  if (t.time_zone.isEmpty()) t.time_zone = QStringLiteral("system");
  t.magnet_mode = read_or([&] { return get_magnet_mode(s); }, QString());
  if (t.magnet_mode.isEmpty()) t.magnet_mode = QStringLiteral("soft");
  t.magnet_soft_px = read_or([&] { return get_magnet_soft_px(s); }, 14);
  t.magnet_hard_px = read_or([&] { return get_magnet_hard_px(s); }, 30);

  t.update_flush_ms = static_cast<int>(std::max<double>(flush, profile_or("update_flush_ms", flush, true)));
  t.crosshair_sync_fps = static_cast<int>(std::min<double>(fps, profile_or("crosshair_sync_fps", fps, true)));
  t.viewstate_save_interval_s = std::max(viewstate, profile_or("viewstate_save_interval_s", viewstate, false));
  t.overlay_redraw_fps = held_profile_int("overlay_redraw_fps", 45, 12, 120);
  t.text_measure_cache_size = held_profile_int("text_measure_cache_size", 768, 128, 8192);

  const std::optional<Json> name = _runtime_profile_value(QStringLiteral("name"));
  if (name && name->is_string() && !name->get<std::string>().empty())
    t.runtime_profile_name = QString::fromStdString(name->get<std::string>());
  return t;
}

void WindowChartPanelSettings::_apply_perf_tuning_to_panel(ChartPanel* panel, const PerfTuning& t) {
  if (panel == nullptr) return;
  guarded([&] { panel->set_reset_view_defaults(t.chart_default_zoom, t.chart_right_margin_bars); });
  NativeChartView* view = panel->view;
  auto on_view = [view](auto&& step) {
    if (view == nullptr) return;
    guarded([&] { step(*view); });
  };
  on_view([&](NativeChartView& v) { v.set_perf_tuning(t.update_flush_ms, t.crosshair_sync_fps); });
  on_view([&](NativeChartView& v) { v.apply_perf_config(view_perf_config(t)); });
  on_view([&](NativeChartView& v) { v.set_time_zone(t.time_zone); });
  guarded([&] { w.sessions()._refresh_panel_session_time_context(panel, t.time_zone); });
  on_view([&](NativeChartView& v) {
    double seconds = t.viewstate_save_interval_s;
    if (!std::isfinite(seconds) || seconds == 0.0) seconds = 2.0;
    seconds = std::clamp(seconds, 0.2, 120.0);
    v.set_view_state_persist_ms(static_cast<int>(std::lround(seconds * 1000.0)));
  });
}

void WindowChartPanelSettings::_apply_perf_tuning_to_all() {
  const PerfTuning tuning = _current_perf_tuning();
  if (ChartFeedInterface* feed = w.feeds().feed) guarded([&] { feed->set_push_coalesce_ms(tuning.update_flush_ms); });
  for (ChartPanel* panel : w.workspace()._panels) _apply_perf_tuning_to_panel(panel, tuning);
}

void WindowChartPanelSettings::_open_general_settings() {
  StateStore& s = w._store;
  const int candles = read_or([&] { return get_chart_load_candles(s); }, 1000);
  const int zoom = read_or([&] { return get_chart_default_zoom(s); }, 200);
  const int margin = read_or([&] { return get_chart_right_margin_bars(s); }, 20);
  const double pan_x = read_or([&] { return get_pan_speed_x(s); }, 1.9);
  const double pan_y = read_or([&] { return get_pan_speed_y(s); }, 1.35);
  const double wheel = read_or([&] { return get_wheel_zoom_speed(s); }, 1.0);
  const int flush = read_or([&] { return get_update_flush_ms(s); }, 500);
  const int fps = read_or([&] { return get_crosshair_sync_fps(s); }, 20);
  const double viewstate = read_or([&] { return get_viewstate_save_interval_s(s); }, 10.0);
  const QString zone = read_or([&] { return get_time_zone(s); }, QStringLiteral("system"));
  const int sound = read_or([&] { return get_alert_sound_id(s); }, 1);
  const int soft = read_or([&] { return get_magnet_soft_px(s); }, 14);
  const int hard = read_or([&] { return get_magnet_hard_px(s); }, 30);
  QString magnet = read_or([&] { return get_magnet_mode(s); }, QStringLiteral("soft"));
  if (magnet.isEmpty()) magnet = QStringLiteral("soft");

  GeneralSettingsDialog dialog(w._theme, candles, zoom, margin, pan_x, pan_y, wheel, flush, fps, viewstate, zone, sound,
                               magnet, soft, hard, &w);
  if (run_modal(dialog) != QDialog::Accepted) return;

  guarded([&] { set_chart_load_candles(s, dialog.get_candles_on_load()); });
  guarded([&] { set_chart_default_zoom(s, dialog.get_chart_default_zoom()); });
  guarded([&] { set_chart_right_margin_bars(s, dialog.get_chart_right_margin_bars()); });
  guarded([&] { set_pan_speed_x(s, dialog.get_pan_speed_x()); });
  guarded([&] { set_pan_speed_y(s, dialog.get_pan_speed_y()); });
  guarded([&] { set_wheel_zoom_speed(s, dialog.get_wheel_zoom_speed()); });
  guarded([&] { set_update_flush_ms(s, dialog.get_update_flush_ms()); });
  guarded([&] { set_crosshair_sync_fps(s, dialog.get_crosshair_sync_fps()); });
  guarded([&] { set_viewstate_save_interval_s(s, dialog.get_viewstate_save_interval_s()); });
  guarded([&] { set_time_zone(s, dialog.get_time_zone()); });
  std::optional<int> stored_sound;
  guarded([&] { stored_sound = set_alert_sound_id(s, dialog.get_alert_sound_id()); });
  if (!stored_sound) guarded([&] { stored_sound = get_alert_sound_id(s); });
  w.plans()._price_alert_sound_id = stored_sound.value_or(1);
  guarded([&] { set_magnet_mode(s, dialog.get_magnet_mode()); });
  guarded([&] { set_magnet_soft_px(s, dialog.get_magnet_soft_px()); });
  guarded([&] { set_magnet_hard_px(s, dialog.get_magnet_hard_px()); });

  _apply_perf_tuning_to_all();
}

void WindowChartPanelSettings::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_open_general_settings"), [this] { _open_general_settings(); });
  dispatch.add_simple(QStringLiteral("_open_chart_panel_settings"), [this] { _open_chart_panel_settings(); });
  dispatch.add_simple(QStringLiteral("_apply_perf_tuning_to_all"), [this] { _apply_perf_tuning_to_all(); });
  dispatch.add(QStringLiteral("_on_chart_properties"), [this](const QVariantList& args) {
    if (args.isEmpty()) return;
    bool ok = false;
    const int position = args[0].toInt(&ok);
    if (ok) _on_chart_properties(position);
  });
}

}  // namespace orvanta
