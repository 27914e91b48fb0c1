#include "storage/chart_cache_writer_v2.h"

#include <pthread.h>

#include <string>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <optional>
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
  std::deque<WriteJob> queue;
  std::size_t unfinished = 0;
  QString last_error;
  std::function<void(std::size_t)> batch_hook;
  std::size_t flush_waiters = 0;  // a flush wants held ticks written now
  std::chrono::milliseconds hold_limit{1000};
};

// One thread's life. A thread abandoned at a stop time-out keeps its own
// stop flag, so a later start never revives it.
struct ChartCacheWriterV2::Run {
  bool stop = false;
  bool done = false;
};

namespace {

constexpr auto DRAIN_WINDOW = std::chrono::milliseconds(30);
constexpr qsizetype ERROR_TEXT_LIMIT = 2000;
// Bars remembered per pair as last written; a live tail re-sends a few.
constexpr std::size_t WRITTEN_MEMORY = 16;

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

using Job = ChartCacheWriterV2::WriteJob;
using PairKey = std::pair<QString, QString>;
using Row = ChartCacheStoreV2::Row;

// Compared as stored: live bars also carry tick fields that change on every
// tick and are not kept.
bool same_row(const Row& a, const Row& b) {
  return a.t == b.t && a.broker_open_ts == b.broker_open_ts && a.open_time_utc == b.open_time_utc &&
         a.close_time_utc == b.close_time_utc && a.broker_open_time == b.broker_open_time && a.o == b.o &&
         a.h == b.h && a.l == b.l && a.c == b.c && a.v == b.v && a.confirmed == b.confirmed && a.source == b.source;
}

// Rows as the store would write them; none when a bar would fail the write.
std::vector<Row> rows_of(const Json& bars) {
  try {
    return ChartCacheStoreV2::_normalize_bars(bars);
  } catch (...) {
    return {};
  }
}

// Holds back upserts that only change a pair's newest, still open bar, as
// judged against what this thread last wrote for the pair. The judgement
// only ever delays a write; every held bar is written by its deadline.
class NewestBarHold {
 public:
  struct Pass {
    std::vector<Job> jobs;     // to write now, in order
    std::size_t finished = 0;  // queued jobs this pass settles
  };

  bool empty() const { return held_.empty(); }

  Clock::time_point next_due() const {
    Clock::time_point due = Clock::time_point::max();
    for (const auto& [key, h] : held_) due = std::min(due, h.due);
    return due;
  }

  // Splits a batch into what is written now and what is held. With
  // `release_all` (a flush or a stop), nothing is held.
  Pass take(std::vector<Job> batch, Clock::time_point now, std::chrono::milliseconds limit, bool release_all) {
    std::map<PairKey, std::vector<std::size_t>> by_pair;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      PairKey key{norm_symbol(batch[i].symbol), norm_timeframe(batch[i].timeframe)};
      if (!key.first.isEmpty()) by_pair[key].push_back(i);
    }
    std::vector<bool> kept(batch.size(), false);
    Pass pass;
    if (!release_all) {
      for (const auto& [key, idx] : by_pair) {
        // The held bars are read where they are: they stay as they were
        // unless the fold is held in their place.
        static const Json no_bars = Json::array();
        const auto held_it = held_.find(key);
        const Json* base = held_it != held_.end() ? &held_it->second.bars : &no_bars;
        Json folded;
        bool upserts_only = true;
        for (std::size_t i : idx) {
          if (batch[i].op != QLatin1String("upsert")) {
            upserts_only = false;
            break;
          }
          folded = ChartCacheWriterV2::_merge_bars(*base, batch[i].bars);
          base = &folded;
        }
        if (!upserts_only || !_only_open_bar_changed(key, folded)) continue;
        Held& h = held_[key];
        if (h.jobs == 0) h.due = now + limit;
        h.bars = std::move(folded);
        h.jobs += idx.size();
        for (std::size_t i : idx) kept[i] = true;
      }
    }
    for (auto it = held_.begin(); it != held_.end();) {
      const bool touched = by_pair.count(it->first) && !kept[by_pair[it->first].front()];
      if (release_all || touched || it->second.due <= now) {
        pass.jobs.push_back({QStringLiteral("upsert"), it->first.first, it->first.second, std::move(it->second.bars)});
        pass.finished += it->second.jobs;
        it = held_.erase(it);
      } else {
        ++it;
      }
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (kept[i]) continue;
      pass.jobs.push_back(std::move(batch[i]));
      ++pass.finished;
    }
    return pass;
  }

  // What a successful pass wrote, in the order _process_batch folds it.
  void written(const std::vector<Job>& jobs) {
    for (const Job& job : jobs) {
      PairKey key{norm_symbol(job.symbol), norm_timeframe(job.timeframe)};
      if (key.first.isEmpty()) continue;
      auto& mem = written_[key];
      if (job.op == QLatin1String("replace")) mem.clear();
      for (Row& row : rows_of(job.bars)) mem[row.t] = std::move(row);
      while (mem.size() > WRITTEN_MEMORY) mem.erase(mem.begin());
    }
  }

  // After a failure the file's state is unknown: judge nothing until written.
  void forget() { written_.clear(); }

