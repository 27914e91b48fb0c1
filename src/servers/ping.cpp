/*
 * Sends one echo by running the system ping command as a child process and turns the outcome into
 * a PingResult. ping_host vets the host and hands the arguments and a wait limit to a runner;
 * run_ping_process is the default, and a caller may pass another. The output goes to the null
 * device, so the result rests on process state, exit code and elapsed time.
 */
#include "servers/ping.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace orvanta {

// The time-out goes in as milliseconds for Windows and as whole seconds elsewhere: 700 is 0.7 s
// and becomes 1, 2500 is 2.5 s and becomes 2.
QStringList ping_arguments(const QString& host, int timeout_ms, bool windows) {
  if (windows) {
    return {QStringLiteral("-n"), QStringLiteral("1"), QStringLiteral("-w"), QString::number(timeout_ms), host};
  }
  // nearbyint rounds half to even in the default rounding mode.
  const long seconds = std::max(1L, static_cast<long>(std::nearbyint(timeout_ms / 1000.0)));
  return {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"), QString::number(seconds), host};
}

// 700 gives 1200; 400 would give 900 and is raised to 1000.
int ping_wait_limit_ms(int timeout_ms) { return std::max(1000, timeout_ms + 500); }

bool running_on_windows() {
  return QSysInfo::productType().contains(QLatin1String("windows"), Qt::CaseInsensitive) ||
         QSysInfo::kernelType().contains(QLatin1String("windows"), Qt::CaseInsensitive);
}

PingProcessOutcome run_ping_process(const QString& program, const QStringList& args, int wait_limit_ms) {
  PingProcessOutcome out;
  QProcess process;
  process.setProgram(program);
  process.setArguments(args);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
  process.setCreateProcessArgumentsModifier(
      [](QProcess::CreateProcessArguments* a) { a->flags |= CREATE_NO_WINDOW; });
#endif
  QElapsedTimer clock;
  clock.start();
  process.start(QIODevice::NotOpen);
  if (!process.waitForStarted(wait_limit_ms)) {
    out.elapsed_ms = clock.nsecsElapsed() / 1e6;
    // A failed start leaves the process in NotRunning and started stays false. Another state means
    // the limit ran out during the start, so the process is killed and reported as timed out.
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(1000);
      out.started = true;
      out.timed_out = true;
    }
    return out;
  }
  out.started = true;
  // The time spent starting counts against the same limit. The floor of 0 matters because QProcess
  // takes -1 as no time limit.
  const qint64 left = std::max<qint64>(0, wait_limit_ms - clock.elapsed());
  if (!process.waitForFinished(static_cast<int>(left))) {
    process.kill();
    process.waitForFinished(1000);
    out.timed_out = true;
    out.elapsed_ms = clock.nsecsElapsed() / 1e6;
    return out;
  }
  out.elapsed_ms = clock.nsecsElapsed() / 1e6;
  out.crashed = process.exitStatus() != QProcess::NormalExit;
  out.exit_code = process.exitCode();
  return out;
}

PingResult ping_host(const QString& host, int timeout_ms) { return ping_host(host, timeout_ms, run_ping_process); }

PingResult ping_host(const QString& host, int timeout_ms, const PingProcessRunner& runner) {
  const QString h = host.trimmed();
  // A leading "-" would be read by ping as an option.
  if (h.isEmpty() || h.startsWith(QLatin1Char('-')) || !runner) return {};
  try {
    const PingProcessOutcome o = runner(QStringLiteral("ping"), ping_arguments(h, timeout_ms, running_on_windows()),
                                        ping_wait_limit_ms(timeout_ms));
    if (!o.started || o.timed_out || o.crashed || o.exit_code != 0) return {};
    return {true, o.elapsed_ms};
  } catch (...) {
    return {};
  }
}

}  // namespace orvanta
