#include "ui/window/window_theme.h"

#include "ui/window/main_window.h"

namespace orvanta {

WindowTheme::WindowTheme(MainWindow& window) : WindowFeature(window) {}

void WindowTheme::apply_theme(const QString&) {}

void WindowTheme::_on_theme_toggled(bool) {}

}  // namespace orvanta
