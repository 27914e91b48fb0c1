#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvanta {

// One submitted job of a PollPool.
class PollJob {
 public:
  enum class State { queued, running, done, cancelled };
  explicit PollJob(std::function<void()> fn) : _fn(std::move(fn)) {}

  // Cancels a job that has not started; false once it runs or ran.
  bool cancel();
  State state() const;

 private:
  friend class PollPool;
  bool _begin();
  void _finish();

  mutable std::mutex _mutex;
  State _state = State::queued;
  std::function<void()> _fn;
};

// A fixed pool of worker threads named "<prefix>_<n>", started as jobs
// arrive. Workers are detached and share the pool's state, so the pool's
// owner may go away while a job still runs. Once shut down it takes no job.
class PollPool {
 public:
  PollPool(std::size_t max_workers, std::string name_prefix);
  ~PollPool();
  PollPool(const PollPool&) = delete;
  PollPool& operator=(const PollPool&) = delete;

  // Nothing once the pool is shut down.
  std::shared_ptr<PollJob> submit(std::function<void()> fn);
  // Takes no more jobs and cancels the queued ones; waits for nothing.
  void shutdown();
  bool is_shut_down() const;
  std::size_t worker_count() const;

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::shared_ptr<PollJob>> queue;
    std::size_t workers = 0;
    std::size_t idle = 0;
    bool shut_down = false;
  };
  static void _worker(std::shared_ptr<Shared> shared, std::string name);

  const std::size_t _max_workers;
  const std::string _prefix;
  std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
};

}  // namespace orvanta
