#include "core/write_failure_monitor.h"

#include <cstdio>

namespace orvanta {

WriteFailureMonitor& WriteFailureMonitor::instance() {
  static WriteFailureMonitor monitor;
  return monitor;
}

QString WriteFailureMonitor::message_for(const QString& kind, const QString& reason) {
  QString text = QStringLiteral("Cannot write %1").arg(kind.trimmed());
  const QString why = reason.simplified();
  if (!why.isEmpty()) text += QStringLiteral(": ") + why;
  return text;
}

void WriteFailureMonitor::failed(const QString& kind, const QString& reason) {
  std::lock_guard lock(mutex_);
  if (!failing_.insert(kind).second) return;
  const QString message = message_for(kind, reason);
  std::fprintf(stderr, "orvanta: %s\n", message.toLocal8Bit().constData());
  std::fflush(stderr);
  if (!listener_) return;
  try {
    listener_(message);
  } catch (...) {
    // The line on stderr is out; a listener failure changes nothing else.
  }
}

void WriteFailureMonitor::succeeded(const QString& kind) {
  std::lock_guard lock(mutex_);
  if (failing_.empty()) return;
  failing_.erase(kind);
}

QStringList WriteFailureMonitor::failing_kinds() const {
  std::lock_guard lock(mutex_);
  QStringList out;
  for (const QString& kind : failing_) out << kind;
  return out;
}

std::uint64_t WriteFailureMonitor::set_listener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
  return ++listener_id_;
}

void WriteFailureMonitor::remove_listener(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  if (id == listener_id_) listener_ = nullptr;
}

void WriteFailureMonitor::reset_for_tests() {
  std::lock_guard lock(mutex_);
  failing_.clear();
}

}  // namespace orvanta
