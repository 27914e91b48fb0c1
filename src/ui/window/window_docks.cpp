/*
 * Keys tie everything together here: a key names a dock that another window feature owns, and its
 * position in a key list is also its tab index in one of two edge strips. A click on a strip
 * becomes an index, then a key, then a dock to hide or show, while the docks' own visibility
 * signals flow back through one sync routine that sets the selected tab. The strips therefore hold
 * no state of their own and follow what is really visible. Steps that depend on a finished layout
 * are repeated from zero or short timers. Docks may be built late, so lookups are made afresh and
 * can give nullptr.
 */
#include "ui/window/window_docks.h"

#include <algorithm>

#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include "core/app_config.h"
#include "core/runtime_assets.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_sidebars.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"
#include "widgets/edge_tab_bar.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// The order is the tab order of the left strip: tab 0 is "symbols", tab 1 is "accounts". The tab
// texts in _make_edge_strip() and the icon indexes in _apply_edge_dock_tab_icons() rely on the
// same order, so a change here has to be made in all three places.
const QStringList& left_keys() {
  static const QStringList keys = {QStringLiteral("symbols"), QStringLiteral("accounts")};
  return keys;
}

// Tab order of the bottom strip, under the same rule as the left list. A click on tab 1, for
// example, is read as "pendings".
const QStringList& bottom_keys() {
  static const QStringList keys = {QStringLiteral("live"), QStringLiteral("pendings"), QStringLiteral("history")};
  return keys;
}

// Left keys first, then bottom keys, for loops that treat both strips alike.
const QStringList& all_keys() {
  static const QStringList keys = left_keys() + bottom_keys();
  return keys;
}

// Name of a dynamic property set on a dock once its topLevelChanged handler is connected, so
// configuring the dock again adds no second handler.
const char* const TOP_LEVEL_HOOKED = "orvantaTopLevelHooked";

// A packaged icon file named in a style sheet, whether or not it exists.
QString packaged_icon_url(const QString& file_name) {
  // The first root that holds the file wins. If none does, the path under the first root is still
  // returned, or under "assets" when there are no roots, so the style sheet always gets a
  // well-formed url() to fill in.
  const QStringList roots = candidate_packaged_asset_roots();
  for (const QString& root : roots) {
    const QString path = QDir(root).filePath(QStringLiteral("icons/") + file_name);
    if (QFileInfo(path).isFile()) return QDir::fromNativeSeparators(path);
  }
  const QString root = roots.isEmpty() ? QStringLiteral("assets") : roots.first();
  return QDir::fromNativeSeparators(QDir(root).filePath(QStringLiteral("icons/") + file_name));
}

// Tells tab bars that run down a side from those that run across, which decides whether width or
// height must be collapsed.
bool is_vertical_shape(QTabBar::Shape shape) {
  return shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast || shape == QTabBar::TriangularWest ||
         shape == QTabBar::TriangularEast;
}

}  // namespace

WindowDocks::WindowDocks(MainWindow& window) : WindowFeature(window) {}

// The dock has no parent yet, so the caller owns it until addDockWidget() gives it to the window.
// The content widget is a child of the dock and goes with it.
QDockWidget* WindowDocks::new_bare_dock(const QString& title, const QString& object_name) {
  auto* dock = new QDockWidget(title);
  dock->setObjectName(object_name);
  dock->setWidget(new QWidget(dock));
  return dock;
}

QString WindowDocks::normalize_edge_tab_key(const QString& key) { return key.trimmed().toLower(); }

// Docks in one group share a strip and replace one another when shown. An unknown key gives an
// empty list, so a loop over the group does nothing.
QStringList WindowDocks::_edge_tab_group_keys(const QString& key) {
  const QString k = normalize_edge_tab_key(key);
  if (left_keys().contains(k)) return left_keys();
  if (bottom_keys().contains(k)) return bottom_keys();
  return {};
}

// Reads the owning feature's field on each call instead of caching it, because docks are built at
// different times and can be replaced. The result is nullptr for an unknown key and for a dock
// that is not built yet.
QDockWidget* WindowDocks::_dock_by_edge_tab_key(const QString& key) const {
  const QString k = normalize_edge_tab_key(key);
  if (k == QLatin1String("symbols")) return w.symbols()._symbol_list_dialog;
  if (k == QLatin1String("accounts")) return w.trade_accounts()._trade_accounts_dock;
  if (k == QLatin1String("live")) return w.trade_monitor()._live_trades_window;
  if (k == QLatin1String("pendings")) return w.chart_trading()._pending_orders_window;
  if (k == QLatin1String("history")) return w.trade_history()._trade_history_window;
  return nullptr;
}

