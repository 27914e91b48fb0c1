#include "ui/window/window_sessions.h"

#include "ui/window/main_window.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowSessions::WindowSessions(MainWindow& window) : WindowFeature(window) {}

Json WindowSessions::load_sessions_settings() { return Json::object(); }

std::optional<QString> WindowSessions::_resolve_bundled_icon_path(const QStringList&) { return std::nullopt; }

void WindowSessions::_open_sessions_settings() {}

void WindowSessions::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_open_sessions_settings"), [this] { _open_sessions_settings(); });
}

}  // namespace orvanta
