// Chart trading: market orders from the trade bars, and the trade lines and
// money management of a position just opened.

#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include "storage/candle_store.h"
#include "trading/money_management_rules.h"
#include "trading/trade_order_rules.h"
#include "ui/window/main_window.h"
#include "ui/window/order_outcome_lookup.h"
#include "ui/window/order_worker.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

const Json& member(const Json& object, const char* key) { return mm_member(object, key); }

// Numbers, nulls and missing members come back as empty text, which the order checks below treat
// as not given.
QString text_member(const Json& object, const char* key) {
  const Json& v = member(object, key);
  return v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
}

// Accepts a number or numeric text: 0.1 and " 0.10 " both give 0.1. Text such as "abc" or "0,10"
// gives 0.0, which _on_trade_action_requested turns away with its lot size message.
double volume_of(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    return ok ? d : 0.0;
  }
  return 0.0;
}

// Tells "no level" from a number, but lets 0 and negative numbers through. Code that needs a real
// price has to test for > 0 itself, as the money management step does.
std::optional<double> level(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

}  // namespace

// Missing, unreadable or failing storage ends in the normalised form of an empty object, so the
// trade bar gets a complete state in each case and no exception leaves this method.
Json WindowChartTrading::_load_trade_ui_state(int chart_id) {
  try {
    const std::optional<Json> parsed = json_parse(w._store.get_state(_trade_ui_key(chart_id)));
    return _normalize_trade_ui_state(parsed ? *parsed : Json::object());
  } catch (...) {
    return _normalize_trade_ui_state(Json::object());
  }
}

// Normalised before writing as well as after reading, under the same key _load_trade_ui_state
// uses, so both sides agree on the form.
void WindowChartTrading::_on_trade_ui_changed(int chart_id, const Json& state) {
  if (!state.is_object()) return;
  try {
    w._store.set_state(_trade_ui_key(chart_id), QString::fromStdString(json_ordinary(_normalize_trade_ui_state(state))));
  } catch (...) {
    // A failing write keeps the bar as it is.
  }
}

