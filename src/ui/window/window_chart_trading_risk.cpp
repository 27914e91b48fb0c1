// Chart trading: risk-sized orders of the Magic and Parallel tools. The
// preparation blocks the GUI thread on the account's price, symbol and cost
// calls; a market order then runs on a worker, a Magic pending order is sent
// at once and kept as a placed pending-order record.

#include <algorithm>
#include <cmath>
#include <exception>

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include "trading/money_management_rules.h"
#include "trading/pending_order_state.h"
#include "trading/risk_order_rules.h"
#include "trading/trade_order_rules.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/order_outcome_lookup.h"
#include "ui/window/order_worker.h"
#include "ui/window/risk_order_worker.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Keeps a message from ending in nothing when a failed call gave no text.
QString error_text(const QString& e) { return e.isEmpty() ? QStringLiteral("error") : e; }

QString money(double v) { return QString::number(v, 'f', 2); }

// A result field as the status line writes it.
QString field_text(const Json& v) {
  // Strings lose their JSON quotes and a whole real loses its decimals, so 10009.0 reads "10009".
  // The limit of 9e15 stays below 2 to the power 53, up to which a double holds every whole number
  // exactly.
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_number_integer()) return QString::fromStdString(v.dump());
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', 17);
  }
  return QString::fromStdString(v.dump());
}

// Anything other than "parallel" counts as Magic, the same split the trade method makes.
QString source_title(const QString& source) {
  return source == QLatin1String("parallel") ? QStringLiteral("Parallel") : QStringLiteral("Magic");
}

// Unreadable, infinite or NaN arguments become 0, and a stop of 0 then ends the trade at its first
// check.
double real_arg(const QVariant& v) {
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok && std::isfinite(d) ? d : 0.0;
}

}  // namespace

// Passes the request on with stop and entry in the other order, as the trade method takes the stop
// first. An empty type means a market order.
void WindowChartTrading::_on_magic_trade_requested(int place, double entry, double stop, const QString& order_type) {
  QString type = order_type.trimmed().toLower();
  if (type.isEmpty()) type = QStringLiteral("market");
  QPointer<MainWindow> win(&w);
  // The view's signal returns before any blocking call starts.
  QTimer::singleShot(0, &w, [this, win, place, entry, stop, type] {
    // The window may have gone by the time the timer fires, so it is tested before any member is
    // touched.
    if (!win) return;
    try {
      _execute_risk_trade_from_chart(place, QStringLiteral("magic"), stop, entry, type);
    } catch (const std::exception& e) {
      guarded([&] { w.statusBar()->showMessage(QStringLiteral("Magic trade failed: ") + QString::fromUtf8(e.what()), 12000); });
    } catch (...) {
      guarded([&] { w.statusBar()->showMessage(QStringLiteral("Magic trade failed: error"), 12000); });
    }
  });
}

// Deferred like the Magic request, but with no entry and a fixed market type: the position is to
// open at the current price.
void WindowChartTrading::_on_parallel_trade_requested(int place, double stop) {
  QPointer<MainWindow> win(&w);
  QTimer::singleShot(0, &w, [this, win, place, stop] {
    if (!win) return;
    try {
      _execute_risk_trade_from_chart(place, QStringLiteral("parallel"), stop, std::nullopt,
                                     QStringLiteral("market"));
    } catch (const std::exception& e) {
      guarded([&] {
        w.statusBar()->showMessage(QStringLiteral("Parallel trade failed: ") + QString::fromUtf8(e.what()), 12000);
      });
    } catch (...) {
      guarded([&] { w.statusBar()->showMessage(QStringLiteral("Parallel trade failed: error"), 12000); });
    }
  });
}

