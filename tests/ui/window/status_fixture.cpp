/*
 * Supplies plain widgets that answer the status bar's panel callbacks and record its calls, and a
 * window whose server manager is silent. A widget's position in `panels_` is the index that ties
 * together its symbol, timeframe, editor and records.
 */
#include "ui/window/status_fixture.h"

#include <stdexcept>

#include <QTest>
#include <QVBoxLayout>

#include "servers/server_manager.h"
#include "ui/window/window_data_servers.h"

namespace orvanta::test {

StandInPanels::StandInPanels(const QStringList& symbols, const QStringList& timeframes)
    : host_(std::make_unique<QWidget>()), symbols_(symbols), timeframes_(timeframes) {
  auto* layout = new QVBoxLayout(host_.get());
  for (int i = 0; i < symbols.size(); ++i) {
    auto* panel = new QWidget(host_.get());
    auto* inner = new QVBoxLayout(panel);
    auto* edit = new QLineEdit(panel);
    inner->addWidget(edit);
    layout->addWidget(panel);
    panels_.append(panel);
    editors_.append(edit);
  }
  live_line_.resize(symbols.size());
  host_->resize(300, 60 * std::max<qsizetype>(1, symbols.size()));
}

StandInPanels::~StandInPanels() = default;

// The callbacks capture `this`, so these panels must outlive the bar's use of them.
void StandInPanels::install(WindowStatusBar& bar) {
  WindowStatusBar::PanelAccess access;
  access.panels = [this] { return panels_; };
  access.symbol = [this](QWidget* p) { return symbols_.value(panels_.indexOf(p)); };
  access.timeframe = [this](QWidget* p) { return timeframes_.value(panels_.indexOf(p)); };
  access.set_global_live_line_state = [this](QWidget* p, const QString& state, const QString& symbol,
                                             const QString& timeframe) {
    const int i = panels_.indexOf(p);
    // Thrown before the call is recorded, so a failing panel keeps no trace of it. `failing_`
    // starts at -1, which is also the index of a widget that is not among the panels.
    if (i == failing_) throw std::runtime_error("stand-in panel fails");
    live_line_.at(i).push_back({state, symbol, timeframe});
  };
  access.show_status_toast = [this](QWidget* p, const QString& message, int duration_ms, const QString& kind) {
    toasts_.push_back({panels_.indexOf(p), message, duration_ms, kind});
  };
  bar.panel_access = access;
}

void StandInPanels::show_host() {
  host_->show();
  host_->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
  EXPECT_TRUE(QTest::qWaitForWindowActive(host_.get()));
}

MainWindow& StatusWindowTest::quiet_window() {
  MainWindow& w = window();
  WindowDataServers& ds = w.data_servers();
  ds.stop_server_manager();
  // The threads must have ended before the queue is drained, or a late report could still arrive
  // during the test.
  if (ds._server_mgr) { EXPECT_TRUE(ds._server_mgr->_wait_for_threads(5000)); }
  drain_manager();
  return w;
}

void StatusWindowTest::drain_manager() {
  QCoreApplication::processEvents();
  run_deferred_steps();
}

}  // namespace orvanta::test
