/*
 * Streams the archive's entries to disk in chunks of at most 256 KiB, so a large entry is not held
 * in memory whole. A file entry has its name cleaned, its target checked against the stage root
 * and against what is already there, and is then copied; its permissions are set last. Failures
 * leave through fail(), which stores the message and supplies the false to return.
 */
#include "update/zip_stage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace orvanta::update {

namespace {

constexpr qint64 kCopyChunk = 262144;

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

// Execute and read bits from the archive; the owner can always read and
// write what was unpacked. Nothing beyond the ordinary bits.
QFile::Permissions plain_permissions(QFile::Permissions from) {
  QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
  // Write bits for group and others are masked out: archive mode 0777 becomes 0755, and 0444
  // becomes 0644.
  const QFile::Permissions keep = QFile::ExeOwner | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
                                  QFile::ReadOther | QFile::ExeOther;
  return p | (from & keep);
}

}  // namespace

QString sanitize_zip_entry_name(const QString& name) {
  QString n = name;
  // Backslashes are turned first, so the split below sees both kinds of separator.
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  n.remove(drive);
  QStringList kept;
  for (const QString& part : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    // A ".." is dropped, not resolved: "C:\dir\..\a.txt" becomes "dir/a.txt", not "a.txt".
    if (part == QLatin1String(".") || part == QLatin1String("..")) continue;
    kept << part;
  }
  return kept.join(QLatin1Char('/'));
}

bool extract_zip_into(const QString& zip_path, const QString& stage_dir, QString* error) {
  QuaZip zip(zip_path);
  if (!zip.open(QuaZip::mdUnzip)) {
    return fail(error, QStringLiteral("Cannot open the update archive (error %1)").arg(zip.getZipError()));
  }
  const QString root = QDir::cleanPath(QFileInfo(stage_dir).absoluteFilePath());
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info)) return fail(error, QStringLiteral("Cannot read the update archive"));
    // Asked of the raw name, because cleaning removes the trailing separator that marks a folder.
    const bool is_dir = info.name.endsWith(QLatin1Char('/')) || info.name.endsWith(QLatin1Char('\\'));
    const QString relative = sanitize_zip_entry_name(info.name);
    if (relative.isEmpty()) continue;
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + relative);
    // The slash after the root matters: without it "/u/stage2/a" would pass as lying in
    // "/u/stage".
    if (!target.startsWith(root + QLatin1Char('/'))) {
      return fail(error, QStringLiteral("Archive entry outside the stage: %1").arg(info.name));
    }
    if (is_dir) {
      if (!QDir().mkpath(target)) return fail(error, QStringLiteral("Cannot create folder %1").arg(target));
      continue;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
      return fail(error, QStringLiteral("Cannot create folder %1").arg(QFileInfo(target).absolutePath()));
    }
    // An earlier entry of the same name may have left a link or a folder
    // there; only a plain file is ever written.
    const QFileInfo existing(target);
    if (existing.isSymLink() || existing.isDir()) {
      return fail(error, QStringLiteral("Archive entry clashes with another: %1").arg(info.name));
    }
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly)) {
      return fail(error, QStringLiteral("Cannot read %1 from the update archive").arg(info.name));
    }
    QFile out(target);
    // A repeated file name gets this far again; Truncate lets the later entry replace the earlier
    // one.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      return fail(error, QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    }
    QByteArray buffer;
    for (;;) {
      buffer = in.read(kCopyChunk);
      if (buffer.isEmpty()) break;
      if (out.write(buffer) != buffer.size()) {
        return fail(error, QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
      }
    }
    // read() returns an empty array both at the end and on failure, so only the error code tells
    // them apart. It is taken before close(), which stores a result of its own.
    const bool read_failed = in.getZipError() != UNZ_OK;
    in.close();
    // The CRC of a fully read entry is compared on closing, so damage may show only now.
    if (read_failed || in.getZipError() != UNZ_OK) {
      return fail(error, QStringLiteral("Corrupt entry in the update archive: %1").arg(info.name));
    }
    out.close();
    out.setPermissions(info.isSymbolicLink() ? plain_permissions({}) : plain_permissions(info.getPermissions()));
  }
  // goToNextFile() also returns false on an error; this keeps a broken directory from passing as
  // the end of the archive.
  if (zip.getZipError() != UNZ_OK) {
    return fail(error, QStringLiteral("Cannot read the update archive (error %1)").arg(zip.getZipError()));
  }
  return true;
}

}  // namespace orvanta::update
