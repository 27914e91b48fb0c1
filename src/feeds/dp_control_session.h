#pragma once

// The pipeline's link to a data server's storage control channel: seeds the
// storage state from the report request, then listens on the control socket
// for the storage clock and catalog news, and publishes every change.

#include <cstdint>
#include <functional>
#include <memory>

#include <QMetaType>
#include <QObject>
#include <QString>

#include "core/json_text.h"

class QThread;

namespace orvanta {

class StateStore;

// Three records, each always replaced whole.
struct ControlSnapshot {
  Json storage_state = Json::object();
  Json storage_time = Json::object();
  Json catalog = Json::object();

  // {"storage_state": ..., "storage_time": ..., "catalog": ...}
  Json to_json() const;
  bool operator==(const ControlSnapshot& other) const = default;
};

class DpControlSession : public QObject {
  Q_OBJECT

 public:
  // Called on the control thread: must be thread-safe and must not wait for
  // the GUI thread.
  using ApiBaseProvider = std::function<QString()>;

  static constexpr const char* THREAD_NAME = "orvanta-dp-control";
  static constexpr double REPORT_TIMEOUT_S = 5.0;
  static constexpr int CONNECT_TIMEOUT_MS = 5000;
  static constexpr int NO_BASE_POLL_MS = 500;
  static constexpr int RETRY_PAUSE_MS = 800;
  static constexpr int STOP_WAIT_MS = 2000;
  // A listening thread looks at its stop flag this often when no stop wakes it.
  static constexpr int RECEIVE_TIMEOUT_MS = 500;
  // Longest control message (and frame); a storage clock message is about
  // 300 bytes. A longer one ends the connection, which is then made anew.
  static constexpr qint64 MAX_MESSAGE_BYTES = 1LL << 20;

  // The store is read only for the desktop token, afresh for every request
  // and connection, on the control thread; it may be null (no token).
  DpControlSession(StateStore* store, ApiBaseProvider api_base_provider, QObject* parent = nullptr);
  ~DpControlSession() override;
  DpControlSession(const DpControlSession&) = delete;
  DpControlSession& operator=(const DpControlSession&) = delete;

  // Trims and cuts trailing "/"; restarts the session only when that changes
  // the override.
  void set_api_base_url(const QString& url);
  // Starts the control thread unless one runs.
  void start();
  // Tells the thread to end and waits at most STOP_WAIT_MS for it; a thread
  // that has not ended by then is left to finish on its own and publishes
  // nothing more.
  void stop();

  // How often a listening thread looks at its stop flag by itself; 0 or less
  // restores RECEIVE_TIMEOUT_MS.
  static void set_listen_stop_check_ms_for_tests(int ms);

  // The broker clock of the storage_time record in ms; 0 when none is known.
  std::int64_t latest_broker_time_msc() const;
  ControlSnapshot snapshot() const;
  // The last failed connect, or message or report refused for its size or
  // nesting; empty when none.
  QString last_error() const;
  Json latest_storage_state() const;

  // Derived from the override, else the provider.
  QString api_base() const;
  QString report_url() const;          // api base + "/report/"
  QString control_socket_url() const;  // ws[s]://host[:port]/ws/proxy/control/

  bool is_running() const;
  // Counts starts and stops; a call that changes nothing leaves it alone.
  std::uint64_t run_generation() const;

 signals:
  // Emitted on the control thread after every update with a copy of the
  // snapshot; connect queued to reach the GUI thread.
  void snapshot_changed(const orvanta::ControlSnapshot& snapshot);

 public:
  struct Core;
  struct Run;

 private:
  std::shared_ptr<Core> _core;
  std::shared_ptr<Run> _run;
  QThread* _thread = nullptr;
};

}  // namespace orvanta

Q_DECLARE_METATYPE(orvanta::ControlSnapshot)
