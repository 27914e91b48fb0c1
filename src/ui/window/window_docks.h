#pragma once

#include <QHash>
#include <QIcon>
#include <QMetaObject>
#include <QDockWidget>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ui/window/window_feature.h"

class QEvent;
class QResizeEvent;
class QShowEvent;
class QToolBar;
class QWidget;

namespace orvanta {

class EdgeTabBar;

// The five keyed docks with the two edge strips that open and close them, the
// chrome of every dock, the repair of floating docks, the window events that
// keep docks in shape, F11 full screen and the centring of dialogs. Nothing
// of the layout is stored: every run starts with all docks hidden.
class WindowDocks : public WindowFeature {
 public:
  explicit WindowDocks(MainWindow& window);

  EdgeTabBar* _left_edge_tabbar = nullptr;
  EdgeTabBar* _bottom_edge_tabbar = nullptr;
  QToolBar* _left_edge_toolbar = nullptr;
  QToolBar* _bottom_edge_toolbar = nullptr;

  struct EdgeHook {
    QPointer<QDockWidget> dock;
    QMetaObject::Connection visibility;
    QMetaObject::Connection floating;
  };
  QHash<QString, EdgeHook> _edge_dock_tab_sync_hooks;

  // A new dock with the title, the object name and an empty content widget,
  // for builders whose content is not there yet.
  static QDockWidget* new_bare_dock(const QString& title, const QString& object_name);

  // Keys, groups and the dock each key names.
  static QString normalize_edge_tab_key(const QString& key);
  static QStringList _edge_tab_group_keys(const QString& key);
  QString _edge_tab_key_for_dock(QDockWidget* dock) const;
  QDockWidget* _dock_by_edge_tab_key(const QString& key) const;

  void _configure_dock_widget(QDockWidget* dock, int area);
  void _apply_dock_widget_chrome(QDockWidget* dock);
  void _show_dock(QDockWidget* dock);
  void _init_default_docks();
  void _init_edge_dock_tabs();
  void _collapse_default_docks_for_edge_tabs();
  void _bind_edge_dock_tab_sync(const QString& key, QDockWidget* dock);
  void _sync_edge_dock_tabs();
  void _on_left_edge_tab_clicked(int index);
  void _on_bottom_edge_tab_clicked(int index);
  void _hide_redundant_dock_tab_bars();
  void _apply_edge_dock_tabs_theme();
  void _apply_edge_dock_tab_icons();
  QIcon _resolve_edge_tab_icon(const QString& base_name) const;
  static QIcon _make_accounts_edge_icon(bool light);
  static QIcon _make_pendings_edge_icon(bool light);
  void _on_dock_top_level_changed(QDockWidget* dock, bool floating);
  void _center_on_main(QWidget* widget);
  void _toggle_fullscreen();

  // The window's event handlers, after the base handling.
  void on_resize();
  void on_show();
  void on_change(QEvent* event);

  void register_operations(SafeDispatch& dispatch) override;

  // The style sheet of the dock chrome.
  static QString dock_chrome_style_sheet();

 private:
  bool _is_light() const;
  void _hide_redundant_dock_tab_bars_now_and_later();
  void _repair_floating_dock(QDockWidget* dock);
  EdgeTabBar* _make_edge_strip(bool left);
};

}  // namespace orvanta
