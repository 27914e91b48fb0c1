#pragma once

#include <optional>

#include <QSize>
#include <QString>
#include <QStringList>

#include "ui/window/window_feature.h"

class QAbstractButton;

namespace orvanta {

// Theme switching: the corner bar's switch stores the mode and re-themes the
// application and then, one by one, what styles itself: corner-bar icons and
// shortcuts, dividers, docks and trade windows, chart views and panels, the
// server panel and finally the chart panel settings.
class WindowTheme : public WindowFeature {
 public:
  explicit WindowTheme(MainWindow& window);

  // Every step is guarded alone; a failing step ends only itself.
  void apply_theme(const QString& mode);
  // checked means dark. The mode is stored before anything is restyled.
  void _on_theme_toggled(bool checked);

  // The steps of apply_theme after the application-wide look.
  void _apply_plan_manager_icon(bool light);
  void _apply_replay_buttons_theme(bool light);
  void _apply_shortcut_buttons_theme(bool light);
  void _apply_dividers_theme(bool light);
  // Docks and trade windows read the mode from the window's _theme.
  void _apply_docks_and_windows_theme();
  void _apply_chart_panels_theme(const QString& mode);
  void _apply_server_panel_theme(const QString& mode);

  // The first of names that exists, tried in the data folder's icons, then
  // in the packaged icons folders; nothing when none exists.
  static std::optional<QString> _pick_corner_icon(const QStringList& names);
  // light names, or each with "_gold" before its extension.
  static QStringList _icon_names(const QStringList& light_names, bool light);

 private:
  // Sets the picked icon with size; false (icon untouched) when none exists.
  static bool _set_corner_icon(QAbstractButton* button, const QStringList& names, const QSize& size);
};

}  // namespace orvanta
