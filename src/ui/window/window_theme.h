#pragma once

#include <QString>

#include "ui/window/window_feature.h"

namespace orvanta {

// Theme switching: the corner bar's switch and the re-theming of the
// application and the window. Not built yet: the stored mode is read at
// construction and the switch shows it, but neither changes anything.
class WindowTheme : public WindowFeature {
 public:
  explicit WindowTheme(MainWindow& window);

  void apply_theme(const QString& mode);
  void _on_theme_toggled(bool checked);
};

}  // namespace orvanta
