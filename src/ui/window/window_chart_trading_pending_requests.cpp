// The Pendings dock's Edit and Delete requests, the chart's SET request and
// the hand-over of a chart's pending-order lines to the pending-order logic.
// The edit works on a copy of the order's record and stores it only once the
// broker accepted the change.

#include <cmath>

#include <QDateTime>
#include <QStatusBar>

#include "core/prompt.h"
#include "trading/money_management_rules.h"
#include "trading/pending_order_state.h"
#include "trading/trade_order_rules.h"
#include "ui/trading/pending_edit_dialog.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

const Json& member(const Json& object, const char* key) { return mm_member(object, key); }

// Other types read as empty text, which the callers below take as the sign to try their next
// source.
QString text_member(const Json& object, const char* key) {
  const Json& v = member(object, key);
  return v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
}

// Brings a level to one form, a number or null, so later steps need only test for null.
Json level_json(const Json& v) {
  const std::optional<double> level = _pending_order_norm_level(v);
  return level ? Json(*level) : Json(nullptr);
}

// A 0 in "ticket" doesn't end the search: a row with ticket 0 and order 123 gives 123. A negative
// number is returned as it is, and both panel requests then turn it down.
std::int64_t row_ticket(const Json& row) {
  for (const char* key : {"ticket", "order"}) {
    if (const std::optional<std::int64_t> t = mm_whole(member(row, key)); t && *t != 0) return *t;
  }
  return 0;
}

// Upper case, because the symbols of stored records are raised the same way before they are
// compared.
QString row_symbol(const Json& row) { return text_member(row, "symbol").toUpper(); }

// The 0 stands for no usable volume, and the edit tests for it before it fills or compares
// volumes.
double positive_or_zero(const Json& v) {
  const std::optional<double> d = mm_real(v);
  return d && std::isfinite(*d) && *d > 0 ? *d : 0.0;
}

// The first of the row's prices that is a real level.
Json row_price(const Json& row) {
  for (const char* key : {"price_open", "price_current", "price"}) {
    if (const Json level = level_json(member(row, key)); !level.is_null()) return level;
  }
  return Json(nullptr);
}

}  // namespace

// The callback lets the dialog centre itself on the main window. An empty result ends the edit
// before anything is looked up or sent.
std::optional<Json> WindowChartTrading::_pending_edit_dialog(const Json& order_data) {
  return orvanta::_pending_edit_dialog(order_data, &w, [this](QWidget* d) { w.docks()._center_on_main(d); });
}

