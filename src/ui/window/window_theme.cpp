/*
 * Switches the whole window between the light and dark looks. A toggle records and stores the
 * mode, then one pass restyles the application, the toolbar buttons and dividers, the docks, the
 * chart panels and the server panel, in that order. Each stage runs in its own guard, so a failure
 * in one leaves the later ones to run. The panels' own settings are applied last because the theme
 * defaults set before them would otherwise overwrite them. Icons are looked up on disk by themed
 * file name, and a style sheet is set only when its text differs.
 */
#include "ui/window/window_theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "core/runtime_assets.h"
#include "core/settings_file.h"
#include "theming/theme_apply.h"
#include "theming/theme_tokens.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_panel_settings.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_sessions.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {
namespace {

// The window's own fixed colours: light, dark.
constexpr const char* SHORTCUT_FRAME[] = {"rgba(0,0,0,46)", "rgba(255,213,74,140)"};
constexpr const char* SHORTCUT_HOVER[] = {"rgba(0,0,0,18)", "rgba(255,255,255,18)"};

// Taking the array by reference with its size fixed at 2 makes a colour table of another length
// fail to compile.
const char* pick(const char* const (&pair)[2], bool light) { return light ? pair[0] : pair[1]; }

}  // namespace

WindowTheme::WindowTheme(MainWindow& window) : WindowFeature(window) {}

// Gives one themed name per input name and keeps their order, which matters because the icon
// search treats earlier names as preferred. The flag handed to themed_icon_name means dark, hence
// the negation.
QStringList WindowTheme::_icon_names(const QStringList& light_names, bool light) {
  QStringList out;
  for (const QString& name : light_names) out << themed_icon_name(name, !light);
  return out;
}

// Returns the first existing file, or nullopt when no folder has one of the names. The data
// directory is searched before the packaged asset roots, so an icon placed there wins. The two
// sources are gathered under separate guards, so failing to get one still leaves the other to
// search.
std::optional<QString> WindowTheme::_pick_corner_icon(const QStringList& names) {
  QStringList folders;
  guarded([&] { folders << QDir(config::data_dir()).filePath(QStringLiteral("icons")); });
  guarded([&] {
    for (const QString& root : candidate_packaged_asset_roots()) folders << QDir(root).filePath(QStringLiteral("icons"));
  });
  // Folder order outranks name order: with names a.svg and a.png, an a.png in the first folder is
  // chosen over an a.svg in the second.
  for (const QString& folder : folders) {
    for (const QString& name : names) {
      const QString path = QDir(folder).filePath(name);
      if (QFileInfo::exists(path)) return path;
    }
  }
  return std::nullopt;
}

// When no file is found the button keeps its present icon and size, and the result is false.
bool WindowTheme::_set_corner_icon(QAbstractButton* button, const QStringList& names, const QSize& size) {
  const std::optional<QString> path = _pick_corner_icon(names);
  if (!path) return false;
  button->setIcon(QIcon(*path));
  button->setIconSize(size);
  return true;
}

// The mode is written to the window before it is stored and applied, since both later steps read
// it from there.
void WindowTheme::_on_theme_toggled(bool checked) {
  w._theme = checked ? QStringLiteral("dark") : QStringLiteral("light");
  // A failed store still switches the look for this run.
  guarded([this] { set_theme_mode(w._theme); });
  apply_theme(w._theme);
}

void WindowTheme::apply_theme(const QString& mode_text) {
  // 1.
  QString mode = QStringLiteral("dark");
  // If normalizing throws, the mode stays at the dark default set above.
  guarded([&] { mode = normalize_theme_mode(mode_text); });
  // Any mode other than exactly "light" gets the dark variants below.
  const bool light = mode == QLatin1String("light");
  // 2.
  guarded([&] { ::orvanta::apply_theme(qApp, mode); });
  // 3-6.
  guarded([&] { _apply_plan_manager_icon(light); });
  guarded([&] { _apply_replay_buttons_theme(light); });
  guarded([&] { _apply_shortcut_buttons_theme(light); });
  guarded([&] { _apply_dividers_theme(light); });
  // 7.
  guarded([&] { _apply_docks_and_windows_theme(); });
  // 8-9.
  guarded([&] { _apply_chart_panels_theme(mode); });
  guarded([&] { _apply_server_panel_theme(mode); });
  // 10. Last, after every theme default has been set.
  guarded([&] { w.chart_panel_settings()._apply_chart_panel_settings_to_all(); });
}

// Unlike the corner buttons, this one is given an empty icon when neither file resolves. The names
// are listed explicitly per mode, each mode falling back to the other's file.
void WindowTheme::_apply_plan_manager_icon(bool light) {
  QPushButton* button = w.menus().manage_btn;
  if (button == nullptr) return;
  const QStringList names = light ? QStringList{QStringLiteral("nexo.svg"), QStringLiteral("nexo_gold.svg")}
                                  : QStringList{QStringLiteral("nexo_gold.svg"), QStringLiteral("nexo.svg")};
  const std::optional<QString> path = WindowSessions::_resolve_bundled_icon_path(names);
  button->setIcon(path ? QIcon(*path) : QIcon());
  button->setIconSize(QSize(18, 18));
}

