#include "core/contained_call.h"

#include <exception>
#include <mutex>

#include <QDebug>
#include <QHash>

namespace orvanta {

namespace {

struct ReportState {
  std::mutex lock;
  ContainedCall::Clock now;
  QHash<QString, std::chrono::steady_clock::time_point> last_written;
};

// Never destroyed: worker threads may still report while the program exits.
ReportState& report_state() {
  static ReportState* state = new ReportState;
  return *state;
}

// Called from a catch handler only, where a bare rethrow names what is in
// flight.
QString describe_current_exception() {
  if (!std::current_exception()) return QStringLiteral("unknown exception");
  try {
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

}  // namespace

void ContainedCall::report_current_exception(const QString& operation) noexcept {
  try {
    write_limited(operation, operation + QStringLiteral(" failed: ") + describe_current_exception());
  } catch (...) {
  }
}

void ContainedCall::report_current_exception(const std::source_location& where) noexcept {
  try {
    report_current_exception(QString::fromUtf8(where.function_name()));
  } catch (...) {
  }
}

void ContainedCall::write_limited(const QString& key, const QString& text) noexcept {
  try {
    ReportState& state = report_state();
    {
      std::lock_guard<std::mutex> guard(state.lock);
      const auto now = state.now ? state.now() : std::chrono::steady_clock::now();
      const auto it = state.last_written.constFind(key);
      if (it != state.last_written.constEnd() && now - it.value() < REPORT_INTERVAL) return;
      state.last_written.insert(key, now);
    }
    // Outside the lock: a message handler may itself contain a failure.
    qWarning().noquote() << QStringLiteral("orvanta: ") + text;
  } catch (...) {
  }
}

void ContainedCall::set_clock(Clock now) {
  ReportState& state = report_state();
  std::lock_guard<std::mutex> guard(state.lock);
  state.now = std::move(now);
}

void ContainedCall::forget_written() {
  ReportState& state = report_state();
  std::lock_guard<std::mutex> guard(state.lock);
  state.last_written.clear();
}

}  // namespace orvanta
