/*
 * Renames a database file to a free time-stamped name beside it, the main file first, so that a
 * refused rename returns before its journals are touched.
 */
#include "storage/store_file_aside.h"

#include <QFile>
#include <QFileInfo>

namespace orvanta {

namespace {

const char* const COMPANIONS[] = {"-wal", "-shm"};

// A leftover journal alone also counts as taken: QFile::rename does not overwrite, so the new
// journal could not move to that name.
bool any_exists(const QString& base) {
  if (QFileInfo::exists(base)) return true;
  for (const char* suffix : COMPANIONS) {
    if (QFileInfo::exists(base + QLatin1String(suffix))) return true;
  }
  return false;
}

}  // namespace

QString StoreFileAside::aside_path(const QString& db_path, const QDateTime& when) {
  return db_path + QStringLiteral(".damaged-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString StoreFileAside::move_aside(const QString& db_path, const QDateTime& when, QString* error) {
  const QString stem = aside_path(db_path, when);
  QString target = stem;
  // The counter starts at 2: when the plain stem is taken, the next tries end in "-2", then "-3".
  for (int n = 2; any_exists(target); ++n) target = stem + QStringLiteral("-%1").arg(n);

  QFile main_file(db_path);
  if (!main_file.rename(target)) {
    if (error) *error = main_file.errorString();
    return QString();
  }
  // The journal files belong to the damaged file: left in place, they would
  // be read into the new store.
  for (const char* suffix : COMPANIONS) {
    const QString from = db_path + QLatin1String(suffix);
    if (QFileInfo::exists(from)) QFile::rename(from, target + QLatin1String(suffix));
  }
  if (error) error->clear();
  return target;
}

}  // namespace orvanta
