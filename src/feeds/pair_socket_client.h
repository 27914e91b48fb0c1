#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "feeds/dp_client_owner.h"
#include "feeds/dp_feed_types.h"

class QObject;
class QThread;
class QWebSocket;

namespace orvanta {

// The client thread's side of one open WebSocket.
class DpSocketLink {
 public:
  virtual ~DpSocketLink() = default;
  virtual void send_text(const QString& text) = 0;  // throws std::runtime_error on failure
  virtual const void* identity() const = 0;
};

// One socket of one pair, run on a thread of its own with its own event loop:
// connect, subscribe, receive, hand messages to the owner, reconnect after a
// pause until stopped. Created and driven (start, stop) on the GUI thread.
//
// Each start begins a run with its own stop flag; stop ends only the current
// run and interrupts its waits at once. A run that is no longer current only
// closes its own socket.
class PairSocketClient {
 public:
  PairSocketClient(DpClientOwner& owner, const QString& symbol, const QString& timeframe);
  virtual ~PairSocketClient();
  PairSocketClient(const PairSocketClient&) = delete;
  PairSocketClient& operator=(const PairSocketClient&) = delete;

  void start();
  void stop();
  // Stops for good on behalf of an owner that forgets the client: the ending
  // run hands no more messages or connection marks to the owner.
  void detach();

  const QString& symbol() const { return _symbol; }
  const QString& timeframe() const { return _timeframe; }
  const DpPairKey& key() const { return _key; }
  QString last_error() const;
  // A thread of this client is still running (a stopped run may be ending).
  bool has_running_thread() const;
  // Waits for every thread of the client to end; false on time-out.
  bool wait_threads(int timeout_ms);

  // Connect and receive bounds; tests may shorten none of them.
  static constexpr int CONNECT_TIMEOUT_MS = 5000;
  static constexpr int RECEIVE_TIMEOUT_MS = 500;
  static constexpr int NO_ADDRESS_POLL_MS = 500;
  static constexpr int RETRY_PAUSE_MS = 800;

 protected:
  struct Run;

  // Subclass destructors call this first: their hooks must not run on a
  // half-destroyed object.
  void _shutdown();

  virtual QString _socket_url() = 0;
  virtual const char* _kind() const = 0;  // "history" or "live"
  // Longest incoming message (and frame): a longer one ends the connection as
  // a failed receive, before it is held in memory whole.
  virtual qint64 _max_message_bytes() const = 0;
  virtual QString _thread_name() const = 0;
  virtual void _note_connection(bool connected) = 0;
  // Right after connecting: the subscription.
  virtual void _on_open(Run& run, DpSocketLink& link) = 0;
  virtual void _on_receive_timeout(Run& run, DpSocketLink& link) {}
  virtual void _on_message(Run& run, DpSocketLink& link, const QString& text) = 0;
  // After every connection, failed or not; `current` tells whether the run is still the client's.
  virtual void _after_connection(bool current) {}

  bool _is_current(const Run& run) const;
  // The link is the one the client currently holds as its socket.
  bool _holds_link(const DpSocketLink& link) const;
  bool _run_should_stop(const Run& run) const;
  void _record_failure(const QString& text);
  // For a message that is no JSON object: one nested too deep is reported
  // (without its text); any other is dropped silently.
  void _note_unreadable(const QString& text);

  DpClientOwner& _owner;
  const QString _symbol;
  const QString _timeframe;
  const DpPairKey _key;

  // Guards the socket handle, the flags and the last error; never held while
  // calling the owner or touching the network.
  mutable std::mutex _lock;
  const void* _socket = nullptr;  // identity of the open link
  bool _connected = false;
  bool _subscribed = false;  // history only
  QString _last_error;
  std::shared_ptr<Run> _run;
  std::atomic<bool> _detached{false};

 private:
  void _run_loop(const std::shared_ptr<Run>& run);
  void _reap_finished_threads();

  mutable std::mutex _threads_mutex;
  std::vector<std::unique_ptr<QThread>> _threads;
};

// Per-run state shared between the GUI thread (stop) and the run's thread.
struct PairSocketClient::Run {
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::mutex wake_mutex;
  QObject* waker = nullptr;  // lives on the run's thread while it runs
  void wake();
};

}  // namespace orvanta