// Takes a market order from the trade bar through the checks, then hands it to a worker. The
// answer comes back through _apply_order_result, which leads on to the lines and money management.
// A payload without a symbol, or with a side other than buy or sell, is dropped without a message;
// the other refusals are shown in the status bar.
void WindowChartTrading::_on_trade_action_requested(int chart_id, const Json& payload) {
  if (!payload.is_object()) return;
  WindowTradeAccounts& accounts = w.trade_accounts();
  auto say = [this](const QString& text, int ms) {
    guarded([&] { w.statusBar()->showMessage(text, ms); });
  };
  try {
    if (!accounts._selected_trade_account_can_trade()) {
      say(accounts._selected_trade_account_unavailable_message(), 8000);
      return;
    }
  } catch (...) {
  }
  const QString symbol = text_member(payload, "symbol").toUpper();
  const QString side = text_member(payload, "side").toLower();
  QString trade_type = text_member(payload, "trade_type").toLower();
  // A payload without a type counts as a market order. Limit and stop get their own refusal
  // further down, because they are placed with another tool.
  if (trade_type.isEmpty()) trade_type = QStringLiteral("market");
  const double volume = volume_of(member(payload, "volume"));
  if (symbol.isEmpty() || (side != QLatin1String("buy") && side != QLatin1String("sell"))) return;
  try {
    if (!accounts._selected_trade_account_can_trade_symbol(symbol)) {
      say(accounts._selected_trade_account_symbol_unavailable_message(symbol), 9000);
      return;
    }
  } catch (...) {
  }
  // Written as a negation so that NaN is refused too; volume <= 0 would be false for NaN and let
  // it pass.
  if (!(volume > 0)) {
    say(QStringLiteral("Invalid lot size. Please enter a value > 0."), 8000);
    return;
  }
  if (trade_type == QLatin1String("limit") || trade_type == QLatin1String("stop")) {
    say(QStringLiteral("Pending orders are now placed only with the Magic tool. Select Limit/Stop and use Magic on "
                       "the chart."),
        12000);
    return;
  }
  if (trade_type != QLatin1String("market")) {
    say(QStringLiteral("Unsupported trade type."), 9000);
    return;
  }

  const QString session = accounts._mt5_proxy_session.value_or(QString()).trimmed();
  const QString host = accounts._mt5_proxy_host.value_or(QString()).trimmed();
  const int port = accounts._mt5_proxy_port.value_or(0);
  // The account is fixed here, before the order is sent, and travels with the result. Lines and
  // registration then belong to the account the order was sent for, even if another one is
  // selected before the answer comes.
  std::optional<QString> account_key;
  try {
    account_key = accounts._get_trade_monitor_account_key();
  } catch (...) {
    account_key.reset();
  }
  std::int64_t mapping_id = 0;
  try {
    mapping_id = accounts._resolve_proxy_mapping_account_id();
  } catch (...) {
    mapping_id = 0;
  }
  if (session.isEmpty() || host.isEmpty() || port <= 0) {
    say(QStringLiteral("Not connected to a Trade Account. Select an account and wait for '-> Connected'."), 9000);
    return;
  }

  const QString comment = _trade_open_comment(QStringLiteral("classic"));
  say(QStringLiteral("Sending %1 %2 %3 ...").arg(side.toUpper(), _format_order_volume(volume), symbol), 6000);

  // A factory, when set, supplies all the broker calls. Otherwise they are built here from values
  // copied into the lambdas, so the worker thread reads no window fields.
  OrderCalls calls;
  if (_order_calls_factory) {
    calls = _order_calls_factory(host, port, session, mapping_id);
  } else {
    // The worker may finish after the window: it holds the maps, not the window.
    std::shared_ptr<RemoteSymbolMaps> maps = accounts._shared_symbol_maps();
    const std::int64_t acc = accounts._resolve_proxy_mapping_account_id(mapping_id);
    calls.create = [maps, acc, host, port, session](const QString& s, const QString& order_type, double v,
                                                    const QString& c) {
      return mapped_order_create_blocking(*maps, acc, host, port, session, s, order_type, v, std::nullopt,
                                          std::nullopt, std::nullopt, c);
    };
    calls.list_positions = [maps, acc, host, port, session](const QString& s) {
      return mapped_positions_list_blocking(*maps, acc, host, port, session, s);
    };
    // The list taken before the order and the one taken later use the same call, so their tickets
    // can be compared.
    calls.list_positions_before = calls.list_positions;
  }

  auto* worker = new OrderWorker(calls, symbol, side, volume, comment);
  // The pointer turns null once the window is destroyed, and it is tested before anything is
  // reached through this. Without it a late answer would touch a dead object.
  QPointer<MainWindow> win(&w);
  auto apply = [this, win, chart_id, symbol, side, volume, account_key](bool ok, const Json& result,
                                                                       const QString& error) {
    if (!win) return;
    guarded([&] { _apply_order_result(ok, result, error, chart_id, symbol, side, volume, account_key); });
  };
  QObject::connect(
      worker, &OrderWorker::resultReady, &w,
      [apply](bool ok, const QString& result_json, const QString& error) {
        // Text that doesn't parse to an object becomes an empty one, so _apply_order_result can
        // read members without checking the shape first.
        const std::optional<Json> parsed = json_parse(result_json.toStdString());
        apply(ok, parsed && parsed->is_object() ? *parsed : Json::object(), error);
      },
      Qt::QueuedConnection);
  // Stays false both when the registry refuses the worker and when starting it throws; either way
  // the order is run directly below.
  bool started = false;
  guarded([&] { started = w.workers().start_background_worker(worker, QString::fromLatin1(SLOT_ORDER_WORKER)); });
  if (!started) {
    // The signal is cut before the direct run so that one order can't be applied twice, once
    // through the connection and once through the apply call below. The worker was not taken over
    // by the registry, so it is deleted here, after its result has been copied out.
    QObject::disconnect(worker, nullptr, &w, nullptr);
    const auto [ok, result, error] = worker->run_now();
    delete worker;
    apply(ok, result, error);
  }
}

