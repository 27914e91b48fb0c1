#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include "ui/window/window_feature.h"

namespace orvanta {

// The worker slots: window fields that hold the latest worker of one kind.
inline constexpr char SLOT_SYMBOL_CATALOG_WORKER[] = "_symbol_catalog_worker";
inline constexpr char SLOT_SYMBOL_CACHE_WORKER[] = "_symbol_cache_worker";
inline constexpr char SLOT_PUBLIC_MSG_THREAD[] = "_public_msg_thread";
inline constexpr char SLOT_MT5_CONNECT_WORKER[] = "_mt5_connect_worker";
inline constexpr char SLOT_ORDER_WORKER[] = "_order_worker";
inline constexpr char SLOT_LIVE_TRADES_WORKER[] = "_live_trades_worker";
inline constexpr char SLOT_TRADE_HISTORY_WORKER[] = "_trade_history_worker";

inline constexpr int DEFAULT_WORKER_WAIT_MS = 1200;

// The registry of the short-lived worker threads the window starts: each is
// registered from just before it starts until it finishes, named by its slot
// when its kind has one, and waited for at shutdown. A running thread is
// never destroyed: one still running when the window goes away deletes
// itself when it finishes.
class WorkerRegistry : public WindowFeature {
 public:
  explicit WorkerRegistry(MainWindow& window);
  ~WorkerRegistry() override;

  // The known slots in the order the shutdown waits for them.
  static QStringList known_slot_names();

  // Registered workers in registration order, each once (owned).
  QList<QThread*> _bg_threads;

  QThread* slot(const QString& attr_name) const;
  void set_slot(const QString& attr_name, QThread* worker);

  // Registers a worker that is about to start; attr_name is its slot or empty.
  void _track_background_thread(QThread* worker, const QString& attr_name);
  // On the GUI thread when a worker finished, or directly by a starter whose
  // worker did not start.
  void _on_background_thread_finished(QThread* worker, const QString& attr_name);
  // Stops, interrupts and quits the worker and waits at most timeout_ms while
  // it still runs. Never kills a thread.
  void _wait_for_background_thread(QThread* worker, int timeout_ms = DEFAULT_WORKER_WAIT_MS);
  // The slot workers in known_slot_names() order, then every registered
  // worker; each at most once, each with the full timeout.
  void _wait_for_known_background_threads(int timeout_ms = DEFAULT_WORKER_WAIT_MS);

  // The starter pattern: store in the slot, register, start. False when the
  // thread did not start; it is then already unregistered, and the caller
  // does the work on the GUI thread instead.
  bool start_background_worker(QThread* worker, const QString& attr_name);

 private:
  QHash<QString, QPointer<QThread>> _slots;
};

}  // namespace orvanta
