#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/json_text.h"
#include "ui/window/window_feature.h"

class QWidget;

namespace orvanta {

class ChartPanel;
class SessionsSettingsDialog;

// Sessions settings and the window-wide panel toggles, the sessions settings
// file (sessions_settings.json in the data folder), the icon lookup, the
// sessions dialog and the time context of every panel's sessions overlay.
class WindowSessions : public WindowFeature {
 public:
  explicit WindowSessions(MainWindow& window);

  Json _sessions_settings = Json::object();
  SessionsSettingsDialog* _sessions_settings_dlg = nullptr;

  // A fresh copy of the defaults: auto, show_times, base_tz, empty times
  // and the six colour entries.
  static Json _default_sessions_settings();
  // The file's settings over the defaults; unknown keys are left out. The
  // defaults when the file is missing or no JSON object. Never fails.
  static Json load_sessions_settings();
  // Writes settings as the whole file (2-space indent, non-ASCII kept); an
  // empty object for null. Never fails.
  static void save_sessions_settings(const Json& settings = Json::object());
  // The first existing, non-empty file among names, looked for in the data
  // folder's icons first, then in icons under each packaged asset root; the
  // roots are the outer loop. Nothing when none is found.
  static std::optional<QString> _resolve_bundled_icon_path(const QStringList& names);

  void _open_sessions_settings();
  void _on_sessions_settings_changed(const Json& settings);
  void _on_panel_session_times_updated(const Json& times);
  void _apply_sessions_to_all();
  // display_tz: the zone the chart shows times in; empty for the view's own.
  void _refresh_panel_session_time_context(ChartPanel* panel, const QString& display_tz = QString());
  // (zone id, offset seconds) of the broker's calendar for the panel's symbol.
  std::pair<QString, qint64> _panel_broker_calendar_time_zone(ChartPanel* panel);
  qint64 _symbol_broker_offset_sec(const QString& symbol, const QString& tf = QStringLiteral("M1"));

  // The four window-wide overlay toggles, in the order sessions, day, week,
  // month.
  bool _bool_state(const QString& key, bool default_value = false);
  void _set_bool_state(const QString& key, bool on);
  void _wire_panel_toggles();
  void _sync_toggle(int kind, bool on, ChartPanel* source = nullptr);

  void register_operations(SafeDispatch& dispatch) override;

 private:
  // Context of the dialogs' connections: they end with this area, before
  // the window deletes its child dialogs.
  std::unique_ptr<QObject> _connections = std::make_unique<QObject>();
};

}  // namespace orvanta
