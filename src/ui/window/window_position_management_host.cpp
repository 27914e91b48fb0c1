/*
 * Carries calls made through the PositionManagementHost interface to the main window's parts:
 * trade accounts, trade monitor, workspace panels, drawings and the store. The object keeps no
 * copy of their data, so an answer reflects the window at the moment of the call. The proxy
 * queries fetch the current connection themselves, while chart calls find their panel by id and
 * cope with one that is gone. For drawings, reading, caching, saving and broadcasting are separate
 * calls whose order the caller chooses.
 */
#include "ui/window/window_position_management_host.h"

#include <QDateTime>
#include <QTimer>

#include "charting/trading/chart_trading_tools.h"
#include "charting/view/native_chart_view.h"
#include "storage/candle_store.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_drawings.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Only the cached key is trimmed and upper-cased, so the caller must pass the symbol in that form
// already: a key of (2, " eurusd ") matches "EURUSD" but not "eurusd". Two spellings cached for
// one panel give its index twice.
std::vector<int> indexes_for(const std::map<WindowDrawings::PanelSymbolKey, QString>& cache, const QString& symbol) {
  std::vector<int> out;
  for (const auto& [key, value] : cache) {
    if (key.second.trimmed().toUpper() == symbol) out.push_back(key.first);
  }
  return out;
}

}  // namespace

std::int64_t WindowPositionManagementHost::now_ms() {
  return _now_ms ? _now_ms() : QDateTime::currentMSecsSinceEpoch();
}

// The window is the timer's context object, so Qt drops the callback if the window is destroyed
// before the delay ends. Anything else fn captures must stay alive by its own means.
void WindowPositionManagementHost::single_shot(int delay_ms, std::function<void()> fn) {
  QTimer::singleShot(delay_ms, &w, [fn = std::move(fn)] { guarded([&] { fn(); }); });
}

StateStore* WindowPositionManagementHost::state_store() { return &w._store; }

std::optional<QString> WindowPositionManagementHost::_get_trade_monitor_account_key() {
  return w.trade_accounts()._get_trade_monitor_account_key();
}

// Tests only that host, port and session are filled in. Nothing is sent, so true does not mean
// that the server answers.
bool WindowPositionManagementHost::trade_connection_set() {
  const WindowTradeAccounts::ProxyConnection c = w.trade_accounts()._get_proxy_chart_connection();
  return !c.host.isEmpty() && c.port > 0 && !c.session.isEmpty();
}

// The connection is read again on each call, so a changed account takes effect at the next one. It
// is not checked here; trade_connection_set answers that question beforehand.
ProxyCallResult WindowPositionManagementHost::symbol_info(const QString& symbol) {
  const WindowTradeAccounts::ProxyConnection c = w.trade_accounts()._get_proxy_chart_connection();
  return w.trade_accounts()._proxy_symbol_info_blocking(c.host, c.port, c.session, symbol);
}

ProxyCallResult WindowPositionManagementHost::symbol_costs(const QString& symbol) {
  const WindowTradeAccounts::ProxyConnection c = w.trade_accounts()._get_proxy_chart_connection();
  return w.trade_accounts()._proxy_symbol_costs_blocking(c.host, c.port, c.session, symbol, 1.0);
}

ProxyCallResult WindowPositionManagementHost::positions_list(const QString& symbol) {
  const WindowTradeAccounts::ProxyConnection c = w.trade_accounts()._get_proxy_chart_connection();
  return w.trade_accounts()._proxy_positions_list_blocking(c.host, c.port, c.session, symbol);
}

// Returned by value, so the caller holds a snapshot that later updates of the monitor do not
// change.
Json WindowPositionManagementHost::_live_trades_positions() { return w.trade_monitor()._live_trades_positions; }

bool WindowPositionManagementHost::_proxy_position_modify(std::int64_t ticket, const std::optional<QString>& symbol,
                                                          std::optional<double> sl, std::optional<double> tp) {
  return w.trade_monitor()._proxy_position_modify(ticket, symbol, sl, tp);
}

std::pair<std::optional<Json>, QString> WindowPositionManagementHost::_find_open_position_snapshot(
    std::int64_t ticket, const std::optional<QString>& symbol, bool refresh) {
  return w.trade_monitor()._find_open_position_snapshot(ticket, symbol, refresh);
}

void WindowPositionManagementHost::_kick_trade_sync_burst(bool include_history) {
  w.trade_monitor()._kick_trade_sync_burst(include_history);
}

void WindowPositionManagementHost::refresh_position_lines(std::int64_t ticket,
                                                          const std::optional<QString>& account_key,
                                                          std::optional<double> sl, std::optional<double> tp) {
  // The manager may be null, and then there are no lines to refresh and the call does nothing.
  if (TradeRaysManager* rays = w.chart_trading()._trade_rays) rays->refresh_position_lines(ticket, account_key, sl, tp);
}

