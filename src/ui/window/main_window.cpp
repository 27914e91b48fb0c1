/*
 * Builds the main window out of feature areas and forwards Qt's window events to them. The
 * constructor first creates every area, then registers their named operations with the dispatcher,
 * and only then runs _construct, whose steps build on one another. After that, control arrives
 * through the event handlers, which pass show, resize and change events to the docks, application
 * events to the sidebars and the close event to the shutdown area. Destruction stops the services
 * first, then silences the child objects, and leaves the areas to their owning pointers.
 */
#include "ui/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/app_config.h"
#include "core/settings_file.h"
#include "storage/candle_store.h"
#include "ui/window/main_window_constants.h"
#include "ui/window/window_auth.h"
#include "ui/window/window_chart_history.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_chart_panel_settings.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_drawings.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_public_messages.h"
#include "ui/window/window_sessions.h"
#include "ui/window/window_shutdown.h"
#include "ui/window/window_sidebars.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_theme.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_update_checks.h"
#include "ui/window/window_workspace.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

// Each area receives the window while it is still being built, so an area's constructor may keep
// the reference but cannot count on areas created after it. Members are initialised in the order
// the header declares them, whatever the order written here, so a new area has to be placed in
// both lists.
MainWindow::MainWindow(CandleStore& store, QWidget* parent)
    : QMainWindow(parent),
      _store(store),
      _dispatch(std::make_unique<SafeDispatch>()),
      _workers(std::make_unique<WorkerRegistry>(*this)),
      _shutdown(std::make_unique<WindowShutdown>(*this)),
      _menus(std::make_unique<WindowMenus>(*this)),
      _docks(std::make_unique<WindowDocks>(*this)),
      _sidebars(std::make_unique<WindowSidebars>(*this)),
      _status(std::make_unique<WindowStatusBar>(*this)),
      _public_messages(std::make_unique<WindowPublicMessages>(*this)),
      _update_checks(std::make_unique<WindowUpdateChecks>(*this)),
      _chart_panel_settings(std::make_unique<WindowChartPanelSettings>(*this)),
      _sessions(std::make_unique<WindowSessions>(*this)),
      _theme_area(std::make_unique<WindowTheme>(*this)),
      _symbols(std::make_unique<WindowSymbols>(*this)),
      _auth(std::make_unique<WindowAuth>(*this)),
      _plans(std::make_unique<WindowPlans>(*this)),
      _workspace(std::make_unique<WindowWorkspace>(*this)),
      _chart_loading(std::make_unique<WindowChartLoading>(*this)),
      _chart_history(std::make_unique<WindowChartHistory>(*this)),
      _data_servers(std::make_unique<WindowDataServers>(*this)),
      _drawings(std::make_unique<WindowDrawings>(*this)),
      _trade_accounts(std::make_unique<WindowTradeAccounts>(*this)),
      _chart_trading(std::make_unique<WindowChartTrading>(*this)),
      _trade_monitor(std::make_unique<WindowTradeMonitor>(*this)),
      _feeds(std::make_unique<WindowFeeds>(*this)),
      _trade_history(std::make_unique<WindowTradeHistory>(*this)) {
  // Registration comes before _construct because that already calls an operation by name,
  // _refresh_trade_accounts_menu. An area left out of this list is still built, but its operations
  // are not registered here.
  for (WindowFeature* area : std::initializer_list<WindowFeature*>{
           _workers.get(), _shutdown.get(), _menus.get(), _docks.get(), _sidebars.get(), _status.get(),
           _public_messages.get(), _update_checks.get(), _chart_panel_settings.get(), _sessions.get(),
           _theme_area.get(), _symbols.get(), _auth.get(), _plans.get(), _workspace.get(), _chart_loading.get(),
           _chart_history.get(), _data_servers.get(),
           _drawings.get(), _trade_accounts.get(), _chart_trading.get(), _trade_monitor.get(), _feeds.get(),
           _trade_history.get()}) {
    area->register_operations(*_dispatch);
  }
  _construct();
}