// Sorts the answer into three cases: no answer, refused and placed. Just the last one leads
// straight to lines and money management.
void WindowChartTrading::_apply_order_result(bool ok, const Json& result, const QString& error, int chart_id,
                                             const QString& symbol, const QString& side, double volume,
                                             const std::optional<QString>& account_key) {
  // Has to come before the plain failure test, since ok is false in both cases. An order without
  // an answer may still have been filled, and reporting it as failed could lead the user to send
  // it again.
  if (!ok && json_truthy(member(result, "_answer_missing"))) {
    _look_up_unanswered_order(result, error, chart_id, symbol, side, volume, account_key);
    return;
  }
  if (!ok) {
    guarded([&] {
      w.statusBar()->showMessage(QStringLiteral("Order failed: ") + (error.isEmpty() ? QStringLiteral("error") : error),
                                 12000);
    });
    return;
  }
  guarded([&] { w.statusBar()->showMessage(_order_sent_status_text(symbol, result), 12000); });
  _finish_order_open(chart_id, symbol, side, volume, result, account_key);
}

// Shared end of both ways to a placed order: the normal answer and a position found by the lookup.
// The setup waits for the next turn of the event loop, so it gets copies of its arguments, while
// the trade sync starts right away.
void WindowChartTrading::_finish_order_open(int chart_id, const QString& symbol, const QString& side, double volume,
                                            const Json& result, const std::optional<QString>& account_key) {
  QPointer<MainWindow> win(&w);
  const Json copy = result;
  QTimer::singleShot(0, &w, [this, win, chart_id, symbol, side, volume, copy, account_key] {
    if (!win) return;
    guarded([&] {
      _setup_trade_rays_after_open(chart_id, symbol, side, volume, copy, account_key, QStringLiteral("classic"));
    });
  });
  guarded([this] { w.trade_monitor()._kick_trade_sync_burst(); });
}

// Finds out whether an order without an answer was placed after all, by looking for a new position
// with its symbol, side and volume. A match continues in _finish_order_open as if the broker had
// answered; otherwise the user is told that the order was not placed.
void WindowChartTrading::_look_up_unanswered_order(const Json& marks, const QString& error, int chart_id,
                                                   const QString& symbol, const QString& side, double volume,
                                                   const std::optional<QString>& account_key) {
  const int waited_s = _unanswered_waited_s(marks);
  // A timeout of 0 keeps the message up until another one replaces it, as the lookup has no fixed
  // moment at which it ends.
  guarded([&] { w.statusBar()->showMessage(_order_no_answer_status_text(error, waited_s), 0); });
  const QString title = QStringLiteral("Order not placed (%1): ").arg(symbol);
  if (!json_truthy(member(marks, "_before_ok"))) {
    // Without the list from before, no position can be told to be this one.
    guarded([&] {
      w.statusBar()->showMessage(
          QStringLiteral("Order outcome unknown (%1): ").arg(symbol) + _order_no_baseline_reason(error), 30000);
    });
    guarded([this] { w.trade_monitor()._kick_trade_sync_burst(); });
    return;
  }
  // The tickets from before the order are what separates the new position from older ones with the
  // same symbol, side and volume. If tickets 11 and 12 were open before, a matching row with 13
  // can be this order, but one with 12 can't.
  OrderOutcomeQuery query;
  query.symbol = symbol;
  query.side = side;
  query.volume = volume;
  query.kind = QStringLiteral("classic");
  query.before_tickets = _unanswered_before_tickets(marks);
  query.timeout_ms = _unanswered_lookup_ms;
  QPointer<MainWindow> win(&w);
  // Rounded up to whole seconds for the message: 4500 ms gives 5499 / 1000 = 5, while 4000 ms
  // stays 4. Plain division would show 0 for a timeout under a second.
  const int lookup_s = (query.timeout_ms + 999) / 1000;
  OrderOutcomeLookup::start(
      w, query,
      [this, win, chart_id, symbol, side, volume, account_key](const Json& row) {
        if (!win) return;
        guarded([&] {
          // There is no broker answer to start from, so the result is filled from the position row
          // alone. Ticket, entry price and levels are later read from it just as from a normal
          // result.
          const Json result = _complete_order_result(Json::object(), row);
          w.statusBar()->showMessage(
              QStringLiteral("Order placed (%1) ticket=%2; found in the positions after no answer from the broker")
                  .arg(symbol)
                  .arg(_order_result_position_ticket(result)),
              15000);
          _finish_order_open(chart_id, symbol, side, volume, result, account_key);
        });
      },
      [this, win, title, error, symbol, lookup_s] {
        if (!win) return;
        guarded([&] {
          w.statusBar()->showMessage(title + _order_not_placed_reason(error, symbol, lookup_s), 30000);
        });
      });
}

