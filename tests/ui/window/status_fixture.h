#pragma once

#include <memory>
#include <vector>

#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/window/main_window_fixture.h"
#include "ui/window/window_status_bar.h"

namespace orvanta::test {

// Plain widgets that take the chart panel's place for the status bar: each
// records the live-line states and toasts it is given. They live in a host
// window of their own, each with a line edit to put the focus in.
class StandInPanels {
 public:
  struct LiveLineCall {
    QString state;
    QString symbol;
    QString timeframe;
  };
  struct ToastCall {
    int panel = -1;
    QString message;
    int duration_ms = 0;
    QString kind;
  };

  // symbols[i] and timeframes[i] are what panel i reports as its own.
  StandInPanels(const QStringList& symbols, const QStringList& timeframes);
  ~StandInPanels();

  // Makes the status bar see these panels.
  void install(WindowStatusBar& bar);
  void show_host();  // shown, exposed and active

  QWidget* panel(int i) const { return panels_.at(i); }
  QLineEdit* editor(int i) const { return editors_.at(i); }
  int index_of(QWidget* panel) const { return panels_.indexOf(panel); }

  std::vector<LiveLineCall> live_line_calls(int panel) const { return live_line_.at(panel); }
  const std::vector<ToastCall>& toasts() const { return toasts_; }
  // A panel that fails on its live-line state.
  void make_live_line_fail(int panel) { failing_ = panel; }

 private:
  std::unique_ptr<QWidget> host_;
  QList<QWidget*> panels_;
  QList<QLineEdit*> editors_;
  QStringList symbols_;
  QStringList timeframes_;
  std::vector<std::vector<LiveLineCall>> live_line_;
  std::vector<ToastCall> toasts_;
  int failing_ = -1;
};

// A window whose data-server manager is stopped and whose queued manager
// reports are delivered before the test starts, so only the test reports a
// state.
class StatusWindowTest : public MainWindowTest {
 protected:
  MainWindow& quiet_window();
  // Delivers everything the manager's threads have queued so far.
  void drain_manager();
};

// A clock for the status bar that the test moves.
struct ManualClock {
  double now_s = 1'700'000'000.0;
  void install(WindowStatusBar& bar) {
    bar.wall_clock_s = [this] { return now_s; };
  }
};

}  // namespace orvanta::test
