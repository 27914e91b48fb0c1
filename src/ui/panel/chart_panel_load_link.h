#pragma once

// The chart panel and its chart view as the load coordinator sees them
// (DpLoadPanel, DpLoadChartView). The panel owns its link; the view link is
// made when the chart body exists.

#include <memory>

#include "feeds/dp_load_coordinator_interfaces.h"

namespace orvanta {

class ChartPanel;
class NativeChartView;

class ChartViewLoadLink : public DpLoadChartView {
 public:
  explicit ChartViewLoadLink(NativeChartView& view) : _view(view) {}

  void set_context(const QString& symbol, const QString& timeframe) override;
  void set_pending_view_state(const QString& state) override;
  void update_candles_batch(const BarList& bars) override;
  void prepend_candles(const BarList& bars, const QString& req_id, bool has_more) override;
  void lazy_load_error(const QString& req_id) override;

 private:
  NativeChartView& _view;
};

// The live tail as the JSON array the chart view takes, kept between ticks:
// a tick changes the last bar or two of the window, so only bars that differ
// from the kept ones are copied. The array always equals bars_to_json(bars):
// kinds, member order and reals bit for bit.
class LiveTailJson {
 public:
  const Json& of(const BarList& bars);

 private:
  Json _array = Json::array();
};

class ChartPanelLoadLink : public DpLoadPanel {
 public:
  explicit ChartPanelLoadLink(ChartPanel& panel) : _panel(panel) {}
  ~ChartPanelLoadLink() override;

  QObject* panel_object() override;
  QString symbol() override;
  QString timeframe() override;
  bool has_chart_body() override;
  DpLoadChartView* chart_view() override;
  void set_precision(int digits, double min_move) override;
  bool set_bars(const BarList& bars) override;
  void set_loading(bool loading) override;
  void set_loading_message(const QString& text) override;
  void reset_view_to_default() override;
  bool apply_live_tail_updates(const BarList& bars) override;
  void set_live_feed_status(const QString& symbol, const QString& timeframe, const BarRecord& bar) override;
  void seed_live_countdown(const QString& symbol, const QString& timeframe, const BarRecord& bar) override;
  void reset_live_feed_status(const QString& symbol, const QString& timeframe, bool accept_live,
                              const QString& message) override;
  void set_reload_in_progress(bool busy, const QString& symbol, const QString& timeframe) override;

 private:
  ChartPanel& _panel;
  NativeChartView* _linked_view = nullptr;
  std::unique_ptr<ChartViewLoadLink> _view_link;
  LiveTailJson _live_tail;
  bool _in_live_tail = false;
};

// A bar list as the JSON array the chart view takes.
Json bars_to_json(const BarList& bars);

}  // namespace orvanta
