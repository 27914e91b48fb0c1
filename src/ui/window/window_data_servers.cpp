#include "ui/window/window_data_servers.h"

#include <QItemSelectionModel>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "core/app_config.h"
#include "feeds/dp_chart_feed.h"
#include "feeds/dp_control_session.h"
#include "feeds/live_feed.h"
#include "servers/server_panel.h"
#include "servers/symbol_catalog_sync.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_feeds.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_symbols.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

std::optional<ServerManagerOptions>& manager_options_for_tests() {
  static std::optional<ServerManagerOptions> options;
  return options;
}

QString without_trailing_slashes(QString text) {
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  return text;
}

}  // namespace

void WindowDataServers::set_server_manager_options_for_tests(std::optional<ServerManagerOptions> options) {
  manager_options_for_tests() = std::move(options);
}

WindowDataServers::WindowDataServers(MainWindow& window) : WindowFeature(window) {}

WindowDataServers::~WindowDataServers() { destroy_services(); }

void WindowDataServers::create_server_manager() {
  _server_mgr = std::make_unique<ServerManager>(w._store, manager_options_for_tests().value_or(ServerManagerOptions{}));
  ServerManager* mgr = _server_mgr.get();
  // The manager signals from its own threads; these arrive queued.
  QObject::connect(mgr, &ServerManager::status_changed, &w,
                   [this](const QString& status) { guarded([&] { _on_server_status(status); }); });
  QObject::connect(mgr, &ServerManager::servers_updated, &w,
                   [this](const ServerSnapshotList& servers) { guarded([&] { _on_servers_updated(servers); }); });
  QObject::connect(mgr, &ServerManager::server_selected, &w, [this](const QString& base_url, const QString& reason) {
    guarded([&] { _on_server_selected(base_url, reason); });
  });

  const QString base = current_base_url().trimmed();
  if (!base.isEmpty()) {
    _set_api_base_url(ServerManager::api_base_for(base));
    _ws_url = ServerManager::ws_url_for(base);
  } else {
    // The values of program load, not the site base the start-up probe chose.
    const config::SiteSet at_load = config::site_set_at_load();
    _set_api_base_url(at_load.api_base_url);
    _ws_url = at_load.ws_url;
  }
}

QString WindowDataServers::current_base_url() const {
  return _server_mgr ? _server_mgr->get_current_base_url() : QString();
}

void WindowDataServers::start_server_manager() {
  if (_server_mgr) _server_mgr->start();
}

void WindowDataServers::stop_server_manager() {
  if (_server_mgr) _server_mgr->stop();
}

void WindowDataServers::build_server_panel() {
  // Hidden until the user opens it, and re-polished on every theme switch
  // while it exists: it is made on first use.
  _server_panel_wanted = true;
}

ServerPanel* WindowDataServers::server_panel() {
  if (_server_panel != nullptr || !_server_panel_wanted) return _server_panel;
  _server_panel = new ServerPanel(&w);
  _server_panel->hide();
  ServerPanel* panel = _server_panel;
  // The calls the panel missed, each as its last one.
  if (_server_panel_theme) panel->apply_theme(*_server_panel_theme);
  if (_server_panel_active_base) panel->set_active_base_url(*_server_panel_active_base);
  if (_server_panel_rows) panel->update_servers(*_server_panel_rows);
  _server_panel_theme.reset();
  _server_panel_active_base.reset();
  _server_panel_rows.reset();
  QObject::connect(panel->btn_refresh, &QToolButton::clicked, &w, [this] {
    guarded([this] {
      if (_server_mgr) _server_mgr->refresh_from_server();
    });
  });
  QObject::connect(panel, &ServerPanel::server_add_requested, &w, [this](const Json& entry) {
    guarded([&] {
      if (_server_mgr) _server_mgr->add_local_server(entry);
    });
  });
  QObject::connect(panel->table->selectionModel(), &QItemSelectionModel::selectionChanged, &w,
                   [this] { w._safe_call(QStringLiteral("_on_server_row_selected")); });
  return panel;
}

void WindowDataServers::apply_server_panel_theme(const QString& mode) {
  if (_server_panel != nullptr) {
    _server_panel->apply_theme(mode);
  } else if (_server_panel_wanted) {
    _server_panel_theme = mode;
  }
}

void WindowDataServers::_set_api_base_url(const QString& api_base) {
  _api_base_url = api_base;
  w.feeds().api_base_value()->set(api_base);
}

void WindowDataServers::_on_server_status(const QString& status) {
  WindowStatusBar& bar = w.status();
  const QString state = WindowStatusBar::_normalize_connection_state(status);
  if (state == QLatin1String(SERVER_STATUS_CONNECTED)) {
    bar._data_server_pending_status.reset();
    guarded([&] {
      if (bar._data_server_status_timer != nullptr) bar._data_server_status_timer->stop();
    });
    guarded([&] { bar._apply_data_server_status_now(state); });
    guarded([this] { _auto_sync_catalog_for_current_base(); });
    return;
  }
  // The delay counts from the first of a row of non-connected reports: a
  // running timer is left alone, only the state it will show is replaced.
  bar._data_server_pending_status = state;
  bool started = false;
  try {
    QTimer* timer = bar._data_server_status_timer;
    if (timer != nullptr) {
      if (!timer->isActive()) timer->start();
      started = timer->isActive();
    }
  } catch (...) {
    started = false;
  }
  if (!started) guarded([&] { bar._apply_data_server_status_now(state); });
}

