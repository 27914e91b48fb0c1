// The manual history sync: one panel's pair copied into the cache by a worker
// of its own, with a progress dialog that offers Cancel.

#include <QProgressDialog>

#include "core/prompt.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/sync_data_worker.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_workspace.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

void WindowChartLoading::_on_sync_data(int panel_idx) {
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  if (panels.isEmpty() || panel_idx < 0 || panel_idx >= panels.size() || panels[panel_idx] == nullptr) return;
  ChartPanel* panel = panels[panel_idx];
  const QString symbol = panel->symbol();
  if (symbol.isEmpty()) return;
  const QString full_symbol = _full_symbol(symbol);
  const QString timeframe = panel->timeframe();
  if (_sync_worker) {
    prompt().information(&w, QStringLiteral("Sync in progress"), QStringLiteral("A data sync is already running."));
    return;
  }

  auto* dialog = new QProgressDialog(QStringLiteral("Starting sync..."), QStringLiteral("Cancel"), 0, 0, &w);
  dialog->setWindowTitle(QStringLiteral("Sync Data"));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setMinimumDuration(0);
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  // Cancel asks the worker to stop; the dialog stays until the worker ends.
  QObject::disconnect(dialog, &QProgressDialog::canceled, dialog, &QProgressDialog::cancel);

  auto* worker = new SyncDataWorker(w._store, w.data_servers()._ws_url, full_symbol, timeframe, 2000);
  if (_sync_worker_setup) _sync_worker_setup(*worker);
  _sync_worker = worker;
  _sync_progress = dialog;

  auto end = [this](QProgressDialog* shown) {
    if (shown != nullptr) {
      shown->close();
      shown->deleteLater();
    }
    _sync_worker = nullptr;
    _sync_progress = nullptr;
  };
  QObject::connect(worker, &SyncDataWorker::progress, dialog, [dialog](qint64, const QString& text) {
    guarded([&] { dialog->setLabelText(text); });
  });
  QObject::connect(dialog, &QProgressDialog::canceled, worker, [worker, dialog] {
    worker->stop();
    guarded([&] { dialog->setLabelText(QStringLiteral("Cancelling...")); });
  });
  QObject::connect(worker, &SyncDataWorker::finished_ok, &w, [this, end, dialog = QPointer(dialog)](qint64 total) {
    end(dialog);
    prompt().information(&w, QStringLiteral("Sync completed"),
                         QStringLiteral("Synced %1 bars to local cache.").arg(total));
  });
  QObject::connect(worker, &SyncDataWorker::failed, &w, [this, end, dialog = QPointer(dialog)](const QString& error) {
    end(dialog);
    prompt().warning(&w, QStringLiteral("Sync failed"), error.isEmpty() ? QStringLiteral("Unknown error") : error);
  });

  // The registry owns the worker from here: a closing window never destroys
  // it while it runs.
  w.workers()._track_background_thread(worker, QString());
  worker->start();
  dialog->show();
}

}  // namespace orvanta
