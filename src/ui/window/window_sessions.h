#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/json_text.h"
#include "ui/window/window_feature.h"

class QWidget;

namespace orvanta {

// Sessions settings and the window-wide panel toggles, the sessions settings
// file (sessions_settings.json in the data folder) and the icon lookup. The
// sessions dialog is not built yet.
class WindowSessions : public WindowFeature {
 public:
  explicit WindowSessions(MainWindow& window);

  Json _sessions_settings = Json::object();
  QWidget* _sessions_settings_dlg = nullptr;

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

  void register_operations(SafeDispatch& dispatch) override;
};

}  // namespace orvanta