QString WindowDocks::_edge_tab_key_for_dock(QDockWidget* dock) const {
  // This test has to come first: an unbuilt dock is also nullptr in the lookup below, so a null
  // argument would match the first key without a dock.
  if (dock == nullptr) return {};
  for (const QString& key : all_keys()) {
    if (_dock_by_edge_tab_key(key) == dock) return key;
  }
  return {};
}

// The title bar's stock icons are replaced by a transparent pixel, the float button is shrunk to
// nothing, and the close button is painted through border-image, identically in its normal, hover
// and pressed states. The title keeps 32px free on the right: the button takes 18px plus its 5px
// offset, 23px in all, which leaves 9px before the text.
QString WindowDocks::dock_chrome_style_sheet() {
  const QString pixel = packaged_icon_url(QStringLiteral("transparent_1px.png"));
  const QString tile = packaged_icon_url(QStringLiteral("dock_close_tile.png"));
  const QString close_button = QStringLiteral(
                                   "subcontrol-origin: padding; subcontrol-position: top right; right: 5px; "
                                   "width: 18px; height: 18px; min-width: 18px; max-width: 18px; min-height: 18px; "
                                   "max-height: 18px; padding: 0px; margin: 0px; border: none; "
                                   "background: transparent; border-image: url(%1) 0 0 0 0 stretch stretch; "
                                   "image: none;")
                                   .arg(tile);
  // The two-argument arg() fills %1 and %2 in one pass, so a percent sign inside the inserted
  // button rules is not taken for another placeholder.
  return QStringLiteral(
             "QDockWidget { font-weight: 600; titlebar-close-icon: url(%1); titlebar-normal-icon: url(%1); }"
             "QDockWidget::title { padding-top: 6px; padding-right: 32px; padding-bottom: 6px; padding-left: 10px; "
             "font-weight: 700; }"
             "QDockWidget::float-button { width: 0px; height: 0px; min-width: 0px; max-width: 0px; "
             "min-height: 0px; max-height: 0px; padding: 0px; margin: 0px; border: none; "
             "background: transparent; image: none; }"
             "QDockWidget::close-button { %2 }"
             "QDockWidget::close-button:hover { %2 }"
             "QDockWidget::close-button:pressed { %2 }")
      .arg(pixel, close_button);
}

void WindowDocks::_apply_dock_widget_chrome(QDockWidget* dock) {
  if (dock == nullptr) return;
  dock->setStyleSheet(dock_chrome_style_sheet());
  // Unpolishing and polishing again makes the style work out the dock's look anew, even when the
  // sheet text is the same as before.
  dock->style()->unpolish(dock);
  dock->style()->polish(dock);
  dock->update();
}

// Used for a newly built dock and repeatable on an existing one: the key binding and the floating
// handler both check whether they are already in place. The area arrives as an int and is cast to
// Qt::DockWidgetArea, so it must hold one of that enum's values.
void WindowDocks::_configure_dock_widget(QDockWidget* dock, int area) {
  if (dock == nullptr) return;
  const auto dock_area = static_cast<Qt::DockWidgetArea>(area);
  guarded([this] {
    w.setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AnimatedDocks |
                     QMainWindow::VerticalTabs);
    w.setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::West);
    w.setTabPosition(Qt::RightDockWidgetArea, QTabWidget::East);
    w.setTabPosition(Qt::BottomDockWidgetArea, QTabWidget::South);
  });
  guarded([&] {
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable |
                      QDockWidget::DockWidgetFloatable);
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  });
  guarded([&] {
    _apply_dock_widget_chrome(dock);
    w.addDockWidget(dock_area, dock);
  });
  // The key is found only if the owning feature has already stored this dock in its field. When it
  // has not, the dock stays unbound here, and _init_edge_dock_tabs() binds it if the field is
  // filled by then.
  guarded([&] {
    const QString key = _edge_tab_key_for_dock(dock);
    if (!key.isEmpty()) _bind_edge_dock_tab_sync(key, dock);
  });
  guarded([&] { w.sidebars()._apply_sidebar_dock_limits(dock); });
  guarded([&] {
    if (dock->property(TOP_LEVEL_HOOKED).toBool()) return;
    dock->setProperty(TOP_LEVEL_HOOKED, true);
    // The raw dock pointer in the lambda cannot outlive the dock, as Qt drops the connection when
    // its sender is destroyed. The window as context object ends it from the other side.
    QObject::connect(dock, &QDockWidget::topLevelChanged, &w, [this, dock](bool floating) {
      guarded([&] { _on_dock_top_level_changed(dock, floating); });
    });
  });
}