// Checks run from cheap to costly: arguments, account, panel, symbol and connection come before
// the first blocking call. The fetched prices, figures and risk amount then go into one plan,
// which supplies side, volume and prices. A market plan is handed to a worker and the method
// returns; a pending plan is sent from here. Each failed check returns before an order goes out.
void WindowChartTrading::_execute_risk_trade_from_chart(int place, const QString& source_in, double stop,
                                                        std::optional<double> entry_in,
                                                        const QString& requested_type) {
  const QString source = source_in.trimmed().toLower() == QLatin1String("parallel") ? QStringLiteral("parallel")
                                                                                    : QStringLiteral("magic");
  QString order_type = requested_type.trimmed().toLower();
  if (order_type != QLatin1String("limit") && order_type != QLatin1String("stop")) {
    order_type = QStringLiteral("market");
  }
  // Parallel has no pending form, so a limit or stop request from it is overruled here.
  if (source == QLatin1String("parallel")) order_type = QStringLiteral("market");
  auto say = [this](const QString& text, int ms) { guarded([&] { w.statusBar()->showMessage(text, ms); }); };
  WindowTradeAccounts& accounts = w.trade_accounts();

  // 1
  if (!(stop > 0.0) || !std::isfinite(stop)) return;
  // 2
  try {
    if (!accounts._selected_trade_account_can_trade()) {
      say(accounts._selected_trade_account_unavailable_message(), 9000);
      return;
    }
  } catch (...) {
  }
  // 3
  ChartPanel* panel = nullptr;
  // The place is first taken as an index into the panels. Only if that gives no panel is it
  // matched against chart ids, which count from 1: place 2 looks for chart id 3.
  const QList<ChartPanel*>& panels = w.workspace()._panels;
  if (place >= 0 && place < panels.size()) panel = panels.at(place);
  if (panel == nullptr) {
    for (ChartPanel* p : panels) {
      if (p != nullptr && p->chart_id == place + 1) {
        panel = p;
        break;
      }
    }
  }
  if (panel == nullptr) return;
  // Copied now, because the result may arrive after the panel has been closed.
  const int chart_id = panel->chart_id;
  // 4
  const QString symbol = panel->symbol().trimmed().toUpper();
  if (symbol.isEmpty()) {
    say(QStringLiteral("Select a symbol first."), 7000);
    return;
  }
  // 5
  try {
    if (!accounts._selected_trade_account_can_trade_symbol(symbol)) {
      say(accounts._selected_trade_account_symbol_unavailable_message(symbol), 9000);
      return;
    }
  } catch (...) {
  }
  // 6
  const QString session = accounts._mt5_proxy_session.value_or(QString()).trimmed();
  const QString host = accounts._mt5_proxy_host.value_or(QString()).trimmed();
  const int port = accounts._mt5_proxy_port.value_or(0);
  if (session.isEmpty() || host.isEmpty() || port <= 0) {
    say(QStringLiteral("Not connected to a Trade Account. Select an account and wait for '-> Connected'."), 10000);
    return;
  }
  // 7
  const MoneyManagementFlatSettings mm = _money_management_state_payload();
  // The negated comparison stops NaN as well as 0 and negative values.
  if (!(mm.risk_value > 0.0)) {
    say(QStringLiteral("Money Management risk is zero. Set a valid risk value first."), 12000);
    return;
  }
  // 8
  say(QStringLiteral("Calculating %1 trade size for %2 ...").arg(source, symbol), 5000);
  std::int64_t mapping_id = 0;
  try {
    mapping_id = accounts._resolve_proxy_mapping_account_id();
  } catch (...) {
    mapping_id = 0;
  }
  // 9 to 11
  const ProxyCallResult tick = accounts._proxy_symbol_tick_blocking(host, port, session, symbol, mapping_id);
  // Price, symbol figures and costs are all required: unlike the re-sizing of an existing order,
  // there is no record here to fall back on, so one failed answer ends the request.
  if (!tick.ok) {
    say(QStringLiteral("Cannot fetch live price for %1: %2").arg(symbol, error_text(tick.error)), 12000);
    return;
  }
  const ProxyCallResult info = accounts._proxy_symbol_info_blocking(host, port, session, symbol, mapping_id);
  if (!info.ok) {
    say(QStringLiteral("Cannot fetch symbol info for %1: %2").arg(symbol, error_text(info.error)), 12000);
    return;
  }
  const ProxyCallResult costs = accounts._proxy_symbol_costs_blocking(host, port, session, symbol, 1.0, mapping_id);
  if (!costs.ok) {
    say(QStringLiteral("Cannot fetch pip value for %1: %2").arg(symbol, error_text(costs.error)), 12000);
    return;
  }
  // 12
  if (!(_risk_market_price(tick.result) > 0.0)) {
    say(QStringLiteral("No valid market price available for %1.").arg(symbol), 10000);
    return;
  }
  // 13, 14
  Json account_info = Json::object();
  // The account is asked only in percent mode; fixed risk works with an empty account object and
  // saves one blocking call.
  const bool percent = mm.risk_mode.trimmed().toLower() == QLatin1String("percent");
  if (percent) {
    const ProxyCallResult acc = accounts._proxy_account_info_blocking(host, port, session);
    if (!acc.ok) {
      say(QStringLiteral("Cannot fetch account info for percent risk mode: %1").arg(error_text(acc.error)), 12000);
      return;
    }
    account_info = acc.result;
  }
  const std::optional<RiskTarget> target = _risk_target_amount(mm.risk_mode, mm.risk_value, account_info);
  // No target means the account gave no usable value, while a target that is present but not above
  // 0 is reported separately below.
  if (!target) {
    say(QStringLiteral("Account balance/equity is not available for percent risk mode."), 12000);
    return;
  }
  // 15
  if (!(target->target > 0.0) || !std::isfinite(target->target)) {
    say(QStringLiteral("Calculated risk amount is invalid."), 12000);
    return;
  }

  RiskOrderRequest request;
  request.symbol = symbol;
  request.order_type = order_type;
  request.stop = stop;
  // Parallel passes no entry, which goes into the request as 0.
  request.entry = entry_in.value_or(0.0);
  request.tick = tick.result;
  request.figures = _risk_symbol_figures(info.result, costs.result);
  request.risk_mode = percent ? QStringLiteral("percent") : QStringLiteral("fixed");
  request.risk_value = mm.risk_value;
  request.risk_target = target->target;
  request.boost_pct = mm.boost_pct;
  request.account_value = target->account_value;
  // The request names no side; the plan settles it along with the volume. If the plan can't be
  // made, its own error text is shown and nothing is sent.
  const RiskOrderPlan plan = _plan_risk_order(request);
  if (!plan.ok()) {
    say(plan.error, 12000);
    return;
  }

  // Taken before sending, so a late result is filed under the account in use now even if the user
  // selects another one meanwhile.
  std::optional<QString> account_key;
  try {
    account_key = accounts._get_trade_monitor_account_key();
  } catch (...) {
    account_key.reset();
  }
  const QString client_tag = _new_risk_client_tag(source);
  const QString comment = _trade_open_comment(source);
  const QString volume_text = _format_order_volume(plan.volume);
  const QString title = source_title(source);

  if (!plan.is_pending()) {
    say(QStringLiteral("Sending %1 %2 %3 with SL %4 (target risk %5, actual %6) ...")
            .arg(plan.side.toUpper(), volume_text, symbol, _risk_g(plan.stop), money(target->target),
                 money(plan.risk_actual)),
        9000);
    // A factory, when set, supplies the calls in place of the proxy, so the order path can run
    // without a broker connection.
    RiskOrderCalls calls = _risk_order_calls_factory ? _risk_order_calls_factory(host, port, session, mapping_id)
                                                     : _risk_order_proxy_calls(host, port, session);
    WindowTradeAccounts* acc = &accounts;
    auto resolve = [acc, symbol, mapping_id] { return acc->_resolve_trade_symbol_for_account(symbol, mapping_id); };
    QPointer<MainWindow> win(&w);
    QPointer<ChartPanel> panel_ref(panel);
    // The closures below get copies, since this method returns while the worker is still running.
    const QString side = plan.side;
    const double volume = plan.volume;
    const double actual = plan.risk_actual;
    const double wanted = target->target;
    const double stop_level = plan.stop;
    auto apply = [this, win, source, chart_id, panel_ref, symbol, side, volume, actual, wanted, account_key](
                     bool ok, const Json& result, const QString& error) {
      if (!win) return;
      guarded([&] {
        _apply_risk_market_result(ok, result, error, source, chart_id, panel_ref, symbol, side, volume, actual,
                                  wanted, account_key);
      });
    };
    // One worker: the order (opened empty), or only the stop of a position
    // found after the order's answer never came.
    auto run_worker = [this, calls, resolve, side, volume, comment, stop_level](
                          std::optional<Json> opened, std::function<void(bool, const Json&, const QString&)> done) {
      // With an opened position set, the worker doesn't open another one and only applies the
      // stop, so a found order isn't doubled.
      auto* worker = new RiskOrderWorker(calls, resolve, side, volume, comment, stop_level);
      if (opened) worker->set_opened_position(*opened);
      QObject::connect(
          worker, &RiskOrderWorker::resultReady, &w,
          [done](bool ok, const QString& result_json, const QString& error) {
            // The worker's result arrives as JSON text through a queued signal; text that isn't an
            // object is passed on as an empty one.
            const std::optional<Json> parsed = json_parse(result_json.toStdString());
            done(ok, parsed && parsed->is_object() ? *parsed : Json::object(), error);
          },
          Qt::QueuedConnection);
      bool started = false;
      guarded([&] { started = w.workers().start_background_worker(worker, QString()); });
      // If no background worker could be started, the order runs here and blocks the GUI. The
      // signal is disconnected first, as otherwise the same result could reach the handler twice.
      // In this case the worker is deleted here, since nobody else took it over.
      if (!started) {
        QObject::disconnect(worker, nullptr, &w, nullptr);
        const auto [ok, result, error] = worker->run_now();
        delete worker;
        done(ok, result, error);
      }
    };
    run_worker(std::nullopt, [this, win, apply, run_worker, source, symbol, side, volume](
                                 bool ok, const Json& result, const QString& error) {
      if (!win) return;
      // A plain success or refusal goes straight to the status line and trade rays. Only a missing
      // answer starts the search for the position, and the second worker run then reports directly
      // to apply, so it can't start another search.
      if (ok || !json_truthy(mm_member(result, "_answer_missing"))) {
        apply(ok, result, error);
        return;
      }
      guarded([&] {
        _look_up_unanswered_risk_order(result, error, source, symbol, side, volume,
                                       [run_worker, apply](const Json& opened) { run_worker(opened, apply); });
      });
    });
    return;
  }

  // A Magic limit or stop order.
  const QString kind_title = QString(plan.order_kind).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper();
  // Shown before the blocking calls, with the planned price and stop in place of the raw ones from
  // the chart.
  say(QStringLiteral("Placing %1 %2 %3 @ %4 with SL %5 ...")
          .arg(kind_title, volume_text, symbol, _risk_g(plan.order_price), _risk_g(plan.stop)),
      9000);
  // The book before sending: an order whose answer never comes is then
  // looked for among the orders that were not there.
  const ProxyCallResult before = accounts._proxy_pending_orders_list_blocking(host, port, session, symbol, mapping_id);
  // The clock starts after the book was read, so it measures only the wait for the order's own
  // answer.
  QElapsedTimer waited;
  waited.start();
  // The stop travels with the order itself, so no second call is needed to set it; the empty
  // argument means no target.
  const ProxyCallResult placed = accounts._proxy_order_create_blocking(
      host, port, session, symbol, plan.order_kind, plan.volume, plan.order_price, plan.stop, std::nullopt, comment,
      mapping_id);
  const double target_risk = target->target;
  QPointer<MainWindow> win(&w);
  // Shared by the direct answer and by the later search, which adds a note. It files the record,
  // draws the line and reports the result. Everything is captured by value, because the search may
  // end long after this method has returned.
  auto record_placed = [this, win, say, plan, target_risk, client_tag, chart_id, symbol, account_key, comment, title,
                        kind_title, volume_text](const Json& result, const QString& note) {
    if (!win) return;
    // The "order" field comes first; with no usable number in either field the ticket stays 0, and
    // the status text leaves it out.
    std::int64_t order_ticket = mm_whole(mm_member(result, "order")).value_or(0);
    if (order_ticket == 0) order_ticket = mm_whole(mm_member(result, "ticket")).value_or(0);
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    PendingOrderState state = Json::object();
    state["client_tag"] = client_tag.toStdString();
    state["chart_id"] = chart_id;
    state["symbol"] = symbol.toStdString();
    state["side"] = plan.side.toStdString();
    state["volume"] = plan.volume;
    state["order_kind"] = plan.order_kind.toStdString();
    state["price"] = plan.order_price;
    state["sl"] = plan.stop;
    state["tp"] = nullptr;
    state["account_key"] = account_key ? Json(account_key->toStdString()) : Json(nullptr);
    state["comment"] = comment.toStdString();
    state["state"] = "placed";
    state["order_ticket"] = order_ticket;
    // Wanted and broker volume start out equal; a later re-sizing changes the first, and the
    // second follows once the broker accepted it.
    state["broker_volume"] = plan.volume;
    state["created_ms"] = now;
    state["placed_ms"] = now;
    // The same 1200 ms span that the panel's edit writes after a change.
    state["ignore_until_ms"] = now + 1200;
    state["book_authoritative"] = true;
    // The sizing figures are stored with the order because the re-sizing for a moved stop reads
    // them from the record before it asks for fresh ones.
    for (const char* key : {"risk_mode", "risk_value", "risk_target", "boost_pct", "commission_per_lot", "pip_size",
                            "pip_value_per_lot", "trade_tick_size", "trade_tick_value", "point", "digits",
                            "point_value_usd", "volume_min", "volume_max", "volume_step"}) {
      state[key] = mm_member(plan.figures, key);
    }
    _pending_order_states[client_tag.toStdString()] = state;
    guarded([&] {
      // The manager is created on first need, so code that runs earlier has to expect a null
      // pointer.
      if (!_trade_rays) _trade_rays = new TradeRaysManager(&w);
      _trade_rays->create_pending_order_line(chart_id, symbol, client_tag, plan.order_kind, Json(plan.order_price),
                                             Json(plan.volume), Json(plan.side.toStdString()), account_key,
                                             Json(order_ticket), false, QStringLiteral("placed"), Json(plan.stop),
                                             Json());
    });
    guarded([this] { w.trade_monitor()._kick_trade_sync_burst(); });
    QString text = QStringLiteral("%1 %2 placed: %3 %4 @ %5 | risk %6/%7")
                       .arg(title, kind_title, volume_text, symbol, _risk_g(plan.order_price),
                            money(plan.risk_actual), money(target_risk));
    // The null test has to come first: indexing a const JSON object needs the key to exist.
    if (!mm_member(result, "retcode").is_null()) text += QStringLiteral(" | retcode=") + field_text(result["retcode"]);
    if (order_ticket != 0) text += QStringLiteral(" | ticket=") + QString::number(order_ticket);
    say(text + note, 15000);
  };
  // Three outcomes are told apart: placed, clearly refused, and no answer. Only the last leaves
  // open whether an order exists, so only it leads to the search below. The order is never sent a
  // second time from here.
  if (placed.ok) {
    record_placed(placed.result, QString());
    return;
  }
  if (!_order_create_answer_missing(placed.error)) {
    say(QStringLiteral("%1 pending order failed: %2").arg(title, error_text(placed.error)), 15000);
    return;
  }
  // Rounded to whole seconds but shown as at least 1: 400 ms gives 1, 2600 ms gives 3.
  const int waited_s = std::max(1, static_cast<int>(std::lround(waited.elapsed() / 1000.0)));
  // A timeout of 0 keeps the message up until another one replaces it.
  say(_order_no_answer_status_text(placed.error, waited_s), 0);
  // Without a list from before the request a new order can't be told from an old one, so the
  // outcome is reported as unknown and the trade monitor is asked to refresh.
  if (!before.ok || !before.result.is_array()) {
    say(QStringLiteral("%1 pending order outcome unknown: ").arg(title) + _order_no_baseline_reason(placed.error),
        30000);
    guarded([this] { w.trade_monitor()._kick_trade_sync_burst(); });
    return;
  }
  OrderOutcomeQuery query;
  query.symbol = symbol;
  query.side = plan.side;
  query.volume = plan.volume;
  query.kind = source;
  query.before_tickets = _order_row_tickets(before.result);
  query.timeout_ms = _unanswered_lookup_ms;
  const std::vector<std::int64_t> before_tickets = query.before_tickets;
  // Without a numeric point the comparison of prices gets 0.
  const double point = mm_member(plan.figures, "point").is_number() ? mm_member(plan.figures, "point").get<double>()
                                                                    : 0.0;
  // Candidates come from the pending list alone, and the first argument is ignored. The tickets
  // known before, the kind, volume and price narrow the choice to this request's order.
  query.pick = [before_tickets, symbol, plan, point](const Json&, const Json& pending) {
    return _pick_unanswered_pending_row(pending, before_tickets, symbol, plan.order_kind, plan.volume,
                                        plan.order_price, point);
  };
  // Rounded up to whole seconds, so a limit of 2500 ms reads as 3 s.
  const int lookup_s = (query.timeout_ms + 999) / 1000;
  const QString error = placed.error;
  OrderOutcomeLookup::start(
      w, query,
      [this, win, record_placed, account_key](const Json& row) {
        if (!win) return;
        const std::int64_t ticket = _pending_order_row_ticket(row);
        // The poll that found the order may have taken it in as a stranger's:
        // it is this request's, with its risk figures.
        guarded([&] {
          // Tags are collected first and erased afterwards, because erasing an entry during the
          // loop would invalidate its iterator. Without this step one ticket would have two
          // records and two lines.
          std::vector<std::string> adopted;
          for (auto it = _pending_order_states.begin(); it != _pending_order_states.end(); ++it) {
            if (it->is_object() && mm_whole(mm_member(*it, "order_ticket")).value_or(0) == ticket) {
              adopted.push_back(it.key());
            }
          }
          for (const std::string& tag : adopted) {
            _pending_order_states.erase(tag);
            if (_trade_rays) _trade_rays->remove_pending_order_line(QString::fromStdString(tag), ticket, account_key);
          }
        });
        Json result = Json::object();
        result["order"] = ticket;
        record_placed(result, QStringLiteral(" | found in the book after no answer from the broker"));
      },
      [this, win, say, title, error, symbol, lookup_s] {
        if (!win) return;
        say(QStringLiteral("%1 pending order not placed: no answer from the broker (%2) and no new %3 order within %4 s")
                .arg(title, error_text(error), symbol)
                .arg(lookup_s),
            30000);
      });
}

