#pragma once

#include <QList>
#include <QString>

#include "ui/window/window_feature.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace orvanta {

class BetterComboBox;
class ThemeToggle;

// The menu bar (File, Storage, the hidden Trade Accounts menu, Help, Setting)
// and the corner bar at its top right (replay and backtest buttons, the
// shortcut buttons, the plan selector, the plan manager button and the theme
// switch). Entries call window operations through the safe dispatch.
class WindowMenus : public WindowFeature {
 public:
  explicit WindowMenus(MainWindow& window);

  QMenu* _file_menu = nullptr;
  QMenu* _storage_menu = nullptr;
  QMenu* _trade_accounts_menu = nullptr;
  QActionGroup* _trade_accounts_group = nullptr;
  QList<QAction*> _trade_account_actions;
  QAction* _act_trade_only_orvanta = nullptr;
  QAction* _act_trade_tarsel_placeholder = nullptr;
  QMenu* _help_menu = nullptr;
  QToolButton* _bug_report_btn = nullptr;
  QAction* _act_update = nullptr;
  QMenu* _setting_menu = nullptr;

  QWidget* _corner_widget = nullptr;
  ThemeToggle* _theme_switch = nullptr;
  BetterComboBox* plan_combo = nullptr;
  QPushButton* manage_btn = nullptr;
  BetterComboBox* single_symbol_combo = nullptr;
  QLabel* _reply_plan_label = nullptr;
  QPushButton* _reply_btn = nullptr;
  QPushButton* _reply_action_btn = nullptr;
  QLabel* _reply_pipe = nullptr;
  QLabel* _reply_pipe_sym = nullptr;
  QLabel* _reply_pipe2 = nullptr;
  QWidget* _trade_shortcuts = nullptr;
  QToolButton* _symbol_list_btn = nullptr;
  QToolButton* _mm_setting_btn = nullptr;
  QToolButton* _live_trades_btn = nullptr;
  QToolButton* _trade_history_btn = nullptr;

  // Constructor steps 2, 3 (menu part), 4 and 6.
  void build_file_and_storage_menus();
  void build_trade_accounts_menu();
  void fill_trade_accounts_menu();
  void remove_trade_accounts_menu_from_bar();
  void build_help_and_setting_menus();
  void build_corner_bar(const QString& theme_mode);

  QToolButton* _mk_shortcut_btn(const QString& tooltip, const QString& icon_key);

 private:
  // A combo box of the corner bar with a read-only, centred edit.
  BetterComboBox* _mk_corner_combo(const QString& object_name, int min_width, int max_width);
  QLabel* _mk_divider();
};

}  // namespace orvanta
