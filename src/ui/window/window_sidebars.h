#pragma once

#include <QDockWidget>
#include <QPointer>

#include "ui/window/window_feature.h"

class QEvent;
class QObject;

namespace orvanta {

// The two wide sidebars (symbol dock and accounts dock): one shared width
// between a fixed minimum and a maximum that follows the window's width,
// their placement in the left area tabbed together, the showing of a
// sidebar, and the application-wide event filter that captures the width the
// user drags.
class WindowSidebars : public WindowFeature {
 public:
  static constexpr int MIN_WIDTH = 280;
  static constexpr int MAX_WIDTH = 540;
  static constexpr int DEFAULT_SHARED_WIDTH = 360;
  static constexpr int NO_MAX_WIDTH = 16777215;

  explicit WindowSidebars(MainWindow& window);

  int _sidebar_shared_width = DEFAULT_SHARED_WIDTH;
  QPointer<QDockWidget> _sidebar_show_in_progress;

  bool _dock_is_wide_sidebar(const QDockWidget* dock) const;
  int _sidebar_min_width(const QDockWidget* dock) const;
  int _sidebar_max_width(const QDockWidget* dock) const;
  int _sidebar_default_width(const QDockWidget* dock) const;
  int _sidebar_clamp_width(int width, const QDockWidget* dock = nullptr) const;
  QDockWidget* _sidebar_peer_dock(const QDockWidget* dock) const;
  void _apply_sidebar_dock_limits(QDockWidget* dock);
  void _ensure_sidebar_dock_visible_width(QDockWidget* dock);
  void _remember_sidebar_width(QDockWidget* dock);
  void _retabify_sidebar_docks();
  void _prepare_sidebar_dock(QDockWidget* dock);
  void _show_sidebar_dock(QDockWidget* dock);

  // The window's event filter body; false means "not consumed". Cheap: only
  // resize events of the two sidebars do any work.
  void filter_event(QObject* watched, QEvent* event);

  // The maximum for a window width (no dock involved).
  static int max_width_for_window(int window_width);

 private:
  bool _docked_left_or_right(const QDockWidget* dock) const;
  void _finish_showing(QDockWidget* dock);
};

}  // namespace orvanta