  // Held upserts as jobs, for a stop that cannot write them.
  std::vector<Job> drain(std::size_t& jobs) {
    std::vector<Job> out;
    for (auto& [key, h] : held_) {
      out.push_back({QStringLiteral("upsert"), key.first, key.second, std::move(h.bars)});
      jobs += h.jobs;
    }
    held_.clear();
    return out;
  }

 private:
  struct Held {
    Json bars = Json::array();
    std::size_t jobs = 0;
    Clock::time_point due;
  };

  // True when the newest bar is the open bar last written for the pair and
  // every other bar equals what was written for its time.
  bool _only_open_bar_changed(const PairKey& key, const Json& bars) const {
    const auto w = written_.find(key);
    if (w == written_.end() || w->second.empty()) return false;
    const auto& mem = w->second;
    const std::vector<Row> rows = rows_of(bars);
    if (rows.empty()) return false;
    // The store's rule: a missing "confirmed" counts as closed.
    const Row& newest = rows.back();
    if (newest.t != mem.rbegin()->first || newest.confirmed) return false;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      const auto m = mem.find(rows[i].t);
      if (m == mem.end() || !same_row(m->second, rows[i])) return false;
    }
    return true;
  }

  std::map<PairKey, Held> held_;
  std::map<PairKey, std::map<std::int64_t, Row>> written_;
};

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

void ChartCacheWriterV2::_enqueue(WriteJob job) {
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
  // Held ticks are written at once while someone waits for them.
  ++shared_->flush_waiters;
  shared_->jobs_cv.notify_all();
  const bool idle = shared_->idle_cv.wait_until(lk, deadline, [&] { return shared_->unfinished == 0; });
  --shared_->flush_waiters;
  return idle;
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

void ChartCacheWriterV2::_set_hold_limit_ms(int ms) {
  std::lock_guard lk(shared_->m);
  shared_->hold_limit = std::chrono::milliseconds(std::max(0, ms));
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

  NewestBarHold hold;
  // Writes one pass; false when it failed.
  auto write = [&](const std::vector<WriteJob>& jobs) {
    QString error;
    // A connection dropped after a failure is opened again, so that a folder
    // made writable again (or a disk with room again) is used at once.
    if (!store && !open_store()) {
      error = QStringLiteral("cannot open the chart cache");
    } else {
      try {
        _process_batch(*store, jobs);
        WriteFailureMonitor::instance().succeeded(QString::fromLatin1(WRITE_KIND));
        hold.written(jobs);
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
    if (!error.isEmpty()) hold.forget();
    return error;
  };
  auto settle = [&](std::size_t finished, const QString& error) {
    std::lock_guard lk(sh->m);
    if (!error.isEmpty()) sh->last_error = truncate_code_points(error, ERROR_TEXT_LIMIT);
    sh->unfinished -= std::min(sh->unfinished, finished);
    if (sh->unfinished == 0) sh->idle_cv.notify_all();
  };

  for (;;) {
    std::vector<WriteJob> batch;
    std::function<void(std::size_t)> hook;
    bool release_all = false;
    std::chrono::milliseconds limit{0};
    {
      std::unique_lock lk(sh->m);
      if (run->stop) break;
      const auto woken = [&] { return run->stop || !sh->queue.empty() || (!hold.empty() && sh->flush_waiters > 0); };
      // A job, a stop and a flush each notify: an idle writer sleeps until
      // one comes, or until the first held bar is due.
      if (hold.empty())
        sh->jobs_cv.wait(lk, woken);
      else
        sh->jobs_cv.wait_until(lk, hold.next_due(), woken);
      if (run->stop) break;
      release_all = sh->flush_waiters > 0;
      if (sh->queue.empty() && (hold.empty() || (!release_all && Clock::now() < hold.next_due()))) continue;
      const auto drain_until = Clock::now() + DRAIN_WINDOW;
      while (!sh->queue.empty()) {
        batch.push_back(std::move(sh->queue.front()));
        sh->queue.pop_front();
        if (Clock::now() >= drain_until) break;
      }
      hook = sh->batch_hook;
      limit = sh->hold_limit;
    }
    if (hook && !batch.empty()) hook(batch.size());

    NewestBarHold::Pass pass = hold.take(std::move(batch), Clock::now(), limit, release_all);
    const QString error = pass.jobs.empty() ? QString() : write(pass.jobs);
    settle(pass.finished, error);
  }

  // Held ticks are the newest state of a bar: a stop writes them. Without a
  // store they go back to the queue for the next thread.
  if (!hold.empty()) {
    std::size_t jobs = 0;
    std::vector<WriteJob> held = hold.drain(jobs);
    if (store || open_store()) {
      settle(jobs, write(held));
    } else {
      std::lock_guard lk(sh->m);
      for (auto it = held.rbegin(); it != held.rend(); ++it) sh->queue.push_front(std::move(*it));
      // One job each now stands for all the ticks it folded.
      sh->unfinished -= std::min(sh->unfinished, jobs - held.size());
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

void ChartCacheWriterV2::_process_batch(ChartCacheStoreV2& store, const std::vector<WriteJob>& jobs) {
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

  for (const WriteJob& job : jobs) {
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
