/*
 * Keeps a list of the kinds of write that are failing, each with its latest reason, and words it
 * for the user. failed() adds or updates an entry and succeeded() removes it; both report changes
 * to the change listener, while stderr and the message listener hear only of a new entry. One
 * mutex guards the list and both listeners and stays held during callbacks, so a listener must not
 * call back into the monitor.
 */
#include "core/write_failure_monitor.h"

#include <algorithm>
#include <cstdio>

namespace orvanta {

namespace {

// "a", "a and b", "a, b and c".
QString joined_kinds(const QStringList& kinds) {
  if (kinds.size() <= 1) return kinds.value(0);
  return kinds.mid(0, kinds.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + kinds.last();
}

}  // namespace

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
  // Folding line breaks and runs of blanks makes reasons that differ only in spacing compare
  // equal, so they do not count as a change.
  const QString why = reason.simplified();
  // Kinds are compared exactly as given, so succeeded() needs the same text that failed() got;
  // trimming is only for display.
  const auto it = std::find_if(failing_.begin(), failing_.end(), [&](const auto& f) { return f.first == kind; });
  if (it != failing_.end()) {
    if (it->second == why) return;
    // Updated in place: the kind keeps its position in the order of failure.
    it->second = why;
    _notify_change();
    return;
  }
  failing_.emplace_back(kind, why);
  const QString message = message_for(kind, reason);
  std::fprintf(stderr, "orvanta: %s\n", message.toLocal8Bit().constData());
  std::fflush(stderr);
  _notify_change();
  if (!listener_) return;
  try {
    listener_(message);
  } catch (...) {
    // The line on stderr is out; a listener failure changes nothing else.
  }
}

void WriteFailureMonitor::succeeded(const QString& kind) {
  std::lock_guard lock(mutex_);
  // Every write of the store ends here: nothing failing costs one compare.
  if (failing_.empty()) return;
  const auto it = std::find_if(failing_.begin(), failing_.end(), [&](const auto& f) { return f.first == kind; });
  if (it == failing_.end()) return;
  failing_.erase(it);
  _notify_change();
}

QStringList WriteFailureMonitor::failing_kinds() const {
  std::lock_guard lock(mutex_);
  QStringList out;
  for (const auto& f : failing_) out << f.first;
  return out;
}

QString WriteFailureMonitor::notice_text() const {
  std::lock_guard lock(mutex_);
  if (failing_.empty()) return QString();
  // Groups stand in the order their first kind failed. A (disk full), B (denied), C (disk full)
  // give "Cannot write A and C: disk full; B: denied".
  std::vector<std::pair<QString, QStringList>> by_reason;
  for (const auto& [kind, reason] : failing_) {
    auto group = std::find_if(by_reason.begin(), by_reason.end(), [&](const auto& g) { return g.first == reason; });
    if (group == by_reason.end()) {
      by_reason.emplace_back(reason, QStringList{kind.trimmed()});
    } else {
      group->second << kind.trimmed();
    }
  }
  QStringList parts;
  for (const auto& [reason, kinds] : by_reason) {
    parts << (reason.isEmpty() ? joined_kinds(kinds) : joined_kinds(kinds) + QStringLiteral(": ") + reason);
  }
  return QStringLiteral("Cannot write ") + parts.join(QStringLiteral("; "));
}

std::uint64_t WriteFailureMonitor::set_listener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
  // A new id for each install keeps an owner that was replaced from removing its successor with
  // the old id.
  return ++listener_id_;
}

void WriteFailureMonitor::remove_listener(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Callbacks run under the same lock, so once a matching removal returns, the listener is neither
  // running nor called again.
  if (id == listener_id_) listener_ = nullptr;
}

std::uint64_t WriteFailureMonitor::set_change_listener(ChangeListener listener) {
  std::lock_guard lock(mutex_);
  change_listener_ = std::move(listener);
  return ++change_listener_id_;
}

void WriteFailureMonitor::remove_change_listener(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  if (id == change_listener_id_) change_listener_ = nullptr;
}

// Callers already hold mutex_. Exceptions end here, so a listener cannot disturb the writer that
// reported.
void WriteFailureMonitor::_notify_change() {
  if (!change_listener_) return;
  try {
    change_listener_();
  } catch (...) {
  }
}

// Both listeners stay installed and are not reset; the change listener is called even if nothing
// was failing.
void WriteFailureMonitor::reset_for_tests() {
  std::lock_guard lock(mutex_);
  failing_.clear();
  _notify_change();
}

}  // namespace orvanta