// Finds the order's record by tag, merges the typed levels into a copy, and then either modifies
// the order or replaces it with one of a new volume. The calls to the broker block, and this
// method passes the edited record on only after one of them reports success.
void WindowChartTrading::_request_pending_order_edit_from_panel(const Json& row) {
  const std::int64_t ticket = row_ticket(row);
  const QString symbol = row_symbol(row);
  if (ticket <= 0 || symbol.isEmpty()) return;
  const std::optional<Json> edited = _pending_edit_dialog(row);
  if (!edited) return;

  // The connection is read after the dialog has returned, so it is the one in force when the
  // change is sent.
  WindowTradeAccounts& accounts = w.trade_accounts();
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  if (c.host.isEmpty() || c.session.isEmpty() || c.port <= 0) {
    w.statusBar()->showMessage(QStringLiteral("Cannot modify pending order: not connected to a Trade Account."), 9000);
    return;
  }
  const std::int64_t mapping_account = accounts._resolve_proxy_mapping_account_id();

  QString tag = text_member(row, "client_tag");
  // A row without a tag is matched by ticket, or by symbol alone when the stored record has no
  // ticket yet. The search ends at the first hit.
  if (tag.isEmpty() && _pending_order_states.is_object()) {
    for (auto it = _pending_order_states.begin(); it != _pending_order_states.end(); ++it) {
      if (!it->is_object()) continue;
      const std::int64_t t = mm_whole(member(*it, "order_ticket")).value_or(0);
      if (t == ticket || (t <= 0 && text_member(*it, "symbol").toUpper() == symbol)) {
        tag = QString::fromStdString(it.key());
        break;
      }
    }
  }
  // With no record found the tag is made from the ticket: 123 gives "mt5-order-123".
  if (tag.isEmpty()) tag = QStringLiteral("mt5-order-%1").arg(ticket);
  const std::string key = tag.toStdString();

  Json record = Json::object();
  // The contains test comes first because indexing a missing key on a mutable JSON object would
  // insert a null entry into the states.
  if (_pending_order_states.is_object() && _pending_order_states.contains(key) && _pending_order_states[key].is_object()) {
    record = _pending_order_states[key];
  }
  QString kind = text_member(record, "order_kind");
  if (kind.isEmpty()) kind = _normalize_pending_order_type_name(row);
  QString side = text_member(record, "side").toLower();
  // A side that is missing or unknown is read from the start of the order kind, so a kind
  // beginning with "buy" gives "buy"; any other beginning leaves it empty.
  if (side != QLatin1String("buy") && side != QLatin1String("sell")) {
    const QString k = kind.toLower();
    side = k.startsWith(QLatin1String("buy"))    ? QStringLiteral("buy")
           : k.startsWith(QLatin1String("sell")) ? QStringLiteral("sell")
                                                 : QString();
  }
  double old_volume = positive_or_zero(member(record, "volume"));
  if (old_volume <= 0) old_volume = std::max(0.0, _pending_order_row_volume(row));
  // Must be read before the new stop is written into the record. The test is for the key and not
  // for null: a stored null means the order is known to have no stop, so the row isn't asked. A
  // null price, by contrast, does fall back to the row.
  const Json old_sl = level_json(record.contains("sl") ? record["sl"] : member(row, "sl"));
  Json old_price = level_json(member(record, "price"));
  if (old_price.is_null()) old_price = row_price(row);

  // Typed levels go out with the symbol's digits, as every computed one.
  Json digits = _pending_record_digits(record, symbol);
  if (digits.is_null()) digits = _digits_of(row);
  Json new_price = _level_to_digits(level_json(member(*edited, "price")), digits);
  // An order can't go without a price, so a cleared price field keeps the old one, while a cleared
  // stop or target stays null.
  if (new_price.is_null()) new_price = old_price;
  const Json new_sl = _level_to_digits(level_json(member(*edited, "sl")), digits);
  const Json new_tp = _level_to_digits(level_json(member(*edited, "tp")), digits);
  // On a modify a cleared level goes as 0, which removes it at the broker.
  const double sl_send = new_sl.is_null() ? 0.0 : new_sl.get<double>();
  const double tp_send = new_tp.is_null() ? 0.0 : new_tp.get<double>();

  const WindowTradeMonitor& monitor = w.trade_monitor();
  const std::int64_t now_ms = monitor._now_ms ? monitor._now_ms() : QDateTime::currentMSecsSinceEpoch();
  record["client_tag"] = key;
  if (!member(record, "chart_id").is_number()) record["chart_id"] = 0;
  record["symbol"] = symbol.toStdString();
  record["side"] = side.toStdString();
  if (old_volume > 0) record["volume"] = old_volume;
  // Filled only when the record has none, so a volume already noted for the broker's side survives
  // the edit.
  if (member(record, "broker_volume").is_null()) {
    record["broker_volume"] = old_volume > 0 ? Json(old_volume) : Json(nullptr);
  }
  record["trade_type"] = text_member(record, "trade_type").toLower().toStdString();
  record["order_kind"] = kind.toStdString();
  record["price"] = new_price;
  record["sl"] = new_sl;
  record["tp"] = new_tp;
  // The key comes from the record, then the row, then the account now selected in the trade
  // monitor; the comment below follows a similar chain with a default at its end.
  QString account_key = text_member(record, "account_key");
  if (account_key.isEmpty()) account_key = text_member(row, "account_key");
  if (account_key.isEmpty()) {
    guarded([&] { account_key = accounts._get_trade_monitor_account_key().value_or(QString()); });
  }
  record["account_key"] = account_key.isEmpty() ? Json(nullptr) : Json(account_key.toStdString());
  QString comment = text_member(record, "comment");
  if (comment.isEmpty()) comment = text_member(row, "comment");
  if (comment.isEmpty()) comment = _trade_open_comment(QStringLiteral("classic"));
  record["comment"] = comment.toStdString();
  record["state"] = "placed";
  record["order_ticket"] = ticket;
  record["book_authoritative"] = true;
  record["last_seen_ms"] = now_ms;
  record["missing_since_ms"] = 0;

  const bool sl_changed = !_pending_order_drag_values_match(old_sl, new_sl);
  Json resized = record;
  double new_volume = 0.0;
  // Only a changed stop that still exists leads to a new volume. Otherwise new_volume stays 0,
  // which rules out the replacement below.
  if (sl_changed && !new_sl.is_null() && !new_price.is_null()) {
    resized = _pending_order_recalculate_volume_for_sl(record, new_sl, new_price.get<double>(), mapping_account);
    new_volume = positive_or_zero(member(resized, "volume"));
  }
  // The modify call carries no volume, so a new size needs a replacement order. A difference too
  // small to count keeps the order and its volume, and only its levels are changed.
  const bool replace = sl_changed && !new_sl.is_null() && new_volume > 0 && old_volume > 0 &&
                       _pending_order_volume_changed_enough(old_volume, new_volume, resized);

  std::int64_t result_ticket = ticket;
  ProxyCallResult result;
  if (replace) {
    result = _pending_order_replace_with_volume(c.host, c.port, c.session, resized, ticket, symbol,
                                                new_price.get<double>(), new_sl, new_tp, mapping_account);
    if (result.ok) {
      record = resized;
      // The replacement has a ticket of its own. The first positive number among these fields is
      // taken; if none is there, the old ticket stays.
      for (const char* k : {"_replacement_order", "order", "ticket"}) {
        if (const std::optional<std::int64_t> t = mm_whole(member(result.result, k)); t && *t > 0) {
          result_ticket = *t;
          break;
        }
      }
      record["broker_volume"] = new_volume;
    }
  } else {
    // Without any known price the argument stays empty, and no 0 is sent as a price.
    const std::optional<double> price_send =
        new_price.is_null() ? std::nullopt : std::optional<double>(new_price.get<double>());
    result = accounts._proxy_pending_order_modify_blocking(c.host, c.port, c.session, ticket, symbol, price_send,
                                                           sl_send, tp_send, mapping_account);
  }
  if (!result.ok) {
    w.statusBar()->showMessage(QStringLiteral("Pending order modify failed (ticket=%1): %2")
                                   .arg(ticket)
                                   .arg(result.error.isEmpty() ? QStringLiteral("error") : result.error),
                               12000);
    return;
  }
  // Written again because the record may just have been swapped for the re-sized one; this puts in
  // the levels that were sent and the ticket now valid.
  record["price"] = new_price;
  record["sl"] = new_sl;
  record["tp"] = new_tp;
  record["order_ticket"] = result_ticket;
  record["state"] = "placed";
  record["ignore_until_ms"] = now_ms + 1200;
  // The edited copy leaves this method only here, after the broker's success. The calls after it
  // ask the trade monitor to refresh.
  guarded([&] { _pending_order_repaint_book_meta(tag, record, 0, true); });
  WindowTradeMonitor& live = w.trade_monitor();
  guarded([&] { live._kick_trade_sync_burst(); });
  guarded([&] { live._schedule_live_trades_poll(true); });
  w.statusBar()->showMessage(QStringLiteral("Pending order updated (ticket=%1).").arg(result_ticket), 9000);
}