std::vector<PositionManagementHost::ChartPanelRef> WindowPositionManagementHost::chart_panels() {
  std::vector<ChartPanelRef> out;
  for (ChartPanel* panel : w.workspace()._panels) {
    if (panel == nullptr) continue;
    // A panel without a view is still listed, with false as its last field; create_auto_rr on such
    // a panel reports failure.
    out.push_back({panel->chart_id, panel->symbol(), panel->view != nullptr});
  }
  return out;
}

// When the panel, its view or its tools are absent, completion(false) runs before this method
// returns, so the caller must be ready for that. Otherwise the tools receive the completion.
void WindowPositionManagementHost::create_auto_rr(int chart_id, double entry, double stop, int candles,
                                                  const Json& meta, const std::function<void(bool)>& completion) {
  ChartPanel* panel = w.trade_monitor()._get_panel_by_chart_id(chart_id);
  ChartTradingTools* tools = (panel != nullptr && panel->view != nullptr) ? panel->view->trading_tools() : nullptr;
  if (tools == nullptr) {
    completion(false);
    return;
  }
  tools->create_auto_rr(entry, stop, candles, meta, completion);
}

void WindowPositionManagementHost::remove_auto_rr(int chart_id, const Json& meta) {
  ChartPanel* panel = w.trade_monitor()._get_panel_by_chart_id(chart_id);
  if (panel == nullptr || panel->view == nullptr) return;
  if (ChartTradingTools* tools = panel->view->trading_tools()) tools->remove_auto_rr(meta);
}

QString WindowPositionManagementHost::_load_owned_drawings(int panel_index, const QString& symbol) {
  return w.drawings()._load_owned_drawings(panel_index, symbol);
}

QString WindowPositionManagementHost::_load_local_drawings(int panel_index, const QString& symbol) {
  return w.drawings()._load_local_drawings(panel_index, symbol);
}

// Looks at cache keys only: a panel counts even if its cached text is empty, and nothing is
// loaded.
std::vector<int> WindowPositionManagementHost::owned_drawings_cache_indexes(const QString& symbol) {
  return indexes_for(w.drawings()._owned_drawings_by_panel_symbol, symbol);
}

std::vector<int> WindowPositionManagementHost::local_drawings_cache_indexes(const QString& symbol) {
  return indexes_for(w.drawings()._local_drawings_by_panel_symbol, symbol);
}

std::optional<QString> WindowPositionManagementHost::synced_drawings_payload(const QString& symbol) {
  const auto& synced = w.drawings()._drawings_by_symbol;
  // Looked up with find, because operator[] would add an empty entry for an unknown symbol. The
  // symbol must match the key exactly; no trimming or case change is done here.
  const auto it = synced.find(symbol);
  if (it == synced.end()) return std::nullopt;
  return it->second;
}

void WindowPositionManagementHost::set_synced_drawings_payload(const QString& symbol, const QString& text,
                                                               double ts) {
  // Text that does not parse as JSON is dropped, and the earlier payload stays with its own
  // timestamp. The two maps are written together so that they describe the same payload.
  if (!json_parse(text)) return;
  w.drawings()._drawings_by_symbol[symbol] = text;
  w.drawings()._drawings_ts_by_symbol[symbol] = ts;
}

bool WindowPositionManagementHost::drawings_db_primary() { return w.drawings()._drawings_db_primary; }

std::optional<QString> WindowPositionManagementHost::get_kv(const QString& key) { return w._store.get_kv(key); }

void WindowPositionManagementHost::set_kv(const QString& key, const QString& value) { w._store.set_kv(key, value); }

void WindowPositionManagementHost::_persist_owned_drawings(int panel_index, const QString& symbol,
                                                           const Json& payload) {
  // The drawings area stores a shape list; a payload without one is left
  // alone rather than written as an empty list.
  const Json* shapes = payload.is_array() ? &payload : nullptr;
  // A bare array is itself the shape list. An object must hold the list under "shapes", so
  // {"shapes": [a, b], "ts": 5} saves two shapes with ts 5, while a bare array is passed on
  // without a timestamp.
  if (!shapes && payload.is_object()) {
    const auto it = payload.find("shapes");
    if (it != payload.end() && it->is_array()) shapes = &*it;
  }
  if (!shapes) return;
  std::optional<std::int64_t> ts;
  if (payload.is_object()) {
    const auto it = payload.find("ts");
    if (it != payload.end() && it->is_number()) ts = it->get<std::int64_t>();
  }
  w.drawings()._persist_owned_drawings(panel_index, symbol, *shapes, ts);
}

void WindowPositionManagementHost::_persist_local_drawings(int panel_index, const QString& symbol,
                                                           const QString& text) {
  w.drawings()._persist_local_drawings(panel_index, symbol, text);
}

void WindowPositionManagementHost::soft_delete_drawing_ids(const QStringList& ids) {
  w._store.soft_delete_drawing_ids(ids);
}

void WindowPositionManagementHost::_shadow_flush_drawings_pending() { w.drawings()._shadow_flush_drawings_pending(); }

void WindowPositionManagementHost::_broadcast_synced_drawings(const QString& symbol) {
  w.drawings()._broadcast_synced_drawings(symbol);
}

}  // namespace orvanta
