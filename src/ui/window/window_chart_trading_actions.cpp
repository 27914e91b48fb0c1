// Actions chosen on the chart's position lines: full and partial closes,
// the stop moved to the entry, and the removal of a stop or target; and the
// registration of the chart's and the Pendings dock's requests.

#include <algorithm>
#include <cmath>

#include <QStatusBar>

#include "trading/money_management_rules.h"
#include "ui/trading/pending_orders_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/partial_close_worker.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Gives "no symbol" a single form: " eurusd " becomes "EURUSD", while an absent or blank text
// becomes nullopt. Callers can then test the optional alone.
std::optional<QString> clean_symbol(const std::optional<QString>& symbol) {
  if (!symbol) return std::nullopt;
  const QString s = symbol->trimmed().toUpper();
  if (s.isEmpty()) return std::nullopt;
  return s;
}

// The type is tested first because get<std::string> throws on a JSON value that is not a string.
std::optional<QString> row_symbol(const Json& row) {
  const Json& s = mm_member(row, "symbol");
  return s.is_string() ? clean_symbol(QString::fromStdString(s.get<std::string>())) : std::nullopt;
}

// Zero, negative, infinite and non-numeric values all read as absent. A "tp" of 0 in a position
// row therefore means that there is no target.
std::optional<double> positive_member(const Json& row, const char* key) {
  const std::optional<double> v = mm_real(mm_member(row, key));
  if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;
  return v;
}

// For messages only: %g drops trailing zeros, so 0.10 shows as 0.1, and it keeps six significant
// digits. The volume sent to the broker does not pass through here.
QString g_text(double v) { return QString::asprintf("%g", v); }

// Appends the origin of a request, as in "... [chart]"; a blank source leaves the text unchanged.
QString with_source(QString text, const QString& source) {
  const QString src = source.trimmed();
  if (!src.isEmpty()) text += QStringLiteral(" [") + src + QLatin1Char(']');
  return text;
}

// Ties a menu action to the whole percentage of the open volume that it closes. A new share needs
// only a new row in the table, as long as its action is in lower case.
struct PartialShare {
  const char* action;
  int percent;
};
constexpr PartialShare PARTIAL_SHARES[] = {{"close_5", 5},   {"close_10", 10}, {"close_20", 20}, {"close_25", 25},
                                           {"close_30", 30}, {"close_50", 50}, {"close_75", 75}};

// "RF only for positions in profit"; the U+200C joins the plural suffix
// without a space.
QString risk_free_needs_profit_notice() {
  return QString::fromUtf8("RF فقط برای موقعیت\u200cهای در سود مجاز است.");
}

}  // namespace


// Compares the action trimmed and in lower case, and each matching branch ends the call or is the
// last one. An unknown action falls through without any effect or message.
void WindowChartTrading::_on_trade_line_action(int, std::int64_t ticket, const QString& symbol_in,
                                               const QString& action_in) {
  const QString action = action_in.trimmed().toLower();
  const std::optional<QString> symbol = clean_symbol(symbol_in);
  WindowTradeMonitor& monitor = w.trade_monitor();
  if (action == QLatin1String("close")) {
    monitor._request_position_close(ticket, symbol, QStringLiteral("chart"));
    return;
  }
  for (const PartialShare& share : PARTIAL_SHARES) {
    if (action != QLatin1String(share.action)) continue;
    // The share is taken from the position's current volume, not from the volume it was opened
    // with. With 0.40 lots open, close_25 asks for 0.40 * 25 / 100 = 0.10 lots under the source
    // "chart-25%". A second close_25 on the remaining 0.30 would ask for 0.075 before quantizing.
    const auto [row, error] = monitor._find_open_position_snapshot(ticket, symbol, true);
    if (!row) return;
    const std::optional<double> volume = positive_member(*row, "volume");
    if (!volume) return;
    _request_position_close_volume(ticket, symbol, *volume * share.percent / 100.0,
                                   QStringLiteral("chart-%1%").arg(share.percent));
    return;
  }
  if (action == QLatin1String("rf")) {
    const auto [row, error] = monitor._find_open_position_snapshot(ticket, symbol, true);
    // A missing position or an unreadable profit gets the same notice as a losing position. The
    // 1e-9 margin keeps rounding noise around zero from counting as profit.
    const std::optional<double> profit = row ? mm_real(mm_member(*row, "profit")) : std::nullopt;
    if (profit && *profit > 1e-9) {
      _request_position_rf(ticket, symbol, QStringLiteral("chart"));
    } else {
      w.statusBar()->showMessage(risk_free_needs_profit_notice(), 5000);
    }
    return;
  }
  if (action == QLatin1String("cancel_tp") || action == QLatin1String("cancel_sl")) {
    monitor._cancel_position_level(ticket, symbol,
                                   action == QLatin1String("cancel_tp") ? QStringLiteral("tp") : QStringLiteral("sl"));
  }
}

