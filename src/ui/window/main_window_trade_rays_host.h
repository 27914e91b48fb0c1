#pragma once

#include <cstdint>
#include <functional>

#include <QPointer>

#include "ui/window/trade_lines_view.h"
#include "ui/window/trade_rays_host.h"

class QObject;

namespace orvanta {

class MainWindow;
class NativeChartView;

// A panel's chart view as the trade line manager sees it.
class ChartViewTradeLines : public TradeLinesView {
 public:
  void set_view(NativeChartView* view);

  void set_trade_positions_state(const QString& payload_json, bool emit_change) override;
  QString export_drawings_state() const override;
  void replace_trade_overlays_and_set_drawings(const QString& payload_json) override;

 private:
  QPointer<NativeChartView> _view;
};

// The window's side of the trade line manager. Timers run against the
// context object, so none fires after the manager is gone.
class MainWindowTradeRaysHost : public TradeRaysHost {
 public:
  MainWindowTradeRaysHost(MainWindow& window, QObject* context) : _w(window), _context(context) {}

  std::vector<int> panel_chart_ids() const override;
  std::optional<int> chart_id_at_index(int index) const override;
  bool has_panel(int chart_id) const override;
  QString panel_symbol(int chart_id) const override;
  TradeLinesView* panel_view(int chart_id) override;
  std::optional<QString> monitor_account_key() override;
  const Json& pending_order_states() const override;
  QString theme_mode() const override;
  Connection connection() const override;
  std::optional<ChartSymbolMetadata> chart_symbol_metadata(const QString& symbol) override;
  std::int64_t now_ms() const override;
  void single_shot(int ms, std::function<void()> fn) override;

  // Position modifications from dragged lines.
  Json live_trades_positions() override;
  bool position_modify(std::int64_t ticket, const QString& symbol, std::optional<double> sl,
                       std::optional<double> tp) override;
  void kick_trade_sync_burst() override;
  void show_status(const QString& text, int ms) override;

  // The clock, for tests; the system clock when empty.
  std::function<std::int64_t()> _now_ms;

 private:
  MainWindow& _w;
  QObject* _context;
  ChartViewTradeLines _view_adapter;  // pointed at one view per flush
};

}  // namespace orvanta
