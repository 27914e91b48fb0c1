// Candle cache write and read speed.
//
// Writes: 2,000-bar batches of new bars upserted through CandleStore and
// through ChartCacheStoreV2, beside a plain prepared-statement insert loop of
// the same rows into the same table on the same kind of file (WAL,
// synchronous NORMAL), one transaction per batch everywhere. Every run does
// the same number of batches so that the tables grow alike.
//
// Reads: the newest 300 and 2,000 bars of one pair holding 20,000 bars among
// 50 such pairs (1,000,000 rows).
//
// After the runs a summary prints bars per second and the ratio of each store
// to the plain loop.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "storage/candle_store.h"
#include "storage/chart_cache_store_v2.h"

namespace {

using orvanta::Json;

// BATCH is both the rows per transaction and the unit for advancing time: one batch covers 2,000 *
// 60 = 120,000 seconds, the step each write benchmark adds to its start time.
constexpr int BATCH = 2000;
// Passed as a fixed iteration count, so each write repetition ends with 40 * 2,000 = 80,000 rows
// however fast the writer is.
constexpr int WRITE_BATCHES = 40;
// It is a multiple of 60 (60 * 26,666,667), so bars stepped by 60 seconds all open on a whole
// minute.
constexpr std::int64_t T0 = 1'600'000'020;  // well in the past: no future cut-off applies
constexpr int READ_PAIRS = 50;
// Keep this a multiple of BATCH: read_file() divides the two as integers (20,000 / 2,000 = 10
// batches), and a remainder would be dropped.
constexpr int READ_BARS_PER_PAIR = 20000;

// Field order matters: plain_row() and the plain read both fill this aggregate by position, and
// the read's SELECT lists its columns in the same order.
struct PlainRow {
  std::int64_t t, broker_open_ts, open_time_utc, close_time_utc;
  std::string broker_open_time;
  double o, h, l, c, v;
  int confirmed;
  std::string source;
};

// Derives a repeatable bar from its time alone. For T0, t % 1000 is 20, so the open is 1.1002, the
// high 1.1006, the low 1.0998 and the close 1.1003; the low never passes the open or close, nor
// does the high. The broker time text is the same in every row and matches broker_open_ts only at
// T0.
PlainRow plain_row(std::int64_t t) {
  const double p = 1.1 + static_cast<double>(t % 1000) * 1e-5;
  return {t, t + 7200, t, t + 60, "2020-09-13 14:27:00", p, p + 0.0004, p - 0.0004, p + 0.0001,
          42.0, 1, "dp"};
}

// r.confirmed is not read here: the literal true stands for the 1 that plain_row() sets, so a
// change to one needs the same change to the other.
Json bar_json(const PlainRow& r) {
  return Json{{"time", r.t},
              {"broker_open_ts", r.broker_open_ts},
              {"open_time_utc", r.open_time_utc},
              {"close_time_utc", r.close_time_utc},
              {"broker_open_time", r.broker_open_time},
              {"open", r.o},
              {"high", r.h},
              {"low", r.l},
              {"close", r.c},
              {"volume", r.v},
              {"confirmed", true},
              {"source", r.source}};
}

// The last bar opens at first + 1,999 * 60 = first + 119,940, so a next batch starting at first +
// 120,000 neither overlaps nor leaves a gap.
std::vector<PlainRow> plain_batch(std::int64_t first) {
  std::vector<PlainRow> rows;
  rows.reserve(BATCH);
  for (int i = 0; i < BATCH; ++i) rows.push_back(plain_row(first + i * 60));
  return rows;
}

// Goes through plain_batch() so that the stores receive the same values as the plain loop.
Json json_batch(std::int64_t first) {
  Json bars = Json::array();
  for (const PlainRow& r : plain_batch(first)) bars.push_back(bar_json(r));
  return bars;
}

// Accepts ROW and DONE as well as OK, because the result of sqlite3_step() is checked here too.
// The error text is read from db, so call it before anything else uses that connection.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The baseline: one raw connection, one prepared INSERT, one transaction.
class PlainWriter {
 public:
  // The candles table must already exist, since preparing the INSERT fails without it;
  // fresh_file() creates it through the stores.
  explicit PlainWriter(const QString& path) {
    check(sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                          nullptr),
          db_, "open");
    // Waits up to 15 seconds for a lock instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 15000);
    // The journal mode is kept in the file, but synchronous and temp_store hold for this
    // connection only, so they have to be set here.
    check(sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;",
                       nullptr, nullptr, nullptr),
          db_, "pragmas");
    check(sqlite3_prepare_v2(db_,
                             "INSERT INTO candles (symbol, tf, t, broker_open_ts, open_time_utc,"
                             " close_time_utc, broker_open_time, o, h, l, c, v, confirmed, source)"
                             " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                             -1, &insert_, nullptr),
          db_, "prepare");
  }
  ~PlainWriter() {
    // The statement goes first: sqlite3_close() refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }
  void write(const char* symbol, const char* tf, const std::vector<PlainRow>& rows) {
    // Without an explicit transaction every INSERT would commit on its own, and the loop would
    // measure commits rather than inserts.
    check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_, "begin");
    for (const PlainRow& r : rows) {
      // SQLITE_STATIC keeps the caller's pointer without copying, so symbol and tf must stay valid
      // until the last step of this call.
      sqlite3_bind_text(insert_, 1, symbol, -1, SQLITE_STATIC);
      sqlite3_bind_text(insert_, 2, tf, -1, SQLITE_STATIC);
      sqlite3_bind_int64(insert_, 3, r.t);
      sqlite3_bind_int64(insert_, 4, r.broker_open_ts);
      sqlite3_bind_int64(insert_, 5, r.open_time_utc);
      sqlite3_bind_int64(insert_, 6, r.close_time_utc);
      sqlite3_bind_text(insert_, 7, r.broker_open_time.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert_, 8, r.o);
      sqlite3_bind_double(insert_, 9, r.h);
      sqlite3_bind_double(insert_, 10, r.l);
      sqlite3_bind_double(insert_, 11, r.c);
      sqlite3_bind_double(insert_, 12, r.v);
      sqlite3_bind_int(insert_, 13, r.confirmed);
      sqlite3_bind_text(insert_, 14, r.source.c_str(), -1, SQLITE_TRANSIENT);
      check(sqlite3_step(insert_), db_, "insert");
      // A statement must be reset before it can be bound again for the next row.
      sqlite3_reset(insert_);
    }
    check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_, "commit");
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

// Created on first use and shared by all the benchmarks; the directory and its database files are
// deleted at program exit.
QTemporaryDir& bench_dir() {
  static QTemporaryDir dir;
  return dir;
}

QString fresh_file(const char* name) {
  const QString path = QDir(bench_dir().path()).filePath(QString::fromLatin1(name) + ".sqlite");
  // The WAL and shared-memory files go with the database, as a leftover log could otherwise be
  // taken for part of the new file. No connection to the old file may still be open; each writer
  // is local to its run.
  QFile::remove(path);
  QFile::remove(path + "-wal");
  QFile::remove(path + "-shm");
  // Both stores' schema and indexes, as in the program's file.
  orvanta::CandleStore(path).close();
  orvanta::ChartCacheStoreV2(path).close();
  return path;
}

// Call it after the timing loop, when iterations() holds the full count. kIsRate divides the
// 80,000 bars by the measured time, which is wall time under UseRealTime().
void set_write_counters(benchmark::State& state) {
  state.counters["bars_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * BATCH, benchmark::Counter::kIsRate);
}

void BM_PlainInsertLoop(benchmark::State& state) {
  PlainWriter writer(fresh_file("plain"));
  std::int64_t next = T0;
  for (auto _ : state) {
    // Building the rows is kept off the clock, so the loop times the transaction and not the
    // making of test data.
    state.PauseTiming();
    const auto rows = plain_batch(next);
    next += BATCH * 60;
    state.ResumeTiming();
    writer.write(":EURUSD", "M1", rows);
  }
  set_write_counters(state);
}

void BM_ChartCacheStoreV2Upsert(benchmark::State& state) {
  orvanta::ChartCacheStoreV2 store(fresh_file("v2"));
  std::int64_t next = T0;
  for (auto _ : state) {
    state.PauseTiming();
    // The JSON is built while the clock is stopped, but whatever upsert_bars() does to read it
    // counts as part of the store's cost.
    const Json bars = json_batch(next);
    next += BATCH * 60;
    state.ResumeTiming();
    benchmark::DoNotOptimize(store.upsert_bars(":EURUSD", "M1", bars));
  }
  set_write_counters(state);
}

void BM_CandleStoreUpsert(benchmark::State& state) {
  orvanta::CandleStore store(fresh_file("main"));
  std::int64_t next = T0;
  for (auto _ : state) {
    state.PauseTiming();
    const Json bars = json_batch(next);
    next += BATCH * 60;
    state.ResumeTiming();
    benchmark::DoNotOptimize(store.upsert_bars(":EURUSD", "M1", bars));
  }
  set_write_counters(state);
}

// Wall time is used because waiting for the disk does not show up in CPU time. The three
// repetitions yield the "mean" aggregate that SummaryReporter looks for.
BENCHMARK(BM_PlainInsertLoop)->Iterations(WRITE_BATCHES)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartCacheStoreV2Upsert)->Iterations(WRITE_BATCHES)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandleStoreUpsert)->Iterations(WRITE_BATCHES)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// This is pair 25 of 0 to 49 (100 + 25), with 25 symbols sorting before it and 24 after; it has to
// move if READ_PAIRS or the naming changes.
constexpr const char* READ_SYMBOL = ":SYM125";

