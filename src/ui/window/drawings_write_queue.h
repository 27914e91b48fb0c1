#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include <QString>


namespace orvanta {

// One drawings snapshot on its way to the database.
struct DrawingsWriteItem {
  int panel_idx = 0;
  QString symbol;
  QString timeframe;  // "M1" when the panel's is unknown
  int tools_sync = 1; // 1 or 0
  QString snapshot;   // the owned list text
  bool stop = false;  // the writer's stop sentinel; never counted unfinished
};

// The unbounded first-in first-out queue between the GUI thread (put) and the
// drawings writer thread (get, task_done). It counts unfinished items: an
// item stays unfinished from put until the writer marks it done.
class DrawingsWriteQueue {
 public:
  void put(DrawingsWriteItem item);
  // Queues the stop sentinel behind every item already queued.
  void put_stop();
  // Blocks until an item is there; nothing once the queue is closed.
  std::optional<DrawingsWriteItem> get();
  void task_done();
  std::size_t unfinished_tasks() const;
  std::size_t size() const;
  // Waits until no item is unfinished, at most timeout; true when none is.
  bool wait_all_done(std::chrono::milliseconds timeout) const;
  // Releases the writer for good; items still queued are dropped.
  void close();
  bool closed() const;

 private:
  mutable std::mutex _mutex;
  mutable std::condition_variable _changed;
  std::deque<DrawingsWriteItem> _items;
  std::size_t _unfinished = 0;
  bool _closed = false;
};

}  // namespace orvanta
