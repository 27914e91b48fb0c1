#include "ui/window_data_servers.h"

#include <QItemSelectionModel>
#include <QTableWidget>
#include <QToolButton>

#include "core/app_config.h"
#include "servers/server_panel.h"
#include "storage/candle_store.h"
#include "ui/main_window.h"
#include "ui/safe_dispatch.h"
#include "ui/window_feeds.h"

namespace orvanta {

WindowDataServers::WindowDataServers(MainWindow& window) : WindowFeature(window) {}

WindowDataServers::~WindowDataServers() { destroy_services(); }

void WindowDataServers::create_server_manager() {
  _server_mgr = std::make_unique<ServerManager>(w._store);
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
  _server_panel = new ServerPanel(&w);
  _server_panel->hide();
  ServerPanel* panel = _server_panel;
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
}

void WindowDataServers::_set_api_base_url(const QString& api_base) {
  _api_base_url = api_base;
  w.feeds().api_base_value()->set(api_base);
}

void WindowDataServers::_on_server_status(const QString&) {}
void WindowDataServers::_on_servers_updated(const ServerSnapshotList&) {}
void WindowDataServers::_on_server_selected(const QString&, const QString&) {}
void WindowDataServers::_on_server_row_selected() {}
void WindowDataServers::_toggle_server_panel() {}

void WindowDataServers::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_toggle_server_panel"), [this] { _toggle_server_panel(); });
  dispatch.add_simple(QStringLiteral("_on_server_row_selected"), [this] { _on_server_row_selected(); });
}

void WindowDataServers::destroy_services() {
  if (_server_mgr) QObject::disconnect(_server_mgr.get(), nullptr, &w, nullptr);
  guarded([this] { _server_mgr.reset(); });
  if (_server_panel != nullptr) {
    QObject::disconnect(_server_panel, nullptr, &w, nullptr);
    delete _server_panel;
    _server_panel = nullptr;
  }
}

}  // namespace orvanta
