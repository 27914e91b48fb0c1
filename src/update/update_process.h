#pragma once

// How the apply step reaches the system: the running program's file, a
// detached process start and a pause. Tests replace them; the program uses
// default_process_hooks().

#include <QString>
#include <QStringList>

#include <functional>

namespace orvanta::update {

struct ProcessStart {
  QString program;
  QStringList arguments;
  QString working_dir;  // empty: the current one
  // Windows: no console window, detached, in a new process group.
  bool hidden_console = false;
};

struct UpdateProcessHooks {
  std::function<QString()> executable_path;
  std::function<bool(const ProcessStart&)> start_detached;
  std::function<void(int ms)> sleep_ms;
};

// The file of the running program, resolved now (on Linux the link
// /proc/self/exe reads "... (deleted)" once the file was replaced, so take it
// before copying over it).
QString current_executable_path();
bool start_detached_process(const ProcessStart& start);
UpdateProcessHooks default_process_hooks();
// Fills the hooks that are left empty with the defaults.
UpdateProcessHooks complete_process_hooks(UpdateProcessHooks hooks);

}  // namespace orvanta::update
