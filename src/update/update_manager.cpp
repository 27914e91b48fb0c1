#include "update/update_manager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include "update/exe_swapper.h"
#include "update/update_apply.h"
#include "update/update_thread.h"

namespace orvanta::update {

UpdateManager::UpdateManager(QObject* parent) : QObject(parent), hooks_(default_process_hooks()) {
  qRegisterMetaType<UpdateInfo>();
}

UpdateManager::~UpdateManager() {
  if (worker_) let_go(worker_.data());
}

void UpdateManager::set_manifest_url(const QString& url) { manifest_url_ = url.trimmed(); }

void UpdateManager::set_user_token(const QString& token) { token_ = token.trimmed(); }

void UpdateManager::set_process_hooks(const UpdateProcessHooks& hooks) { hooks_ = complete_process_hooks(hooks); }

bool UpdateManager::is_busy() const { return worker_ && worker_->isRunning(); }

void UpdateManager::check() {
  if (is_busy()) return;
  start_worker(QString::fromLatin1(UPDATE_MODE_CHECK), std::nullopt);
}

void UpdateManager::download_and_stage(const std::optional<UpdateInfo>& info) {
  if (is_busy()) return;
  start_worker(QString::fromLatin1(UPDATE_MODE_DOWNLOAD), info);
}

void UpdateManager::start_worker(const QString& mode, const std::optional<UpdateInfo>& info) {
  auto* w = new UpdateThread(mode, info, manifest_url_, token_);
  const quint64 id = ++generation_;
  // A result ends the worker's turn before anyone hears it, so a client may
  // start the next one from its handler.
  auto current = [this, id] { return id == generation_ && worker_; };
  auto done = [this] { worker_.clear(); };
  connect(
      w, &UpdateThread::status, this, [this, current](const QString& t) { if (current()) emit status(t); },
      Qt::QueuedConnection);
  connect(
      w, &UpdateThread::progress, this,
      [this, current](qint64 d, qint64 t) { if (current()) emit progress(d, t); }, Qt::QueuedConnection);
  connect(
      w, &UpdateThread::checked, this,
      [this, current, done](const UpdateInfo& i) {
        if (!current()) return;
        done();
        emit checked(i);
      },
      Qt::QueuedConnection);
  connect(
      w, &UpdateThread::failed, this,
      [this, current, done](const QString& e) {
        if (!current()) return;
        done();
        emit failed(e);
      },
      Qt::QueuedConnection);
  connect(
      w, &UpdateThread::staged, this,
      [this, current, done](const QString& dir, const QString& v) {
        if (!current()) return;
        done();
        emit staged(dir, v);
      },
      Qt::QueuedConnection);
  connect(w, &QThread::finished, this, [this, current, done] {
    if (current()) done();
  }, Qt::QueuedConnection);
  connect(w, &QThread::finished, w, &QObject::deleteLater);
  worker_ = w;
  w->start();
}

void UpdateManager::let_go(UpdateThread* w) {
  ++generation_;
  worker_.clear();
  disconnect(w, nullptr, this, nullptr);
  // finished -> deleteLater stays: the thread frees itself once it ends.
  if (!w->isRunning()) w->deleteLater();
}

void UpdateManager::shutdown(int timeout_ms) {
  UpdateThread* w = worker_.data();
  if (!w) return;
  w->requestInterruption();
  w->quit();
  if (w->isRunning()) w->wait(QDeadlineTimer(std::max(0, timeout_ms)));
  let_go(w);
}

bool UpdateManager::launch_updater_process(const QString& stage_dir, const QString& version) {
  const QString stage = QFileInfo(find_stage_dir(stage_dir)).absoluteFilePath();
  const QString program = hooks_.executable_path();
  if (program.isEmpty()) return false;
  const QString install = QFileInfo(program).absolutePath();
  QStringList args{QString::fromLatin1(APPLY_UPDATE_SWITCH), stage, install};
  if (!version.trimmed().isEmpty()) args << version.trimmed();
  return hooks_.start_detached(ProcessStart{program, args, install, false});
}

bool UpdateManager::_launch_exe_swapper(const QString& stage_dir, const QString& version, QString* error) {
  return launch_exe_swapper(stage_dir, version, hooks_, error);
}

bool UpdateManager::apply_update_and_restart(const QString& stage_dir, const UpdateInfo& info, QString* error) {
  const QString kind = info.kind.trimmed().isEmpty() ? kind_for_package_url(info.package_url) : info.kind.trimmed();
  const QString version = info.latest_version.trimmed();
#ifdef Q_OS_WIN
  {
    // A program file in the update goes through the script; a failure here
    // falls back to the steps below.
    const QString stage = find_swap_stage_dir(stage_dir);
    const QString exe_name = QFileInfo(hooks_.executable_path()).fileName();
    const QDir s(stage);
    const bool carries_exe = kind == QLatin1String("exe") || QFileInfo(s.filePath(QStringLiteral("update.exe"))).isFile() ||
                             QFileInfo(s.filePath(QStringLiteral("exe_folder"))).isDir() ||
                             (!exe_name.isEmpty() && QFileInfo(s.filePath(exe_name)).isFile());
    if (carries_exe) {
      QString ignored;
      if (_launch_exe_swapper(stage_dir, version, &ignored)) return true;
      if (ignored.isEmpty()) return false;
    }
  }
#endif
  if (kind == QLatin1String("exe")) {
    QString swap_error;
    const bool started = _launch_exe_swapper(stage_dir, version, &swap_error);
    if (!started && error) *error = swap_error;
    return started;
  }
  return launch_updater_process(stage_dir, version);
}

}  // namespace orvanta::update
