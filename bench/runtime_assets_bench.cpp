// Start-up's asset step on a fresh data folder: every packaged icon, sound
// and default chart-panel file copied into a new, empty ~/.orvanta under a
// temporary HOME, as the first start does. Reported: ms per fresh copy
// (target: the whole step at most 200 ms, of the 0.2 s start-up budget
// beyond the fixed pauses) and the number of files copied. The temporary
// folder is on the same file system as a real home would be only when TMPDIR
// says so; the figure is for the folder in force.
//
// Proof case: the same copy followed, inside the timed region, by a 1 ms sleep
// per copied file; its figure must show at least one more ms per file.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <thread>

#include "core/runtime_assets.h"

namespace {

void run_fresh_copy(benchmark::State& state, bool proof_delay) {
  qsizetype files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Made and removed while the clock is stopped: removing a hundred
    // files is no part of the copy.
    auto home = std::make_unique<QTemporaryDir>();
    const QByteArray old_home = qgetenv("HOME");
    qputenv("HOME", home->path().toLocal8Bit());
    state.ResumeTiming();

    const QStringList copied = orvanta::ensure_runtime_assets();
    if (proof_delay) {
      for (qsizetype i = 0; i < copied.size(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    state.PauseTiming();
    files = copied.size();
    qputenv("HOME", old_home);
    home.reset();
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["target_ms"] = 200;
  if (files == 0) state.SkipWithError("no packaged assets found");
}

void BM_FreshFolderAssetCopy(benchmark::State& state) { run_fresh_copy(state, false); }
void BM_FreshFolderAssetCopyProofOneMsPerFile(benchmark::State& state) { run_fresh_copy(state, true); }

BENCHMARK(BM_FreshFolderAssetCopy)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FreshFolderAssetCopyProofOneMsPerFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
