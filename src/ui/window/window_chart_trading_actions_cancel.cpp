// The cancel of one pending order, from its chart line or the Pendings dock:
// a record without a ticket is forgotten locally, a placed one is cancelled
// on a worker and its records, line and book row go once the broker agrees
// (or no longer knows the order).

#include <QStatusBar>

#include "trading/money_management_rules.h"
#include "trading/pending_order_state.h"
#include "ui/window/main_window.h"
#include "ui/window/pending_cancel_worker.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// A value that isn't a string reads as an empty QString, so callers test isEmpty() and need no
// separate check for a missing member, a null or a number.
QString text_member(const Json& object, const char* key) {
  const Json& v = mm_member(object, key);
  return v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
}

// A ticket that can't be read as a whole number becomes 0. Tickets start at 1 in this code, so 0
// or less means the broker's number is not known yet.
std::int64_t record_ticket(const Json& record) { return mm_whole(mm_member(record, "order_ticket")).value_or(0); }

}  // namespace

// Control takes one of two paths. With no ticket to be found, the record is dropped here and the
// broker is not called. With a ticket, a worker sends the cancel and _on_pending_cancel_result
// cleans up, so until the broker has answered the record, its line and its book row stay in place.
void WindowChartTrading::_request_pending_order_cancel(const QString& client_tag_in, std::int64_t order_ticket,
                                                       const std::optional<QString>& symbol_in,
                                                       const QString& source) {
  const QString tag = client_tag_in.trimmed();
  const std::string key = tag.toStdString();
  Json state;
  // Works on a copy of the record. An unknown tag leaves it a null Json, and the account and
  // symbol then come from the fallbacks below.
  if (!tag.isEmpty() && _pending_order_states.is_object()) {
    const auto it = _pending_order_states.find(key);
    if (it != _pending_order_states.end() && it->is_object()) state = *it;
  }
  // The account stored with the order wins over the one the monitor reports now, because the chart
  // line to be removed is looked up with this key. If the fallback throws, the key stays empty.
  std::optional<QString> account_key;
  if (const QString own = text_member(state, "account_key"); !own.isEmpty()) {
    account_key = own;
  } else {
    guarded([&] { account_key = w.trade_accounts()._get_trade_monitor_account_key(); });
  }
  // The caller's symbol comes first, the record's second. Upper case matters here: the result
  // handler compares this text with the upper-cased symbol of each record.
  QString symbol = symbol_in.value_or(QString()).trimmed().toUpper();
  if (symbol.isEmpty()) symbol = text_member(state, "symbol").toUpper();
  const std::optional<QString> symbol_opt = symbol.isEmpty() ? std::nullopt : std::optional<QString>(symbol);

  WindowTradeMonitor& monitor = w.trade_monitor();
  std::int64_t ticket = order_ticket;
  if (ticket <= 0) {
    // The record may have been stored before its ticket was known, so the live book rows are
    // searched by tag and symbol. A ticket found this way is written back into the record, where
    // the ticket match in _on_pending_cancel_result can then find it.
    guarded([&] { ticket = monitor._resolve_pending_order_ticket(tag, symbol_opt, monitor._live_pending_orders, true); });
    if (ticket > 0 && !tag.isEmpty() && _pending_order_states.contains(key) && _pending_order_states[key].is_object()) {
      _pending_order_states[key]["order_ticket"] = ticket;
    }
  }
  // Still no ticket after the search: the order is treated as a local draft. Line, record and
  // panel row go at once, and the return keeps the broker call below from being made with ticket
  // 0.
  if (ticket <= 0) {
    guarded([&] {
      if (_trade_rays != nullptr) _trade_rays->remove_pending_order_line(tag, 0, account_key);
    });
    if (!tag.isEmpty()) _pending_order_states.erase(key);
    guarded([this] { _refresh_pending_orders_window(); });
    QString text = QStringLiteral("Pending-order draft canceled.");
    if (!source.trimmed().isEmpty()) text += QStringLiteral(" [") + source.trimmed() + QLatin1Char(']');
    w.statusBar()->showMessage(text, 6000);
    return;
  }

  WindowTradeAccounts& accounts = w.trade_accounts();
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  if (c.session.isEmpty() || c.host.isEmpty() || c.port <= 0) {
    w.statusBar()->showMessage(QStringLiteral("Cannot cancel pending order: not connected to a Trade Account."), 8000);
    return;
  }
  w.statusBar()->showMessage(QStringLiteral("Canceling pending order (ticket=%1)...").arg(ticket), 5000);

  const std::int64_t mapping_account = accounts._resolve_proxy_mapping_account_id();
  // Starts as the chart symbol so that a failing lookup still leaves a usable name. The broker's
  // name goes to the worker, while the result handler gets the plain symbol, since that is what
  // the records hold.
  QString broker_symbol = symbol;
  if (!symbol.isEmpty()) {
    guarded([&] { broker_symbol = accounts._resolve_trade_symbol_for_account(symbol, mapping_account); });
  }
  auto* worker = new PendingCancelWorker(c.host, c.port, c.session, ticket, broker_symbol);
  // The queued connection runs the handler in the window's thread, where records and widgets may
  // be touched. The captures are copies because this method has returned long before the answer
  // arrives.
  QObject::connect(
      worker, &PendingCancelWorker::resultReady, &w,
      [this, tag, ticket, symbol, account_key](bool ok, const QString&, const QString& error) {
        guarded([&] { _on_pending_cancel_result(ok, error, tag, ticket, symbol, account_key); });
      },
      Qt::QueuedConnection);
  // If no worker could be started, the cancel runs inside this call, which blocks until it
  // returns. Both ways end in the same result handler.
  if (!w.workers().start_background_worker(worker, QString())) {
    bool ok = false;
    QString result_json;
    QString error;
    PendingCancelWorker::cancel_now(c.host, c.port, c.session, ticket, broker_symbol, ok, result_json, error);
    guarded([&] { _on_pending_cancel_result(ok, error, tag, ticket, symbol, account_key); });
  }
}

