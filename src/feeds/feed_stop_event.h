#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvanta {

// A settable flag that waits can be cut short by (a thread's stop signal).
class FeedStopEvent {
 public:
  void set() {
    {
      std::lock_guard<std::mutex> guard(_mutex);
      _set = true;
    }
    _cv.notify_all();
  }
  void clear() {
    std::lock_guard<std::mutex> guard(_mutex);
    _set = false;
  }
  bool is_set() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _set;
  }
  // Waits up to `seconds`; true when the flag is set.
  bool wait_for(double seconds) {
    std::unique_lock<std::mutex> lock(_mutex);
    if (seconds > 0.0) {
      _cv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _set; });
    }
    return _set;
  }

 private:
  mutable std::mutex _mutex;
  std::condition_variable _cv;
  bool _set = false;
};

}  // namespace orvanta
