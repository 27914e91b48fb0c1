#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QDialog>
#include <QDockWidget>
#include <QPointer>

#include "core/json_text.h"
#include "trading/position_management.h"
#include "trading/proxy_call_result.h"
#include "ui/window/window_feature.h"


namespace orvanta {

class PendingOrdersPanel;
class TradeRaysManager;
struct OrderCalls;
struct RiskOrderCalls;
class ChartPanel;
class WindowPositionManagementHost;

// Chart trading: the trade-line manager, orders from the charts, pending
// orders with their lines and dock, and money management.
class WindowChartTrading : public WindowFeature {
 public:
  explicit WindowChartTrading(MainWindow& window);
  ~WindowChartTrading() override;

  TradeRaysManager* _trade_rays = nullptr;
  Json _pending_order_states = Json::object();
  std::int64_t _pending_order_drag_token_seq = 0;
  PositionManagement::StateMap _mm_position_management;
  std::optional<Json> _mm_position_management_store_cache;
  QPointer<QDockWidget> _pending_orders_window;
  QPointer<PendingOrdersPanel> _pending_orders_panel;

  // Constructor step 3: the trade-line manager and the pending-order state.
  void init_state();

  void _open_pending_orders_window();
  QDockWidget* _build_pending_orders_dock();
  void _refresh_pending_orders_window();
  void _apply_pending_orders_theme();
  void _open_money_management_setting_dialog();
  // Builds the money-management settings dialog; empty until that dialog
  // exists (tests may set one).
  std::function<QDialog*(QWidget* parent)> _money_management_dialog_factory;

  // ---- Money management of open positions ----
  PositionManagement& position_management() { return *_position_management; }
  WindowPositionManagementHost& position_management_host() { return *_position_management_host; }
  MoneyManagementFlatSettings _money_management_state_payload();

  // ---- Market orders from the trade bars (window_chart_trading_orders.cpp) ----
  Json _load_trade_ui_state(int chart_id);
  void _on_trade_ui_changed(int chart_id, const Json& state);
  void _on_trade_action_requested(int chart_id, const Json& payload);
  // Shows the outcome of one trade-bar order; the request's values are the
  // ones captured when it was made.
  void _apply_order_result(bool ok, const Json& result, const QString& error, int chart_id, const QString& symbol,
                           const QString& side, double volume, const std::optional<QString>& account_key);
  // The order's answer never came: says so, then looks for the position in
  // the trade polls and reports it placed (finishing as after an answer) or
  // not placed. Never sends the order again.
  void _look_up_unanswered_order(const Json& marks, const QString& error, int chart_id, const QString& symbol,
                                 const QString& side, double volume, const std::optional<QString>& account_key);
  // The steps after a trade-bar order opened: lines, money management, burst.
  void _finish_order_open(int chart_id, const QString& symbol, const QString& side, double volume,
                          const Json& result, const std::optional<QString>& account_key);
  // How long the polls are searched for an unanswered order's position.
  int _unanswered_lookup_ms = 30000;
  // Entry line, local hint and money management of a position just opened.
  void _setup_trade_rays_after_open(int chart_id, const QString& symbol, const QString& side, double volume,
                                    const Json& result, const std::optional<QString>& account_key,
                                    const QString& open_kind);
  // The calls the order worker makes, bound to the account's connection.
  std::function<OrderCalls(const QString& host, int port, const QString& session, std::int64_t account_id)>
      _order_calls_factory;
  void _register_order_operations(SafeDispatch& dispatch);

  // ---- Risk-sized Magic and Parallel orders (window_chart_trading_risk*.cpp) ----
  void _on_magic_trade_requested(int place, double entry, double stop, const QString& order_type);
  void _on_parallel_trade_requested(int place, double stop);
  void _execute_risk_trade_from_chart(int place, const QString& source, double stop, std::optional<double> entry,
                                      const QString& requested_type = QStringLiteral("market"));
  // Shows the outcome of one risk-sized market order and, on success, sets up
  // its lines and money management on the next turn.
  void _apply_risk_market_result(bool ok, const Json& result, const QString& error, const QString& source,
                                 int chart_id, QPointer<ChartPanel> panel, const QString& symbol, const QString& side,
                                 double volume, double risk_actual, double risk_target,
                                 const std::optional<QString>& account_key);
  // A risk-sized market order whose answer never came: looks for its
  // position in the trade polls; a found one gets its stop through
  // apply_stop, as after an answer.
  void _look_up_unanswered_risk_order(const Json& marks, const QString& error, const QString& source,
                                      const QString& symbol, const QString& side, double volume,
                                      std::function<void(const Json& opened)> apply_stop);
  // The calls the risk order worker makes; the trading proxy client's when empty.
  std::function<RiskOrderCalls(const QString& host, int port, const QString& session, std::int64_t account_id)>
      _risk_order_calls_factory;
  // Clears a panel's Parallel draft after a successful order; the panel's own
  // call when empty (tests may watch it).
  std::function<void(ChartPanel& panel)> _clear_parallel_trade_draft;
  void _register_risk_order_operations(SafeDispatch& dispatch);

  // ---- Pending-order records (window_chart_trading_pending.cpp) ----
  // Stores a copy of the record under its tag and redraws its line on its
  // home chart; refreshes the Pendings dock unless told not to.
  void _pending_order_repaint_book_meta(const QString& client_tag, const Json& meta, int delay_ms = 0,
                                        bool refresh_panel = true);
  // A reference price for a new order of the symbol: the price alerts' last
  // price, else the tick's ask, last, bid (buy) or bid, last, ask (sell).
  std::optional<double> _get_pending_order_reference_price(const QString& symbol, const QString& side);

