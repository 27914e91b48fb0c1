/*
 * Plans and starts the replacement of the running Windows program by a command script.
 * launch_exe_swapper() checks the version, lets plan_exe_swap() choose the source files and test
 * the install folder, then writes the text from build_swap_script() and starts it detached. The
 * copying happens in the script, after this program has let go of its executable. Until the script
 * is started, the installed files stay as they were, apart from a short-lived probe file.
 */
#include "update/exe_swapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/app_config.h"
#include "update/update_apply.h"
#include "update/update_worker.h"

namespace orvanta::update {

namespace {

// Hidden and system entries are included so that a stage holding one folder and one hidden file
// counts as two entries and is not unwrapped.
constexpr QDir::Filters kAllEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// Empty stays empty, since the plan uses an empty path for "no such folder" and the script skips
// that copy.
QString native(const QString& path) { return path.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(path)); }

bool is_exe_name(const QString& name) { return name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive); }

// Looks at the folder's own files, not at subfolders. Sorting by name makes the choice repeatable
// when there are several.
QString first_exe_in(const QString& dir) {
  for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
    if (is_exe_name(f.fileName())) return f.absoluteFilePath();
  }
  return QString();
}

// Returns false so that a caller can report and return in one statement; a null error pointer is
// accepted.
bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

// A quote would end the quoted part early and a line break would end the command, so both are
// dropped. A percent sign is doubled because cmd halves it again while parsing: the value C:\a%b
// is written as C:\a%%b and the variable holds C:\a%b.
QString batch_set_line(const QString& name, const QString& value) {
  QString v = value;
  v.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('"'));
  v.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return QStringLiteral("set \"%1=%2\"").arg(name, v);
}

