#include "storage/chart_cache_writer_v2.h"

#include <pthread.h>

#include <string>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <system_error>

#include "core/store_error.h"
#include "core/text_limits.h"
#include "core/write_failure_monitor.h"
#include "storage/chart_cache_store_v2.h"
#include "storage/sqlite_db.h"

namespace orvanta {

using Clock = std::chrono::steady_clock;

// Everything the thread touches; kept alive by the thread as long as it runs.
struct ChartCacheWriterV2::Shared {
  QString db_path;
  mutable std::mutex m;
  std::condition_variable jobs_cv;   // a job was queued or a run was told to stop
  std::condition_variable idle_cv;   // unfinished dropped to 0
  std::condition_variable ended_cv;  // a run ended
  std::deque<_WriteJob> queue;
  std::size_t unfinished = 0;
  QString last_error;
  std::function<void(std::size_t)> batch_hook;
};

// One thread's life. A thread abandoned at a stop time-out keeps its own
// stop flag, so a later start never revives it.
struct ChartCacheWriterV2::Run {
  bool stop = false;
  bool done = false;
};

namespace {

constexpr auto JOB_WAIT = std::chrono::milliseconds(200);
constexpr auto DRAIN_WINDOW = std::chrono::milliseconds(30);
constexpr qsizetype ERROR_TEXT_LIMIT = 2000;

QString norm_symbol(const QString& s) { return s.trimmed().toUpper(); }

QString norm_timeframe(const QString& tf) {
  const QString t = tf.trimmed().toUpper();
  return t.isEmpty() ? QStringLiteral("M1") : t;
}

Json object_items(const Json& bars) {
  Json out = Json::array();
  for (const Json& b : bars)
    if (b.is_object()) out.push_back(b);
  return out;
}

Json object_items(const QList<Json>& bars) {
  Json out = Json::array();
  for (const Json& b : bars)
    if (b.is_object()) out.push_back(b);
  return out;
}

std::chrono::duration<double> wait_limit(double timeout_s) {
  const double t = timeout_s == 0.0 ? 2.0 : std::max(0.1, timeout_s);
  return std::chrono::duration<double>(t);
}

constexpr const char* WRITE_KIND = "the chart cache";

void report_write_failure(const QString& db_path, int code, const char* what) {
  const QString reason = code != 0 && sqlite::is_write_failure_code(code)
                             ? sqlite::write_failure_reason(code, db_path)
                             : QString::fromUtf8(what);
  WriteFailureMonitor::instance().failed(QString::fromLatin1(WRITE_KIND), reason);
}

void name_this_thread() {
  // The kernel keeps 15 characters of a thread name.
  const std::string name = std::string(ChartCacheWriterV2::THREAD_NAME).substr(0, 15);
  pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace

ChartCacheWriterV2::ChartCacheWriterV2(const QString& db_path)
    : db_path_(db_path), shared_(std::make_shared<Shared>()) {
  shared_->db_path = db_path;
}

ChartCacheWriterV2::~ChartCacheWriterV2() { stop(2.0); }

bool ChartCacheWriterV2::_alive_locked() const {
  if (!run_) return false;
  std::lock_guard lk(shared_->m);
  return !run_->done;
}

void ChartCacheWriterV2::start() {
  std::lock_guard control(control_);
  if (_alive_locked()) return;
  // A thread that ended on its own (its store would not open) is joined
  // here; it has nothing left to do.
  if (thread_.joinable()) thread_.join();
  auto run = std::make_shared<Run>();
  try {
    thread_ = std::thread(&ChartCacheWriterV2::_run_loop, shared_, run);
    run_ = std::move(run);
  } catch (const std::system_error&) {
    // No thread: jobs stay queued and unfinished; the next enqueue retries.
    run_.reset();
  }
}

void ChartCacheWriterV2::_enqueue(_WriteJob job) {
  start();
  {
    std::lock_guard lk(shared_->m);
    shared_->queue.push_back(std::move(job));
    ++shared_->unfinished;
  }
  shared_->jobs_cv.notify_all();
}

void ChartCacheWriterV2::enqueue_upsert(const QString& symbol, const QString& timeframe,
                                        const Json& bars) {
  if (!bars.is_array() || bars.empty()) return;
  _enqueue({QStringLiteral("upsert"), norm_symbol(symbol), norm_timeframe(timeframe), object_items(bars)});
}

void ChartCacheWriterV2::enqueue_upsert(const QString& symbol, const QString& timeframe,
                                        const QList<Json>& bars) {
  if (bars.isEmpty()) return;
  _enqueue({QStringLiteral("upsert"), norm_symbol(symbol), norm_timeframe(timeframe), object_items(bars)});
}

void ChartCacheWriterV2::enqueue_replace(const QString& symbol, const QString& timeframe,
                                         const Json& bars) {
  // A value that is no list at all is a caller's mistake; taking it as an
  // empty list would wipe the pair.
  if (!bars.is_array()) return;
  _enqueue({QStringLiteral("replace"), norm_symbol(symbol), norm_timeframe(timeframe), object_items(bars)});
}

void ChartCacheWriterV2::enqueue_replace(const QString& symbol, const QString& timeframe,
                                         const QList<Json>& bars) {
  _enqueue({QStringLiteral("replace"), norm_symbol(symbol), norm_timeframe(timeframe), object_items(bars)});
}

bool ChartCacheWriterV2::flush(double timeout_s) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(wait_limit(timeout_s));
  std::unique_lock lk(shared_->m);
  return shared_->idle_cv.wait_until(lk, deadline, [&] { return shared_->unfinished == 0; });
}

void ChartCacheWriterV2::stop(double timeout_s) {
  std::lock_guard control(control_);
  std::shared_ptr<Run> run = std::move(run_);
  run_.reset();
  bool ended = true;
  if (run) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(wait_limit(timeout_s));
    std::unique_lock lk(shared_->m);
    run->stop = true;
    shared_->jobs_cv.notify_all();
    ended = shared_->ended_cv.wait_until(lk, deadline, [&] { return run->done; });
  }
  if (thread_.joinable()) {
    // A thread still busy past the time-out finishes on its own objects.
    if (ended)
      thread_.join();
    else
      thread_.detach();
  }
}

QString ChartCacheWriterV2::last_error() const {
  std::lock_guard lk(shared_->m);
  return shared_->last_error;
}

void ChartCacheWriterV2::_set_batch_hook(std::function<void(std::size_t)> hook) {
  std::lock_guard lk(shared_->m);
  shared_->batch_hook = std::move(hook);
}

void ChartCacheWriterV2::_run_loop(std::shared_ptr<Shared> sh, std::shared_ptr<Run> run) {
  name_this_thread();
  auto finish = [&] {
    {
      std::lock_guard lk(sh->m);
      run->done = true;
    }
    sh->ended_cv.notify_all();
  };

  std::unique_ptr<ChartCacheStoreV2> store;
  bool reopening = false;
  auto open_store = [&]() -> bool {
    try {
      if (reopening) sqlite::align_journal_modes(sh->db_path);
      store = std::make_unique<ChartCacheStoreV2>(sh->db_path);
      return true;
    } catch (const StoreError& e) {
      report_write_failure(sh->db_path, e.code(), e.what());
    } catch (const std::exception& e) {
      report_write_failure(sh->db_path, 0, e.what());
    } catch (...) {
      report_write_failure(sh->db_path, 0, "cannot open the chart cache");
    }
    return false;
  };
  if (!open_store()) {
    // Queued jobs stay unfinished; flush reports that at its deadline.
    finish();
    return;
  }

  for (;;) {
    std::vector<_WriteJob> batch;
    std::function<void(std::size_t)> hook;
    {
      std::unique_lock lk(sh->m);
      if (run->stop) break;
      sh->jobs_cv.wait_for(lk, JOB_WAIT, [&] { return run->stop || !sh->queue.empty(); });
      if (run->stop) break;
      if (sh->queue.empty()) continue;
      const auto drain_until = Clock::now() + DRAIN_WINDOW;
      do {
        batch.push_back(std::move(sh->queue.front()));
        sh->queue.pop_front();
      } while (!sh->queue.empty() && Clock::now() < drain_until);
      hook = sh->batch_hook;
    }
    if (hook) hook(batch.size());

    QString error;
    // A connection dropped after a failure is opened again, so that a folder
    // made writable again (or a disk with room again) is used at once.
    if (!store && !open_store()) {
      error = QStringLiteral("cannot open the chart cache");
    } else {
      try {
        _process_batch(*store, batch);
        WriteFailureMonitor::instance().succeeded(QString::fromLatin1(WRITE_KIND));
      } catch (const StoreError& e) {
        error = QString::fromUtf8(e.what());
        if (sqlite::is_write_failure_code(e.code())) {
          report_write_failure(sh->db_path, e.code(), e.what());
          store.reset();
          reopening = true;
        }
      } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
      } catch (...) {
        error = QStringLiteral("cache write failed");
      }
    }
    {
      std::lock_guard lk(sh->m);
      if (!error.isEmpty()) sh->last_error = truncate_code_points(error, ERROR_TEXT_LIMIT);
      sh->unfinished -= std::min(sh->unfinished, batch.size());
      if (sh->unfinished == 0) sh->idle_cv.notify_all();
    }
  }

