#pragma once

// The updater's controller on the GUI thread: one worker at a time for the
// check or the download, its signals forwarded queued, and the apply step
// that hands over to a second process.

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "update/update_manifest.h"
#include "update/update_process.h"
#include "update/update_thread.h"

namespace orvanta::update {

class UpdateManager : public QObject {
  Q_OBJECT

 public:
  explicit UpdateManager(QObject* parent = nullptr);
  ~UpdateManager() override;

  void set_manifest_url(const QString& url);
  void set_user_token(const QString& token);
  const QString& manifest_url() const { return manifest_url_; }

  // Nothing while a worker runs.
  void check();
  void download_and_stage(const std::optional<UpdateInfo>& info);
  bool is_busy() const;
  // Asks the worker to stop and waits up to timeout_ms (negative: 0) while it
  // runs. A worker still running then is let go: it finishes on its own
  // objects, publishes nothing more and deletes itself.
  void shutdown(int timeout_ms = 6000);

  // True when a second process (script or apply mode) was started. An error
  // the script swapper raises comes back in *error (and false).
  bool apply_update_and_restart(const QString& stage_dir, const UpdateInfo& info, QString* error = nullptr);
  bool launch_updater_process(const QString& stage_dir, const QString& version);
  bool _launch_exe_swapper(const QString& stage_dir, const QString& version, QString* error = nullptr);

  void set_process_hooks(const UpdateProcessHooks& hooks);
  const UpdateProcessHooks& process_hooks() const { return hooks_; }
  // The running worker, for tests; nullptr when idle.
  UpdateThread* worker() const { return worker_.data(); }

 signals:
  void status(const QString& text);
  void progress(qint64 downloaded, qint64 total);
  void checked(const orvanta::update::UpdateInfo& info);
  void failed(const QString& error);
  void staged(const QString& stage_dir, const QString& version);

 private:
  void start_worker(const QString& mode, const std::optional<UpdateInfo>& info);
  void let_go(UpdateThread* worker);

  QString manifest_url_;
  QString token_;
  QPointer<UpdateThread> worker_;
  quint64 generation_ = 0;  // results of an older worker are dropped
  UpdateProcessHooks hooks_;
};

}  // namespace orvanta::update
