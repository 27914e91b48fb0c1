// WindowTradeMonitor: the reconcile step over the window's panels and trade
// line manager, the charts that show a symbol and the pending-order ticket.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trading/json_member.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/trade_reconcile.h"
#include "ui/window/trade_reconcile_host.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_chart_trading_pending_drag_support.h"
#include "ui/window/window_menus.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"
#include "widgets/better_combo_box.h"

namespace orvanta {

namespace {

// Adapter that lets the reconcile pass reach the window's panels, the line manager and the
// pending-order drag code. It holds plain references and is built as a local for each pass, so its
// memo lists start empty and can never carry answers over from an earlier panel layout.
class WindowReconcileHost : public TradeReconcileHost {
 public:
  WindowReconcileHost(WindowTradeMonitor& monitor, WindowChartTrading& trading, TradeRaysManager& rays,
                      std::function<std::int64_t()> clock)
      : _monitor(monitor), _trading(trading), _rays(rays), _clock(std::move(clock)) {}

  // Panels do not change during one reconcile: each answer is asked once.
  std::vector<int> candidate_chart_ids_for_symbol(const QString& symbol) override {
    for (const auto& [s, ids] : _candidates) {
      if (same_text(s, symbol)) return ids;
    }
    // An empty list is stored too, so a symbol that no chart shows is also looked up just once in
    // the pass.
    _candidates.emplace_back(symbol, _monitor._candidate_chart_ids_for_symbol(symbol));
    return _candidates.back().second;
  }
  bool chart_id_matches_symbol(int chart_id, const QString& symbol) override {
    for (const Match& m : _matches) {
      if (m.chart_id == chart_id && same_text(m.symbol, symbol)) return m.matches;
    }
    _matches.push_back({chart_id, symbol, _monitor._chart_id_matches_symbol(chart_id, symbol)});
    return _matches.back().matches;
  }
  // The manager's answer, through its index of records by uid instead of
  // one pass over them per position.
  PositionSnapshot get_position_snapshot(std::int64_t ticket, const QString& account_key) override {
    PositionSnapshot out;
    // The uid is built for ticket 0 and its last character, that single 0, is cut off. What stays
    // is the part before the ticket, which holds only as long as the ticket's digits end the uid.
    // The isEmpty test covers the first call, when an empty account key would already equal the
    // empty stored one.
    if (_uid_prefix_account != account_key || _uid_prefix.isEmpty()) {
      _uid_prefix_account = account_key;
      _uid_prefix = TradeRaysManager::_make_uid(std::optional<QString>(account_key), 0).chopped(1);
    }
    // _make_uid's text, with the account part worked out once per poll and
    // the buffer kept from one position to the next.
    if (!_uid.startsWith(_uid_prefix)) _uid = _uid_prefix;
    // Cuts off the digits of the previous ticket, and also any rest of a longer old prefix that
    // happens to start with the new one.
    _uid.truncate(_uid_prefix.size());
    // Twenty characters are the longest case, either 20 digits or a sign with 19, so 24 leave
    // room.
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    // The negation is done on the unsigned value because negating the smallest 64-bit integer as a
    // signed number would overflow.
    std::uint64_t left = ticket < 0 ? 0 - static_cast<std::uint64_t>(ticket) : static_cast<std::uint64_t>(ticket);
    // Digits are written backwards from the end of the buffer: ticket 507 stores 7, then 0, then
    // 5, and at ends up on the 5. The test comes last so that ticket 0 still yields one digit.
    do {
      *--at = static_cast<char>('0' + left % 10);
      left /= 10;
    } while (left != 0);
    if (ticket < 0) *--at = '-';
    _uid.append(QLatin1StringView(at, end - at));
    const std::vector<std::size_t>& places = _rays._meta_places(_uid);
    if (places.empty()) return out;
    // A missing or non-numeric member gives nullopt rather than 0, so the merge below can still
    // take the value from a later record.
    auto number = [](const Json& rec, std::string_view f) -> std::optional<double> {
      const Json* v = json_member(rec, f);
      return v != nullptr && v->is_number() ? std::optional(v->get<double>()) : std::nullopt;
    };
    // Several charts can hold a record of the same position. Each adds its chart id, while for the
    // other fields the first record with a usable value wins, so symbol, volume, sl and tp may
    // come from different records.
    for (const std::size_t i : places) {
      const auto& [k, rec] = _rays._meta[i];
      out.chart_ids.push_back(k.first);
      if (out.symbol.isEmpty()) out.symbol = _text(rec, "symbol");
      if (out.side.isEmpty()) out.side = _text(rec, "side");
      if (!out.volume) out.volume = number(rec, "volume");
      if (!out.entry) out.entry = number(rec, "entry");
      // The price lookup only serves sl and tp, so it is skipped once both are known.
      if (out.sl && out.tp) continue;
      const auto lp = _rays._last_prices.find(k);
      if (lp != _rays._last_prices.end()) {
        if (!out.sl) out.sl = lp->second.first;
        if (!out.tp) out.tp = lp->second.second;
      }
    }
    return out;
  }
  void create_lines_for_position(int chart_id, const QString& symbol, std::int64_t ticket, double entry,
                                 std::optional<double> sl, std::optional<double> tp,
                                 const std::optional<QString>& side, std::optional<double> volume,
                                 const QString& account_key) override {
    _rays.create_lines_for_position(chart_id, symbol, ticket, entry, sl, tp, side, volume, account_key);
  }
  void create_pending_order_line(int chart_id, const QString& symbol, const QString& client_tag,
                                 const QString& order_kind, double price, const Json& volume, const Json& side,
                                 const QString& account_key, std::int64_t order_ticket, const Json& sl,
                                 const Json& tp) override {
    // Price and ticket are wrapped as Json for the manager. The false and the "placed" text are
    // fixed here because the host interface has no parameters for them.
    _rays.create_pending_order_line(chart_id, symbol, client_tag, order_kind, Json(price), volume, side, account_key,
                                    Json(order_ticket), false, QStringLiteral("placed"), sl, tp);
  }
  void remove_pending_order_line(const QString& client_tag, std::int64_t order_ticket,
                                 const QString& account_key) override {
    _rays.remove_pending_order_line(client_tag, order_ticket, account_key);
  }
  Json pending_order_apply_drag_hold(const Json& state, const Json& price, const Json& sl, const Json& tp,
                                     std::int64_t now_ms) override {
    return _trading._pending_order_apply_drag_hold(state, price, sl, tp, now_ms);
  }
  void pending_order_apply_drag_hold_in_place(Json& state, const Json& price, const Json& sl, const Json& tp,
                                              std::int64_t now_ms) override {
    // Changes the caller's state object directly, whereas the variant above takes it as const and
    // returns a Json result.
    pending_drag::apply_drag_hold_in_place(_trading, state, price, sl, tp, now_ms);
  }
  std::int64_t now_ms() override { return _clock(); }

