/*
 * Replaces installed files with those of a staged update, from a separate process started by
 * command line. run_from_cli() calls apply_update() until it succeeds or the attempts run out,
 * then either clears the stage and the failure marker or writes a log and a marker pointing to it.
 * In both cases it starts the program again. apply_update() relies on _safe_remove() and
 * _copy_tree(), which report and treat links with care so that the work stays inside the given
 * folders.
 */
#include "update/update_apply.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/app_config.h"
#include "update/update_manifest.h"
#include "update/update_worker.h"

namespace orvanta::update {

namespace {

// System is needed for links whose target is gone: Qt lists them on Unix only with this flag.
constexpr QDir::Filters kAllEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

bool copy_file(const QString& src, const QString& dst, QString* error) {
  const QFileInfo from(src);
  // QFile::copy() refuses an existing destination. exists() follows links and is false for a
  // dangling one, hence the extra link test.
  if (QFileInfo(dst).exists() || QFileInfo(dst).isSymLink()) _safe_remove(dst);
  QFile in(src);
  if (!in.copy(dst)) return fail(error, QStringLiteral("Cannot copy %1 to %2: %3").arg(src, dst, in.errorString()));
  QFile out(dst);
  out.setPermissions(from.permissions());
  // Setting the time needs an open file. If the copied permissions forbid writing, this step is
  // skipped and the copy still counts as done.
  if (out.open(QIODevice::ReadWrite)) {
    out.setFileTime(from.lastModified(), QFileDevice::FileModificationTime);
    out.close();
  }
  return true;
}

// Best effort: a failure is not reported, and QSaveFile leaves an earlier file whole.
void write_text(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size()) file.commit();
}

}  // namespace

// Unwraps any single real folder, whatever it holds, unlike find_swap_stage_dir(), which asks for
// known contents.
QString find_stage_dir(const QString& stage_dir) {
  const QDir dir(stage_dir);
  const QFileInfoList entries = dir.entryInfoList(kAllEntries);
  if (entries.size() == 1 && entries.first().isDir() && !entries.first().isSymLink()) {
    return entries.first().absoluteFilePath();
  }
  return stage_dir;
}

void _safe_remove(const QString& path) {
  const QFileInfo info(path);
  // The link test comes first, so a link to a folder is removed as a link and the folder's
  // contents are not touched.
  if (info.isSymLink() || (info.exists() && !info.isDir())) {
    QFile::remove(path);
    return;
  }
  if (info.isDir()) QDir(path).removeRecursively();
}

bool _copy_tree(const QString& src, const QString& dst, QString* error) {
  const QFileInfo from(src);
  if (from.isSymLink() && from.isDir()) {
    // A linked folder could lead anywhere, itself included.
    return fail(error, QStringLiteral("Cannot copy %1: a link to a folder").arg(src));
  }
  if (!from.isDir()) return copy_file(src, dst, error);
  if (!QDir().mkpath(dst)) return fail(error, QStringLiteral("Cannot create folder %1").arg(dst));
  const QFileInfoList entries = QDir(src).entryInfoList(kAllEntries, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (!_copy_tree(entry.absoluteFilePath(), QDir(dst).filePath(entry.fileName()), error)) return false;
  }
  // Set after the children are copied, because a read-only folder would refuse new files.
  QFile::setPermissions(dst, from.permissions());
  return true;
}

// Each top-level entry of the stage replaces its namesake whole; other installed entries stay.
// With a and b installed and b and c staged, the result is the old a and the new b and c. An error
// stops at once and leaves earlier entries replaced, but the stage is only read, so the call can
// be repeated.
bool apply_update(const QString& staging_dir, const QString& target_dir, QString* error) {
  const QFileInfo stage(staging_dir);
  const QFileInfo target(target_dir);
  if (!stage.isDir() || !target.isDir()) return true;
  const QDir install(target.absoluteFilePath());
  for (const QFileInfo& entry : QDir(stage.absoluteFilePath()).entryInfoList(kAllEntries, QDir::Name)) {
    const QString dst = install.filePath(entry.fileName());
    const QFileInfo existing(dst);
    if (existing.exists() || existing.isSymLink()) _safe_remove(dst);
    if (!_copy_tree(entry.absoluteFilePath(), dst, error)) return false;
  }
  return true;
}

QString failure_marker_path() { return QDir(updates_dir()).filePath(QStringLiteral("last_update_failed.txt")); }

// For "1.2.3" the file is apply_update_1.2.3.log; for text like "a/b" the version part is left
// empty.
QString apply_log_path(const QString& version) {
  // Only a version of dotted digits goes into a file name.
  const QString v = is_dotted_digits(version.trimmed()) ? version.trimmed() : QString();
  return QDir(updates_dir()).filePath(QStringLiteral("apply_update_%1.log").arg(v));
}

int run_from_cli(const QStringList& argv) { return run_from_cli(argv, default_process_hooks()); }

// Expects the stage at index 1, the install folder at 2 and an optional version at 3. Too few
// arguments return 2; otherwise the result is 0, and a failed update shows in the marker file
// instead.
int run_from_cli(const QStringList& argv, const UpdateProcessHooks& given) {
  if (argv.size() < 3) return 2;
  const UpdateProcessHooks hooks = complete_process_hooks(given);
  const QString stage = QFileInfo(argv.at(1)).absoluteFilePath();
  const QString install = QFileInfo(argv.at(2)).absoluteFilePath();
  const QString version = argv.value(3).trimmed();
  // Before anything is copied over it.
  const QString program = hooks.executable_path();

  bool applied = false;
  QString last_error;
  for (int attempt = 0; attempt < APPLY_ATTEMPTS && !applied; ++attempt) {
    // The pause comes before the first attempt too, which gives the program being replaced time to
    // exit and release its files.
    hooks.sleep_ms(APPLY_ATTEMPT_PAUSE_MS);
    QString error;
    applied = apply_update(stage, install, &error);
    if (!applied) last_error = error;
  }

  if (!version.isEmpty()) config::set_installed_version(version);

  if (applied) {
    _safe_remove(stage);
    QFile::remove(failure_marker_path());
  } else {
    // The stage may be the only whole copy left of what was half replaced:
    // keep it, and leave word for the next start.
    const QString log = apply_log_path(version);
    const QString text = QStringLiteral(
                             "[apply_update] %1\n[apply_update] stage=%2\n[apply_update] install=%3\n"
                             "[apply_update] failed after %4 attempts: %5\n[apply_update] leaving stage for repair\n")
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate), stage, install)
                             .arg(APPLY_ATTEMPTS)
                             .arg(last_error);
    write_text(log, text.toUtf8());
    write_text(failure_marker_path(), QDir::toNativeSeparators(log).toUtf8());
  }

  hooks.start_detached(ProcessStart{program, {}, QString(), false});
  return 0;
}

}  // namespace orvanta::update