// The areas are still alive while this body runs. Afterwards their pointers are released in
// reverse order of declaration, the trade history first and the dispatcher last, and only then
// does the Qt base class delete the child widgets.
MainWindow::~MainWindow() {
  // The filter goes first, since eventFilter uses the sidebars, which are about to be destroyed.
  // qApp is null when the application object no longer exists.
  if (_app_event_filter_installed && qApp != nullptr) qApp->removeEventFilter(this);
  // Services first: they may still signal while they stop.
  _feeds->destroy_services();
  _data_servers->destroy_services();
  // The feature areas go before the child widgets do; a dock or timer that
  // signals while it is deleted must not reach them.
  const QList<QObject*> children = findChildren<QObject*>();
  // findChildren searches the whole tree, so nested widgets and timers are silenced as well as
  // direct children.
  for (QObject* child : children) child->blockSignals(true);
}

void MainWindow::_safe_call(const QString& method_name, const QVariantList& args) {
  _dispatch->_safe_call(method_name, args);
}

// The flag makes a second call do nothing and tells the destructor whether there is a filter to
// remove.
void MainWindow::_install_app_event_filter() {
  if (_app_event_filter_installed || qApp == nullptr) return;
  qApp->installEventFilter(this);
  _app_event_filter_installed = true;
}