  if (store) store->close();
  store.reset();
  finish();
}

Json ChartCacheWriterV2::_merge_bars(const Json& existing, const Json& incoming) {
  std::map<std::int64_t, const Json*> by_time;
  for (const Json* list : {&existing, &incoming}) {
    if (!list->is_array()) continue;
    for (const Json& bar : *list) {
      if (!bar.is_object()) continue;
      const auto it = bar.find("time");
      std::optional<std::int64_t> key = 0;
      if (it != bar.end()) key = ChartCacheStoreV2::_read_bar_time(*it);
      if (!key) continue;
      by_time[*key] = &bar;
    }
  }
  Json out = Json::array();
  for (const auto& [t, bar] : by_time) out.push_back(*bar);
  return out;
}

void ChartCacheWriterV2::_process_batch(ChartCacheStoreV2& store, const std::vector<_WriteJob>& jobs) {
  using Key = std::pair<QString, QString>;
  struct Pending {
    Key key;
    Json bars = Json::array();
    bool dropped = false;
  };
  std::vector<Pending> replaces;
  std::vector<Pending> upserts;
  std::map<Key, std::size_t> replace_at;
  std::map<Key, std::size_t> upsert_at;

  for (const _WriteJob& job : jobs) {
    Key key{norm_symbol(job.symbol), norm_timeframe(job.timeframe)};
    if (key.first.isEmpty()) continue;
    const auto r = replace_at.find(key);
    if (job.op == QLatin1String("replace")) {
      std::size_t at;
      if (r == replace_at.end()) {
        at = replaces.size();
        replaces.push_back({key});
        replace_at.emplace(key, at);
      } else {
        at = r->second;
      }
      replaces[at].bars = _merge_bars(replaces[at].bars, job.bars);
      // The replacement deletes the pair anyway.
      if (const auto u = upsert_at.find(key); u != upsert_at.end()) {
        upserts[u->second].dropped = true;
        upsert_at.erase(u);
      }
    } else if (job.op == QLatin1String("upsert")) {
      if (r != replace_at.end()) {
        replaces[r->second].bars = _merge_bars(replaces[r->second].bars, job.bars);
        continue;
      }
      std::size_t at;
      if (const auto u = upsert_at.find(key); u == upsert_at.end()) {
        at = upserts.size();
        upserts.push_back({key});
        upsert_at.emplace(key, at);
      } else {
        at = u->second;
      }
      upserts[at].bars = _merge_bars(upserts[at].bars, job.bars);
    }
  }

  for (const Pending& p : replaces) store.replace_pair(p.key.first, p.key.second, p.bars);
  for (const Pending& p : upserts)
    if (!p.dropped) store.upsert_bars(p.key.first, p.key.second, p.bars);
}

}  // namespace orvanta
