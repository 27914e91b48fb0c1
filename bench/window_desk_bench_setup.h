#pragma once

// What the window benches share: a home of their own, a store with N catalog
// symbols and a shown main window, and a widget that sleeps on every style
// change for the proofs.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "core/json_text.h"
#include "core/secret_sealer.h"
#include "storage/candle_store.h"
#include "ui/window/main_window.h"

namespace orvanta::bench {

// While armed, sleeps delay_ms whenever its style changes and counts how often.
class SlowStyleWidget : public QWidget {
 public:
  SlowStyleWidget(QWidget* parent, int delay_ms, bool armed) : QWidget(parent), armed(armed), delay_ms_(delay_ms) {}
  bool armed;
  int style_changes = 0;

 protected:
  void changeEvent(QEvent* event) override {
    if (armed && event->type() == QEvent::StyleChange) {
      ++style_changes;
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
    }
    QWidget::changeEvent(event);
  }

 private:
  int delay_ms_;
};

// A home of its own, a store with `rows` catalog symbols and a window shown
// at 1600×900; what the window leaves to go later goes at the end, so the
// next case never re-themes it.
struct WindowDesk {
  explicit WindowDesk(int rows) {
    qputenv("HOME", home.path().toUtf8());
    store = std::make_unique<CandleStore>(QDir(home.path()).filePath(QStringLiteral(".orvanta/orvanta_cache.sqlite")));
    Json items = Json::array();
    for (int i = 0; i < rows; ++i) items.push_back(Json{{"name", "SYM" + std::to_string(i)}});
    store->replace_symbol_catalog(items);
    window = std::make_unique<MainWindow>(*store);
    window->resize(1600, 900);
    window->show();
  }
  ~WindowDesk() {
    window->close();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    store->close();
  }

  QTemporaryDir home;
  std::unique_ptr<CandleStore> store;
  std::unique_ptr<MainWindow> window;
};

inline QString theme_mode_of(int i) { return i % 2 == 0 ? QStringLiteral("light") : QStringLiteral("dark"); }

// The programs' main: an offscreen application with a fixed-key sealer
// around the registered benchmarks.
inline int run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Nothing leaves the machine: the site is a closed loopback port.
  qputenv("ORVANTA_SITE_BASE_OVERRIDE", "http://127.0.0.1:9");
  SecretSealer::set_instance_for_tests(std::make_shared<FixedKeySecretSealer>());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SecretSealer::set_instance_for_tests(nullptr);
  return 0;
}

}  // namespace orvanta::bench