// The second pass runs on the next turn of the event loop, to catch tab bars that QMainWindow
// creates or shows again while it settles a pending layout change.
void WindowDocks::_hide_redundant_dock_tab_bars_now_and_later() {
  guarded([this] { _hide_redundant_dock_tab_bars(); });
  QTimer::singleShot(0, &w, [this] { guarded([this] { _hide_redundant_dock_tab_bars(); }); });
}

// Wide sidebars are handed over whole to WindowSidebars. For the other docks, the rest of the
// group is hidden before this one is shown, so opening "pendings" hides "live" and "history" and
// leaves the left docks alone.
void WindowDocks::_show_dock(QDockWidget* dock) {
  if (dock == nullptr) return;
  if (w.sidebars()._dock_is_wide_sidebar(dock)) {
    w.sidebars()._show_sidebar_dock(dock);
    return;
  }
  guarded([&] {
    const QString key = _edge_tab_key_for_dock(dock);
    if (key.isEmpty()) return;
    for (const QString& other_key : _edge_tab_group_keys(key)) {
      QDockWidget* other = _dock_by_edge_tab_key(other_key);
      if (other != nullptr && other != dock) other->hide();
    }
  });
  guarded([&] {
    dock->show();
    dock->raise();
    dock->setFocus();
  });
  guarded([&] { _apply_dock_widget_chrome(dock); });
  // The dock may be deleted before the timer fires, so the deferred styling holds a QPointer and
  // checks it.
  QPointer<QDockWidget> target(dock);
  QTimer::singleShot(0, &w, [this, target] {
    if (!target.isNull()) guarded([&] { _apply_dock_widget_chrome(target); });
  });
  guarded([this] { _sync_edge_dock_tabs(); });
  _hide_redundant_dock_tab_bars_now_and_later();
}

// Builds the two left docks if they are missing, tabs them together, then hides both. Their
// contents are refreshed at the end, while they are hidden, so the first opening has something to
// show.
void WindowDocks::_init_default_docks() {
  WindowSymbols& symbols = w.symbols();
  WindowTradeAccounts& accounts = w.trade_accounts();
  if (symbols._symbol_list_dialog.isNull()) guarded([&] { symbols._build_symbol_list_dock(); });
  if (accounts._trade_accounts_dock.isNull()) guarded([&] { accounts._build_trade_accounts_dock(); });
  // Tabbing needs both docks. If either could not be built, the other simply stays untabbed.
  if (!symbols._symbol_list_dialog.isNull() && !accounts._trade_accounts_dock.isNull()) {
    guarded([this] { w.sidebars()._retabify_sidebar_docks(); });
    guarded([&] { symbols._symbol_list_dialog->raise(); });
  }
  guarded([&] {
    if (symbols._symbol_list_dialog) symbols._symbol_list_dialog->hide();
    if (accounts._trade_accounts_dock) accounts._trade_accounts_dock->hide();
  });
  _hide_redundant_dock_tab_bars_now_and_later();
  guarded([&] { symbols._refresh_symbol_dock(); });
  guarded([&] { accounts._refresh_trade_accounts_menu(); });
}

