// Standby market feed speed.
//
// Tick aggregation: 100,000 raw ticks (microsecond times, sequence numbers,
// M1) bucketed into their bars on the forming bar's grid and merged into bar
// 0 by tick order, as the tick path does minus the store. Target: at least
// 5 M ticks/s. The proof case runs the same ticks with a deliberate 20 us
// pause after every 1,000th tick (2 ms per run), which the rate must show.
//
// Snapshot coercion: 2,000-bar history snapshots in broker time with an
// offset, each bar resolved to its UTC time and coerced, reported in bars/s.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "feeds/live_feed_bar.h"
#include "feeds/live_feed_coercion.h"

namespace {

using orvanta::Json;
using orvanta::LiveFeedBar;
namespace wf = orvanta::ws_feed;

constexpr int TICKS = 100'000;
constexpr std::int64_t BASE_US = 1'700'000'000'000'000LL;

struct Tick {
  std::int64_t us;
  std::int64_t seq;
  double price;
};

const std::vector<Tick>& ticks() {
  static const std::vector<Tick> out = [] {
    std::vector<Tick> v;
    v.reserve(TICKS);
    double price = 1.1000;
    for (int i = 0; i < TICKS; ++i) {
      price += ((i * 7919) % 11 - 5) * 0.00001;
      v.push_back({BASE_US + static_cast<std::int64_t>(i) * 37'000, i + 1, price});
    }
    return v;
  }();
  return out;
}

void busy_wait_us(int us) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  while (std::chrono::steady_clock::now() < end) {
  }
}

// Returns the number of bars completed.
std::int64_t aggregate(const std::vector<Tick>& in, int pause_every, int pause_us) {
  LiveFeedBar bar0;
  bool has_bar0 = false;
  std::int64_t bars = 0;
  int n = 0;
  for (const Tick& t : in) {
    const std::int64_t sec = t.us / 1'000'000;
    const std::int64_t open_t = wf::_resolve_tick_bucket_open_time(sec, 60, has_bar0 ? bar0.time : 0, 0);
    LiveFeedBar b;
    b.time = open_t;
    const bool continues = has_bar0 && bar0.time == open_t;
    b.open = continues ? bar0.open : t.price;
    b.high = continues ? std::max(bar0.high, t.price) : t.price;
    b.low = continues ? std::min(bar0.low, t.price) : t.price;
    b.close = t.price;
    b.tick_time_us = b.close_tick_us = t.us;
    b.tick_seq = b.close_tick_seq = t.seq;
    b.present = LiveFeedBar::HAS_TICK_TIME_US | LiveFeedBar::HAS_CLOSE_TICK_US | LiveFeedBar::HAS_TICK_SEQ |
                LiveFeedBar::HAS_CLOSE_TICK_SEQ;
    if (!continues) {
      b.open_tick_us = t.us;
      b.open_tick_seq = t.seq;
      b.present |= LiveFeedBar::HAS_OPEN_TICK_US | LiveFeedBar::HAS_OPEN_TICK_SEQ;
      ++bars;
    }
    if (auto next = wf::_canonical_live_bar0_update(has_bar0 ? &bar0 : nullptr, &b)) {
      bar0 = *next;
      has_bar0 = true;
    }
    if (pause_every > 0 && ++n % pause_every == 0) busy_wait_us(pause_us);
  }
  benchmark::DoNotOptimize(bar0);
  return bars;
}

void run_aggregation(benchmark::State& state, int pause_every, int pause_us) {
  const auto& in = ticks();
  std::int64_t total = 0;
  std::int64_t bars = 0;
  for (auto _ : state) {
    bars = aggregate(in, pause_every, pause_us);
    total += TICKS;
  }
  state.SetItemsProcessed(total);
  state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  state.counters["bars"] = static_cast<double>(bars);
}

void BM_TickAggregation(benchmark::State& state) { run_aggregation(state, 0, 0); }
BENCHMARK(BM_TickAggregation)->Unit(benchmark::kMillisecond);

// Proof case: 100 pauses of 20 us add 2 ms to each run.
void BM_TickAggregationWithDeliberatePause(benchmark::State& state) { run_aggregation(state, 1000, 20); }
BENCHMARK(BM_TickAggregationWithDeliberatePause)->Unit(benchmark::kMillisecond);

const std::vector<Json>& snapshots() {
  static const std::vector<Json> out = [] {
    std::vector<Json> v;
    for (int s = 0; s < 4; ++s) {
      Json bars = Json::array();
      const std::int64_t start = 1'700'000'000 - s * 200'000;
      for (int i = 0; i < 2000; ++i) {
        const double p = 1.1 + (i % 17) * 0.0001;
        bars.push_back(Json{{"open_time", start + i * 60 + 7200},
                            {"utc_offset", 120},
                            {"o", p},
                            {"h", p + 0.0003},
                            {"l", p - 0.0002},
                            {"c", p + 0.0001},
                            {"v", 12}});
      }
      v.push_back(std::move(bars));
    }
    return v;
  }();
  return out;
}

void BM_SnapshotCoercion(benchmark::State& state) {
  const auto& snaps = snapshots();
  wf::BarTimeContext ctx;
  ctx.source = QStringLiteral("history");
  ctx.has_symbol = true;
  ctx.store_offset = [] { return std::int64_t{0}; };
  ctx.known_anchor = [] { return std::int64_t{0}; };
  std::int64_t bars = 0;
  size_t i = 0;
  for (auto _ : state) {
    std::vector<LiveFeedBar> out;
    out.reserve(2000);
    for (const Json& raw : snaps[i++ % snaps.size()]) {
      if (auto bar = wf::coerce_bar_at(raw, wf::resolve_payload_bar_time(raw, ctx))) out.push_back(*bar);
    }
    benchmark::DoNotOptimize(out);
    bars += static_cast<std::int64_t>(out.size());
  }
  state.SetItemsProcessed(bars);
  state.counters["bars_per_s"] = benchmark::Counter(static_cast<double>(bars), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SnapshotCoercion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
