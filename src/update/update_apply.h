#pragma once

// The apply mode ("--apply-update stage install [version]") and the copy it
// runs: every top-level entry of the stage replaces the install folder's
// entry of that name as a whole.

#include <QString>
#include <QStringList>

#include "update/update_process.h"

namespace orvanta::update {

inline constexpr char APPLY_UPDATE_SWITCH[] = "--apply-update";
inline constexpr int APPLY_ATTEMPTS = 80;
inline constexpr int APPLY_ATTEMPT_PAUSE_MS = 250;

// A stage that holds exactly one entry, itself a folder, stands for that
// folder (an archive that wraps everything in one top folder).
QString find_stage_dir(const QString& stage_dir);

// Removes a file, a link (never what it points to) or a folder with its
// content; errors are ignored.
void _safe_remove(const QString& path);
// Copies a file, or a folder recursively, creating folders as needed; files
// keep their modification times and permission bits. False with *error at
// the first failure.
bool _copy_tree(const QString& src, const QString& dst, QString* error = nullptr);
// Replaces, entry by entry, the install folder's entries with the stage's.
// Nothing happens (and true is returned) when either is not an existing
// folder. False with *error at the first failure.
bool apply_update(const QString& staging_dir, const QString& target_dir, QString* error = nullptr);

// The failure marker and the log of a failed apply, in the updates folder.
QString failure_marker_path();
QString apply_log_path(const QString& version);

// argv begins with the switch. Fewer than three entries: 2. Otherwise up to
// 80 attempts 0.25 s apart; the version (when given) is recorded; after a
// successful attempt the stage goes, after the last failed one it stays and
// the failure marker names the log holding the last copy error; then the
// program starts again without arguments, detached, and the result is 0.
int run_from_cli(const QStringList& argv);
int run_from_cli(const QStringList& argv, const UpdateProcessHooks& hooks);

}  // namespace orvanta::update