// Closes part of a position: finds its row, fits the volume to a tradable size, then sends the
// close from a background worker. Each refusal on the way shows a status message and sends
// nothing, except for an invalid ticket or volume, which is dropped silently.
void WindowChartTrading::_request_position_close_volume(std::int64_t ticket, const std::optional<QString>& symbol_in,
                                                        double volume, const QString& source) {
  // Written as !(volume > 0) so that NaN is refused too; volume <= 0 would let it through.
  if (ticket <= 0 || !(volume > 0)) return;
  WindowTradeMonitor& monitor = w.trade_monitor();
  const auto [row, error] = monitor._find_open_position_snapshot(ticket, clean_symbol(symbol_in), true);
  if (!row) {
    w.statusBar()->showMessage(QStringLiteral("Cannot partially close position (ticket=%1): %2")
                                   .arg(ticket)
                                   .arg(error.isEmpty() ? QStringLiteral("position not found") : error),
                               9000);
    return;
  }
  std::optional<QString> symbol = clean_symbol(symbol_in);
  // The caller's symbol wins; the row's own is used only when the caller gave none.
  if (!symbol) symbol = row_symbol(*row);
  const double open_volume = mm_real(mm_member(*row, "volume")).value_or(0.0);
  std::optional<double> quantized;
  // The result stays empty unless the call assigns it, so the test below covers a failed call as
  // well as a size that cannot be traded.
  guarded([&] { quantized = monitor._quantize_partial_close_volume(symbol, open_volume, volume, std::nullopt); });
  if (!quantized || !(*quantized > 0)) {
    w.statusBar()->showMessage(QStringLiteral("Cannot quantize partial-close volume for ticket=%1.").arg(ticket),
                               9000);
    return;
  }
  // Quantizing can reach the whole position, and that goes out as a normal full close. If 0.005 of
  // an open 0.01 lots were quantized to 0.01, this branch would take it. The 1e-12 margin absorbs
  // floating-point error in the comparison.
  if (*quantized >= open_volume - 1e-12) {
    monitor._request_position_close(ticket, symbol, source);
    return;
  }
  WindowTradeAccounts& accounts = w.trade_accounts();
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  if (c.session.isEmpty() || c.host.isEmpty() || c.port <= 0) {
    w.statusBar()->showMessage(QStringLiteral("Cannot partially close position: not connected to a Trade Account."),
                               8000);
    return;
  }
  const double close_volume = *quantized;
  w.statusBar()->showMessage(
      QStringLiteral("Closing %1 lots from position (ticket=%2)...").arg(g_text(close_volume)).arg(ticket), 5000);

  // The broker's name of the symbol under the mapping read now, so that the
  // worker holds nothing of the window.
  const std::int64_t mapping_account = accounts._resolve_proxy_mapping_account_id();
  // Starts as the plain symbol, which remains in use if the mapping lookup fails. It is empty only
  // when neither the caller nor the row named a symbol.
  QString broker_symbol = symbol.value_or(QString());
  if (symbol) guarded([&] { broker_symbol = accounts._resolve_trade_symbol_for_account(*symbol, mapping_account); });

  auto* worker = new PartialCloseWorker(c.host, c.port, c.session, ticket, broker_symbol, close_volume);
  // The queued connection runs the handler in the window's thread, not in the worker's, so it may
  // touch the status bar and the trade tables. The volumes are captured as they were at the
  // request, because a poll may change the row before the answer comes. It is connected before the
  // worker starts so that no result is missed.
  QObject::connect(
      worker, &PartialCloseWorker::resultReady, &w,
      [this, ticket, open_volume, close_volume](bool ok, const QString&, const QString& err) {
        guarded([&] { _on_partial_close_result(ok, err, ticket, open_volume, close_volume); });
      },
      Qt::QueuedConnection);
  // If the worker cannot be started, the same close is made directly on this thread, which waits
  // for the answer. Both paths end in _on_partial_close_result, so the follow-up steps are the
  // same.
  if (!w.workers().start_background_worker(worker, QString())) {
    bool ok = false;
    QString result_json;
    QString err;
    PartialCloseWorker::close_now(c.host, c.port, c.session, ticket, broker_symbol, close_volume, ok, result_json,
                                   err);
    guarded([&] { _on_partial_close_result(ok, err, ticket, open_volume, close_volume); });
  }
}

