#pragma once

// The two jobs of the update worker thread, as plain blocking functions:
// the check reads the manifest; the download fetches the package, proves its
// SHA-256 and stages it. Progress and steps go out through callbacks.

#include <QString>

#include <functional>
#include <optional>

#include "update/update_manifest.h"

namespace orvanta::update {

inline constexpr qint64 DOWNLOAD_CHUNK_BYTES = 262144;
inline constexpr qint64 HASH_CHUNK_BYTES = 1048576;
inline constexpr char SHA256_MISMATCH[] = "SHA256 mismatch";

struct WorkerCallbacks {
  std::function<void(const QString&)> status;
  std::function<void(qint64 downloaded, qint64 total)> progress;
};

struct StagedUpdate {
  QString stage_dir;
  QString version;
};

// Paths under the data folder (they follow HOME at the time of the call).
QString updates_dir();                          // ~/.orvanta/updates
QString stage_dir_for(const QString& version);  // updates/stage/{version}
QString package_path_for(const QString& version, const QString& kind);  // updates/package-{version}.{exe|zip}

// Lower-case hexadecimal SHA-256 of the file, read 1 MiB at a time; empty
// when it cannot be read.
QString file_sha256(const QString& path);

std::optional<UpdateInfo> run_update_check(const QString& manifest_url, const QString& token,
                                           const WorkerCallbacks& callbacks, QString* error);

std::optional<StagedUpdate> run_update_download(const std::optional<UpdateInfo>& info, const QString& token,
                                                const WorkerCallbacks& callbacks, QString* error);

}  // namespace orvanta::update
