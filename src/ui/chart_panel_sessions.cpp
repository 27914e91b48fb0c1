// Chart panel: identity, the sessions configuration and its toggles, Alerts.

#include <cmath>

#include <QToolButton>

#include "charting/native/native_chart_view.h"
#include "ui/chart_panel.h"
#include "ui/chart_panel_view_calls.h"

namespace orvanta {

namespace {

// Gives nothing for an invalid or null variant, for text that is not a number and for infinity or
// NaN. Fractions are cut toward zero, so 3.9 becomes 3 and -3.9 becomes -3. The clamp comes before
// the cast because converting a double outside the integer's range is undefined behaviour.
std::optional<long long> whole_number(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  bool ok = false;
  const double d = value.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return static_cast<long long>(std::trunc(std::clamp(d, -1e12, 1e12)));
}

}  // namespace

void ChartPanel::set_chart_id(const QVariant& chart_id_value) {
  const auto n = whole_number(chart_id_value);
  // An unreadable value or one below 1 becomes 1, and large ones stop at 1000000. The limit is
  // applied in 64 bits, before narrowing to int.
  chart_id = (!n || *n < 1) ? 1 : static_cast<int>(std::min<long long>(*n, 1000000));
  if (view) {
    try {
      view->set_chart_id(chart_id);
    } catch (...) {
    }
  }
}

void ChartPanel::set_panel_id(const QVariant& panel_id_value) {
  const auto n = whole_number(panel_id_value);
  // Unlike the chart id, zero and negative numbers are kept here; 0 is also the result for an
  // unreadable value.
  _panel_id = n ? static_cast<int>(std::clamp<long long>(*n, -1000000, 1000000)) : 0;
  if (view) {
    try {
      view->set_panel_id(_panel_id);
    } catch (...) {
    }
  }
}

void ChartPanel::set_api_base_url(const QString& url) {
  // Trailing slashes are removed so that a path beginning with a slash can be appended without
  // doubling it: "host//" becomes "host".
  QString u = url.trimmed();
  while (u.endsWith(QLatin1Char('/'))) u.chop(1);
  _api_base_url = u;
}

// Takes over display settings without touching "enabled" or the separators, which belong to the
// toggles. Times are replaced only by a non-empty object, so settings without hours keep the
// earlier ones, while missing colours reset to an empty object.
void ChartPanel::apply_sessions_settings(const Json& settings) {
  if (!settings.is_object()) return;
  try {
    _sessions_settings = settings;
    if (!_sessions_cfg.is_object()) _sessions_cfg = initial_sessions_config();
    const Json& show = settings.contains("show_times") ? settings["show_times"] : Json(true);
    // A missing value counts as true and a null as false.
    _sessions_cfg["show_times"] = show.is_boolean() ? show.get<bool>() : !show.is_null();
    std::string base_tz;
    if (settings.contains("base_tz") && settings["base_tz"].is_string()) base_tz = settings["base_tz"].get<std::string>();
    // The zone comes from the settings first, then from the current configuration, then from the
    // fixed default.
    if (base_tz.empty() && _sessions_cfg.contains("base_tz") && _sessions_cfg["base_tz"].is_string()) {
      base_tz = _sessions_cfg["base_tz"].get<std::string>();
    }
    if (base_tz.empty()) base_tz = "fixed:+03:30";
    _sessions_cfg["base_tz"] = base_tz;
    _sessions_cfg["colors"] =
        settings.contains("colors") && settings["colors"].is_object() ? settings["colors"] : Json::object();
    if (settings.contains("times") && settings["times"].is_object() && !settings["times"].empty()) {
      _sessions_cfg["times"] = settings["times"];
    }
  } catch (...) {
  }
  // Stands outside the try block, so the view still receives the configuration if a step above
  // threw.
  _push_sessions_cfg();
}

void ChartPanel::_push_sessions_cfg() {
  if (!view) return;
  try {
    view_set_sessions_config(*view, _sessions_cfg);
  } catch (...) {
  }
}

Json ChartPanel::_ensure_session_times() {
  // Session hours come from the user's settings until the server request is
  // wired in.
  if (_sessions_settings.is_object() && _sessions_settings.contains("times") &&
      _sessions_settings["times"].is_object()) {
    return _sessions_settings["times"];
  }
  return Json::object();
}

void ChartPanel::_on_sessions_toggled(bool on) {
  try {
    _sync_toggle_pair(session_btn, _btn_S, on);
    _sessions_cfg["enabled"] = on;
    if (on) {
      const Json times = _ensure_session_times();
      // Empty times are not copied, so hours already in the configuration survive switching
      // sessions on.
      if (times.is_object() && !times.empty()) _sessions_cfg["times"] = times;
    }
  } catch (...) {
  }
  _push_sessions_cfg();
}

namespace {

// Rebuilds the separators group if it is missing or not an object; otherwise only the named key
// changes and the other two keep their state.
void set_separator(Json& cfg, const char* key, bool on) {
  if (!cfg.contains("separators") || !cfg["separators"].is_object()) {
    cfg["separators"] = Json{{"day", false}, {"week", false}, {"month", false}};
  }
  cfg["separators"][key] = on;
}

}  // namespace

void ChartPanel::_on_day_sep_toggled(bool on) {
  try {
    _sync_toggle_pair(day_sep_btn, _btn_D, on);
    set_separator(_sessions_cfg, "day", on);
  } catch (...) {
  }
  _push_sessions_cfg();
}

void ChartPanel::_on_week_sep_toggled(bool on) {
  try {
    _sync_toggle_pair(week_sep_btn, _btn_W, on);
    set_separator(_sessions_cfg, "week", on);
  } catch (...) {
  }
  _push_sessions_cfg();
}

void ChartPanel::_on_month_sep_toggled(bool on) {
  try {
    set_separator(_sessions_cfg, "month", on);
  } catch (...) {
  }
  _push_sessions_cfg();
}

void ChartPanel::_on_alerts() { emit alerts_requested(); }

}  // namespace orvanta
