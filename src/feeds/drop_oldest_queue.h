#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace orvanta {

// A bounded queue between two threads. A producer that must not block pushes
// with put_drop_oldest; put_nowait refuses when full.
template <typename T>
class DropOldestQueue {
 public:
  explicit DropOldestQueue(std::size_t capacity) : _capacity(capacity == 0 ? 1 : capacity) {}

  bool put_nowait(T item) {
    {
      std::lock_guard<std::mutex> guard(_mutex);
      if (_items.size() >= _capacity) return false;
      _items.push_back(std::move(item));
    }
    _cv.notify_one();
    return true;
  }

  // Makes room by dropping the oldest item; returns how many were dropped.
  std::size_t put_drop_oldest(T item) {
    std::size_t dropped = 0;
    {
      std::lock_guard<std::mutex> guard(_mutex);
      while (_items.size() >= _capacity) {
        _items.pop_front();
        ++dropped;
      }
      _items.push_back(std::move(item));
    }
    _cv.notify_one();
    return dropped;
  }

  std::optional<T> get(double timeout_seconds) {
    std::unique_lock<std::mutex> lock(_mutex);
    if (timeout_seconds > 0.0) {
      _cv.wait_for(lock, std::chrono::duration<double>(timeout_seconds), [this] { return !_items.empty(); });
    }
    if (_items.empty()) return std::nullopt;
    T item = std::move(_items.front());
    _items.pop_front();
    return item;
  }

  std::size_t size() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _items.size();
  }
  std::size_t capacity() const { return _capacity; }

 private:
  const std::size_t _capacity;
  mutable std::mutex _mutex;
  std::condition_variable _cv;
  std::deque<T> _items;
};

}  // namespace orvanta