  void register_operations(SafeDispatch& dispatch) override;

  // ---- Pending-order drags and lines against the book (window_chart_trading_pending_drag*.cpp) ----
  // A drawings payload of an order's home chart previews or queues a change
  // of its stop or target; the queued change is sent 280 ms later (only the
  // latest token), and a hold keeps the wanted values against the polled
  // book until the broker reports them. The sync after every poll matches
  // the records to the book, turns fills into positions and drops the rest.
  void _sync_pending_order_lines(const std::optional<QString>& account_key, const Json& positions,
                                 const Json& pending_orders);
  Json _pending_order_apply_drag_hold(const Json& state, const Json& live_price, const Json& live_sl,
                                      const Json& live_tp, std::int64_t now_ms);
  void _process_pending_order_drawings_payload(int chart_id, const QString& symbol, const Json& payload,
                                               const std::optional<QString>& account_key);
  bool _pending_order_drag_values_match(const Json& a, const Json& b);
  Json _pending_order_recalculate_volume_for_sl(const Json& record, const Json& new_sl,
                                                std::optional<double> entry_price = std::nullopt,
                                                std::int64_t account_id = 0);
  bool _pending_order_volume_changed_enough(double old_volume, double new_volume, const Json& record = Json());
  ProxyCallResult _pending_order_replace_with_volume(const QString& host, int port, const QString& session,
                                                     const Json& record, std::int64_t old_ticket,
                                                     const QString& symbol, double price, const Json& sl,
                                                     const Json& tp, std::int64_t account_id = 0);
  void _register_pending_drag_operations(SafeDispatch& dispatch);
  // (client tag, role) of the pending-order line the chart's view is moving.
  std::pair<std::optional<QString>, std::optional<QString>> _pending_order_drag_context(int chart_id);
  Json _pending_order_apply_drag_preview(const Json& record, const Json& price, const Json& sl, const Json& tp,
                                         bool change_sl, bool change_tp,
                                         std::optional<std::int64_t> now_ms = std::nullopt);
  // A wanted stop or target of none leaves that level as it is.
  void _queue_pending_order_drag_modify(const QString& client_tag, const Json& record, int chart_id,
                                        const QString& symbol, const std::optional<QString>& account_key,
                                        std::optional<double> price, std::optional<double> sl,
                                        std::optional<double> tp, std::optional<double> prev_price,
                                        std::optional<double> prev_sl, std::optional<double> prev_tp);
  void _flush_pending_order_drag_modify(const QString& client_tag, std::int64_t token);
  Json _pending_order_clear_drag_state(const Json& record);
  // The symbol's digits for a pending-order record: its own, else the
  // symbol information the trade lines hold; null when neither knows.
  Json _pending_record_digits(const Json& record, const QString& symbol);
  // Seams for tests: the wall clock in epoch ms, the single-shot timer of
  // the flush, and a probe told of every request to the trade line manager.
  std::function<std::int64_t()> _pending_drag_now_ms;
  std::function<void(int ms, std::function<void()> fn)> _pending_drag_single_shot;
  std::function<void(const QString& call, const Json& args)> _pending_lines_probe;
  std::int64_t _pending_drag_clock_ms() const;

  // ---- Actions from the chart and the Pendings dock's requests
  //      (window_chart_trading_actions*.cpp, window_chart_trading_pending_requests*.cpp) ----
  // The view's requests; the panel's place is not used.
  void _on_trade_line_action(int place, std::int64_t ticket, const QString& symbol, const QString& action);
  void _on_pending_order_set_requested(int place, const QString& client_tag, double price);
  void _on_pending_order_cancel_requested(int place, const QString& client_tag, std::int64_t order_ticket,
                                          const QString& symbol);
  // The view never asks for it: pending-order levels carry no action overlay.
  void _on_pending_order_line_action(int place, const QString& client_tag, std::int64_t order_ticket,
                                     const QString& symbol, const QString& action);
  void _request_position_close_volume(std::int64_t ticket, const std::optional<QString>& symbol, double volume,
                                      const QString& source = QStringLiteral("chart"));
  void _on_partial_close_result(bool ok, const QString& error, std::int64_t ticket, double old_volume,
                                double volume);
  void _request_position_rf(std::int64_t ticket, const std::optional<QString>& symbol,
                            const QString& source = QStringLiteral("chart"));
  void _request_pending_order_cancel(const QString& client_tag, std::int64_t order_ticket,
                                     const std::optional<QString>& symbol,
                                     const QString& source = QStringLiteral("chart"));
  // Applied with the request's tag, ticket, symbol and account key.
  void _on_pending_cancel_result(bool ok, const QString& error, const QString& client_tag, std::int64_t ticket,
                                 const QString& symbol, const std::optional<QString>& account_key);
  // The Pendings dock's Edit and Delete, each with its row's copy.
  std::optional<Json> _pending_edit_dialog(const Json& order_data);
  void _request_pending_order_edit_from_panel(const Json& order_data);
  void _request_pending_order_cancel_from_panel(const Json& order_data);
  void _request_place_pending_order_from_chart(const QString& client_tag, double price);
  void _handle_pending_order_drawings_changed(int chart_id, const QString& symbol, const QString& state_json);
  void _register_chart_action_operations(SafeDispatch& dispatch);

 private:
  std::unique_ptr<WindowPositionManagementHost> _position_management_host;
  std::unique_ptr<PositionManagement> _position_management;
};

}  // namespace orvanta
