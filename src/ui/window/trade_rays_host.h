#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "core/json_text.h"
#include "storage/candle_store_records.h"
#include "trading/proxy_call_result.h"

namespace orvanta {

class TradeLinesView;

// What the trade line manager reads of its window: panels, the account key,
// pending-order states, theme, proxy connection, catalog, clock and timers.
// Tests replace it with a fake; the window's own lives in
// main_window_trade_rays_host.
class TradeRaysHost {
 public:
  virtual ~TradeRaysHost() = default;

  struct Connection {
    QString host;
    int port = 0;
    QString session;
    bool connected() const { return !host.trimmed().isEmpty() && port > 0 && !session.trimmed().isEmpty(); }
  };

  // Chart ids of the open panels in list order (0 for an unset one).
  virtual std::vector<int> panel_chart_ids() const = 0;
  // The chart id of the panel at a list index, none without such a panel.
  virtual std::optional<int> chart_id_at_index(int index) const = 0;
  virtual bool has_panel(int chart_id) const = 0;
  // The panel's symbol as it stands (may be empty).
  virtual QString panel_symbol(int chart_id) const = 0;
  // The panel's chart view, null until its chart body exists.
  virtual TradeLinesView* panel_view(int chart_id) = 0;

  virtual std::optional<QString> monitor_account_key() = 0;
  virtual const Json& pending_order_states() const = 0;
  virtual QString theme_mode() const = 0;
  virtual Connection connection() const = 0;
  virtual ProxyCallResult symbol_info(const Connection& c, const QString& symbol);
  virtual std::optional<ChartSymbolMetadata> chart_symbol_metadata(const QString& symbol) = 0;

  virtual std::int64_t now_ms() const = 0;
  virtual void single_shot(int ms, std::function<void()> fn) = 0;

  // ---- Position modifications from dragged lines ----
  // The window's live positions snapshot (a list of position rows).
  virtual Json live_trades_positions() { return Json::array(); }
  // The window's blocking SL/TP modify; it shows its own messages.
  virtual bool position_modify(std::int64_t, const QString&, std::optional<double>, std::optional<double>) {
    return false;
  }
  virtual void kick_trade_sync_burst() {}
  virtual void show_status(const QString&, int) {}
};

}  // namespace orvanta
