#pragma once

#include <mutex>

#include <QString>

namespace orvanta {

// A text the GUI thread writes and worker threads read, e.g. the API base
// that the feeds' providers return on their socket threads.
class SharedText {
 public:
  void set(const QString& value) {
    std::lock_guard<std::mutex> lock(_mutex);
    _value = value;
  }
  QString get() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _value;
  }

 private:
  mutable std::mutex _mutex;
  QString _value;
};

}  // namespace orvanta
