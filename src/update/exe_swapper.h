#pragma once

// The Windows way of applying an update that carries a program file: a
// command script waits until the running executable can be overwritten,
// copies the new files, records the version and starts the program again.
// Paths enter the script only as quoted `set "NAME=value"` lines written
// while delayed expansion is off (with "%" doubled), and are used only as
// "!NAME!" afterwards, so no character of a path changes what it runs.

#include <QString>

#include <optional>

#include "update/update_process.h"

namespace orvanta::update {

inline constexpr char EXE_UPDATE_WINDOWS_ONLY[] = "EXE update is only supported on Windows";
inline constexpr char STAGED_EXE_NOT_FOUND[] = "Staged EXE not found";

struct SwapScriptValues {
  QString src;        // the new program file
  QString app;        // the target executable (DST and APP)
  QString stage;      // the stage folder as given
  QString exe_dir;    // exe source folder, or empty
  QString data_src;   // data source folder, or empty
  QString user_data;  // the data folder
  QString install_dir;  // the target's folder
  QString exe_name;
  QString log;
  QString fail;
  QString version;
  QString ver_dir;
  QString ver_file;
  QString self;       // the script file
};

// `set "NAME=value"` with "%" doubled and line breaks and quotes left out.
QString batch_set_line(const QString& name, const QString& value);
// The script's whole text (CRLF line ends).
QString build_swap_script(const SwapScriptValues& values);

// A stage "update.exe", "exe_folder", "data_folder" or a ".exe" file marks
// an inner folder the script swapper unwraps to.
QString find_swap_stage_dir(const QString& stage_dir);

// Steps 2 to 5 and the write test: which files the script would use. nullopt
// with *error "Staged EXE not found" or the install-folder text.
std::optional<SwapScriptValues> plan_exe_swap(const QString& stage_dir, const QString& version,
                                              const QString& target_exe, QString* error);

// Writes the script and starts it. False with *error when it cannot prepare
// it (always, with the Windows-only text, on other systems); false without
// an error when no start succeeded.
bool launch_exe_swapper(const QString& stage_dir, const QString& version, const UpdateProcessHooks& hooks,
                        QString* error);

}  // namespace orvanta::update
