// Start-up from launch to the main window shown: the whole start-up sequence
// run in this process, offscreen, with its own 250 ms pause after
// "Connected", (a) on a fresh data folder (a new temporary HOME per start
// whose store holds only the desktop token, so the assets are copied) and
// (b) on a second start of the same folder. The site is the local simulator
// on 127.0.0.1, which answers the token check: a closed port would stop the
// sequence at the token dialog. The window is closed as soon as it is shown;
// closing and tearing down are not timed, nor are loading the program and
// making the application object, which a real launch adds. Reported: ms per
// start, and beyond_pauses_ms, the same less the sequence's fixed pauses
// (target: at most 200 ms beyond the fixed pauses, on both folders).
//
// Proof case: the same starts with a 50 ms busy wait on the GUI thread when
// the splash shows its first message, each paired with a start without it;
// added_ms, the median of the pairs' differences, must be about 50 ms, and
// added_cpu_ms, the same on this thread's CPU time, too. The wait comes
// before the fixed pause is armed and before the window or any of its
// threads exists, so nothing runs or waits beside it, and the window then
// lives as long as in a plain start (a wait at the shown window gives that
// window's threads more time before it closes, which can change what the
// next start meets). The machine's noise stays: on a busy machine 25 pairs
// kept one run within about 10 ms of 50.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "bootstrap/startup.h"
#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/secret_sealer.h"
#include "sim/sim_server_thread.h"
#include "sim/site_auth.h"
#include "storage/candle_store.h"
#include "ui/window/main_window.h"

namespace {

using orvanta::bootstrap::StartupSeams;

constexpr int PROOF_BUSY_MS = 50;
constexpr double TARGET_BEYOND_MS = 200;
constexpr int SETTLE_MS = 300;

// The sequence's fixed pauses: only the one after "Connected".
int fixed_pauses_ms() { return StartupSeams{}.connected_pause_ms; }

// CPU time of this thread, which the other users of a busy machine disturb
// less than the wall clock.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void busy_wait_ms(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
  }
}

// Points HOME at a folder for the life of the object.
class HomeAt {
 public:
  explicit HomeAt(const QString& path) : old_(qgetenv("HOME")) { qputenv("HOME", path.toLocal8Bit()); }
  ~HomeAt() { qputenv("HOME", old_); }
  HomeAt(const HomeAt&) = delete;
  HomeAt& operator=(const HomeAt&) = delete;

 private:
  QByteArray old_;
};

// A store holding the simulator's token, so the gate passes without the dialog.
void seed_token() {
  orvanta::CandleStore store(orvanta::config::db_file());
  orvanta::set_desktop_token(store, QString::fromLatin1(orvanta::sim::DEMO_DESKTOP_TOKEN));
  store.close();
}

// Lets what the closed window left running (requests to the simulator,
// deferred deletes) finish before the next start, so it does not time it.
// The next start then finds the application object as a new process makes
// it: without the style sheet this start left on it.
void settle() {
  QEventLoop loop;
  QTimer::singleShot(SETTLE_MS, &loop, &QEventLoop::quit);
  loop.exec();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  qApp->setStyleSheet(QString());
}

struct StartResult {
  double ms = 0;
  double cpu_ms = 0;
  bool shown = false;
  bool dialog = false;
  bool waited = false;  // the proof's wait ran
  int code = -1;
};

StartResult start_once(int busy_ms) {
  orvanta::config::reset_current_site_for_testing();
  StartResult out;
  QElapsedTimer timer;
  StartupSeams seams;  // the program's own pause
  seams.token_dialog_runner = [&out](orvanta::auth::TokenDialog&) {
    out.dialog = true;
    return 0;
  };
  if (busy_ms > 0) {
    seams.on_splash_message = [&out, busy_ms](const QString&) {
      if (out.waited) return;
      out.waited = true;
      busy_wait_ms(busy_ms);
    };
  }
  double cpu_start = 0;
  seams.on_main_window_shown = [&out, &timer, &cpu_start](orvanta::MainWindow& w) {
    out.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    out.cpu_ms = thread_cpu_ms() - cpu_start;
    out.shown = true;
    QTimer::singleShot(0, &w, &QWidget::close);
  };
  char name[] = "orvanta";
  char* argv[] = {name, nullptr};
  cpu_start = thread_cpu_ms();
  timer.start();
  out.code = orvanta::bootstrap::run_startup(1, argv, seams);
  settle();
  return out;
}

struct Figures {
  std::vector<double> ms;
  std::vector<double> cpu_ms;
};

