// Chart panel: identity, the sessions configuration and its toggles, Alerts.

#include <QToolButton>

#include "charting/view/native_chart_view.h"
#include "ui/panel/chart_panel.h"
#include "ui/panel/panel_sessions.h"

namespace orvanta {

void ChartPanel::set_chart_id(const QVariant& chart_id_value) {
  // The id is kept in the member first, so it stands even when there is no view or the view
  // throws.
  chart_id = chart_id_from(chart_id_value);
  if (view) {
    try {
      view->set_chart_id(chart_id);
    } catch (...) {
    }
  }
}

void ChartPanel::set_panel_id(const QVariant& panel_id_value) {
  _panel_id = panel_id_from(panel_id_value);
  if (view) {
    try {
      view->set_panel_id(_panel_id);
    } catch (...) {
    }
  }
}

void ChartPanel::set_api_base_url(const QString& url) { _api_base_url = normalized_api_base_url(url); }

void ChartPanel::apply_sessions_settings(const Json& settings) {
  // Anything but an object is ignored, and the earlier settings stay in force.
  if (!settings.is_object()) return;
  // The settings are also kept as received, because _ensure_session_times works from them and not
  // from the merged config.
  _sessions_settings = settings;
  try {
    apply_sessions_settings_to(_sessions_cfg, settings);
  } catch (...) {
  }
  // Runs even if merging threw, so the view gets whatever the config holds by then.
  _push_sessions_cfg();
}

void ChartPanel::_push_sessions_cfg() {
  if (!view) return;
  try {
    view->set_sessions_config(_sessions_cfg);
  } catch (...) {
  }
}

Json ChartPanel::_ensure_session_times() {
  return ensure_session_times(_sessions_settings, _api_base_url,
                              [this](const Json& times) { emit session_times_updated(times); });
}

void ChartPanel::_on_sessions_toggled(bool on) {
  try {
    set_hidden_toggle_checked(HIDDEN_SESSIONS, on);
    _sync_toggle_pair(_btn_S, nullptr, on);
    _sessions_cfg["enabled"] = on;
    if (on) {
      // Times are looked up only when sessions are switched on. An empty result leaves the times
      // already in the config.
      const Json times = _ensure_session_times();
      if (times.is_object() && !times.empty()) _sessions_cfg["times"] = times;
    }
  } catch (...) {
  }
  _push_sessions_cfg();
}

namespace {

void set_separator(Json& cfg, const char* key, bool on) {
  // A missing or malformed entry is replaced with all three off, so switching on day then gives
  // day true, week and month false. An existing object keeps its other keys.
  if (!cfg.contains("separators") || !cfg["separators"].is_object()) {
    cfg["separators"] = Json{{"day", false}, {"week", false}, {"month", false}};
  }
  cfg["separators"][key] = on;
}

}  // namespace

void ChartPanel::_on_day_sep_toggled(bool on) {
  try {
    set_hidden_toggle_checked(HIDDEN_DAY_SEP, on);
    // There is one button to mirror here, hence the null second argument.
    _sync_toggle_pair(_btn_D, nullptr, on);
    set_separator(_sessions_cfg, "day", on);
  } catch (...) {
  }
  _push_sessions_cfg();
}

void ChartPanel::_on_week_sep_toggled(bool on) {
  try {
    set_hidden_toggle_checked(HIDDEN_WEEK_SEP, on);
    _sync_toggle_pair(_btn_W, nullptr, on);
    set_separator(_sessions_cfg, "week", on);
  } catch (...) {
  }
  // The push stands outside the try block, so the view is updated even when a step above threw.
  _push_sessions_cfg();
}

void ChartPanel::_on_month_sep_toggled(bool on) {
  try {
    // The month key changes alone, and the day and week separators keep their state.
    set_separator(_sessions_cfg, "month", on);
  } catch (...) {
  }
  _push_sessions_cfg();
}

void ChartPanel::_on_alerts() { emit alerts_requested(); }

}  // namespace orvanta
