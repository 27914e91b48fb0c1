#include "update/update_worker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/app_config.h"
#include "update/update_apply.h"
#include "update/update_transport.h"
#include "update/zip_stage.h"

namespace orvanta::update {

namespace {

void say(const WorkerCallbacks& cb, const char* text) {
  if (cb.status) cb.status(QString::fromLatin1(text));
}

template <typename T>
std::optional<T> fail(QString* error, const QString& text) {
  if (error) *error = text;
  return std::nullopt;
}

// Copies the file and gives the copy the source's modification time.
bool copy_keeping_time(const QString& from, const QString& to) {
  if (!QFile::copy(from, to)) return false;
  QFile copy(to);
  if (copy.open(QIODevice::ReadWrite)) {
    copy.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
  }
  return true;
}

}  // namespace

QString updates_dir() { return QDir(config::data_dir()).filePath(QStringLiteral("updates")); }

QString stage_dir_for(const QString& version) {
  return QDir(updates_dir()).filePath(QStringLiteral("stage/") + version);
}

QString package_path_for(const QString& version, const QString& kind) {
  const QString ext = kind == QLatin1String("exe") ? QStringLiteral("exe") : QStringLiteral("zip");
  return QDir(updates_dir()).filePath(QStringLiteral("package-%1.%2").arg(version, ext));
}

QString file_sha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (;;) {
    const QByteArray piece = file.read(HASH_CHUNK_BYTES);
    if (piece.isEmpty()) break;
    hash.addData(piece);
  }
  if (file.error() != QFileDevice::NoError) return QString();
  return QString::fromLatin1(hash.result().toHex());
}

std::optional<UpdateInfo> run_update_check(const QString& manifest_url, const QString& token,
                                           const WorkerCallbacks& callbacks, QString* error) {
  say(callbacks, "Checking for updates...");
  QString fetch_error;
  const auto manifest = _fetch_json(manifest_url, token, MANIFEST_TIMEOUT_S, &fetch_error);
  if (!manifest) return fail<UpdateInfo>(error, fetch_error);
  return read_update_manifest(*manifest, manifest_url.trimmed(), config::get_current_version(), error);
}

std::optional<StagedUpdate> run_update_download(const std::optional<UpdateInfo>& info, const QString& token,
                                                const WorkerCallbacks& callbacks, QString* error) {
  if (!info) return fail<StagedUpdate>(error, QStringLiteral("Missing update info"));
  if (info->package_url.trimmed().isEmpty()) return fail<StagedUpdate>(error, QStringLiteral("No package URL"));
  // The version names the package and stage paths: only dotted digits may.
  const QString version = info->latest_version.trimmed();
  if (!is_dotted_digits(version)) return fail<StagedUpdate>(error, QStringLiteral("Invalid update version"));
  const QString kind = info->kind.trimmed().isEmpty() ? kind_for_package_url(info->package_url) : info->kind.trimmed();

  say(callbacks, "Downloading update...");
  if (!QDir().mkpath(updates_dir())) {
    return fail<StagedUpdate>(error, QStringLiteral("Cannot create folder %1").arg(updates_dir()));
  }
  const QString package = package_path_for(version, kind);

  // The package appears under its name only once it arrived whole.
  QSaveFile file(package);
  if (!file.open(QIODevice::WriteOnly)) {
    return fail<StagedUpdate>(error, QStringLiteral("Cannot write %1: %2").arg(package, file.errorString()));
  }
  qint64 total = 0;
  qint64 downloaded = 0;
  QByteArray pending;
  QString write_error;
  auto flush = [&](qint64 size) {
    if (file.write(pending.constData(), size) != size) {
      write_error = QStringLiteral("Cannot write %1: %2").arg(package, file.errorString());
      return false;
    }
    pending.remove(0, size);
    downloaded += size;
    if (callbacks.progress) callbacks.progress(downloaded, total);
    return true;
  };
  QString transfer_error;
  const bool ok = _download(
      info->package_url, token,
      [&](const HttpResponse& head) {
        bool number = false;
        const qint64 length = head.header("Content-Length").trimmed().toLongLong(&number);
        total = number && length > 0 ? length : 0;
        return true;
      },
      [&](const char* data, qsizetype size) {
        pending.append(data, size);
        while (pending.size() >= DOWNLOAD_CHUNK_BYTES) {
          if (!flush(DOWNLOAD_CHUNK_BYTES)) return false;
        }
        return true;
      },
      &transfer_error);
  if (!ok) {
    file.cancelWriting();
    return fail<StagedUpdate>(error, write_error.isEmpty() ? transfer_error : write_error);
  }
  if (!pending.isEmpty() && !flush(pending.size())) {
    file.cancelWriting();
    return fail<StagedUpdate>(error, write_error);
  }
  if (!file.commit()) {
    return fail<StagedUpdate>(error, QStringLiteral("Cannot write %1: %2").arg(package, file.errorString()));
  }

  say(callbacks, "Verifying package...");
  const QString digest = file_sha256(package);
  if (info->sha256.trimmed().isEmpty() || digest.isEmpty() ||
      digest.compare(info->sha256.trimmed(), Qt::CaseInsensitive) != 0) {
    return fail<StagedUpdate>(error, QString::fromLatin1(SHA256_MISMATCH));
  }

  const QString stage = stage_dir_for(version);
  _safe_remove(stage);
  if (!QDir().mkpath(stage)) return fail<StagedUpdate>(error, QStringLiteral("Cannot create folder %1").arg(stage));

  if (kind == QLatin1String("zip")) {
    say(callbacks, "Extracting...");
    QString zip_error;
    if (!extract_zip_into(package, stage, &zip_error)) return fail<StagedUpdate>(error, zip_error);
  } else {
    say(callbacks, "Staging...");
    const QString target = QDir(stage).filePath(QStringLiteral("update.exe"));
    if (!copy_keeping_time(package, target) && !QFile::rename(package, target)) {
      return fail<StagedUpdate>(error, QStringLiteral("Cannot stage %1").arg(package));
    }
  }
  return StagedUpdate{QFileInfo(stage).absoluteFilePath(), version};
}

}  // namespace orvanta::update
