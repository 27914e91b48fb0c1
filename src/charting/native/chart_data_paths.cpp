/*
 * Builds both paths from the home directory by joining names, creating neither folder nor file.
 */
#include "charting/native/chart_data_paths.h"

#include <QDir>

namespace orvanta {

QString chart_data_dir() { return QDir(QDir::homePath()).filePath(QStringLiteral(".orvanta")); }

QString chart_db_file() { return QDir(chart_data_dir()).filePath(QStringLiteral("orvanta_cache.sqlite")); }

}  // namespace orvanta