// 50 pairs of 20,000 bars; the read pair sits in the middle of the key range.
const QString& read_file() {
  // The static initializer fills the file once, on the first call, and later read benchmarks reuse
  // it. They call this before their loops, so the filling is not timed. The writer closes when the
  // lambda returns.
  static const QString path = [] {
    const QString p = fresh_file("read");
    PlainWriter writer(p);
    for (int pair = 0; pair < READ_PAIRS; ++pair) {
      const std::string symbol = ":SYM" + std::to_string(100 + pair);
      for (int b = 0; b < READ_BARS_PER_PAIR / BATCH; ++b)
        writer.write(symbol.c_str(), "M1", plain_batch(T0 + static_cast<std::int64_t>(b) * BATCH * 60));
    }
    return p;
  }();
  return path;
}


// The baseline read: the same query on a raw connection into plain rows.
void BM_PlainReadNewest(benchmark::State& state) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error instead of an empty new database.
  check(sqlite3_open_v2(read_file().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db,
                           "SELECT t, broker_open_ts, open_time_utc, close_time_utc, broker_open_time,"
                           " o, h, l, c, v, confirmed, source FROM candles WHERE symbol = ?1 AND tf = ?2"
                           " ORDER BY t DESC LIMIT ?3",
                           -1, &st, nullptr),
        db, "prepare");
  for (auto _ : state) {
    std::vector<PlainRow> rows;
    sqlite3_bind_text(st, 1, READ_SYMBOL, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, "M1", -1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 3, state.range(0));
    while (sqlite3_step(st) == SQLITE_ROW) {
      // The text pointers last only until the next step, so the row copies them into strings.
      // Neither may be NULL, which holds because plain_row() fills both columns.
      rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2),
                      sqlite3_column_int64(st, 3),
                      reinterpret_cast<const char*>(sqlite3_column_text(st, 4)), sqlite3_column_double(st, 5),
                      sqlite3_column_double(st, 6), sqlite3_column_double(st, 7), sqlite3_column_double(st, 8),
                      sqlite3_column_double(st, 9), sqlite3_column_int(st, 10),
                      reinterpret_cast<const char*>(sqlite3_column_text(st, 11))});
    }
    sqlite3_reset(st);
    // A query that finds too few bars would look fast, so the run is marked as failed instead of
    // reporting its time.
    if (static_cast<std::int64_t>(rows.size()) != state.range(0)) state.SkipWithError("short read");
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void BM_ChartCacheStoreV2ReadNewest(benchmark::State& state) {
  orvanta::ChartCacheStoreV2 store(read_file());
  for (auto _ : state) {
    Json bars = store.get_recent_bars_with_current(READ_SYMBOL, "M1", state.range(0));
    if (static_cast<std::int64_t>(bars.size()) != state.range(0)) state.SkipWithError("short read");
    benchmark::DoNotOptimize(bars);
  }
}

