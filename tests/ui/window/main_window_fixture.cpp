/*
 * Sets up the store and the main window that the window tests share, and takes them down in
 * reverse order. The store opens in SetUp and the window is built over it on first request, so a
 * test that destroys its window gets a new one over the same store from the next call.
 */
#include "ui/window/main_window_fixture.h"

#include <QDir>
#include <QTest>
#include <QTimer>

#include "core/secret_sealer.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_docks.h"

namespace orvanta::test {

void MainWindowTest::SetUp() {
  SecretSealer::set_instance_for_tests(std::make_shared<FixedKeySecretSealer>());
  store_ = std::make_unique<CandleStore>(QDir(home_.data_dir()).filePath(QStringLiteral("orvanta_cache.sqlite")));
}

void MainWindowTest::TearDown() {
  destroy_window();
  if (store_) store_->close();
  store_.reset();
  // The sealer is process-wide, so it must not stay set for the next test.
  SecretSealer::set_instance_for_tests(nullptr);
}

MainWindow& MainWindowTest::window() {
  if (!window_) window_ = std::make_unique<MainWindow>(*store_);
  return *window_;
}

MainWindow& MainWindowTest::shown_window(int width, int height) {
  MainWindow& w = window();
  w.resize(width, height);
  w.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
  return w;
}

void MainWindowTest::destroy_window() {
  // Only a visible window is closed first; one that was never shown, or that the test has closed
  // already, is just destroyed.
  if (window_ && window_->isVisible()) window_->close();
  window_.reset();
}

void MainWindowTest::run_deferred_steps() {
  // Zero-delay timers fire in the order they were started, so once this one
  // has fired every earlier one has too.
  bool fired = false;
  QTimer::singleShot(0, [&fired] { fired = true; });
  EXPECT_TRUE(QTest::qWaitFor([&fired] { return fired; }, 5000));
}

QDockWidget* add_stand_in_pendings_dock(MainWindow& window) {
  auto* dock = new QDockWidget(QStringLiteral("Pendings"));
  dock->setObjectName(QStringLiteral("pendingOrdersDock"));
  dock->setWidget(new QWidget(dock));
  window.chart_trading()._pending_orders_window = dock;
  window.docks()._configure_dock_widget(dock, Qt::BottomDockWidgetArea);
  return dock;
}

}  // namespace orvanta::test
