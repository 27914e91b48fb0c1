#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/json_text.h"

namespace orvanta {

class ChartCacheStoreV2;

// Takes chart-history writes off the GUI thread: callers queue jobs and go
// on at once; one background thread drains the queue in short batches (it
// sleeps until a job, a flush or a stop comes, then takes for 0.03 s what is
// already queued), folds the
// jobs of a batch per pair and writes them through a ChartCacheStoreV2 of
// its own.
//
// Live ticks that only change a pair's newest, still open bar are held back
// and written at most once per hold limit (1 s), so a chart at several ticks
// a second costs about one write a second. A new bar, a closed bar, any
// other change, a flush and a stop write what is held at once; a crash loses
// at most the held ticks of the open bar.
//
// The thread shares ownership of the queue and of everything else it uses,
// so the writer may be stopped or destroyed while a batch runs: a thread
// that outlives its stop time-out finishes that batch on its own objects.
class ChartCacheWriterV2 {
 public:
  static constexpr const char* THREAD_NAME = "orvanta-cache-writer-v2";

  struct WriteJob {
    QString op;         // "upsert" or "replace"
    QString symbol;     // trimmed, upper-cased
    QString timeframe;  // trimmed, upper-cased, "M1" when empty
    Json bars = Json::array();
  };

  // Opens nothing.
  explicit ChartCacheWriterV2(const QString& db_path);
  // Stops the thread as stop() does (at most 2 s).
  ~ChartCacheWriterV2();
  ChartCacheWriterV2(const ChartCacheWriterV2&) = delete;
  ChartCacheWriterV2& operator=(const ChartCacheWriterV2&) = delete;

  const QString& db_path() const { return db_path_; }

  // Starts the thread unless one is alive.
  void start();
  // Bars are a JSON array of BarRecord objects; other items are dropped.
  // An empty list is ignored; otherwise starts the thread when needed.
  void enqueue_upsert(const QString& symbol, const QString& timeframe, const Json& bars);
  void enqueue_upsert(const QString& symbol, const QString& timeframe, const QList<Json>& bars);
  // Queued also for an empty list, which empties the pair when applied. A
  // value that is not a list at all is ignored rather than taken as empty.
  void enqueue_replace(const QString& symbol, const QString& timeframe, const Json& bars);
  void enqueue_replace(const QString& symbol, const QString& timeframe, const QList<Json>& bars);

  // Waits until no queued job is unfinished, at most max(0.1, timeout_s)
  // seconds (0 counts as 2.0). True when nothing is unfinished.
  bool flush(double timeout_s = 2.0);
  // Sets the stop flag and waits for the thread at most max(0.1, timeout_s)
  // seconds (0 counts as 2.0), then forgets it. Queued jobs stay unwritten
  // until a later enqueue starts a new thread.
  void stop(double timeout_s = 2.0);
  // The text of the last batch failure (at most 2000 characters), or empty.
  QString last_error() const;

  // Folds the jobs per pair and applies them: replacements first, in the
  // order the pairs first got one, then upserts likewise. Throws on the
  // first failing pair operation; those applied before stay committed.
  static void _process_batch(ChartCacheStoreV2& store, const std::vector<WriteJob>& jobs);
  // Bars keyed by their integer time (missing counts as 0, unreadable ones
  // dropped); incoming bars replace existing ones whole; ascending time.
  static Json _merge_bars(const Json& existing, const Json& incoming);

  // Test support: runs on the writer thread before each batch is processed.
  void _set_batch_hook(std::function<void(std::size_t batch_size)> hook);
  // Test support: how long ticks of an open bar may be held back.
  void _set_hold_limit_ms(int ms);

 private:
  struct Shared;
  struct Run;
  static void _run_loop(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run);
  void _enqueue(WriteJob job);
  bool _alive_locked() const;

  QString db_path_;
  std::shared_ptr<Shared> shared_;
  std::mutex control_;  // start and stop
  std::shared_ptr<Run> run_;
  std::thread thread_;
};

}  // namespace orvanta
