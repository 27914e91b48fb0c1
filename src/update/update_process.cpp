#include "update/update_process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <iterator>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace orvanta::update {

QString current_executable_path() {
#if defined(Q_OS_LINUX)
  const QString link = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  if (!link.isEmpty()) return link;
#elif defined(Q_OS_WIN)
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  if (n > 0 && n < std::size(buffer)) return QString::fromWCharArray(buffer, static_cast<int>(n));
#endif
  return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

bool start_detached_process(const ProcessStart& start) {
  if (start.program.isEmpty()) return false;
  QProcess process;
  process.setProgram(start.program);
  process.setArguments(start.arguments);
  if (!start.working_dir.isEmpty()) process.setWorkingDirectory(start.working_dir);
  process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
  if (start.hidden_console) {
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
      args->flags |= CREATE_NO_WINDOW | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
      args->flags &= ~static_cast<DWORD>(CREATE_NEW_CONSOLE);
    });
  }
#endif
  return process.startDetached();
}

UpdateProcessHooks default_process_hooks() {
  UpdateProcessHooks hooks;
  hooks.executable_path = &current_executable_path;
  hooks.start_detached = &start_detached_process;
  hooks.sleep_ms = [](int ms) {
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
  };
  return hooks;
}

UpdateProcessHooks complete_process_hooks(UpdateProcessHooks hooks) {
  const UpdateProcessHooks defaults = default_process_hooks();
  if (!hooks.executable_path) hooks.executable_path = defaults.executable_path;
  if (!hooks.start_detached) hooks.start_detached = defaults.start_detached;
  if (!hooks.sleep_ms) hooks.sleep_ms = defaults.sleep_ms;
  return hooks;
}

}  // namespace orvanta::update
