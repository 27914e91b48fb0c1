#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/json_text.h"
#include "ui/window/window_feature.h"

class QWidget;

namespace orvanta {

// Sessions settings and the window-wide panel toggles, the sessions settings
// file and the icon lookup. The file, the dialog and the lookup are not
// built yet: the settings start empty and no icon is found.
class WindowSessions : public WindowFeature {
 public:
  explicit WindowSessions(MainWindow& window);

  Json _sessions_settings = Json::object();
  QWidget* _sessions_settings_dlg = nullptr;

  static Json load_sessions_settings();
  // The first usable file among names, user icons first; nothing when none.
  static std::optional<QString> _resolve_bundled_icon_path(const QStringList& names);

  void _open_sessions_settings();

  void register_operations(SafeDispatch& dispatch) override;
};

}  // namespace orvanta
