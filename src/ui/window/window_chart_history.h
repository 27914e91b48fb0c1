#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include <QString>
#include <QStringList>

#include "ui/window/window_feature.h"

namespace orvanta {

// An older-history request that the window serves itself while the load
// coordinator is absent.
struct FallbackLazyRequest {
  int idx = -1;
  QString full_symbol;  // upper case
  QString timeframe;    // upper case
  std::int64_t before_t = 0;
  int count = 300;
};

// Older-history requests of the chart views and the crosshair broadcast
// between panels. Requests go to the load coordinator while it is active;
// otherwise a queue of the window's own sends one request at a time over all
// panels to the chart feed, at most one per panel every 4 s while its last
// one is unanswered, and gives up on a request after 12 s.
class WindowChartHistory : public WindowFeature {
 public:
  explicit WindowChartHistory(MainWindow& window);
  ~WindowChartHistory() override;

  std::map<QString, int> _lazy_req_to_panel;
  std::map<int, double> _lazy_pending;  // slot -> acceptance time, epoch seconds
  double _lazy_pending_timeout_s = 4.0;
  std::map<QString, FallbackLazyRequest> _vexapp_lazy_request_meta;
  QStringList _vexapp_lazy_queue;
  QString _vexapp_lazy_active_req_id;
  int _vexapp_lazy_request_timeout_ms = 12000;
  int _last_interacted_panel_idx = 0;

  void _on_lazy_load_requested(int idx, const QString& symbol, const QString& timeframe, std::int64_t before_t,
                               int count, const QString& req_id);
  void _pump_vexapp_lazy_queue();
  void _complete_vexapp_lazy_request(const QString& req_id);
  void _on_vexapp_lazy_request_timeout(const QString& req_id);
  void _on_panel_crosshair(int source_idx, const QString& symbol, const QString& timeframe, std::int64_t time,
                           double price, bool visible);

  // Seams for tests: the clock (epoch seconds) and the single-shot timer.
  std::function<double()> now_s;
  std::function<void(int delay_ms, std::function<void()>)> single_shot;

  void register_operations(SafeDispatch& dispatch) override;
};

}  // namespace orvanta
