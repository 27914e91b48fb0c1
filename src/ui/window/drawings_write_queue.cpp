/*
 * Hands drawings snapshots to the writer in order, with one mutex and one condition variable
 * serving both the writer's wait and the wait for the count to reach zero. put raises the count,
 * get removes an item without touching it, and task_done lowers it once the writer has finished.
 * Closing is final: nothing here reopens the queue.
 */
#include "ui/window/drawings_write_queue.h"

namespace orvanta {

void DrawingsWriteQueue::put(DrawingsWriteItem item) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_closed) return;
    _items.push_back(std::move(item));
    ++_unfinished;
  }
  // get and wait_all_done sleep on the same condition, so waking a single thread could wake the
  // wrong one.
  _changed.notify_all();
}

void DrawingsWriteQueue::put_stop() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_closed) return;
    DrawingsWriteItem item;
    item.stop = true;
    // Not counted: two puts and a put_stop with nothing taken yet give size 3 but 2 unfinished.
    _items.push_back(std::move(item));
  }
  _changed.notify_all();
}

std::optional<DrawingsWriteItem> DrawingsWriteQueue::get() {
  std::unique_lock<std::mutex> lock(_mutex);
  _changed.wait(lock, [this] { return _closed || !_items.empty(); });
  if (_closed) return std::nullopt;
  DrawingsWriteItem item = std::move(_items.front());
  _items.pop_front();
  return item;
}

void DrawingsWriteQueue::task_done() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // close may have zeroed the count while the writer still held an item; without this check the
    // unsigned count would wrap.
    if (_unfinished > 0) --_unfinished;
  }
  _changed.notify_all();
}

std::size_t DrawingsWriteQueue::unfinished_tasks() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _unfinished;
}

std::size_t DrawingsWriteQueue::size() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _items.size();
}

bool DrawingsWriteQueue::wait_all_done(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(_mutex);
  return _changed.wait_for(lock, timeout, [this] { return _unfinished == 0; });
}

void DrawingsWriteQueue::close() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _closed = true;
    _items.clear();
    _unfinished = 0;
  }
  _changed.notify_all();
}

bool DrawingsWriteQueue::closed() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _closed;
}

}  // namespace orvanta
