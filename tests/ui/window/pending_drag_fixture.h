#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "core/json_text.h"
#include "ui/window/main_window_fixture.h"

namespace orvanta {
class ChartPanel;
class WindowChartTrading;
}  // namespace orvanta

namespace orvanta::test {

// Pending-order drags and lines on the window: a hand-driven clock, the
// flush timers kept until a test fires them, the trade line manager's
// requests and every status text.
class PendingDragTest : public MainWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  WindowChartTrading& trading();
  // Chart panels in the window's slots, chart ids from 1; with views when asked.
  QList<ChartPanel*> open_panels(const QStringList& symbols, bool with_views = false);
  // Runs the kept flush timers in the order they were armed.
  void fire_shots();
  // The shapes of one order's lines as the trade line manager writes them.
  static Json line(const QString& tag, const char* role, double price, const char* tag_text = "trade_pending_order",
                   const char* type = "hline");
  static Json payload(std::vector<Json> shapes);
  // A Magic-placed record: 40 money at risk, 10 per pip and lot, step 0.01.
  static Json magic_record(const QString& tag, std::int64_t ticket, double price, double sl, double volume,
                           const QString& account_key);
  std::vector<QString> probe_calls(const char* call) const;

  std::int64_t now_ = 1'800'000'000'000;
  std::vector<std::pair<int, std::function<void()>>> shots_;
  std::vector<std::pair<QString, Json>> probes_;
  QStringList messages_;
  std::unique_ptr<QWidget> panels_host_;
};

}  // namespace orvanta::test
