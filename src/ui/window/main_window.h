#pragma once

#include <memory>

#include <QMainWindow>
#include <QString>
#include <QVariantList>

class QVBoxLayout;

namespace orvanta {

class CandleStore;
class SafeDispatch;
class WindowAuth;
class WindowChartHistory;
class WindowChartLoading;
class WindowChartPanelSettings;
class WindowChartTrading;
class WindowDataServers;
class WindowDocks;
class WindowDrawings;
class WindowFeeds;
class WindowMenus;
class WindowPlans;
class WindowPublicMessages;
class WindowSessions;
class WindowShutdown;
class WindowSidebars;
class WindowStatusBar;
class WindowSymbols;
class WindowTheme;
class WindowTradeAccounts;
class WindowTradeMonitor;
class WindowTradeHistory;
class WindowUpdateChecks;
class WindowWorkspace;
class WorkerRegistry;

// The program's one top-level window. It hosts some twenty feature areas,
// each a feature object with that area's state and operations; the
// constructor builds them in a fixed order and loads no chart data (the first
// show arms the chart initialisation). The constructor does not show the
// window.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(CandleStore& store, QWidget* parent = nullptr);
  ~MainWindow() override;

  CandleStore& _store;
  QString _theme;  // "dark" or "light", the mode in force
  bool _is_fullscreen = false;
  QWidget* _root = nullptr;
  QVBoxLayout* _root_layout = nullptr;

  // Runs a window operation by name; nothing that fails inside gets out.
  void _safe_call(const QString& method_name, const QVariantList& args = {});
  SafeDispatch& dispatch() { return *_dispatch; }

  // Feature areas.
  WorkerRegistry& workers() { return *_workers; }
  WindowShutdown& shutdown() { return *_shutdown; }
  WindowMenus& menus() { return *_menus; }
  WindowDocks& docks() { return *_docks; }
  WindowSidebars& sidebars() { return *_sidebars; }
  WindowStatusBar& status() { return *_status; }
  WindowPublicMessages& public_messages() { return *_public_messages; }
  WindowUpdateChecks& update_checks() { return *_update_checks; }
  WindowChartPanelSettings& chart_panel_settings() { return *_chart_panel_settings; }
  WindowSessions& sessions() { return *_sessions; }
  WindowTheme& theme() { return *_theme_area; }
  WindowSymbols& symbols() { return *_symbols; }
  WindowAuth& auth() { return *_auth; }
  WindowPlans& plans() { return *_plans; }
  WindowWorkspace& workspace() { return *_workspace; }
  WindowChartLoading& chart_loading() { return *_chart_loading; }
  WindowChartHistory& chart_history() { return *_chart_history; }
  WindowFeeds& feeds() { return *_feeds; }
  WindowDataServers& data_servers() { return *_data_servers; }
  WindowDrawings& drawings() { return *_drawings; }
  WindowTradeAccounts& trade_accounts() { return *_trade_accounts; }
  WindowChartTrading& chart_trading() { return *_chart_trading; }
  WindowTradeMonitor& trade_monitor() { return *_trade_monitor; }
  WindowTradeHistory& trade_history() { return *_trade_history; }

  // Sees every event of the application (installed once on the application
  // object); passes everything on.
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool app_event_filter_installed() const { return _app_event_filter_installed; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _construct();
  void _install_app_event_filter();

  std::unique_ptr<SafeDispatch> _dispatch;
  std::unique_ptr<WorkerRegistry> _workers;
  std::unique_ptr<WindowShutdown> _shutdown;
  std::unique_ptr<WindowMenus> _menus;
  std::unique_ptr<WindowDocks> _docks;
  std::unique_ptr<WindowSidebars> _sidebars;
  std::unique_ptr<WindowStatusBar> _status;
  std::unique_ptr<WindowPublicMessages> _public_messages;
  std::unique_ptr<WindowUpdateChecks> _update_checks;
  std::unique_ptr<WindowChartPanelSettings> _chart_panel_settings;
  std::unique_ptr<WindowSessions> _sessions;
  std::unique_ptr<WindowTheme> _theme_area;
  std::unique_ptr<WindowSymbols> _symbols;
  std::unique_ptr<WindowAuth> _auth;
  std::unique_ptr<WindowPlans> _plans;
  std::unique_ptr<WindowWorkspace> _workspace;
  std::unique_ptr<WindowChartLoading> _chart_loading;
  std::unique_ptr<WindowChartHistory> _chart_history;
  std::unique_ptr<WindowDataServers> _data_servers;
  std::unique_ptr<WindowDrawings> _drawings;
  std::unique_ptr<WindowTradeAccounts> _trade_accounts;
  std::unique_ptr<WindowChartTrading> _chart_trading;
  std::unique_ptr<WindowTradeMonitor> _trade_monitor;
  std::unique_ptr<WindowFeeds> _feeds;
  std::unique_ptr<WindowTradeHistory> _trade_history;

  bool _app_event_filter_installed = false;
};

}  // namespace orvanta
