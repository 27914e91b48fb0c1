#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "core/json_text.h"
#include "servers/server_manager.h"
#include "ui/window/window_feature.h"

namespace orvanta {

class ServerPanel;

// Data-server binding: the data-server manager and its panel, the window's
// API base and market socket address, and the handlers of the manager's
// signals: the connection state with its delay, the server list in the
// panel, a picked row as the manual choice, and one automatic catalog sync
// per API base, and on a new server the whole chart pipeline re-targeted
// and every panel reloaded.
class WindowDataServers : public WindowFeature {
 public:
  explicit WindowDataServers(MainWindow& window);
  ~WindowDataServers() override;

  std::unique_ptr<ServerManager> _server_mgr;
  // Made when first needed (see server_panel()); until then it is nullptr
  // and what it would show is held below.
  ServerPanel* _server_panel = nullptr;
  QString _api_base_url;
  QString _ws_url;
  // The API base for which a "connected" report last started a catalog sync.
  QString _symbol_catalog_auto_requested_api_base;
  // Set only while the standby market feed is the chart feed, which this
  // program never selects; kept so a reconnect could re-attach it.
  bool _pending_reload_on_connect = false;

  // Starts a forced catalog sync; the window's symbol area unless a test
  // puts something else here.
  std::function<void()> request_catalog_sync;

  // Options for the managers that windows build from now on; nothing gives
  // the defaults (the system ping). For tests.
  static void set_server_manager_options_for_tests(std::optional<ServerManagerOptions> options);

  // Constructor step 14: the manager (with its three signals connected), then
  // the API base and socket address from its current base.
  void create_server_manager();
  // The manager's current data-server base; empty without a manager.
  QString current_base_url() const;
  // Step 21 and shutdown step 11.
  void start_server_manager();
  void stop_server_manager();
  // Step 24: the server panel, hidden, wired to the manager, made when
  // first asked for.
  void build_server_panel();
  // The panel, made now if it was not yet; nullptr once the services went.
  ServerPanel* server_panel();
  // The look of the panel, or of the one made later.
  void apply_server_panel_theme(const QString& mode);

  // Sets the API base and the copy the feeds' providers read.
  void _set_api_base_url(const QString& api_base);

  void _on_server_status(const QString& status);
  void _on_servers_updated(const ServerSnapshotList& servers);
  void _on_server_selected(const QString& base_url, const QString& reason);
  void _on_server_row_selected();
  void _toggle_server_panel();
  // After a "connected" report: one forced catalog sync per API base.
  void _auto_sync_catalog_for_current_base();

  void register_operations(SafeDispatch& dispatch) override;

 private:
  // What a panel not made yet is to show once it is.
  bool _server_panel_wanted = false;
  std::optional<ServerSnapshotList> _server_panel_rows;
  std::optional<QString> _server_panel_active_base;
  std::optional<QString> _server_panel_theme;

 public:

  // Deletes the manager and the panel before the rest of the window goes.
  void destroy_services();
};

}  // namespace orvanta
