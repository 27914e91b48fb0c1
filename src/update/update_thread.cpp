#include "update/update_thread.h"

#include <exception>

#include "core/settings_file.h"
#include "update/update_worker.h"

namespace orvanta::update {

UpdateThread::UpdateThread(const QString& mode, const std::optional<UpdateInfo>& info, const QString& manifest_url,
                             const QString& token, QObject* parent)
    : QThread(parent), mode_(mode), info_(info), manifest_url_(manifest_url.trimmed()), token_(token.trimmed()) {
  qRegisterMetaType<UpdateInfo>();
  setObjectName(QStringLiteral("UpdateThread-") + mode_);
  if (manifest_url_.isEmpty()) manifest_url_ = get_update_manifest_url();
}

void UpdateThread::run() {
  try {
    WorkerCallbacks callbacks;
    callbacks.status = [this](const QString& text) { emit status(text); };
    callbacks.progress = [this](qint64 done, qint64 total) { emit progress(done, total); };
    QString error;
    if (mode_ == QLatin1String(UPDATE_MODE_CHECK)) {
      const auto info = run_update_check(manifest_url_, token_, callbacks, &error);
      if (info) {
        emit checked(*info);
      } else {
        emit failed(error);
      }
    } else if (mode_ == QLatin1String(UPDATE_MODE_DOWNLOAD)) {
      const auto staged_update = run_update_download(info_, token_, callbacks, &error);
      if (staged_update) {
        emit staged(staged_update->stage_dir, staged_update->version);
      } else {
        emit failed(error);
      }
    } else {
      emit failed(QStringLiteral("Unknown update mode: %1").arg(mode_));
    }
  } catch (const std::exception& e) {
    emit failed(QString::fromUtf8(e.what()));
  } catch (...) {
    emit failed(QStringLiteral("Update worker failed"));
  }
}

}  // namespace orvanta::update