// Nothing is sent without an explicit Yes, and No is the default button. The tag may be empty, so
// the ticket and symbol go along to identify the order.
void WindowChartTrading::_request_pending_order_cancel_from_panel(const Json& row) {
  const std::int64_t ticket = row_ticket(row);
  const QString symbol = row_symbol(row);
  if (ticket <= 0 || symbol.isEmpty()) return;
  const PromptButton answer =
      prompt().question(&w, QStringLiteral("Delete Pending Order"),
                        QStringLiteral("Delete pending order #%1 on %2?").arg(ticket).arg(symbol),
                        PromptButton::Yes | PromptButton::No, PromptButton::No);
  if (answer != PromptButton::Yes) return;
  _request_pending_order_cancel(text_member(row, "client_tag"), ticket, symbol, QStringLiteral("panel"));
}

// Both arguments are ignored, and the request ends in a status message.
void WindowChartTrading::_request_place_pending_order_from_chart(const QString&, double) {
  w.statusBar()->showMessage(
      QStringLiteral("Chart SET controls for pending orders are disabled. Use the Magic tool to place pending orders."),
      12000);
}

// Empty or unreadable text leaves the payload null, and the call is still made, so the receiver
// has to cope with null. A failed account lookup likewise passes on no key.
void WindowChartTrading::_handle_pending_order_drawings_changed(int chart_id, const QString& symbol,
                                                                const QString& state_json) {
  std::optional<QString> account_key;
  try {
    account_key = w.trade_accounts()._get_trade_monitor_account_key();
  } catch (...) {
    account_key.reset();
  }
  Json payload;
  if (!state_json.trimmed().isEmpty()) {
    if (std::optional<Json> parsed = json_parse(state_json.toStdString())) payload = std::move(*parsed);
  }
  _process_pending_order_drawings_payload(chart_id, symbol, payload, account_key);
}

}  // namespace orvanta