 private:
  WindowTradeMonitor& _monitor;
  WindowChartTrading& _trading;
  TradeRaysManager& _rays;
  std::function<std::int64_t()> _clock;
  // A record's text member; the few symbols and sides are converted once.
  QString _text(const Json& rec, std::string_view f) {
    const Json* v = json_member(rec, f);
    // An empty result tells get_position_snapshot to keep looking in the next record.
    if (v == nullptr || !v->is_string()) return {};
    const std::string& raw = v->get_ref<const std::string&>();
    for (const auto& [text, converted] : _texts) {
      if (text == raw) return converted;
    }
    // Bounds the list: with 64 texts held, the next new one empties it and becomes its only entry.
    // Results are returned by value, so clearing leaves strings already handed out intact.
    if (_texts.size() >= 64) _texts.clear();
    _texts.emplace_back(raw, QString::fromStdString(raw));
    return _texts.back().second;
  }

  QString _uid_prefix_account, _uid_prefix, _uid;
  std::vector<std::pair<std::string, QString>> _texts;
  // A pass asks about a few symbols, mostly through the same shared texts:
  // short lists that compare the texts' data first beat maps of texts.
  static bool same_text(const QString& a, const QString& b) {
    // Equal data pointers count only together with equal sizes, since two strings may view the
    // same data at different lengths. Otherwise the full comparison decides.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
  }
  // One remembered answer for a chart and symbol pair; a false answer is kept as well as a true
  // one.
  struct Match {
    int chart_id;
    QString symbol;
    bool matches;
  };
  std::vector<std::pair<QString, std::vector<int>>> _candidates;
  std::vector<Match> _matches;
};

// Trims and uppercases, so " eurusd " and "EURUSD" compare equal. Both sides of a comparison must
// pass through it.
QString norm_symbol(const QString& s) { return s.trimmed().toUpper(); }

}  // namespace

void WindowTradeMonitor::_reconcile_mt5_trade_visuals(const std::optional<QString>& account_key,
                                                      const Json& positions, const Json& pending_orders) {
  WindowChartTrading& trading = w.chart_trading();
  // Without a line manager there is nothing to draw on, and the host below needs a valid reference
  // to it.
  if (trading._trade_rays == nullptr) return;
  WindowReconcileHost host(*this, trading, *trading._trade_rays, [this] { return _clock_ms(); });
  reconcile_trade_visuals(host, trading._pending_order_states, account_key, positions, pending_orders);
}

// Returns chart ids in panel order without duplicates. A blank symbol gives an empty list instead
// of matching panels that show no symbol.
std::vector<int> WindowTradeMonitor::_candidate_chart_ids_for_symbol(const QString& symbol) {
  const QString sym = norm_symbol(symbol);
  std::vector<int> out;
  if (sym.isEmpty()) return out;
  for (ChartPanel* panel : w.workspace()._panels) {
    if (panel == nullptr || panel->chart_id <= 0) continue;
    const QString shown = norm_symbol(panel->symbol());
    if (shown.isEmpty() || shown != sym) continue;
    if (std::find(out.begin(), out.end(), panel->chart_id) == out.end()) out.push_back(panel->chart_id);
  }
  // The selector is consulted only when no panel matched, so it never adds chart 1 to a list found
  // through panels.
  if (out.empty()) {
    // One-symbol mode: the corner selector's symbol goes to chart 1.
    BetterComboBox* combo = w.menus().single_symbol_combo;
    if (combo != nullptr && norm_symbol(combo->currentText()) == sym) out.push_back(1);
  }
  return out;
}

// Judges by the panel alone: the selector fallback of the candidate list plays no part, and a
// chart id without a panel is a mismatch.
bool WindowTradeMonitor::_chart_id_matches_symbol(int chart_id, const QString& symbol) {
  const QString sym = norm_symbol(symbol);
  if (sym.isEmpty() || chart_id <= 0) return false;
  ChartPanel* panel = _get_panel_by_chart_id(chart_id);
  if (panel == nullptr) return false;
  const QString shown = norm_symbol(panel->symbol());
  return !shown.isEmpty() && shown == sym;
}

// Searches from cheapest to dearest: the stored state under the tag, then an order list in memory,
// then a request to the proxy. Returns 0 when none of them gives a ticket.
std::int64_t WindowTradeMonitor::_resolve_pending_order_ticket(const QString& client_tag,
                                                               const std::optional<QString>& symbol,
                                                               const Json& current_orders, bool refresh_proxy) {
  const QString tag = client_tag.trimmed();
  const QString sym = norm_symbol(symbol.value_or(QString()));
  const Json& states = w.chart_trading()._pending_order_states;
  if (!tag.isEmpty() && states.is_object()) {
    const auto it = states.find(tag.toStdString());
    if (it != states.end() && it->is_object()) {
      const std::optional<double> t = trade_sync_number(it->value("order_ticket", Json()));
      // Values below 1 are passed over, so a stored 0 lets the search go on to the lists.
      if (t && *t >= 1) return static_cast<std::int64_t>(*t);
    }
  }
  // An empty array still counts as the caller's list; the live orders step in only when the
  // argument is no array.
  const Json& orders = current_orders.is_array() ? current_orders : _live_pending_orders;
  if (const std::int64_t found = find_pending_order_ticket(orders, tag, sym); found > 0) return found;
  // The proxy is asked only on request and only for a tagged order; a symbol alone is not enough.
  if (!refresh_proxy || tag.isEmpty()) return 0;
  WindowTradeAccounts& accounts = w.trade_accounts();
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  if (c.session.isEmpty() || c.host.isEmpty() || c.port <= 0) return 0;
  // The caller waits here for the reply, so refresh_proxy should be set only where such a wait is
  // acceptable.
  const ProxyCallResult r = accounts._proxy_pending_orders_list_blocking(c.host, c.port, c.session, sym);
  if (!r.ok) return 0;
  return find_pending_order_ticket(r.result, tag, sym);
}

}  // namespace orvanta