// Runs once the answer to a partial close is known. The live trades window is refreshed on failure
// too; the volume hint and the extra polling follow only a success.
void WindowChartTrading::_on_partial_close_result(bool ok, const QString& error, std::int64_t ticket,
                                                  double old_volume, double volume) {
  WindowTradeMonitor& monitor = w.trade_monitor();
  guarded([&] { monitor._refresh_live_trades_window(); });
  if (!ok) {
    w.statusBar()->showMessage(QStringLiteral("Partial close failed (ticket=%1): %2")
                                   .arg(ticket)
                                   .arg(error.isEmpty() ? QStringLiteral("error") : error),
                               9000);
    return;
  }
  // The remaining volume is worked out locally: 0.40 open less 0.10 closed gives a hint of 0.30.
  // The lower bound of 0 keeps a rounding remainder from showing as a negative volume.
  guarded([&] { monitor._apply_local_position_volume_hint(ticket, std::max(0.0, old_volume - volume)); });
  guarded([&] { monitor._kick_trade_sync_burst(); });
  w.statusBar()->showMessage(
      QStringLiteral("Partial close sent (ticket=%1, volume=%2).").arg(ticket).arg(g_text(volume)), 7000);
}

// Moves the stop to the opening price and keeps the target. Profit is not tested here;
// _on_trade_line_action applies that rule before it calls.
void WindowChartTrading::_request_position_rf(std::int64_t ticket, const std::optional<QString>& symbol_in,
                                              const QString& source) {
  if (ticket <= 0) return;
  WindowTradeMonitor& monitor = w.trade_monitor();
  const auto [row, error] = monitor._find_open_position_snapshot(ticket, clean_symbol(symbol_in), true);
  if (!row) {
    w.statusBar()->showMessage(QStringLiteral("Cannot move stop to entry (ticket=%1): %2")
                                   .arg(ticket)
                                   .arg(error.isEmpty() ? QStringLiteral("position not found") : error),
                               9000);
    return;
  }
  // Without a valid opening price there is no level to move the stop to, so the request ends
  // without a message.
  const std::optional<double> entry = positive_member(*row, "price_open");
  if (!entry) return;
  std::optional<QString> symbol = clean_symbol(symbol_in);
  if (!symbol) symbol = row_symbol(*row);
  // The modify call takes both levels, so the current target is passed along with the new stop. It
  // is empty when the position has none.
  const std::optional<double> tp = positive_member(*row, "tp");
  if (!monitor._proxy_position_modify(ticket, symbol, *entry, tp)) {
    w.statusBar()->showMessage(QStringLiteral("Failed to move SL to entry (ticket=%1).").arg(ticket), 9000);
    return;
  }
  // The lines are redrawn only after the modify call has succeeded, so the chart does not show a
  // stop that was refused. The manager pointer is null until init_state has run.
  guarded([&] {
    if (_trade_rays != nullptr) {
      _trade_rays->refresh_position_lines(ticket, w.trade_accounts()._get_trade_monitor_account_key(), *entry, tp);
    }
  });
  guarded([&] { monitor._kick_trade_sync_burst(); });
  w.statusBar()->showMessage(with_source(QStringLiteral("SL moved to entry (ticket=%1).").arg(ticket), source), 7000);
}

void WindowChartTrading::_on_pending_order_set_requested(int, const QString& client_tag, double price) {
  // Refuses zero, negative and NaN prices before an order is requested.
  if (!(price > 0)) return;
  _request_place_pending_order_from_chart(client_tag, price);
}

void WindowChartTrading::_on_pending_order_cancel_requested(int, const QString& client_tag,
                                                            std::int64_t order_ticket, const QString& symbol) {
  // A blank symbol is handed on as absent rather than as an empty text. The client tag is only
  // trimmed, and its case is kept because it identifies the record.
  const QString sym = symbol.trimmed().toUpper();
  _request_pending_order_cancel(client_tag.trimmed(), order_ticket,
                                sym.isEmpty() ? std::nullopt : std::optional<QString>(sym), QStringLiteral("chart"));
}

