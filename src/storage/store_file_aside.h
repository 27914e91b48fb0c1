#pragma once

#include <QDateTime>
#include <QString>

namespace orvanta {

// Moves a damaged database file out of the way so that a new one can take
// its place: the file and its "-wal" / "-shm" companions are renamed beside
// the original with the time stamp appended ("orvanta.db.damaged-20240131-
// 142501"). Nothing is deleted; a name already taken gets a counter.
struct StoreFileAside {
  // The new path of the main file, or empty text with `error` set when the
  // file could not be renamed (its companions are then left as they were).
  static QString move_aside(const QString& db_path, const QDateTime& when, QString* error = nullptr);
  // The name the main file gets for `when` (before any counter).
  static QString aside_path(const QString& db_path, const QDateTime& when);
};

}  // namespace orvanta