void WindowDataServers::_auto_sync_catalog_for_current_base() {
  const QString base = without_trailing_slashes(_api_base_url.trimmed());
  // A base already asked for is never asked for again; the manager reports
  // "connected" every cycle, so that is checked before the store is read.
  if (base.isEmpty() || base == _symbol_catalog_auto_requested_api_base) return;
  QString last_sync_base;
  guarded([&] { last_sync_base = without_trailing_slashes(w.symbols()._last_symbol_catalog_sync_base().trimmed()); });
  QString stored_meta_base;
  guarded([&] {
    stored_meta_base = without_trailing_slashes(
        w._store.get_state(QString::fromLatin1(STATE_KEY_CHART_SYMBOL_METADATA_SYNC_LAST_API_BASE)).trimmed());
  });
  const bool synced_already = base == last_sync_base && base == stored_meta_base;
  if (synced_already) return;
  _symbol_catalog_auto_requested_api_base = base;
  if (request_catalog_sync) {
    request_catalog_sync();
  } else {
    w.symbols()._sync_symbols_from_server(true);
  }
}

void WindowDataServers::_on_servers_updated(const ServerSnapshotList& servers) {
  if (_server_panel != nullptr) {
    _server_panel->update_servers(servers);
  } else if (_server_panel_wanted) {
    _server_panel_rows = servers;
  }
}

void WindowDataServers::_on_server_selected(const QString& base_url, const QString& reason) {
  Q_UNUSED(reason);  // every reason re-targets alike
  const QString base = without_trailing_slashes(base_url.trimmed());
  if (base.isEmpty()) return;

  guarded([&] {
    if (_server_panel != nullptr) {
      _server_panel->set_active_base_url(base);
    } else if (_server_panel_wanted) {
      _server_panel_active_base = base;
    }
  });
  const QString api_base = ServerManager::api_base_for(base);
  _set_api_base_url(api_base);
  guarded([this] {
    if (SymbolCatalogSync* sync = w.symbols().catalog_sync()) sync->clear_last_sync_base();
  });
  // The sync below is this base's one; "connected" must not start another.
  _symbol_catalog_auto_requested_api_base = without_trailing_slashes(api_base.trimmed());

  const QList<ChartPanel*> panels = w.workspace()._panels;
  guarded([&] {
    for (ChartPanel* panel : panels) {
      guarded([&] {
        if (panel != nullptr) panel->set_api_base_url(api_base);
      });
    }
  });
  guarded([this] {
    if (request_catalog_sync) {
      request_catalog_sync();
    } else {
      w.symbols()._sync_symbols_from_server(true);
    }
  });
  _ws_url = ServerManager::ws_url_for(base);
  WindowFeeds& feeds = w.feeds();
  guarded([&] {
    if (feeds._data_feed) feeds._data_feed->set_ws_url(_ws_url);
  });
  guarded([&] {
    if (feeds._vexapp_chart_feed) feeds._vexapp_chart_feed->set_api_base_url(api_base);
  });
  guarded([&] {
    if (feeds._dp_control_session) feeds._dp_control_session->set_api_base_url(api_base);
  });
  ChartFeedInterface* standby = feeds._data_feed.get();
  _pending_reload_on_connect = standby != nullptr && feeds.feed == standby;

  guarded([this] { w.status()._apply_data_server_status_now(QString::fromLatin1(SERVER_STATUS_CONNECTING)); });

  if (feeds._vexapp_chart_feed && feeds.feed == feeds._vexapp_chart_feed.get()) {
    for (int idx = 0; idx < panels.size(); ++idx) {
      guarded([&] { w.chart_loading().reload_chart_data(idx, true, false, QStringLiteral("source-change")); });
    }
  }
}

void WindowDataServers::_on_server_row_selected() {
  if (_server_panel == nullptr || !_server_mgr) return;
  const QString base = _server_panel->selected_base_url().value_or(QString()).trimmed();
  if (base.isEmpty()) return;
  _server_mgr->select_manual(base);
}

void WindowDataServers::_toggle_server_panel() {
  ServerPanel* panel = nullptr;
  guarded([&] { panel = server_panel(); });
  if (panel == nullptr) return;
  if (panel->isVisible()) {
    panel->hide();
    return;
  }
  ServerSnapshotList servers;
  bool listed = false;
  guarded([&] {
    if (!_server_mgr) return;
    servers = _server_mgr->get_servers_snapshot();
    panel->set_active_base_url(_server_mgr->get_current_base_url());
    panel->update_servers(servers);
    listed = true;
  });
  if (!listed || servers.isEmpty()) {
    guarded([this] {
      if (_server_mgr) _server_mgr->refresh_from_server();
    });
  }
  guarded([panel] { panel->_center_on_parent(); });
  try {
    panel->setWindowModality(Qt::WindowModal);
    panel->open();
  } catch (...) {
    guarded([panel] { panel->show(); });
  }
  guarded([panel] {
    panel->raise();
    panel->activateWindow();
  });
}

void WindowDataServers::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_toggle_server_panel"), [this] { _toggle_server_panel(); });
  dispatch.add_simple(QStringLiteral("_on_server_row_selected"), [this] { _on_server_row_selected(); });
}

void WindowDataServers::destroy_services() {
  if (_server_mgr) QObject::disconnect(_server_mgr.get(), nullptr, &w, nullptr);
  guarded([this] { _server_mgr.reset(); });
  _server_panel_wanted = false;
  if (_server_panel != nullptr) {
    QObject::disconnect(_server_panel, nullptr, &w, nullptr);
    delete _server_panel;
    _server_panel = nullptr;
  }
}

}  // namespace orvanta