// Builds one strip as a fixed toolbar holding a tab bar. The window owns the toolbar and the
// toolbar owns the tab bar, so the pointers kept in this class do not own anything.
EdgeTabBar* WindowDocks::_make_edge_strip(bool left) {
  auto* toolbar = new QToolBar(left ? QStringLiteral("LeftPanels") : QStringLiteral("BottomPanels"), &w);
  toolbar->setObjectName(left ? QStringLiteral("leftEdgeDockToolbar") : QStringLiteral("bottomEdgeDockToolbar"));
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setIconSize(QSize(0, 0));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
  toolbar->setOrientation(left ? Qt::Vertical : Qt::Horizontal);
  toolbar->setAllowedAreas(left ? Qt::LeftToolBarArea : Qt::BottomToolBarArea);

  auto* tabbar = new EdgeTabBar(toolbar);
  tabbar->setObjectName(left ? QStringLiteral("leftEdgeDockTabBar") : QStringLiteral("bottomEdgeDockTabBar"));
  tabbar->setShape(left ? QTabBar::RoundedWest : QTabBar::RoundedSouth);
  // These texts must stay in step with the key lists, by position. They also appear among the
  // titles in _hide_redundant_dock_tab_bars(), which is why that method has to skip the two
  // strips.
  const QStringList texts = left ? QStringList{QStringLiteral("Symbols"), QStringLiteral("Accounts")}
                                 : QStringList{QStringLiteral("Live Trades"), QStringLiteral("Pendings"),
                                               QStringLiteral("Trade History")};
  for (const QString& text : texts) tabbar->addTab(text);
  tabbar->setIconSize(left ? QSize(12, 12) : QSize(13, 13));
  tabbar->setDrawBase(false);
  tabbar->setExpanding(false);
  tabbar->setUsesScrollButtons(false);
  tabbar->setElideMode(Qt::ElideNone);
  tabbar->setDocumentMode(true);
  // No tab is selected at first, since QTabBar selects the first tab added by itself and no dock
  // is open yet on its account.
  tabbar->set_edge_current_index(-1);
  // tabBarClicked also fires for the tab that is already selected, which is what lets a second
  // click close a dock; currentChanged would stay silent. It does not fire when code changes the
  // index, so _sync_edge_dock_tabs() cannot set off a click. A click beside the tabs reports -1,
  // which the handlers reject.
  QObject::connect(tabbar, &QTabBar::tabBarClicked, &w, [this, left](int index) {
    guarded([&] {
      if (left) {
        _on_left_edge_tab_clicked(index);
      } else {
        _on_bottom_edge_tab_clicked(index);
      }
    });
  });
  toolbar->addWidget(tabbar);
  w.addToolBar(left ? Qt::LeftToolBarArea : Qt::BottomToolBarArea, toolbar);

  if (left) {
    _left_edge_toolbar = toolbar;
  } else {
    _bottom_edge_toolbar = toolbar;
  }
  return tabbar;
}

void WindowDocks::_init_edge_dock_tabs() {
  // The null tests let this method run again without making a second strip.
  if (_left_edge_tabbar == nullptr) guarded([this] { _left_edge_tabbar = _make_edge_strip(true); });
  if (_bottom_edge_tabbar == nullptr) guarded([this] { _bottom_edge_tabbar = _make_edge_strip(false); });
  // Docks that exist already are bound here, and later ones through _configure_dock_widget(). The
  // sync comes after binding and styling, so the strips start out matching the docks' actual
  // visibility.
  guarded([this] {
    for (const QString& key : all_keys()) {
      if (QDockWidget* dock = _dock_by_edge_tab_key(key)) _bind_edge_dock_tab_sync(key, dock);
    }
    _apply_edge_dock_tabs_theme();
    _apply_edge_dock_tab_icons();
    _sync_edge_dock_tabs();
    _hide_redundant_dock_tab_bars_now_and_later();
  });
}

void WindowDocks::_collapse_default_docks_for_edge_tabs() {
  for (const QString& key : all_keys()) {
    guarded([&] {
      if (QDockWidget* dock = _dock_by_edge_tab_key(key)) dock->hide();
    });
  }
  guarded([this] { _sync_edge_dock_tabs(); });
}

// Keeps one pair of connections per key. Binding the same dock again changes nothing; binding a
// new dock to the key first cuts the old dock's connections, so a replaced dock no longer triggers
// syncs. If the old dock is already destroyed, its QPointer is null and the disconnects have no
// effect.
void WindowDocks::_bind_edge_dock_tab_sync(const QString& key, QDockWidget* dock) {
  if (dock == nullptr) return;
  const QString k = normalize_edge_tab_key(key);
  auto it = _edge_dock_tab_sync_hooks.find(k);
  if (it != _edge_dock_tab_sync_hooks.end()) {
    if (it->dock == dock) return;
    QObject::disconnect(it->visibility);
    QObject::disconnect(it->floating);
  }
  EdgeHook hook;
  hook.dock = dock;
  hook.visibility = QObject::connect(dock, &QDockWidget::visibilityChanged, &w,
                                     [this](bool) { guarded([this] { _sync_edge_dock_tabs(); }); });
  hook.floating = QObject::connect(dock, &QDockWidget::topLevelChanged, &w,
                                   [this](bool) { guarded([this] { _sync_edge_dock_tabs(); }); });
  _edge_dock_tab_sync_hooks.insert(k, hook);
}

