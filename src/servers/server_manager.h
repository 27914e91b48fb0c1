#pragma once

// The data-server manager: the list of data servers the site publishes, a
// ping history per host, the choice of the server in use (best, restored,
// pinned), failover, and three signals for the main window.
//
// Threads: the object lives on the GUI thread. The loop thread and the
// refresh threads work on a shared core that outlives the object, so a
// thread still running when the manager goes away finishes on its own data
// and publishes nothing. The manager's one lock is never held while pinging,
// fetching or emitting; store calls made under it take the store's lock
// second.

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/json_text.h"
#include "servers/ping.h"

namespace orvanta {

class StateStore;

inline constexpr char STATE_KEY_DATA_SERVERS_CACHE[] = "data_servers_cache";
inline constexpr char STATE_KEY_DATA_SERVERS_CACHE_SITE_BASE[] = "data_servers_cache_site_base";
inline constexpr char STATE_KEY_SERVER_BASE_URL[] = "server_base_url";
inline constexpr char STATE_KEY_SERVER_BASE_URL_SITE_BASE[] = "server_base_url_site_base";
inline constexpr char STATE_KEY_SERVER_MANUAL_BASE_URL[] = "server_manual_base_url";
inline constexpr char STATE_KEY_SERVER_MANUAL_BASE_URL_SITE_BASE[] = "server_manual_base_url_site_base";

inline constexpr char DATA_SERVERS_PATH[] = "/api/public/data-servers/";
inline constexpr char SERVER_STATUS_DISCONNECTED[] = "disconnected";
inline constexpr char SERVER_STATUS_CONNECTING[] = "connecting";
inline constexpr char SERVER_STATUS_CONNECTED[] = "connected";
inline constexpr int SERVER_HISTORY_LENGTH = 5;

// One normalised entry of the list.
struct DataServer {
  QString name;
  QString base_url;
  QString host;
  bool operator==(const DataServer&) const = default;
};

// One server as get_servers_snapshot and servers_updated give it.
struct ServerSnapshot {
  QString name;
  QString base_url;
  QString host;
  QList<bool> hist;              // the host's last pings, oldest first, at most 5
  std::optional<double> rtt_ms;  // the host's last ping; none when it failed or none ran
  Json to_json() const;          // {name, base_url, host, hist, rtt_ms (number or null)}
};
using ServerSnapshotList = QList<ServerSnapshot>;

// False-like JSON: false, null, zero, "", [] and {}.
bool json_false_like(const Json& value);
// A DataServerEntry as a DataServer; nothing when it is dropped.
std::optional<DataServer> normalize_data_server_entry(const Json& entry);
// The host of a base: after "://" up to the first "/" and then the first ":";
// empty without "://".
QString host_of_base(const QString& base_url);

struct ServerManagerOptions {
  double loop_interval_s = 2.0;
  int ping_timeout_ms = DEFAULT_PING_TIMEOUT_MS;
  // Pings one host; ping_host when empty.
  std::function<PingResult(const QString& host, int timeout_ms)> ping;
};

class ServerManager : public QObject {
  Q_OBJECT

 public:
  explicit ServerManager(StateStore& store, ServerManagerOptions options = {}, QObject* parent = nullptr);
  // Stops the threads and waits for them a little; one that does not end in
  // time is left to finish on its own without store access or signals.
  ~ServerManager() override;
  ServerManager(const ServerManager&) = delete;
  ServerManager& operator=(const ServerManager&) = delete;

  QString get_current_base_url() const;
  ServerSnapshotList get_servers_snapshot() const;

  // Starts the loop thread unless one is alive (clearing the stop flag first).
  void start();
  // Sets the stop flag; returns at once.
  void stop();
  // Fetches the list anew on a thread of its own and chooses again.
  void refresh_from_server(bool checked = false);
  // Adds a DataServerEntry to the cached list and chooses again (no request).
  void add_local_server(const Json& entry);
  // Pins base_url and makes it current.
  void select_manual(const QString& base_url);

  static QString ws_url_for(const QString& base_url);
  static QString api_base_for(const QString& base_url);

  // ---- steps of the manager, public for tests --------------------------------
  QString site_base() const;
  QString manual_base_url() const;
  void _load_servers(bool force = false);
  void _pick_best(const QString& reason);
  void _select_base(const QString& base_url, const QString& reason);
  // One loop cycle after its sleep: pings, snapshot, status, failover.
  void _run_cycle();
  // The list request; no items on any failure.
  Json _fetch_server_items();
  void _set_servers_from_items(const Json& items);
  void _set_ping_history(const QString& host, const QList<bool>& hist);
  // Waits until no loop or refresh thread runs; false at the deadline.
  bool _wait_for_threads(int timeout_ms);

 signals:
  void status_changed(const QString& status);
  void servers_updated(const orvanta::ServerSnapshotList& servers);
  void server_selected(const QString& base_url, const QString& reason);

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace orvanta

Q_DECLARE_METATYPE(orvanta::ServerSnapshot)
Q_DECLARE_METATYPE(orvanta::ServerSnapshotList)
