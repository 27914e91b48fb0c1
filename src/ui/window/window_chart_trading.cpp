/*
 * Keeps the chart-trading state of the main window and runs the Pendings dock and the Money
 * Management dialog. The dock is built on first opening, then filled from a snapshot that joins
 * the trade monitor's polled orders with the order records held here. Its edit and cancel buttons
 * go back through the window's _safe_call by operation name, so they reach only what
 * register_operations has registered. The position-management object works on the state map and
 * store cache that init_state empties.
 */
#include "ui/window/window_chart_trading.h"

#include <exception>
#include <stdexcept>
#include <memory>

#include <QDialog>
#include <QDockWidget>

#include "core/prompt.h"

#include "storage/candle_store.h"
#include "ui/trading/money_management_dialog.h"
#include "ui/trading/pending_orders_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_position_management_host.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "widgets/modal_runner.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

// The host is declared before the position management in the class, so it exists when it is
// dereferenced here and is destroyed after it. Swapping the two declarations would break both.
WindowChartTrading::WindowChartTrading(MainWindow& window)
    : WindowFeature(window),
      _position_management_host(std::make_unique<WindowPositionManagementHost>(window)),
      _position_management(std::make_unique<PositionManagement>(
          *_position_management_host, _mm_position_management, _mm_position_management_store_cache)) {}

// Defined here because the header only forward-declares the host, and unique_ptr needs the
// complete type to delete it.
WindowChartTrading::~WindowChartTrading() = default;

MoneyManagementFlatSettings WindowChartTrading::_money_management_state_payload() {
  return _position_management->_money_management_state_payload();
}

void WindowChartTrading::init_state() {
  _trade_rays = new TradeRaysManager(&w);
  _pending_order_states = Json::object();
  _pending_order_drag_token_seq = 0;
  // Emptied in place, since the position management was given these same two members in the
  // constructor.
  _mm_position_management.clear();
  _mm_position_management_store_cache.reset();
}

// A QPointer turns null when its dock is destroyed, so a later call builds a new dock instead of
// using a dead one.
void WindowChartTrading::_open_pending_orders_window() {
  if (_pending_orders_window.isNull()) {
    QDockWidget* dock = _build_pending_orders_dock();
    QDockWidget* live = w.trade_monitor()._live_trades_window;
    if (dock != nullptr && live != nullptr) w.tabifyDockWidget(live, dock);
    guarded([this] { _apply_pending_orders_theme(); });
  }
  if (_pending_orders_window.isNull()) return;
  w.docks()._show_dock(_pending_orders_window);
  guarded([this] { _refresh_pending_orders_window(); });
  guarded([this] { w.trade_monitor()._schedule_live_trades_poll(true); });
}

QDockWidget* WindowChartTrading::_build_pending_orders_dock() {
  auto* dock = new QDockWidget(QStringLiteral("Pendings"));
  dock->setObjectName(QStringLiteral("pendingOrdersDock"));
  auto* panel = new PendingOrdersPanel(dock);
  dock->setWidget(panel);
  dock->setMinimumSize(320, 180);
  dock->resize(940, 250);
  // Both pointers are set before the theme is applied below, because _apply_pending_orders_theme
  // returns at once while the panel pointer is null.
  _pending_orders_panel = panel;
  _pending_orders_window = dock;
  w.docks()._configure_dock_widget(dock, Qt::BottomDockWidgetArea);
  MainWindow* win = &w;
  // The button's row goes on in the form the operation reads back.
  QObject::connect(panel, &PendingOrdersPanel::edit_requested, dock, [win](const QVariant& row) {
    win->_safe_call(QStringLiteral("_request_pending_order_edit_from_panel"), {row});
  });
  // With the dock as context object, both connections end when the dock is destroyed.
  QObject::connect(panel, &PendingOrdersPanel::cancel_requested, dock, [win](const QVariant& row) {
    win->_safe_call(QStringLiteral("_request_pending_order_cancel_from_panel"), {row});
  });
  guarded([this] { _apply_pending_orders_theme(); });
  return dock;
}

void WindowChartTrading::_refresh_pending_orders_window() {
  if (_pending_orders_window.isNull() || _pending_orders_panel.isNull()) return;
  PendingOrdersSnapshot s;
  WindowTradeAccounts& accounts = w.trade_accounts();
  // A failed account lookup counts as not connected, and a failed key lookup as no key; the panel
  // is still refreshed with the orders.
  try {
    s.connected = accounts._selected_trade_account_is_proxy_connected();
  } catch (...) {
    s.connected = false;
  }
  try {
    s.account_key = accounts._get_trade_monitor_account_key();
  } catch (...) {
    s.account_key.reset();
  }
  const WindowTradeMonitor& monitor = w.trade_monitor();
  s.live_pending_orders = monitor._live_pending_orders;
  s.pending_order_states = _pending_order_states;
  s.last_error = monitor._live_trades_last_error;
  s.last_update_ms = monitor._live_trades_last_update_ms;
  _pending_orders_panel->refresh(s);
}

void WindowChartTrading::_apply_pending_orders_theme() {
  if (_pending_orders_panel.isNull()) return;
  // Only "light" selects the light look, whatever its case or outer spaces: " Light " gives true,
  // an empty name gives false.
  _pending_orders_panel->_apply_pending_orders_theme(w._theme.trimmed().toLower() == QLatin1String("light"));
}

void WindowChartTrading::_open_money_management_setting_dialog() {
  auto fail = [this](const QString& error) {
    prompt().critical(&w, QStringLiteral("Money Management"),
                      QStringLiteral("Failed to open Money Management dialog.\n\n") + error);
  };
  try {
    // A stored record of the wrong shape throws here, before any dialog exists.
    std::unique_ptr<QDialog> dialog(_money_management_dialog_factory ? _money_management_dialog_factory(&w)
                                                                     : new MoneyManagementDialog(&w._store, &w));
    // A factory may return null; throwing sends that case to the same error box as a failed
    // construction.
    if (!dialog) throw std::runtime_error("the dialog could not be created");
    w.docks()._center_on_main(dialog.get());
    run_modal(*dialog);
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
  } catch (...) {
    fail(QStringLiteral("unknown error"));
  }
}

void WindowChartTrading::register_operations(SafeDispatch& dispatch) {
  _register_order_operations(dispatch);
  _register_risk_order_operations(dispatch);
  dispatch.add_simple(QStringLiteral("_open_money_management_setting_dialog"),
                      [this] { _open_money_management_setting_dialog(); });
  _register_pending_drag_operations(dispatch);
  _register_chart_action_operations(dispatch);
}

}  // namespace orvanta