// Selects the first visible dock of each group, or -1 if none is visible. With "live" hidden and
// "pendings" open, the bottom strip gets index 1. A floating dock still counts as visible and
// keeps its tab selected.
void WindowDocks::_sync_edge_dock_tabs() {
  auto sync = [this](EdgeTabBar* bar, const QStringList& keys) {
    if (bar == nullptr) return;
    int current = -1;
    for (int i = 0; i < keys.size(); ++i) {
      QDockWidget* dock = _dock_by_edge_tab_key(keys[i]);
      // isVisible() is also false while the main window itself is not shown, so a sync before the
      // first show leaves the strips without a selection.
      if (dock != nullptr && dock->isVisible()) {
        current = i;
        break;
      }
    }
    bar->set_edge_current_index(current);
  };
  sync(_left_edge_tabbar, left_keys());
  sync(_bottom_edge_tabbar, bottom_keys());
}

// Toggles the dock behind the tab. Contents are refreshed only on opening, after the dock is
// shown. The closing sync puts the selection right even when the click changed no dock's
// visibility.
void WindowDocks::_on_left_edge_tab_clicked(int index) {
  if (index < 0 || index >= left_keys().size()) return;
  const QString key = left_keys()[index];
  QDockWidget* dock = _dock_by_edge_tab_key(key);
  if (dock == nullptr) return;
  if (dock->isVisible()) {
    dock->hide();
  } else {
    _show_dock(dock);
    if (key == QLatin1String("symbols")) {
      guarded([this] { w.symbols()._refresh_symbol_dock(); });
    } else {
      guarded([this] { w.trade_accounts()._refresh_trade_accounts_menu(false); });
    }
  }
  _sync_edge_dock_tabs();
}

// Unlike on the left, a dock that does not exist yet is no reason to stop: the owning feature's
// open method is called instead. The last branch stands for "history", the only key left after the
// range check.
void WindowDocks::_on_bottom_edge_tab_clicked(int index) {
  if (index < 0 || index >= bottom_keys().size()) return;
  const QString key = bottom_keys()[index];
  QDockWidget* dock = _dock_by_edge_tab_key(key);
  if (dock != nullptr && dock->isVisible()) {
    dock->hide();
  } else if (key == QLatin1String("live")) {
    guarded([this] { w.trade_monitor()._open_live_trades_window(); });
  } else if (key == QLatin1String("pendings")) {
    guarded([this] { w.chart_trading()._open_pending_orders_window(); });
  } else {
    guarded([this] { w.trade_history()._open_trade_history_window(); });
  }
  _sync_edge_dock_tabs();
}

// QMainWindow makes its own tab bars for tabbed docks, which would double the edge strips. They
// are recognised by their texts alone: a bar with "Symbols" and "Accounts" is collapsed, while one
// with a single text outside the set is left as it is. Renaming a dock title means changing this
// set too.
void WindowDocks::_hide_redundant_dock_tab_bars() {
  static const QSet<QString> dock_titles = {QStringLiteral("Symbols"), QStringLiteral("Accounts"),
                                            QStringLiteral("Pendings"), QStringLiteral("Live Trades"),
                                            QStringLiteral("Trade History")};
  const QList<QTabBar*> bars = w.findChildren<QTabBar*>();
  for (QTabBar* bar : bars) {
    if (bar == _left_edge_tabbar || bar == _bottom_edge_tabbar) continue;
    QSet<QString> texts;
    for (int i = 0; i < bar->count(); ++i) {
      const QString text = bar->tabText(i).trimmed();
      if (!text.isEmpty()) texts.insert(text);
    }
    // A bar without any text would otherwise pass the test below, as no text contradicts it.
    if (texts.isEmpty()) continue;
    bool all_docks = true;
    for (const QString& text : std::as_const(texts)) {
      if (!dock_titles.contains(text)) {
        all_docks = false;
        break;
      }
    }
    if (!all_docks) continue;
    guarded([&] {
      // Hiding alone would not last if the layout showed the bar again, so the tabs and the bar's
      // thickness are also reduced to zero.
      bar->setStyleSheet(QStringLiteral(
          "QTabBar{background:transparent;border:none;}"
          "QTabBar::tab{max-width:0px;max-height:0px;padding:0px;margin:0px;border:none;}"));
      bar->hide();
      if (is_vertical_shape(bar->shape())) {
        bar->setFixedWidth(0);
      } else {
        bar->setFixedHeight(0);
      }
    });
  }
}