void WindowChartTrading::_on_pending_order_line_action(int, const QString&, std::int64_t, const QString&,
                                                       const QString&) {}

// Binds operation names to the methods above and to the pending-order requests.
// QVariantList::value returns an invalid variant for a missing position, which converts to 0 or an
// empty text. A short argument list therefore arrives as ticket 0 or price 0, which the close, RF
// and set requests refuse.
void WindowChartTrading::_register_chart_action_operations(SafeDispatch& dispatch) {
  // Keeps an absent symbol apart from a given one, which toString alone would turn into an empty
  // text.
  const auto symbol_arg = [](const QVariant& v) -> std::optional<QString> {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString();
  };
  // Only a missing source becomes "chart"; one passed as an empty text stays empty. The size test
  // is needed because at() must not be called beyond the end.
  const auto source_arg = [](const QVariantList& a, int i) {
    return a.size() > i ? a.at(i).toString() : QStringLiteral("chart");
  };
  dispatch.add(QStringLiteral("_on_trade_line_action"), [this](const QVariantList& a) {
    _on_trade_line_action(a.value(0).toInt(), a.value(1).toLongLong(), a.value(2).toString(), a.value(3).toString());
  });
  dispatch.add(QStringLiteral("_on_pending_order_set_requested"), [this](const QVariantList& a) {
    _on_pending_order_set_requested(a.value(0).toInt(), a.value(1).toString(), a.value(2).toDouble());
  });
  dispatch.add(QStringLiteral("_on_pending_order_cancel_requested"), [this](const QVariantList& a) {
    _on_pending_order_cancel_requested(a.value(0).toInt(), a.value(1).toString(), a.value(2).toLongLong(),
                                       a.value(3).toString());
  });
  dispatch.add(QStringLiteral("_on_pending_order_line_action"), [this](const QVariantList& a) {
    _on_pending_order_line_action(a.value(0).toInt(), a.value(1).toString(), a.value(2).toLongLong(),
                                  a.value(3).toString(), a.value(4).toString());
  });
  dispatch.add(QStringLiteral("_request_position_close_volume"), [this, symbol_arg, source_arg](const QVariantList& a) {
    _request_position_close_volume(a.value(0).toLongLong(), symbol_arg(a.value(1)), a.value(2).toDouble(),
                                   source_arg(a, 3));
  });
  dispatch.add(QStringLiteral("_request_position_rf"), [this, symbol_arg, source_arg](const QVariantList& a) {
    _request_position_rf(a.value(0).toLongLong(), symbol_arg(a.value(1)), source_arg(a, 2));
  });
  dispatch.add(QStringLiteral("_request_pending_order_cancel"), [this, symbol_arg, source_arg](const QVariantList& a) {
    _request_pending_order_cancel(a.value(0).toString(), a.value(1).toLongLong(), symbol_arg(a.value(2)),
                                  source_arg(a, 3));
  });
  // The Pendings dock sends its row as a QVariant through _safe_call; it is turned back into JSON
  // here, before the request sees it. The cancel operation below does the same.
  dispatch.add(QStringLiteral("_request_pending_order_edit_from_panel"), [this](const QVariantList& a) {
    _request_pending_order_edit_from_panel(pending_row_from_variant(a.value(0)));
  });
  dispatch.add(QStringLiteral("_request_pending_order_cancel_from_panel"), [this](const QVariantList& a) {
    _request_pending_order_cancel_from_panel(pending_row_from_variant(a.value(0)));
  });
  dispatch.add(QStringLiteral("_request_place_pending_order_from_chart"), [this](const QVariantList& a) {
    _request_place_pending_order_from_chart(a.value(0).toString(), a.value(1).toDouble());
  });
  // The first value is a chart id here, whereas the line operations registered first take a
  // panel's place. The drawings state travels as JSON text.
  dispatch.add(QStringLiteral("_handle_pending_order_drawings_changed"), [this](const QVariantList& a) {
    _handle_pending_order_drawings_changed(a.value(0).toInt(), a.value(1).toString(), a.value(2).toString());
  });
}

}  // namespace orvanta
