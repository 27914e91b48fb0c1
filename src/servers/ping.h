#pragma once

// Reachability of a data server's host through the system `ping` command.
// The host always travels as one argument of its own (never through a
// shell), and a host that could be read as an option is refused.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvanta {

inline constexpr int DEFAULT_PING_TIMEOUT_MS = 700;

struct PingResult {
  bool ok = false;
  std::optional<double> duration_ms;  // wall-clock time of the command, only on success
};

// What running the command gave.
struct PingProcessOutcome {
  bool started = false;
  bool timed_out = false;  // still running at the limit; it was ended
  int exit_code = -1;      // valid when started, finished normally and not timed out
  bool crashed = false;
  double elapsed_ms = 0.0;  // from just before the start to the end
};

// Runs program with args, waits at most wait_limit_ms, ends it when it is
// still running then, and discards its output.
using PingProcessRunner =
    std::function<PingProcessOutcome(const QString& program, const QStringList& args, int wait_limit_ms)>;

// The arguments of `ping` for one echo: "-n 1 -w MS host" on Windows,
// "-c 1 -W SECONDS host" elsewhere (seconds rounded half to even, at least 1).
QStringList ping_arguments(const QString& host, int timeout_ms, bool windows);
// How long the command may run: the larger of 1 s and the time-out + 0.5 s.
int ping_wait_limit_ms(int timeout_ms);
bool running_on_windows();

// The QProcess runner behind ping_host.
PingProcessOutcome run_ping_process(const QString& program, const QStringList& args, int wait_limit_ms);

// One echo to host. Failure for an empty host, a host beginning with "-",
// a command that is missing, fails or outlives its limit. Never throws.
PingResult ping_host(const QString& host, int timeout_ms = DEFAULT_PING_TIMEOUT_MS);
PingResult ping_host(const QString& host, int timeout_ms, const PingProcessRunner& runner);

}  // namespace orvanta