// Only "light", after trimming and ignoring case, gives the light look. A blank or unknown theme
// counts as dark.
bool WindowDocks::_is_light() const {
  QString mode = w._theme.trimmed().toLower();
  if (mode.isEmpty()) mode = QStringLiteral("dark");
  return mode == QLatin1String("light");
}

void WindowDocks::_apply_edge_dock_tabs_theme() {
  const bool light = _is_light();
  const QString text_selected = light ? QStringLiteral("#1f2328") : QStringLiteral("#f4f1de");
  const QString text_other = light ? QStringLiteral("#5c6370") : QStringLiteral("#b9b4a7");
  const QString frame = light ? QStringLiteral("rgba(0,0,0,0.16)") : QStringLiteral("rgba(255,213,74,0.22)");
  const QString background = light ? QStringLiteral("rgba(255,255,255,0.88)") : QStringLiteral("rgba(22,24,28,0.90)");
  const QString hover = light ? QStringLiteral("rgba(0,0,0,0.05)") : QStringLiteral("rgba(255,255,255,0.07)");
  const QString selected = light ? QStringLiteral("rgba(88,166,255,0.18)") : QStringLiteral("rgba(255,213,74,0.18)");
  const QString selected_frame = light ? QStringLiteral("#58a6ff") : QStringLiteral("#ffd54a");

  // The text colour of a selected tab, %5, also serves hovered tabs. The strip-specific rules are
  // appended after this text because, at equal specificity, the later rule wins: the bottom
  // strip's min-width of 50px thus replaces the 18px given here.
  const QString common =
      QStringLiteral(
          "QTabBar{background:transparent;}"
          "QTabBar::tab{background:%1;color:%2;border:1px solid %3;border-radius:6px;padding:3px 7px;margin:1px;"
          "min-width:18px;font-weight:600;font-size:10px;}"
          "QTabBar::tab:hover{background:%4;color:%5;}"
          "QTabBar::tab:selected{background:%6;color:%5;border:1px solid %7;}")
          .arg(background, text_other, frame, hover, text_selected, selected, selected_frame);
  if (_left_edge_tabbar != nullptr) {
    _left_edge_tabbar->setStyleSheet(common + QStringLiteral("QTabBar::tab{min-height:38px;max-width:18px;}"));
  }
  if (_bottom_edge_tabbar != nullptr) {
    _bottom_edge_tabbar->setStyleSheet(common + QStringLiteral("QTabBar::tab{min-width:50px;min-height:20px;}"));
  }
  const QString toolbar_sheet =
      QStringLiteral("QToolBar{background:transparent;border:none;spacing:0px;padding:0px;margin:0px;}");
  for (QToolBar* toolbar : {_left_edge_toolbar, _bottom_edge_toolbar}) {
    // The same text again would only re-polish the strip and its tab bar
    // into the look the switch has just given them.
    if (toolbar != nullptr && toolbar->styleSheet() != toolbar_sheet) toolbar->setStyleSheet(toolbar_sheet);
  }
  // The icons differ between light and dark, so they are chosen again with each change of theme.
  guarded([this] { _apply_edge_dock_tab_icons(); });
  guarded([this] { _hide_redundant_dock_tab_bars(); });
}

// Folders are the outer loop, so the data folder outranks the packaged ones whatever the format: a
// PNG there is taken before an SVG in an asset root. Within a folder SVG comes first. When nothing
// is found the icon is null and the tab shows its text alone.
QIcon WindowDocks::_resolve_edge_tab_icon(const QString& base_name) const {
  const QStringList names = _is_light()
                                ? QStringList{base_name + QStringLiteral(".svg"), base_name + QStringLiteral(".png")}
                                : QStringList{base_name + QStringLiteral("_gold.svg"),
                                              base_name + QStringLiteral("_gold.png")};
  QStringList folders = {QDir(config::data_dir()).filePath(QStringLiteral("icons"))};
  for (const QString& root : candidate_packaged_asset_roots()) folders.append(QDir(root).filePath(QStringLiteral("icons")));
  for (const QString& folder : std::as_const(folders)) {
    for (const QString& name : names) {
      const QString path = QDir(folder).filePath(name);
      if (QFileInfo(path).isFile()) return QIcon(path);
    }
  }
  return {};
}