// Needs a chart, a symbol, a valid side, a ticket and a positive entry price; if one is missing it
// returns without a message and the position gets no lines or registration from here. Stop loss
// and take profit are optional.
void WindowChartTrading::_setup_trade_rays_after_open(int chart_id, const QString& symbol_in, const QString& side_in,
                                                      double volume, const Json& result,
                                                      const std::optional<QString>& account_key,
                                                      const QString& open_kind) {
  const QString symbol = symbol_in.trimmed().toUpper();
  const QString side = side_in.trimmed().toLower();
  const std::int64_t ticket = _order_result_position_ticket(result);
  const std::optional<double> entry = _order_result_entry_price(result);
  if (chart_id <= 0 || symbol.isEmpty() || (side != QLatin1String("buy") && side != QLatin1String("sell")) ||
      ticket <= 0 || !entry || *entry <= 0) {
    return;
  }
  if (!_trade_rays) _trade_rays = new TradeRaysManager(&w);
  const std::optional<double> sl = level(member(result, "sl"));
  const std::optional<double> tp = level(member(result, "tp"));
  const QString kind = open_kind.trimmed().toLower();
  const QString comment = text_member(result, "comment");
  const Json& time_value = member(result, "time");
  // An open time that is missing or not a number is passed on as 0.
  const std::int64_t open_time = time_value.is_number() ? static_cast<std::int64_t>(time_value.get<double>()) : 0;
  QPointer<MainWindow> win(&w);
  // Captures the locals by value, since they are gone when the timer fires. The window pointer is
  // tested again because the window may close between the two event loop turns.
  QTimer::singleShot(0, &w, [=, this] {
    if (!win) return;
    // Three independent steps: one failing leaves the others.
    guarded([&] {
      if (const std::optional<Json> row = _local_open_position_row(symbol, side, volume, result)) {
        w.trade_monitor()._apply_local_position_open_hint(*row);
      }
    });
    guarded([&] {
      if (_trade_rays) {
        _trade_rays->create_lines_for_position(chart_id, symbol, ticket, *entry, sl, tp, side, volume, account_key);
      }
    });
    guarded([&] {
      // Money management is set up just for positions with a stop loss. Without one, or with 0,
      // the position still has its hint and its chart lines from the two steps above.
      if (!sl || *sl <= 0) return;
      PositionManagement::Registration r;
      r.chart_id = chart_id;
      r.symbol = symbol;
      r.side = side;
      r.volume = volume;
      r.ticket = ticket;
      r.entry = *entry;
      r.sl = *sl;
      // A take profit of 0 is left unset in the registration, so it isn't taken for a price level.
      if (tp && *tp > 0) r.tp = *tp;
      r.account_key = account_key;
      if (!kind.isEmpty()) r.open_trade_kind = kind;
      if (!comment.isEmpty()) r.comment = comment;
      r.open_time = open_time;
      r.discovered_via = QStringLiteral("open");
      PositionManagement& mm = position_management();
      mm._mm_register_position(r);
      const QString uid = _mm_position_uid(account_key.value_or(QString()), ticket);
      // Registering may leave no state behind for this position. Follow-up actions are scheduled
      // only when there is one for them to work on.
      if (mm.states().count(uid) == 0) return;
      // Positions opened with the magic or parallel kind get later follow-ups than the others. An
      // order from the trade bar arrives as "classic" and so uses 650, 1800 and 3400.
      const bool tool = kind == QLatin1String("magic") || kind == QLatin1String("parallel");
      mm._mm_schedule_post_open_actions(uid, tool ? std::vector<int>{1100, 2600, 4600}
                                                  : std::vector<int>{650, 1800, 3400});
    });
  });
}

// Makes the two trade bar handlers callable by name. A missing argument reads as chart id 0 or a
// null Json, and both handlers return at once on a payload that isn't an object.
void WindowChartTrading::_register_order_operations(SafeDispatch& dispatch) {
  dispatch.add(QStringLiteral("_on_trade_ui_changed"), [this](const QVariantList& a) {
    _on_trade_ui_changed(a.value(0).toInt(), a.value(1).value<Json>());
  });
  dispatch.add(QStringLiteral("_on_trade_action_requested"), [this](const QVariantList& a) {
    _on_trade_action_requested(a.value(0).toInt(), a.value(1).value<Json>());
  });
}

}  // namespace orvanta