void BM_CandleStoreReadNewest(benchmark::State& state) {
  orvanta::CandleStore store(read_file());
  for (auto _ : state) {
    Json bars = store.get_recent_bars_with_current(READ_SYMBOL, "M1", state.range(0));
    if (static_cast<std::int64_t>(bars.size()) != state.range(0)) state.SkipWithError("short read");
    benchmark::DoNotOptimize(bars);
  }
}

BENCHMARK(BM_PlainReadNewest)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartCacheStoreV2ReadNewest)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CandleStoreReadNewest)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Prints the rows as usual and keeps the mean write rate of each benchmark.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Single repetitions and the other aggregates are passed over. Read benchmarks carry no
      // bars_per_s counter, so they never enter the map.
      if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "mean") continue;
      const auto it = r.counters.find("bars_per_s");
      // function_name is the bare name without the iteration and repeat suffixes, which lets
      // print_summary() look up "BM_PlainInsertLoop" directly.
      if (it != r.counters.end()) rates_[r.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void print_summary() const {
    const auto plain = rates_.find("BM_PlainInsertLoop");
    // Prints nothing if the plain loop did not run, for example when a filter left it out, and
    // avoids dividing by zero.
    if (plain == rates_.end() || plain->second <= 0) return;
    std::printf("\nWrite summary (%d-bar batches, mean of the repetitions):\n", BATCH);
    // The plain loop lists itself at 1.00; a store at 300,000 bars/s against a plain 400,000 shows
    // 0.75. Rows come in name order, as the map sorts them.
    for (const auto& [name, rate] : rates_)
      std::printf("  %-28s %12.0f bars/s   ratio to plain loop %.2f\n", name.c_str(), rate,
                  rate / plain->second);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize() has removed the flags it knows, so anything left is a mistyped option, and the
  // program stops before the long runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