// Two filled figures drawn in code, so this tab needs no image file. The canvas is 18 by 18 and
// the left strip scales it to its 12 by 12 icon size.
QIcon WindowDocks::_make_accounts_edge_icon(bool light) {
  QPixmap canvas(18, 18);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor color(light ? QStringLiteral("#2f3b47") : QStringLiteral("#ffd54a"));
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(3, 3, 5, 5));
  p.drawEllipse(QRectF(10, 4, 5, 5));
  p.drawRoundedRect(QRectF(2, 10, 7, 4), 2, 2);
  p.drawRoundedRect(QRectF(9, 10, 7, 4), 2, 2);
  // Painting has to end before the pixmap is handed to the icon.
  p.end();
  return QIcon(canvas);
}

// An outlined sheet with two text lines and a small ring at its lower right corner, in the same
// colours as the accounts icon.
QIcon WindowDocks::_make_pendings_edge_icon(bool light) {
  QPixmap canvas(18, 18);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor color(light ? QStringLiteral("#2f3b47") : QStringLiteral("#ffd54a"));
  p.setPen(QPen(color, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(3, 3, 12, 12), 2, 2);
  p.drawLine(QPointF(6, 7), QPointF(12, 7));
  p.drawLine(QPointF(6, 10), QPointF(12, 10));
  p.drawEllipse(QRectF(11, 11, 2, 2));
  p.end();
  return QIcon(canvas);
}

void WindowDocks::_apply_edge_dock_tab_icons() {
  const bool light = _is_light();
  // The indexes below are tab positions in key order; the count test keeps them within the strip.
  if (_left_edge_tabbar != nullptr && _left_edge_tabbar->count() >= 2) {
    _left_edge_tabbar->setTabIcon(0, _resolve_edge_tab_icon(QStringLiteral("symbol_list")));
    _left_edge_tabbar->setTabIcon(1, _make_accounts_edge_icon(light));
  }
  if (_bottom_edge_tabbar != nullptr && _bottom_edge_tabbar->count() >= 3) {
    _bottom_edge_tabbar->setTabIcon(0, _resolve_edge_tab_icon(QStringLiteral("live_trades")));
    _bottom_edge_tabbar->setTabIcon(1, _make_pendings_edge_icon(light));
    _bottom_edge_tabbar->setTabIcon(2, _resolve_edge_tab_icon(QStringLiteral("trade_history")));
  }
}

// Brings a floating dock to the front and enlarges it if it is under 220 wide or 120 high. Each
// side takes the largest of a minimum, the size hint and the current size, so neither shrinks: 100
// by 300 with a hint of 250 by 90 becomes 320 by 300.
void WindowDocks::_repair_floating_dock(QDockWidget* dock) {
  if (dock == nullptr || !dock->isFloating()) return;
  dock->show();
  dock->raise();
  dock->activateWindow();
  if (dock->width() < 220 || dock->height() < 120) {
    const QSize hint = dock->sizeHint();
    const int width = std::max({320, hint.width(), dock->width()});
    const int height = std::max({180, hint.height(), dock->height()});
    dock->resize(width, height);
  }
  _apply_dock_widget_chrome(dock);
}

// Runs whenever a dock is detached or docked again. Wide sidebars get new limits at once when they
// float, and a delayed width correction when they return. Other docks are restyled on docking and
// repaired on floating.
void WindowDocks::_on_dock_top_level_changed(QDockWidget* dock, bool floating) {
  guarded([this] { _sync_edge_dock_tabs(); });
  _hide_redundant_dock_tab_bars_now_and_later();
  if (dock == nullptr) return;
  WindowSidebars& sidebars = w.sidebars();
  QPointer<QDockWidget> target(dock);
  if (sidebars._dock_is_wide_sidebar(dock)) {
    if (floating) {
      guarded([&] { _apply_dock_widget_chrome(dock); });
      guarded([&] { sidebars._apply_sidebar_dock_limits(dock); });
    } else {
      // The width is remembered only after the dock has been prepared and its visible width
      // ensured, so the value kept is not the one from the middle of the move.
      auto normalise = [this, target] {
        if (target.isNull()) return;
        WindowSidebars& s = w.sidebars();
        guarded([&] { s._prepare_sidebar_dock(target); });
        guarded([&] { s._ensure_sidebar_dock_visible_width(target); });
        guarded([&] { s._remember_sidebar_width(target); });
        guarded([this] { _sync_edge_dock_tabs(); });
      };
      QTimer::singleShot(0, &w, normalise);
      // Docking is animated and the layout may still be moving on the first pass, so the same
      // steps run again 80 ms later.
      QTimer::singleShot(80, &w, normalise);
    }
    return;
  }
  if (!floating) {
    guarded([&] { _apply_dock_widget_chrome(dock); });
    return;
  }
  // The repair waits until the signal has been handled, since showing, raising and resizing the
  // dock inside its own change of state could interfere with it.
  QTimer::singleShot(0, &w, [this, target] {
    if (!target.isNull()) guarded([&] { _repair_floating_dock(target); });
  });
}

void WindowDocks::on_resize() {
  WindowSidebars& sidebars = w.sidebars();
  for (QDockWidget* dock : {static_cast<QDockWidget*>(w.symbols()._symbol_list_dialog),
                            static_cast<QDockWidget*>(w.trade_accounts()._trade_accounts_dock)}) {
    // The sidebar limits are applied anew at each resize, to the two left docks only.
    if (dock != nullptr) guarded([&] { sidebars._apply_sidebar_dock_limits(dock); });
  }
  guarded([this] {
    QWidget* overlay = w.workspace()._nexo_plan_loading_overlay;
    // The overlay is fitted by hand to the root widget's inner rectangle, so it has to follow each
    // resize here.
    if (overlay != nullptr && w._root != nullptr) overlay->setGeometry(w._root->rect());
  });
}

// Restyles the docks and reapplies their limits twice, on the next event loop turn and after 120
// ms, because sizes and styles may not be final while the show event is being handled. This
// repeats each time the window is shown.
void WindowDocks::on_show() {
  auto refresh = [this] {
    for (const QString& key : all_keys()) {
      QDockWidget* dock = _dock_by_edge_tab_key(key);
      if (dock == nullptr) continue;
      guarded([&] { _apply_dock_widget_chrome(dock); });
      guarded([&] { w.sidebars()._apply_sidebar_dock_limits(dock); });
    }
  };
  QTimer::singleShot(0, &w, refresh);
  QTimer::singleShot(120, &w, refresh);
  guarded([this] { w.chart_loading()._arm_startup_chart_init(); });
}

// Acts only when the window becomes minimized: the live trades dock is hidden, which matters when
// it floats as a window of its own. Nothing here shows it again on restore.
void WindowDocks::on_change(QEvent* event) {
  if (event == nullptr || event->type() != QEvent::WindowStateChange) return;
  if (!(w.windowState() & Qt::WindowMinimized)) return;
  guarded([this] {
    if (QDockWidget* live = w.trade_monitor()._live_trades_window) live->hide();
  });
}

// Centres on the window's outer frame, then its inner geometry, then the screen, taking the first
// with a positive size. A frame at x 100 that is 1000 wide puts a 400 wide widget at x 400. The
// widget's current size is used, so it should have its final size before the call.
void WindowDocks::_center_on_main(QWidget* widget) {
  if (widget == nullptr) return;
  QRect reference = w.frameGeometry();
  if (reference.width() <= 0 || reference.height() <= 0) reference = w.geometry();
  if (reference.width() > 0 && reference.height() > 0) {
    // Integer division truncates toward zero, as the placement wants.
    const int x = reference.x() + (reference.width() - widget->width()) / 2;
    const int y = reference.y() + (reference.height() - widget->height()) / 2;
    widget->move(x, y);
    return;
  }
  QScreen* screen = widget->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The available area leaves out space reserved by the desktop, such as a taskbar.
  const QRect area = screen->availableGeometry();
  widget->move(area.x() + (area.width() - widget->width()) / 2, area.y() + (area.height() - widget->height()) / 2);
}

// Makes the full screen switch callable by name through the dispatcher.
void WindowDocks::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_toggle_fullscreen"), [this] { _toggle_fullscreen(); });
}

// Follows the window's own flag, not the state Qt reports. The flag changes before the window
// does, so event handlers that run during the switch already see the new value. Leaving full
// screen always maximizes, whatever the size was before.
void WindowDocks::_toggle_fullscreen() {
  if (w._is_fullscreen) {
    w._is_fullscreen = false;
    w.showMaximized();
  } else {
    w._is_fullscreen = true;
    w.showFullScreen();
  }
}

}  // namespace orvanta
