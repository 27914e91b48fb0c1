// liborvanta-idle-burn.so: the proof cost of bench/idle_cpu.sh. Preloaded into
// the program (LD_PRELOAD), it starts a timer on the GUI thread that fires
// every BURN_PERIOD_MS and spends BURN_SPIN_US of the thread's own CPU time
// each time, but only while the file named by ORVANTA_IDLE_BURN_FILE reads
// "1". The bench switches it on and off within one run of the program, so the
// reading must rise by BURN_SPIN_US per BURN_PERIOD_MS (1 % of one core) and
// about 100 wakes a second while it is on.
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr int BURN_PERIOD_MS = 10;
constexpr long BURN_SPIN_US = 100;
constexpr int SWITCH_READ_MS = 250;

long thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000000L + ts.tv_nsec / 1000L;
}

bool switch_on(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  const int c = std::fgetc(f);
  std::fclose(f);
  return c == '1';
}

void start_burn() {
  const char* path = std::getenv("ORVANTA_IDLE_BURN_FILE");
  QCoreApplication* app = QCoreApplication::instance();
  if (path == nullptr || *path == '\0' || app == nullptr) return;
  auto* burn = new QTimer(app);
  burn->setTimerType(Qt::PreciseTimer);
  burn->setInterval(BURN_PERIOD_MS);
  QObject::connect(burn, &QTimer::timeout, app, [] {
    const long until = thread_cpu_us() + BURN_SPIN_US;
    while (thread_cpu_us() < until) {
    }
  });
  // The switch is read by a slow timer of its own, so that the burn timer is
  // not running at all while it is off: both readings carry the same checks.
  auto* check = new QTimer(app);
  check->setInterval(SWITCH_READ_MS);
  QObject::connect(check, &QTimer::timeout, app, [path, burn] {
    const bool on = switch_on(path);
    if (on && !burn->isActive()) burn->start();
    if (!on && burn->isActive()) burn->stop();
  });
  check->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_burn)
