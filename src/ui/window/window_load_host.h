#pragma once

#include "feeds/dp_load_coordinator_interfaces.h"

namespace orvanta {

class MainWindow;

// The window as the load coordinator's host: the open panels of the
// workspace, the attach queue, full symbols, precision and stream targets of
// the chart loading, and the saved view state staged before a render.
// Drawings go to the window's drawings area, price alerts to the alert
// controller and the rest to the chart loading.
class WindowLoadHost : public DpLoadHost {
 public:
  explicit WindowLoadHost(MainWindow& window) : w(window) {}

  QList<DpLoadPanel*> _load_panels() override;
  StateStore* _settings_store() override;
  void _queue_panel_body_attach(int idx, bool reset_view, bool clear_existing, const QString& reason) override;
  QString _full_symbol(const QString& symbol) override;
  void _update_stream_targets() override;
  BarList _sanitize_bar_series_for_chart(const QString& full_symbol, const QString& timeframe,
                                         const BarList& bars) override;
  std::int64_t _tf_seconds_for_bar_guard(const QString& timeframe) override;
  std::pair<int, double> _precision_for(const QString& full_symbol, double last_close) override;
  void _apply_view_state_to_panel_obj(DpLoadPanel* panel) override;
  void _apply_drawings_to_panel(int idx) override;
  void _refresh_price_alerts_for_symbol(const QString& symbol) override;
  void _mark_chart_snapshot_arrived(const QString& full_symbol, const QString& timeframe,
                                    const BarList& bars) override;
  void _mark_chart_live_update(const QString& full_symbol, const QString& timeframe) override;
  void _maybe_check_price_alerts(const QString& symbol, double close, std::int64_t time, double high,
                                 double low) override;
  // As a status-bar message, which becomes a chart toast.
  void _report_cache_read_failure(const QString& message) override;

 private:
  MainWindow& w;
};

}  // namespace orvanta
