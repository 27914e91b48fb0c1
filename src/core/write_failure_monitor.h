#pragma once

// Tells the user once when writes of one kind start failing (a full disk, a
// read-only data folder) instead of letting caching stop in silence.
//
// Writers call failed() / succeeded() from any thread with the kind of what
// they write ("the chart cache", "the settings"). The first failure of a
// kind prints one line on stderr and hands "Cannot write <kind>: <reason>"
// to the listener (the main window's status bar); further failures of that
// kind stay quiet until a success of the kind clears the state.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

namespace orvanta {

class WriteFailureMonitor {
 public:
  using Listener = std::function<void(const QString& message)>;

  static WriteFailureMonitor& instance();

  // "Cannot write <kind>: <reason>".
  static QString message_for(const QString& kind, const QString& reason);

  void failed(const QString& kind, const QString& reason);
  void succeeded(const QString& kind);

  // Kinds whose writes are failing now.
  QStringList failing_kinds() const;

  // Installs the listener (called on the reporting thread, under the
  // monitor's lock: it must only hand the message on) and returns an id for
  // remove_listener(); a later install replaces an earlier one.
  std::uint64_t set_listener(Listener listener);
  // Removes the listener if `id` is still the one installed.
  void remove_listener(std::uint64_t id);

  // Tests start from a clean state.
  void reset_for_tests();

 private:
  mutable std::mutex mutex_;
  std::set<QString> failing_;
  Listener listener_;
  std::uint64_t listener_id_ = 0;
};

}  // namespace orvanta