// A failed cancel changes nothing but the status bar, so the order can be cancelled again. On
// success the line goes first, then the records, then the book rows, and the panel is redrawn
// after all of them.
void WindowChartTrading::_on_pending_cancel_result(bool ok, const QString& error, const QString& client_tag,
                                                   std::int64_t ticket, const QString& symbol,
                                                   const std::optional<QString>& account_key) {
  // An order the broker no longer knows is gone already.
  const bool done = ok || error.contains(QLatin1String("not found"), Qt::CaseInsensitive);
  if (!done) {
    w.statusBar()->showMessage(QStringLiteral("Pending-order cancel failed (ticket=%1): %2")
                                   .arg(ticket)
                                   .arg(error.isEmpty() ? QStringLiteral("error") : error),
                               9000);
    return;
  }
  guarded([&] {
    if (_trade_rays != nullptr) _trade_rays->remove_pending_order_line(client_tag, ticket, account_key);
  });
  if (!client_tag.isEmpty()) _pending_order_states.erase(client_tag.toStdString());
  // The tag alone is not enough, as the same order can sit under another key. For ticket 501 on
  // EURUSD, this pass drops a record with ticket 501 under any tag and EURUSD records that have no
  // ticket; a record with ticket 502 stays.
  if (_pending_order_states.is_object()) {
    Json kept = Json::object();
    for (auto it = _pending_order_states.begin(); it != _pending_order_states.end(); ++it) {
      const std::int64_t t = it->is_object() ? record_ticket(*it) : 0;
      const bool same_order = t == ticket;
      const bool ticketless_same_symbol =
          t <= 0 && !symbol.isEmpty() && it->is_object() && text_member(*it, "symbol").toUpper() == symbol;
      if (!same_order && !ticketless_same_symbol) kept[it.key()] = *it;
    }
    _pending_order_states = std::move(kept);
  }
  WindowTradeMonitor& monitor = w.trade_monitor();
  if (monitor._live_pending_orders.is_array()) {
    // The monitor's row is taken out by hand so the panel refresh below doesn't have to wait for
    // the next poll to lose it.
    Json rows = Json::array();
    for (const Json& row : monitor._live_pending_orders) {
      if (_pending_order_row_ticket(row) != ticket) rows.push_back(row);
    }
    monitor._live_pending_orders = std::move(rows);
  }
  guarded([this] { _refresh_pending_orders_window(); });
  // The local removal is then checked against the broker's own list by a fresh sync and poll.
  guarded([&] { monitor._kick_trade_sync_burst(); });
  guarded([&] { monitor._schedule_live_trades_poll(true); });
  w.statusBar()->showMessage(QStringLiteral("Pending order canceled (ticket=%1).").arg(ticket), 7000);
}

}  // namespace orvanta