// The values are set while delayed expansion is off, so an exclamation mark in a path survives.
// The second setlocal then turns it on for reading them. After that the script copies the program
// file, then the optional program and data folders, records the version, removes the stage and
// starts the program. A failed copy jumps to :fail, which starts the program too but keeps the
// stage and the script.
QString build_swap_script(const SwapScriptValues& v) {
  // A failed copy adds one to TRIES, and at 120 the script gives up. That makes 120 copies with
  // 119 pauses of about a second between them, so the program has roughly two minutes to exit.
  QStringList l;
  // The failure marker, holding the log's path, is written before the first copy and deleted after
  // the version step, so a script cut short in between leaves it behind. Robocopy returns values
  // below 8 for success, 1 meaning that files were copied, hence the test for 8 where xcopy is
  // tested for 1. The script's deletion shares a line with exit because cmd reads a batch file as
  // it goes and could not fetch a further line from a deleted file.
  l << QStringLiteral("@echo off")
    << QStringLiteral("setlocal EnableExtensions DisableDelayedExpansion")
    << batch_set_line(QStringLiteral("SRC"), v.src) << batch_set_line(QStringLiteral("DST"), v.app)
    << batch_set_line(QStringLiteral("APP"), v.app) << batch_set_line(QStringLiteral("STAGE"), v.stage)
    << batch_set_line(QStringLiteral("EXEDIR"), v.exe_dir) << batch_set_line(QStringLiteral("DATASRC"), v.data_src)
    << batch_set_line(QStringLiteral("USERDATA"), v.user_data)
    << batch_set_line(QStringLiteral("INSTDIR"), v.install_dir)
    << batch_set_line(QStringLiteral("EXENAME"), v.exe_name) << batch_set_line(QStringLiteral("LOG"), v.log)
    << batch_set_line(QStringLiteral("FAIL"), v.fail) << batch_set_line(QStringLiteral("VER"), v.version)
    << batch_set_line(QStringLiteral("VERDIR"), v.ver_dir) << batch_set_line(QStringLiteral("VERFILE"), v.ver_file)
    << batch_set_line(QStringLiteral("SELF"), v.self)
    // From here on values are only read as !NAME!, after the line was parsed.
    << QStringLiteral("setlocal EnableDelayedExpansion")
    << QStringLiteral(">\"!LOG!\" echo [apply_update] starting")
    << QStringLiteral(">\"!FAIL!\" echo !LOG!")
    << QStringLiteral(">>\"!LOG!\" echo [apply_update] src=!SRC!")
    << QStringLiteral(">>\"!LOG!\" echo [apply_update] dst=!DST!")
    << QStringLiteral(">>\"!LOG!\" echo [apply_update] waiting for app to exit...")
    << QStringLiteral("if not exist \"!VERDIR!\" mkdir \"!VERDIR!\" >nul 2>&1")
    << QStringLiteral("set /a TRIES=0")
    << QStringLiteral(":retry")
    << QStringLiteral("copy /y \"!SRC!\" \"!DST!\" >>\"!LOG!\" 2>&1")
    << QStringLiteral("if not errorlevel 1 goto copied")
    << QStringLiteral("set /a TRIES+=1")
    << QStringLiteral("if !TRIES! geq 120 goto fail")
    // timeout needs a console; without one ping to loopback waits the second.
    << QStringLiteral("timeout /t 1 /nobreak >nul 2>&1 || ping -n 2 127.0.0.1 >nul 2>&1")
    << QStringLiteral("goto retry")
    << QStringLiteral(":copied")
    << QStringLiteral(">>\"!LOG!\" echo [apply_update] overwritten ok")
    << QStringLiteral("if \"!EXEDIR!\"==\"\" goto exedone")
    << QStringLiteral(">>\"!LOG!\" echo [apply_update] copying EXEDIR=!EXEDIR! to install dir")
    << QStringLiteral("set \"FROM=!EXEDIR!\"")
    << QStringLiteral("set \"TO=!INSTDIR!\"")
    << QStringLiteral("call :copydir || goto fail")
    << QStringLiteral(":exedone")
    << QStringLiteral("if \"!DATASRC!\"==\"\" goto datadone")
    << QStringLiteral(">>\"!LOG!\" echo [apply_update] copying DATASRC=!DATASRC! to USERDATA=!USERDATA!")
    << QStringLiteral("if not exist \"!USERDATA!\" mkdir \"!USERDATA!\" >nul 2>&1")
    << QStringLiteral("set \"FROM=!DATASRC!\"")
    << QStringLiteral("set \"TO=!USERDATA!\"")
    << QStringLiteral("call :copydir || goto fail")
    << QStringLiteral(":datadone")
    << QStringLiteral("del /f /q \"!VERFILE!\" >nul 2>&1")
    << QStringLiteral("<nul set /p \"=!VER!\" >\"!VERFILE!\"")
    << QStringLiteral("if exist \"!VERFILE!\" (")
    << QStringLiteral("  >>\"!LOG!\" echo [apply_update] wrote version !VER!")
    << QStringLiteral(") else (")
    << QStringLiteral("  >>\"!LOG!\" echo [apply_update] failed to write version marker")
    << QStringLiteral(")")
    << QStringLiteral("del /f /q \"!FAIL!\" >nul 2>&1")
    << QStringLiteral("rmdir /s /q \"!STAGE!\" >nul 2>&1")
    << QStringLiteral("start \"\" \"!APP!\"")
    << QStringLiteral("del /f /q \"!SELF!\" >nul 2>&1 & exit /b 0")
    << QStringLiteral(":copydir")
    << QStringLiteral("where robocopy >nul 2>&1")
    << QStringLiteral("if errorlevel 1 (")
    << QStringLiteral("  xcopy \"!FROM!\\*\" \"!TO!\" /E /I /Y /H >>\"!LOG!\" 2>&1")
    << QStringLiteral("  if errorlevel 1 exit /b 1")
    << QStringLiteral("  exit /b 0")
    << QStringLiteral(")")
    << QStringLiteral("robocopy \"!FROM!\" \"!TO!\" /E /COPY:DAT /R:3 /W:1 /NP /NFL /NDL /NJH /NJS >>\"!LOG!\" 2>&1")
    << QStringLiteral("if errorlevel 8 exit /b 1")
    << QStringLiteral("exit /b 0")
    << QStringLiteral(":fail")
    << QStringLiteral(">>\"!LOG!\" echo [apply_update] failed to overwrite target exe (permissions?)")
    << QStringLiteral(">>\"!LOG!\" echo [apply_update] restarting original app")
    << QStringLiteral("start \"\" \"!APP!\"")
    << QStringLiteral(">>\"!LOG!\" echo [apply_update] leaving stage and script for debugging")
    << QStringLiteral("exit /b 0");
  // join() puts line ends between lines only, so the last one is added here. CRLF matters because
  // cmd can miss goto and call labels in files with bare LF.
  return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Unwraps one level, and only if the inner folder looks like an update. A stage with just
// pkg/update.exe gives pkg; a stage with just pkg/readme.txt gives the stage itself.
QString find_swap_stage_dir(const QString& stage_dir) {
  const QFileInfoList entries = QDir(stage_dir).entryInfoList(kAllEntries);
  if (entries.size() != 1 || !entries.first().isDir() || entries.first().isSymLink()) return stage_dir;
  const QDir inner(entries.first().absoluteFilePath());
  if (inner.exists(QStringLiteral("exe_folder")) || inner.exists(QStringLiteral("data_folder")) ||
      inner.exists(QStringLiteral("update.exe")) || !first_exe_in(inner.absolutePath()).isEmpty()) {
    return inner.absolutePath();
  }
  return stage_dir;
}

// Changes nothing but the probe file. The version goes into the script's file name as it is, so
// the caller has to check it first, as launch_exe_swapper() does.
std::optional<SwapScriptValues> plan_exe_swap(const QString& stage_dir, const QString& version,
                                              const QString& target_exe, QString* error) {
  const QString stage = find_swap_stage_dir(stage_dir);
  const QFileInfo target(target_exe);
  const QString name = target.fileName();
  const QDir s(stage);

  QString exe_dir;
  // exe_folder wins over files lying in the stage itself. If neither holds, exe_dir stays empty
  // and the script copies the single program file without a folder.
  if (QFileInfo(s.filePath(QStringLiteral("exe_folder"))).isDir()) {
    exe_dir = s.filePath(QStringLiteral("exe_folder"));
  } else if (QFileInfo(s.filePath(name)).isFile()) {
    exe_dir = stage;
  }
  const QString data_src =
      QFileInfo(s.filePath(QStringLiteral("data_folder"))).isDir() ? s.filePath(QStringLiteral("data_folder")) : QString();

  // The first existing file wins. For a target app.exe and a stage with exe_folder the order is
  // exe_folder/app.exe, exe_folder/update.exe, update.exe, app.exe; after that any .exe in
  // exe_folder is taken.
  QStringList candidates;
  if (!exe_dir.isEmpty()) {
    candidates << QDir(exe_dir).filePath(name) << QDir(exe_dir).filePath(QStringLiteral("update.exe"));
  }
  candidates << s.filePath(QStringLiteral("update.exe")) << s.filePath(name);
  QString src;
  for (const QString& c : candidates) {
    if (QFileInfo(c).isFile()) {
      src = c;
      break;
    }
  }
  if (src.isEmpty()) src = first_exe_in(exe_dir.isEmpty() ? stage : exe_dir);
  if (src.isEmpty()) {
    fail(error, QString::fromLatin1(STAGED_EXE_NOT_FOUND));
    return std::nullopt;
  }

  const QString folder = target.absolutePath();
  const QString probe = QDir(folder).filePath(QStringLiteral("__update_write_test.tmp"));
  QFile test(probe);
  // Opening and writing a real byte tests the folder in practice, which permission flags may not
  // reflect on Windows. The file is closed before removal because Windows refuses to delete an
  // open one.
  const bool writable = test.open(QIODevice::WriteOnly) && test.write("1", 1) == 1;
  test.close();
  QFile::remove(probe);
  if (!writable) {
    fail(error, QStringLiteral("Cannot write to install folder: %1. Run the app as Administrator or reinstall to a "
                               "per-user folder.")
                    .arg(native(folder)));
    return std::nullopt;
  }

  SwapScriptValues v;
  v.src = native(src);
  v.app = native(target.absoluteFilePath());
  // The stage as given, not the unwrapped folder, so that the script's cleanup removes the outer
  // folder as well.
  v.stage = native(stage_dir);
  v.exe_dir = native(exe_dir);
  v.data_src = native(data_src);
  v.user_data = native(config::data_dir());
  v.install_dir = native(folder);
  v.exe_name = name;
  v.log = native(apply_log_path(version));
  v.fail = native(failure_marker_path());
  v.version = version;
  v.ver_file = native(config::installed_version_file());
  v.ver_dir = native(QFileInfo(config::installed_version_file()).absolutePath());
  // Must name the same file that launch_exe_swapper() writes, or the script would not delete
  // itself at the end.
  v.self = native(QDir(updates_dir()).filePath(QStringLiteral("apply_update_%1.cmd").arg(version)));
  return v;
}

bool launch_exe_swapper(const QString& stage_dir, const QString& version, const UpdateProcessHooks& given,
                        QString* error) {
#ifndef Q_OS_WIN
  (void)stage_dir;
  (void)version;
  (void)given;
  return fail(error, QString::fromLatin1(EXE_UPDATE_WINDOWS_ONLY));
#else
  const UpdateProcessHooks hooks = complete_process_hooks(given);
  // Checked before the version becomes part of a file name and of the command line.
  if (!is_dotted_digits(version.trimmed())) return fail(error, QStringLiteral("Invalid update version"));
  const auto plan = plan_exe_swap(stage_dir, version.trimmed(), hooks.executable_path(), error);
  if (!plan) return false;
  QDir().mkpath(updates_dir());
  QDir().mkpath(plan->ver_dir);
  const QString script_name = QStringLiteral("apply_update_%1.cmd").arg(version.trimmed());
  QSaveFile script(QDir(updates_dir()).filePath(script_name));
  const QByteArray text = build_swap_script(*plan).toUtf8();
  // QSaveFile puts the file under its final name at commit(), so a short write leaves no partial
  // script to run. The commit also has to come before the start, which looks for that name.
  if (!script.open(QIODevice::WriteOnly) || script.write(text) != text.size() || !script.commit()) {
    return fail(error, QStringLiteral("Cannot write %1").arg(script.fileName()));
  }
  // The script is named by the dotted version alone and run from its
  // folder, so nothing of the data folder's path reaches the command line.
  ProcessStart start{QStringLiteral("cmd"), {QStringLiteral("/c"), script_name}, updates_dir(), true};
  // Tries with a hidden console first and, if that start fails, once more with a normal one.
  if (hooks.start_detached(start)) return true;
  start.hidden_console = false;
  return hooks.start_detached(start);
#endif
}

}  // namespace orvanta::update
