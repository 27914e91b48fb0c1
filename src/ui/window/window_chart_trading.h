#pragma once

#include <cstdint>
#include <optional>

#include <QDockWidget>
#include <QPointer>

#include "core/json_text.h"
#include "ui/window/window_feature.h"


namespace orvanta {

class TradeRaysManager;

// Chart trading: the trade-line manager, pending orders and their dock, and
// money management. The Pendings dock opens as a bare dock; its table, the
// order paths and money management are not built yet.
class WindowChartTrading : public WindowFeature {
 public:
  explicit WindowChartTrading(MainWindow& window);

  TradeRaysManager* _trade_rays = nullptr;
  Json _pending_order_states = Json::object();
  std::int64_t _pending_order_drag_token_seq = 0;
  Json _mm_position_management = Json::object();
  std::optional<Json> _mm_position_management_store_cache;
  QPointer<QDockWidget> _pending_orders_window;

  // Constructor step 3: the trade-line manager and the pending-order state.
  void init_state();

  void _open_pending_orders_window();
  QDockWidget* _build_pending_orders_dock();
  void _refresh_pending_orders_window();
  void _apply_pending_orders_theme();
  void _open_money_management_setting_dialog();

  void register_operations(SafeDispatch& dispatch) override;
};

}  // namespace orvanta