// The constructor's steps, in order. Creating the menus, the data-server
// manager, the feeds, the status bar and the server panel is not guarded: a
// failure there fails the construction. Every other step fails alone.
void MainWindow::_construct() {
  // 1. Window basics.
  setWindowTitle(QString::fromLatin1(config::APP_NAME));
  resize(1400, 850);
  _sidebars->_sidebar_shared_width = WindowSidebars::DEFAULT_SHARED_WIDTH;
  _sidebars->_sidebar_show_in_progress = nullptr;

  // 2. File and Storage menus.
  _menus->build_file_and_storage_menus();

  // 3. Trade Accounts menu, then the trading state and its timers.
  _menus->build_trade_accounts_menu();
  guarded([this] { _trade_accounts->init_proxy_state(); });
  guarded([this] { _chart_trading->init_state(); });
  guarded([this] { _trade_monitor->init_state_and_timers(); });
  guarded([this] { _trade_history->init_state_and_timers(); });

  // 4. Trade Accounts entries, the menu off the bar, Help and Setting.
  _menus->fill_trade_accounts_menu();
  _menus->remove_trade_accounts_menu_from_bar();
  _menus->build_help_and_setting_menus();

  // 5. Theme mode and sessions settings.
  guarded([this] { _theme = get_theme_mode(); });
  // If reading the mode failed, _theme is still empty; the corner bar below and apply_theme in the
  // last step both need a value.
  if (_theme.isEmpty()) _theme = QStringLiteral("dark");
  guarded([this] { _sessions->_sessions_settings = WindowSessions::load_sessions_settings(); });
  _sessions->_sessions_settings_dlg = nullptr;

  // 6. Corner bar.
  _menus->build_corner_bar(_theme);

  // 7. The store is bound at construction.

  // 8-10. Selected trading account, trade-history range, accounts menu.
  guarded([this] { _trade_accounts->_restore_selected_trade_account(); });
  guarded([this] { _trade_history->_apply_trade_history_startup_pref(); });
  // Goes through the dispatcher, so a failure in the refresh does not stop the construction.
  _safe_call(QStringLiteral("_refresh_trade_accounts_menu"));

  // 11. Chart panel settings.
  guarded([this] { _chart_panel_settings->load(); });

  // 12-13. Drawings and price-alert state, drawings engine.
  guarded([this] { _drawings->init_state(); });
  guarded([this] { _plans->init_price_alert_state(); });
  guarded([this] { _drawings->init_engine(QString::fromLatin1(config::DRAWINGS_ENGINE)); });

  // 14-15. Data-server manager, first catalog sync.
  _data_servers->create_server_manager();
  _workers->set_slot(QString::fromLatin1(SLOT_SYMBOL_CATALOG_WORKER), nullptr);
  guarded([this] { _symbols->init_catalog_sync(); });
  guarded([this] { _symbols->_sync_symbols_from_server(); });

  // 16-19. Chart feeds, control session, load coordinator, feed in use.
  _feeds->build_chart_feeds();
  guarded([this] { _feeds->build_control_session(); });
  guarded([this] { _feeds->build_load_coordinator(); });
  // One guard around both calls: if selecting the feed throws, the source state is not initialised
  // either.
  guarded([this] {
    _feeds->select_data_proxy_feed();
    _chart_loading->init_source_state();
  });

  // 20-22. Loading state, the manager's loop, symbol-change reload state.
  guarded([this] { _chart_loading->init_loading_state(); });
  // The manager was created in step 14 but starts its loop only now, after the steps for the feeds
  // and the loading state.
  guarded([this] { _data_servers->start_server_manager(); });
  guarded([this] { _chart_loading->init_symbol_change_state(); });

  // 23-25. Status bar, server panel, status timers.
  _status->build();
  _data_servers->build_server_panel();
  guarded([this] { _status->start_timers(); });

  // 26. Central widget.
  _root = new QWidget(this);
  _root_layout = new QVBoxLayout(_root);
  _root_layout->setContentsMargins(0, 0, 0, 0);
  _root_layout->setSpacing(0);
  setCentralWidget(_root);

  // 27. Application-wide event filter.
  guarded([this] { _install_app_event_filter(); });

  // 28-29. Public-message bar, chart workspace.
  guarded([this] { _public_messages->build_bar(); });
  // These steps share a guard, so a workspace that fails to build also skips the replay and plan
  // state.
  guarded([this] {
    _workspace->build_workspace();
    _chart_loading->init_replay_state();
    _plans->init_plan_state();
    _is_fullscreen = false;
  });

  // 30. F11.
  guarded([this] {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F11), this);
    // Called by name so that an exception in the toggle does not escape into Qt's event loop.
    connect(shortcut, &QShortcut::activated, this, [this] { _safe_call(QStringLiteral("_toggle_fullscreen")); });
  });

  // 31. Start-up chart initialisation state.
  guarded([this] { _chart_loading->init_startup_chart_state(); });

  // 32. Finish.
  guarded([this] { _theme_area->apply_theme(_theme); });
  guarded([this] { _chart_panel_settings->_apply_chart_panel_settings_to_all(); });
  guarded([this] { _plans->_reload_plan_combo(); });
  guarded([this] { _plans->_restore_reply_plan_selection(); });
  guarded([this] { _plans->_restore_snapshot(); });
  guarded([this] { _update_checks->_init_update_checker(); });
  guarded([this] { _update_checks->_show_update_failure_if_any(); });
  // The three dock steps are guarded one by one, so a failure in one still lets the next run.
  guarded([this] { _docks->_init_default_docks(); });
  guarded([this] { _docks->_init_edge_dock_tabs(); });
  guarded([this] { _docks->_collapse_default_docks_for_edge_tabs(); });
}

// The shutdown work runs to its end before the window closes, and a failure in it does not keep
// the window open.
void MainWindow::closeEvent(QCloseEvent* event) {
  guarded([this] { _shutdown->run(); });
  try {
    QMainWindow::closeEvent(event);
  } catch (...) {
  }
  // Accepting last settles the matter: even if a step above ignored the event or threw, the window
  // still closes.
  event->accept();
}

// Qt may send more than one show event in a window's life, for example after it was hidden, so
// on_show has to bear repeated calls.
void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  guarded([this] { _docks->on_show(); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  guarded([this] { _docks->on_resize(); });
}

// Setting the title in _construct already sends a change event, so on_change can run before the
// default docks are set up in the last step. The docks see the event before the base class does.
void MainWindow::changeEvent(QEvent* event) {
  guarded([&] { _docks->on_change(event); });
  QMainWindow::changeEvent(event);
}

// The sidebars only watch: nothing they return is used here, and the base class answers false,
// which lets the event travel on to its target.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  _sidebars->filter_event(watched, event);
  try {
    return QMainWindow::eventFilter(watched, event);
  } catch (...) {
    return false;
  }
}

}  // namespace orvanta