// Runs after the worker is done, or after a found position got its stop. Failure ends in a
// message; success sets up the trade rays in a later event-loop turn and reports risk, ticket and
// any trouble with the stop.
void WindowChartTrading::_apply_risk_market_result(bool ok, const Json& result, const QString& error,
                                                   const QString& source, int chart_id, QPointer<ChartPanel> panel,
                                                   const QString& symbol, const QString& side, double volume,
                                                   double risk_actual, double risk_target,
                                                   const std::optional<QString>& account_key) {
  const QString title = source_title(source);
  if (!ok) {
    guarded([&] { w.statusBar()->showMessage(QStringLiteral("%1 trade failed: %2").arg(title, error_text(error)), 15000); });
    return;
  }
  if (json_truthy(mm_member(result, "_sl_apply_failed"))) {
    // The position stays open unprotected: marked until it has a stop.
    guarded([&] {
      // Without a position ticket there is nothing to attach the mark to, so it is left out; the
      // status text below still tells of the failed stop.
      const std::int64_t ticket = _order_result_position_ticket(result);
      if (ticket <= 0) return;
      if (!_trade_rays) _trade_rays = new TradeRaysManager(&w);
      _trade_rays->mark_stop_missing(ticket, account_key);
    });
  }
  QPointer<MainWindow> win(&w);
  // The reference ends with this call, but the timer runs later, so the result is copied.
  const Json copy = result;
  QTimer::singleShot(0, &w, [this, win, source, chart_id, panel, symbol, side, volume, copy, account_key] {
    if (!win) return;
    guarded([&] { _setup_trade_rays_after_open(chart_id, symbol, side, volume, copy, account_key, source); });
    guarded([this] { w.trade_monitor()._kick_trade_sync_burst(); });
    // The draft is cleared one turn after the trade rays were set up. Magic has no such draft and
    // stops here.
    if (source != QLatin1String("parallel")) return;
    QTimer::singleShot(0, &w, [this, win, panel] {
      // The panel may have been closed since the order went out, so its guarded pointer is tested
      // again.
      if (!win || !panel) return;
      guarded([&] {
        // A hook, when set, replaces the panel's own clearing.
        if (_clear_parallel_trade_draft) {
          _clear_parallel_trade_draft(*panel);
        } else {
          panel->clear_parallel_trade_draft();
        }
      });
    });
  });
  QString text = QStringLiteral("%1 %2 executed: %3 %4 | risk %5/%6")
                     .arg(title, side.toUpper(), _format_order_volume(volume), symbol, money(risk_actual),
                          money(risk_target));
  const Json& retcode = mm_member(result, "retcode");
  if (!retcode.is_null()) text += QStringLiteral(" | retcode=") + field_text(retcode);
  // The first field present is shown as the ticket: the position if known, else the order, else
  // the deal.
  for (const char* key : {"position", "order", "deal"}) {
    const Json& v = mm_member(result, key);
    if (v.is_null()) continue;
    text += QStringLiteral(" | ticket=") + field_text(v);
    break;
  }
  if (json_truthy(mm_member(result, "_found_after_no_answer"))) {
    text += QStringLiteral(" | found in the positions after no answer from the broker");
  }
  if (json_truthy(mm_member(result, "_sl_apply_failed"))) {
    // Error details are used only if they are text; otherwise a fixed wording keeps the message
    // complete.
    const Json& e = mm_member(result, "_sl_apply_error");
    QString err = e.is_string() ? QString::fromStdString(e.get<std::string>()) : QString();
    if (err.isEmpty()) err = QStringLiteral("modify failed");
    text += QStringLiteral(" | SL apply failed: ") + err;
  }
  guarded([&] { w.statusBar()->showMessage(text, 15000); });
}