// Either button may be absent. The texts are set whether or not an icon was found, so a button
// without one still has a label.
void WindowTheme::_apply_replay_buttons_theme(bool light) {
  WindowMenus& m = w.menus();
  if (m._reply_btn != nullptr) {
    _set_corner_icon(m._reply_btn,
                     _icon_names({QStringLiteral("reply_project.svg"), QStringLiteral("reply_project.png"),
                                  QStringLiteral("reply.svg"), QStringLiteral("reply.png")},
                                 light),
                     QSize(16, 16));
    m._reply_btn->setText(QStringLiteral("backtest"));
  }
  if (m._reply_action_btn != nullptr) {
    m._reply_action_btn->setText(QStringLiteral("Replay"));
    _set_corner_icon(m._reply_action_btn,
                     _icon_names({QStringLiteral("replay_tool.svg"), QStringLiteral("replay_tool.png"),
                                  QStringLiteral("replay.svg"), QStringLiteral("replay.png"),
                                  QStringLiteral("reply_tool.svg"), QStringLiteral("reply_tool.png"),
                                  QStringLiteral("reply_inline.svg"), QStringLiteral("reply_inline.png")},
                                 light),
                     QSize(16, 16));
  }
}

void WindowTheme::_apply_shortcut_buttons_theme(bool light) {
  WindowMenus& m = w.menus();
  struct Shortcut {
    QToolButton* button;
    const char* key;
    int icon;
  };
  // The last number is the icon's side in pixels; the button's outer size is the same for all
  // four.
  const Shortcut shortcuts[] = {
      {m._symbol_list_btn, "symbol_list", 20},
      {m._live_trades_btn, "live_trades", 24},
      {m._trade_history_btn, "trade_history", 20},
      {m._mm_setting_btn, "money_management_setting", 18},
  };
  const QString sheet = QStringLiteral(
                            "QToolButton { background: transparent; border: 1px solid %1; border-radius: 2px; "
                            "padding: 0px; }"
                            "QToolButton:hover, QToolButton:pressed { background: %2; }")
                            .arg(QLatin1String(pick(SHORTCUT_FRAME, light)), QLatin1String(pick(SHORTCUT_HOVER, light)));
  for (const Shortcut& s : shortcuts) {
    if (s.button == nullptr) continue;
    const QString key = QString::fromLatin1(s.key);
    // For symbol_list the candidates are symbol_list.svg, then symbol_list.png, each passed
    // through the theme naming first.
    const std::optional<QString> path = _pick_corner_icon(_icon_names({key + ".svg", key + ".png"}, light));
    if (path) {
      s.button->setIcon(QIcon(*path));
      try {
        s.button->setIconSize(QSize(s.icon, s.icon));
      } catch (...) {
        s.button->setIconSize(QSize(18, 18));
      }
    }
    // Set outside the icon branch, so a button whose icon is missing keeps the same footprint in
    // the row.
    s.button->setFixedSize(34, 26);
    // The same text set again would only re-polish it into the look it has.
    if (s.button->styleSheet() != sheet) s.button->setStyleSheet(sheet);
  }
}

// Dividers take their text colour from the shortcut buttons' border colour, so changing that pair
// changes both.
void WindowTheme::_apply_dividers_theme(bool light) {
  WindowMenus& m = w.menus();
  const QString sheet = QStringLiteral("color: %1; font-weight: 700; padding: 0px 4px;")
                            .arg(QLatin1String(pick(SHORTCUT_FRAME, light)));
  for (QLabel* divider : {m._reply_pipe, m._reply_pipe_sym, m._reply_pipe2}) {
    if (divider != nullptr && divider->styleSheet() != sheet) divider->setStyleSheet(sheet);
  }
}

// Each dock has its own guard, so one that throws does not leave the rest in the old look. The
// symbol dock's items are refreshed after its theme is applied, because kept items are measured
// again and their sizes depend on the style in force.
void WindowTheme::_apply_docks_and_windows_theme() {
  guarded([this] { w.trade_monitor()._apply_live_trades_theme(); });
  guarded([this] { w.trade_history()._apply_trade_history_theme(); });
  guarded([this] { w.trade_accounts()._apply_trade_accounts_dock_theme(); });
  guarded([this] { w.symbols()._apply_symbol_dock_theme(); });
  guarded([this] { w.docks()._apply_edge_dock_tabs_theme(); });
  guarded([this] { w.chart_trading()._apply_pending_orders_theme(); });
  guarded([this] { w.symbols()._refresh_symbol_dock_keeping_items(); });
}

void WindowTheme::_apply_chart_panels_theme(const QString& mode) {
  // Every view before any panel: a panel's own look may read its view's.
  const QList<ChartPanel*> panels = w.workspace()._panels;
  // Null panels and panels without a view are skipped, and the guard sits inside the loop so that
  // one failing panel does not stop the others. The loops walk a copy of the list, so changes to
  // the workspace's list do not disturb them.
  for (ChartPanel* panel : panels) {
    guarded([&] {
      if (panel != nullptr && panel->view != nullptr) panel->view->set_theme(mode);
    });
  }
  for (ChartPanel* panel : panels) {
    guarded([&] {
      if (panel != nullptr) panel->apply_theme(mode);
    });
  }
}

// Has no guard of its own; the caller's guard covers it.
void WindowTheme::_apply_server_panel_theme(const QString& mode) {
  w.data_servers().apply_server_panel_theme(mode);
}

}  // namespace orvanta
