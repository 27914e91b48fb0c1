// Demo broker: one live bar pushed for a symbol on which one account holds
// 1,000 open positions with stop-loss and take-profit and 100 placed pending
// orders, none of them reached, every level armed within the last ten stored
// M1 bars, on a WAL file with 2,000 M1 bars for each of the ten catalog
// symbols. Each push runs the symbol's sync pass: triggers, the stored-bar
// scan, the live test and the evaluation-time write. Live bars carry their
// open time only, as the data server sends them, so repeated pushes of one
// bar change no evaluation time; a new bar every 40 pushes moves every
// position's evaluation time and writes it. Reported: p50 and p99 of the push
// in ms (target p50 at most 0.5 ms) and the p50 of the thread's CPU time per
// push, which a busy machine disturbs less.
//
// Proof case: the same run with a wall clock that sleeps 1 ms on every read;
// a push reads it at least once, so its wall p50 must show at least 1 ms more.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "storage/candle_store.h"
#include "trading/demo/demo_repo.h"
#include "trading/demo/demo_support.h"

namespace {

using orvanta::Json;
using orvanta::demo::DemoRepo;

constexpr int POSITIONS = 1000;
constexpr int PENDING = 100;
constexpr int BARS = 2000;
constexpr int PUSHES = 400;
constexpr int PUSHES_PER_BAR = 40;

std::int64_t wall_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// CPU time of this thread: what the push costs, apart from waiting for a
// core on a busy machine.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void fill(DemoRepo& repo, std::int64_t last_bar) {
  QMutexLocker guard(&repo.lock());
  orvanta::sqlite::Database& db = repo.db();
  db.exec("BEGIN IMMEDIATE");
  const char* symbols[] = {"XAUUSD", "EURUSD", "GBPUSD", "USDJPY", "AUDUSD",
                           "NZDUSD", "USDCAD", "DJIUSD", "BTCUSD", "ETHUSD"};
  orvanta::sqlite::Statement sym = db.prepare("INSERT OR REPLACE INTO symbols (name, priority) VALUES (?, ?)");
  orvanta::sqlite::Statement bar =
      db.prepare("INSERT OR REPLACE INTO candles (symbol, tf, t, o, h, l, c) VALUES (?, 'M1', ?, ?, ?, ?, ?)");
  for (int s = 0; s < 10; ++s) {
    sym.bind(1, symbols[s]).bind(2, s);
    sym.run();
    sym.reset();
    for (int i = 0; i < BARS; ++i) {
      const double p = 1.1 + 0.0005 * ((i % 7) - 3) / 3.0;
      bar.bind(1, symbols[s]).bind(2, last_bar - (BARS - 1 - i) * 60);
      bar.bind(3, p).bind(4, p + 0.001).bind(5, p - 0.001).bind(6, p);
      bar.run();
      bar.reset();
    }
  }
  orvanta::sqlite::Statement pos = db.prepare(
      "INSERT INTO demo_positions (account_no, symbol, type, volume, price_open, sl, tp, time, time_msc,"
      " time_update, time_update_msc, initial_volume, initial_sl, initial_tp)"
      " VALUES ('1', 'EURUSD', ?1, 0.1, 1.1, ?2, ?3, ?4, ?5, ?4, ?5, 0.1, ?2, ?3)");
  for (int i = 0; i < POSITIONS; ++i) {
    const bool buy = i % 2 == 0;
    const std::int64_t opened = last_bar - (i % 10) * 60 + 7;  // within the last ten bars
    pos.bind(1, buy ? 0 : 1).bind(2, buy ? 1.09 : 1.11).bind(3, buy ? 1.11 : 1.09);
    pos.bind(4, opened).bind(5, opened * 1000);
    pos.run();
    pos.reset();
  }
  orvanta::sqlite::Statement ord = db.prepare(
      "INSERT INTO demo_pending_orders (account_no, symbol, type, type_name, volume, price, time_setup,"
      " time_setup_msc) VALUES ('1', 'EURUSD', ?1, ?2, 0.1, ?3, ?4, ?4 * 1000)");
  for (int i = 0; i < PENDING; ++i) {
    const bool limit_buy = i % 2 == 0;
    ord.bind(1, limit_buy ? 2 : 3).bind(2, limit_buy ? "buy_limit" : "sell_limit");
    ord.bind(3, limit_buy ? 1.05 : 1.15).bind(4, last_bar);
    ord.run();
    ord.reset();
  }
  db.exec("COMMIT");
}

void BM_DemoPushLiveBar(benchmark::State& state) {
  const bool proof = state.range(0) != 0;
  QTemporaryDir dir;
  const QString path = dir.filePath("orvanta_cache.sqlite");
  { orvanta::CandleStore store(path); }
  auto repo = std::make_unique<DemoRepo>(path);
  const std::int64_t last_bar = wall_us() / 1000000 / 60 * 60 - 60;
  fill(*repo, last_bar);
  repo->ensure_account("1");
  // Live bars carry their open time only, as the data server sends them; a
  // new bar every PUSHES_PER_BAR pushes moves every position's evaluation time.
  std::int64_t bar_time = last_bar;
  auto push = [&](int i) {
    if (i > 0 && i % PUSHES_PER_BAR == 0) bar_time += 60;
    repo->push_live_bar(":EURUSD", "M1", Json{{"time", bar_time}, {"close", 1.1 + 0.0001 * (i % 5)}});
  };
  push(0);  // primes the quote
  push(1);  // the first pass
  if (proof) {
    orvanta::demo::_set_clock_for_testing([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return wall_us();
    });
  }
  std::vector<double> ms, cpu_ms;
  for (auto _ : state) {
    ms.clear();
    cpu_ms.clear();
    for (int i = 0; i < PUSHES; ++i) {
      const double cpu_start = thread_cpu_ms();
      const auto start = std::chrono::steady_clock::now();
      push(i);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      cpu_ms.push_back(thread_cpu_ms() - cpu_start);
    }
  }
  orvanta::demo::_set_clock_for_testing({});
  std::sort(ms.begin(), ms.end());
  std::sort(cpu_ms.begin(), cpu_ms.end());
  const auto pct_of = [](const std::vector<double>& v, double q) {
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
  };
  const auto pct = [&](double q) { return pct_of(ms, q); };
  const std::int64_t open = [&] {
    QMutexLocker guard(&repo->lock());
    auto st = repo->db().prepare("SELECT COUNT(*) FROM demo_positions WHERE closed = 0");
    return st.step() ? st.column_int64(0) : 0;
  }();
  state.counters["push_p50_ms"] = pct(0.50);
  state.counters["target_p50_ms"] = 0.5;
  state.counters["push_p99_ms"] = pct(0.99);
  state.counters["push_cpu_p50_ms"] = pct_of(cpu_ms, 0.50);
  state.counters["open_positions"] = static_cast<double>(open);
  std::printf("%s: push p50 %.3f ms (target 0.5 ms), p99 %.3f ms (thread CPU p50 %.3f ms), %lld positions still open\n",
              proof ? "proof (1 ms clock delay)" : "push_live_bar", pct(0.50), pct(0.99), pct_of(cpu_ms, 0.50),
              static_cast<long long>(open));
}
BENCHMARK(BM_DemoPushLiveBar)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