// The marks come from the worker and tell whether positions were read before sending, and which
// tickets they had. With that baseline the search can recognise a new position; apply_stop then
// carries on from it.
void WindowChartTrading::_look_up_unanswered_risk_order(const Json& marks, const QString& error,
                                                        const QString& source, const QString& symbol,
                                                        const QString& side, double volume,
                                                        std::function<void(const Json& opened)> apply_stop) {
  const QString title = QStringLiteral("%1 trade not placed: ").arg(source_title(source));
  guarded([&] {
    w.statusBar()->showMessage(_order_no_answer_status_text(error, _unanswered_waited_s(marks)), 0);
  });
  // As with pending orders, a missing baseline rules out a search: an older position could be
  // mistaken for the new one and have its stop changed.
  if (!json_truthy(mm_member(marks, "_before_ok"))) {
    guarded([&] {
      w.statusBar()->showMessage(
          QStringLiteral("%1 trade outcome unknown: ").arg(source_title(source)) + _order_no_baseline_reason(error),
          30000);
    });
    guarded([this] { w.trade_monitor()._kick_trade_sync_burst(); });
    return;
  }
  // No own pick is set, so the lookup chooses by its own rule from symbol, side, volume, kind and
  // the earlier tickets.
  OrderOutcomeQuery query;
  query.symbol = symbol;
  query.side = side;
  query.volume = volume;
  query.kind = source;
  query.before_tickets = _unanswered_before_tickets(marks);
  query.timeout_ms = _unanswered_lookup_ms;
  const int lookup_s = (query.timeout_ms + 999) / 1000;
  QPointer<MainWindow> win(&w);
  OrderOutcomeLookup::start(
      w, query,
      [win, apply_stop](const Json& row) {
        if (!win) return;
        // Starts from an empty result, as the broker's answer never came, and fills it from the
        // row that was found.
        Json opened = _complete_risk_order_result(Json::object(), row);
        // This mark makes the final status text say that the position was found without an answer.
        opened["_found_after_no_answer"] = true;
        // The stop goes on exactly as after an answer.
        apply_stop(opened);
      },
      [this, win, title, error, symbol, lookup_s] {
        // Reached when the search ends without a match; no stop is applied and no rays are drawn.
        if (!win) return;
        guarded([&] {
          w.statusBar()->showMessage(title + _order_not_placed_reason(error, symbol, lookup_s), 30000);
        });
      });
}

// Makes both requests callable by name with loosely typed arguments. A missing list entry reads as
// an empty value: the place becomes 0, a price 0 and the order type empty, which means market.
void WindowChartTrading::_register_risk_order_operations(SafeDispatch& dispatch) {
  dispatch.add(QStringLiteral("_on_magic_trade_requested"), [this](const QVariantList& a) {
    bool ok = false;
    const int place = a.value(0).toInt(&ok);
    _on_magic_trade_requested(ok ? place : 0, real_arg(a.value(1)), real_arg(a.value(2)), a.value(3).toString());
  });
  // Takes only place and stop; further arguments are ignored.
  dispatch.add(QStringLiteral("_on_parallel_trade_requested"), [this](const QVariantList& a) {
    bool ok = false;
    const int place = a.value(0).toInt(&ok);
    _on_parallel_trade_requested(ok ? place : 0, real_arg(a.value(1)));
  });
}

}  // namespace orvanta
