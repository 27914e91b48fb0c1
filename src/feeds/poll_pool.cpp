/*
 * Runs submitted jobs on a bounded set of detached threads started on demand. submit() queues a
 * job and may start a worker; workers take jobs from the front and live until shutdown() empties
 * the queue and wakes them. The queue and counters sit in Shared, which each worker co-owns, while
 * a PollJob guards its own state, so cancel() needs no access to the pool.
 */
#include "feeds/poll_pool.h"

#include <pthread.h>

#include <thread>

namespace orvanta {

bool PollJob::cancel() {
  std::lock_guard<std::mutex> guard(_mutex);
  // Repeating a cancel returns true again; a job that runs or ran is left untouched.
  if (_state != State::queued) return _state == State::cancelled;
  _state = State::cancelled;
  _fn = nullptr;
  return true;
}

PollJob::State PollJob::state() const {
  std::lock_guard<std::mutex> guard(_mutex);
  return _state;
}

// cancel() and _begin() test for queued under the same mutex, so just one of them wins the job.
bool PollJob::_begin() {
  std::lock_guard<std::mutex> guard(_mutex);
  if (_state != State::queued) return false;
  _state = State::running;
  return true;
}

void PollJob::_finish() {
  std::lock_guard<std::mutex> guard(_mutex);
  _state = State::done;
  _fn = nullptr;
}

PollPool::PollPool(std::size_t max_workers, std::string name_prefix)
    : _max_workers(max_workers == 0 ? 1 : max_workers), _prefix(std::move(name_prefix)) {}

PollPool::~PollPool() { shutdown(); }

std::shared_ptr<PollJob> PollPool::submit(std::function<void()> fn) {
  auto job = std::make_shared<PollJob>(std::move(fn));
  std::string new_worker_name;
  {
    std::lock_guard<std::mutex> guard(_shared->mutex);
    if (_shared->shut_down) return nullptr;
    _shared->queue.push_back(job);
    // Jobs beyond the idle workers bring a new thread: with a limit of 2 and both workers busy, a
    // third job only queues.
    if (_shared->idle < _shared->queue.size() && _shared->workers < _max_workers) {
      new_worker_name = _prefix + "_" + std::to_string(_shared->workers);
      ++_shared->workers;
    }
  }
  if (!new_worker_name.empty()) {
    try {
      std::thread(&PollPool::_worker, _shared, new_worker_name).detach();
    } catch (...) {
      std::lock_guard<std::mutex> guard(_shared->mutex);
      --_shared->workers;
      if (_shared->workers == 0) {
        // No thread can run it: refuse the job.
        _shared->queue.pop_back();
        return nullptr;
      }
    }
  }
  _shared->cv.notify_one();
  return job;
}

void PollPool::shutdown() {
  std::deque<std::shared_ptr<PollJob>> queued;
  {
    std::lock_guard<std::mutex> guard(_shared->mutex);
    _shared->shut_down = true;
    queued.swap(_shared->queue);
  }
  for (auto& job : queued) job->cancel();
  _shared->cv.notify_all();
}

bool PollPool::is_shut_down() const {
  std::lock_guard<std::mutex> guard(_shared->mutex);
  return _shared->shut_down;
}

std::size_t PollPool::worker_count() const {
  std::lock_guard<std::mutex> guard(_shared->mutex);
  return _shared->workers;
}

void PollPool::_worker(std::shared_ptr<Shared> shared, std::string name) {
  // Linux limits a thread name to 15 characters plus the terminator and rejects a longer one.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  for (;;) {
    std::shared_ptr<PollJob> job;
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      ++shared->idle;
      shared->cv.wait(lock, [&] { return shared->shut_down || !shared->queue.empty(); });
      --shared->idle;
      if (shared->queue.empty()) {
        --shared->workers;
        return;
      }
      job = shared->queue.front();
      shared->queue.pop_front();
    }
    // A job cancelled while queued is still popped here and then skipped.
    if (!job->_begin()) continue;
    try {
      // An exception leaving a detached thread would end the program through std::terminate.
      if (job->_fn) job->_fn();
    } catch (...) {
    }
    job->_finish();
  }
}

}  // namespace orvanta