// Medians: one start disturbed by the rest of the machine moves a mean of a
// few starts too far.
void report(benchmark::State& state, const Figures& figures) {
  if (figures.ms.empty()) return;
  const double total = median(figures.ms);
  state.counters["total_ms"] = total;
  state.counters["pauses_ms"] = fixed_pauses_ms();
  state.counters["beyond_pauses_ms"] = total - fixed_pauses_ms();
  state.counters["target_beyond_ms"] = TARGET_BEYOND_MS;
  state.counters["thread_cpu_ms"] = median(figures.cpu_ms);
}

// One start, on a new folder when fresh; false when it did not reach the window.
bool start_on(bool fresh, int busy_ms, benchmark::State& state, Figures& figures, bool timed) {
  std::unique_ptr<QTemporaryDir> home;
  std::unique_ptr<HomeAt> at;
  if (fresh) {
    home = std::make_unique<QTemporaryDir>();
    at = std::make_unique<HomeAt>(home->path());
    seed_token();
  }
  const StartResult r = start_once(busy_ms);
  if (!r.shown || r.dialog || r.code != 0) {
    state.SkipWithError(r.dialog ? "the token dialog opened" : "the main window was not shown");
    return false;
  }
  if (busy_ms > 0 && !r.waited) {
    state.SkipWithError("the splash showed no message, so the proof's wait never ran");
    return false;
  }
  if (timed) state.SetIterationTime(r.ms / 1e3);
  figures.ms.push_back(r.ms);
  figures.cpu_ms.push_back(r.cpu_ms);
  return true;
}

// busy_ms > 0 is the proof: each timed start with the busy wait is paired
// with one without it, the order turning from pair to pair, so a machine
// that slows down over the run moves both alike. added_ms is the median of
// the pairs' differences (wall clock), added_cpu_ms the same on this
// thread's CPU time.
void run_starts(benchmark::State& state, bool fresh, int busy_ms) {
  // Never the real home, even between fresh starts.
  QTemporaryDir home;
  HomeAt at(home.path());
  if (!fresh) {
    seed_token();
    Figures first;
    if (!start_on(false, 0, state, first, false)) return;
  }
  Figures figures;
  Figures plain;
  std::vector<double> added;
  std::vector<double> added_cpu;
  bool plain_first = true;
  for (auto _ : state) {
    if (busy_ms > 0 && plain_first && !start_on(fresh, 0, state, plain, false)) break;
    if (!start_on(fresh, busy_ms, state, figures, true)) break;
    if (busy_ms > 0 && !plain_first && !start_on(fresh, 0, state, plain, false)) break;
    if (busy_ms > 0) {
      added.push_back(figures.ms.back() - plain.ms.back());
      added_cpu.push_back(figures.cpu_ms.back() - plain.cpu_ms.back());
    }
    plain_first = !plain_first;
  }
  report(state, figures);
  if (busy_ms > 0 && !added.empty()) {
    state.counters["plain_total_ms"] = median(plain.ms);
    state.counters["added_ms"] = median(added);
    state.counters["added_cpu_ms"] = median(added_cpu);
    state.counters["expected_added_ms"] = busy_ms;
  }
}

void BM_StartupFreshFolder(benchmark::State& state) { run_starts(state, true, 0); }
void BM_StartupSecondStart(benchmark::State& state) { run_starts(state, false, 0); }
void BM_StartupFreshFolderProofBusy50ms(benchmark::State& state) { run_starts(state, true, PROOF_BUSY_MS); }
void BM_StartupSecondStartProofBusy50ms(benchmark::State& state) { run_starts(state, false, PROOF_BUSY_MS); }

// Each start costs about half a second; a proof iteration makes two.
BENCHMARK(BM_StartupFreshFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_StartupSecondStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
// Twenty-five pairs: with fifteen, one run of a busy machine read 22 to
// 77 ms for the 50 ms wait.
BENCHMARK(BM_StartupFreshFolderProofBusy50ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(25);
BENCHMARK(BM_StartupSecondStartProofBusy50ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(25);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // A fixed key: the per-user key would ask the platform's secret store.
  orvanta::SecretSealer::set_instance_for_tests(std::make_shared<orvanta::FixedKeySecretSealer>());
  {
    // Loopback only: nothing leaves the machine.
    orvanta::sim::SimServerThread sim;
    qputenv(orvanta::config::SITE_BASE_OVERRIDE_ENV, sim.base_url().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qunsetenv(orvanta::config::SITE_BASE_OVERRIDE_ENV);
  }
  orvanta::SecretSealer::set_instance_for_tests(nullptr);
  return 0;
}
