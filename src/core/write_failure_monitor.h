#pragma once

// Tells the user when writes of one kind start failing (a full disk, a
// read-only data folder) instead of letting caching stop in silence.
//
// Writers call failed() / succeeded() from any thread with the kind of what
// they write ("the chart cache", "the settings"). The first failure of a
// kind prints one line on stderr and hands "Cannot write <kind>: <reason>"
// to the listener (the main window's status bar, as a toast); further
// failures of that kind stay quiet until a success of the kind clears the
// state. notice_text() names every kind failing now in one line, which the
// status bar keeps on show while any write keeps failing.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace orvanta {

class WriteFailureMonitor {
 public:
  using Listener = std::function<void(const QString& message)>;
  using ChangeListener = std::function<void()>;

  static WriteFailureMonitor& instance();

  // "Cannot write <kind>: <reason>".
  static QString message_for(const QString& kind, const QString& reason);

  void failed(const QString& kind, const QString& reason);
  void succeeded(const QString& kind);

  // Kinds whose writes are failing now, in the order they began to fail.
  QStringList failing_kinds() const;
  // One line naming every failing kind with its reason, kinds of one reason
  // together: "Cannot write the settings and the data store: the data folder
  // is read-only; the chart cache: disk full". Empty when nothing fails.
  QString notice_text() const;

  // Installs the listener (called on the reporting thread, under the
  // monitor's lock: it must only hand the message on) and returns an id for
  // remove_listener(); a later install replaces an earlier one.
  std::uint64_t set_listener(Listener listener);
  // Removes the listener if `id` is still the one installed.
  void remove_listener(std::uint64_t id);

  // Called whenever notice_text() changes: a kind starts failing, changes
  // its reason or recovers. Same threading rules and id scheme as above.
  std::uint64_t set_change_listener(ChangeListener listener);
  void remove_change_listener(std::uint64_t id);

  // Tests start from a clean state.
  void reset_for_tests();

 private:
  void _notify_change();

  mutable std::mutex mutex_;
  // (kind, reason) in the order the kinds began to fail.
  std::vector<std::pair<QString, QString>> failing_;
  Listener listener_;
  std::uint64_t listener_id_ = 0;
  ChangeListener change_listener_;
  std::uint64_t change_listener_id_ = 0;
};

}  // namespace orvanta
