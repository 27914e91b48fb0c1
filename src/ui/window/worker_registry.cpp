#include "ui/window/worker_registry.h"

#include <QDeadlineTimer>
#include <QSet>

#include "ui/window/main_window.h"
#include "ui/window/window_symbols.h"
#include "widgets/background_worker.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WorkerRegistry::WorkerRegistry(MainWindow& window) : WindowFeature(window) {
  for (const QString& name : known_slot_names()) _slots.insert(name, nullptr);
}

WorkerRegistry::~WorkerRegistry() {
  for (QThread* worker : std::as_const(_bg_threads)) {
    if (worker == nullptr) continue;
    if (worker->isRunning()) {
      // Left to finish on its own objects; it deletes itself afterwards.
      QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
      if (!worker->isRunning()) worker->deleteLater();
    } else {
      worker->wait();  // joins a finished thread; returns at once for one never started
      delete worker;
    }
  }
  _bg_threads.clear();
}

QStringList WorkerRegistry::known_slot_names() {
  return {QString::fromLatin1(SLOT_TRADE_HISTORY_WORKER), QString::fromLatin1(SLOT_LIVE_TRADES_WORKER),
          QString::fromLatin1(SLOT_MT5_CONNECT_WORKER),   QString::fromLatin1(SLOT_SYMBOL_CATALOG_WORKER),
          QString::fromLatin1(SLOT_SYMBOL_CACHE_WORKER),  QString::fromLatin1(SLOT_ORDER_WORKER),
          QString::fromLatin1(SLOT_PUBLIC_MSG_THREAD)};
}

QThread* WorkerRegistry::slot(const QString& attr_name) const { return _slots.value(attr_name).data(); }

void WorkerRegistry::set_slot(const QString& attr_name, QThread* worker) {
  if (attr_name.isEmpty()) return;
  _slots.insert(attr_name, worker);
}

void WorkerRegistry::_track_background_thread(QThread* worker, const QString& attr_name) {
  if (worker == nullptr) return;
  if (!_bg_threads.contains(worker)) _bg_threads.append(worker);
  // Queued: the notification comes from the worker's own thread.
  QObject::connect(
      worker, &QThread::finished, &w,
      [this, worker, attr_name] { _on_background_thread_finished(worker, attr_name); }, Qt::QueuedConnection);
}

void WorkerRegistry::_on_background_thread_finished(QThread* worker, const QString& attr_name) {
  guarded([&] {
    if (!attr_name.isEmpty() && worker != nullptr && slot(attr_name) == worker) set_slot(attr_name, nullptr);
  });
  if (attr_name == QLatin1String(SLOT_SYMBOL_CATALOG_WORKER)) {
    // Starts a sync requested meanwhile, or ends the busy display.
    guarded([&] { w.symbols().on_catalog_worker_finished(worker); });
  }
  if (worker == nullptr) return;
  const bool was_registered = _bg_threads.removeAll(worker) > 0;
  if (was_registered) worker->deleteLater();
}

void WorkerRegistry::_wait_for_background_thread(QThread* worker, int timeout_ms) {
  if (worker == nullptr) return;
  guarded([&] {
    if (auto* stoppable = qobject_cast<BackgroundWorker*>(worker)) stoppable->stop();
  });
  guarded([&] { worker->requestInterruption(); });
  guarded([&] { worker->quit(); });
  guarded([&] {
    if (worker->isRunning()) worker->wait(QDeadlineTimer(timeout_ms));
  });
}

void WorkerRegistry::_wait_for_known_background_threads(int timeout_ms) {
  QSet<QThread*> seen;
  QList<QThread*> order;
  for (const QString& name : known_slot_names()) {
    QThread* worker = slot(name);
    if (worker != nullptr && !seen.contains(worker)) {
      seen.insert(worker);
      order.append(worker);
    }
  }
  for (QThread* worker : std::as_const(_bg_threads)) {
    if (worker != nullptr && !seen.contains(worker)) {
      seen.insert(worker);
      order.append(worker);
    }
  }
  for (QThread* worker : std::as_const(order)) _wait_for_background_thread(worker, timeout_ms);
}

bool WorkerRegistry::start_background_worker(QThread* worker, const QString& attr_name) {
  if (worker == nullptr) return false;
  set_slot(attr_name, worker);
  _track_background_thread(worker, attr_name);
  bool started = false;
  try {
    worker->start();
    started = worker->isRunning() || worker->isFinished();
  } catch (...) {
    started = false;
  }
  if (!started) _on_background_thread_finished(worker, attr_name);
  return started;
}

}  // namespace orvanta
