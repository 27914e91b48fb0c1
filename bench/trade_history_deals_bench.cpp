// Trade history: folding the broker's deals into closed-trade rows. Each
// position has five deals (entry, scale-in, partial exit, reversal, close
// of the reversed leg), listed out of order so the fold's sort does real
// work. Reported: the median fold of 10,000 deals in ms (target at most
// 50 ms), and of 100,000 beside a plain sort of the same deals by time.
//
// Proof case: the 10,000-deal fold followed by a 20 ms sleep inside the
// timed region; its median must come out at least 20 ms above the plain one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "ui/history/trade_history_deals.h"

namespace {

using orvanta::Json;
using orvanta::TradeHistoryDeals;

constexpr std::int64_t T0 = 1'704'189'600;

Json make_deal(std::int64_t ticket, std::int64_t position, int type, int entry, double volume, double price,
               std::int64_t t) {
  return Json::object({{"ticket", ticket}, {"position_id", position}, {"symbol", "EURUSD"}, {"type", type},
                       {"entry", entry}, {"reason", entry == 0 ? 0 : 4}, {"volume", volume}, {"price", price},
                       {"commission", -0.5}, {"fee", 0.0}, {"swap", 0.0}, {"profit", 1.0}, {"comment", ""},
                       {"time", t}, {"time_msc", t * 1000}});
}

Json make_deals(int count) {
  Json deals = Json::array();
  std::int64_t ticket = 1;
  for (int p = 0; p < count / 5; ++p) {
    const std::int64_t pos = 1000 + p;
    const std::int64_t t = T0 + p * 7;
    deals.push_back(make_deal(ticket++, pos, 0, 0, 1.0, 1.10, t));
    deals.push_back(make_deal(ticket++, pos, 0, 0, 0.5, 1.11, t + 1));
    deals.push_back(make_deal(ticket++, pos, 1, 1, 0.5, 1.12, t + 2));
    deals.push_back(make_deal(ticket++, pos, 1, 2, 1.5, 1.13, t + 3));
    deals.push_back(make_deal(ticket++, pos, 0, 1, 0.5, 1.12, t + 4));
  }
  std::mt19937 rng(11);
  std::shuffle(deals.begin(), deals.end(), rng);
  return deals;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_fold(benchmark::State& state) {
  const Json deals = make_deals(static_cast<int>(state.range(0)));
  const bool proof = state.range(1) != 0;
  std::vector<double> runs;
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Json out = TradeHistoryDeals::_build_closed_trade_rows_from_deals(deals, 0, 4'000'000'000);
    if (proof) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runs.push_back(ms_since(start));
    rows = out.size();
    benchmark::DoNotOptimize(out);
  }
  std::sort(runs.begin(), runs.end());
  state.counters["median_ms"] = runs[runs.size() / 2];
  state.counters["rows"] = static_cast<double>(rows);
}

// The floor the fold is compared with: only ordering the same deals by time.
void BM_plain_sort(benchmark::State& state) {
  const Json deals = make_deals(static_cast<int>(state.range(0)));
  std::vector<double> runs;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::pair<std::int64_t, const Json*>> order;
    order.reserve(deals.size());
    for (const auto& d : deals) order.emplace_back(d["time_msc"].get<std::int64_t>(), &d);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    runs.push_back(ms_since(start));
    benchmark::DoNotOptimize(order);
  }
  std::sort(runs.begin(), runs.end());
  state.counters["median_ms"] = runs[runs.size() / 2];
}

BENCHMARK(BM_fold)->Args({10'000, 0})->Args({10'000, 1})->Args({100'000, 0})->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_sort)->Arg(100'000)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
