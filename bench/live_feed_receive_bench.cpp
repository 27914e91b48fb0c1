// Standby market feed: the socket thread's receive path.
//
// 10,000 "chart_update" text frames for 20 pairs, one bar each, go through
// on_message with coalescing on: counted, pattern-matched, parsed and merged
// into the parked pushes, as the socket thread does for every frame. The
// parked map is emptied between runs (the processing worker does that).
// Reported in frames/s. The proof case runs the same frames with a
// deliberate 50 us pause after every 10th frame (50 ms per run), which
// the time per run must show.
//
// A second case sends small frames that are not pushes: parsed and queued.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "feeds/live_feed.h"

namespace {

using orvanta::Json;
using orvanta::LiveFeed;

constexpr int FRAMES = 10'000;

const std::vector<std::string>& push_frames() {
  static const std::vector<std::string> out = [] {
    std::vector<std::string> v;
    v.reserve(FRAMES);
    for (int i = 0; i < FRAMES; ++i) {
      const double close = 1.1 + (i % 97) * 0.00001;
      v.push_back(orvanta::json_compact(Json{{"type", "chart_update"},
                                             {"symbol", "SYM" + std::to_string(i % 20)},
                                             {"timeframe", "M1"},
                                             {"bar", Json{{"open_time", 1'700'007'200},
                                                          {"utc_offset", 120},
                                                          {"open", 1.1},
                                                          {"high", 1.2},
                                                          {"low", 1.0},
                                                          {"close", close},
                                                          {"volume", i},
                                                          {"tick_time_us", 1'700'000'000'000'000LL + i},
                                                          {"tick_seq", i + 1}}}}));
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

void run_pushes(benchmark::State& state, int pause_every, int pause_us) {
  LiveFeed feed(nullptr, QStringLiteral("ws://127.0.0.1:9/ws/market/"));
  feed.set_push_coalesce_ms(500);
  auto& engine = feed.engine();
  const auto& frames = push_frames();
  std::int64_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < FRAMES; ++i) {
      engine.on_message(nullptr, frames[i], false);
      if (pause_every > 0 && (i + 1) % pause_every == 0) busy_wait_us(pause_us);
    }
    total += FRAMES;
    state.PauseTiming();
    if (engine._push_pending.size() != 20) state.SkipWithError("pushes were not merged per pair");
    engine._push_pending.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(total);
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

void BM_ReceivePushFrames(benchmark::State& state) { run_pushes(state, 0, 0); }
BENCHMARK(BM_ReceivePushFrames)->Unit(benchmark::kMillisecond);

void BM_ReceivePushFramesWithDeliberatePause(benchmark::State& state) { run_pushes(state, 10, 50); }
BENCHMARK(BM_ReceivePushFramesWithDeliberatePause)->Unit(benchmark::kMillisecond);

void BM_ReceiveQueuedFrames(benchmark::State& state) {
  LiveFeed feed(nullptr, QStringLiteral("ws://127.0.0.1:9/ws/market/"));
  feed.set_push_coalesce_ms(500);
  auto& engine = feed.engine();
  const std::string frame = R"({"type":"provider_state","online":true,"last_seen_ms":1700000000000})";
  std::int64_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < FRAMES; ++i) engine.on_message(nullptr, frame, false);
    total += FRAMES;
    state.PauseTiming();
    while (engine._msg_q.get(0.0)) {
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(total);
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiveQueuedFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
