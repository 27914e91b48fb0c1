// Actions on one open position of the selected account: remove its stop or
// target, close it in full, work out a partial-close volume, and patch the
// live positions snapshot locally so the docks and lines follow before the
// next poll.

#include <QDateTime>
#include <QStatusBar>

#include <cmath>

#include "trading/position_management.h"
#include "ui/window/close_worker.h"
#include "ui/window/main_window.h"
#include "ui/window/position_action_rules.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

// Looks at the stored values alone and makes no call, so a session the server has already dropped
// still passes here and shows up as a failed request later.
bool connected(const WindowTradeAccounts::ProxyConnection& c) {
  return !c.host.isEmpty() && c.port > 0 && !c.session.isEmpty();
}

// Gives absent and blank symbols the same meaning, so callers test one thing: " eurusd " becomes
// "EURUSD", while "  " becomes nullopt.
std::optional<QString> clean_symbol(const std::optional<QString>& symbol) {
  if (!symbol) return std::nullopt;
  const QString s = symbol->trimmed().toUpper();
  if (s.isEmpty()) return std::nullopt;
  return s;
}

// Zero, negative, non-finite, missing and non-numeric values all read as no level, so a row with
// sl 0 counts as having no stop. A number held as text is not parsed here, unlike in
// number_or_zero.
std::optional<double> positive_level(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) && v > 0 ? std::optional<double>(v) : std::nullopt;
}

Json number_or_zero(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it != row.end() && it->is_number()) return *it;
  if (it != row.end() && it->is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return 0.0;
}

// A null value counts as absent, so a row that carries "time": null still gets the fallback time
// in the open hint.
bool present(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && !it->is_null();
}

}  // namespace

// Removes one level by modifying the position. The modify call carries both levels, so the open
// row has to be read first to learn the one that must stay. The role may have spaces or capitals;
// another role, or a ticket of zero or less, is dropped without a message.
void WindowTradeMonitor::_cancel_position_level(std::int64_t ticket, const std::optional<QString>& symbol,
                                                const QString& role) {
  const QString r = role.trimmed().toLower();
  if ((r != QLatin1String("sl") && r != QLatin1String("tp")) || ticket <= 0) return;
  const std::optional<QString> sym = clean_symbol(symbol);
  const std::optional<QString> acct = w.trade_accounts()._get_trade_monitor_account_key();
  TradeRaysManager* rays = w.chart_trading()._trade_rays;

  const auto [row, error] = _find_open_position_snapshot(ticket, sym, true);
  // Without a row the other level is unknown, so nothing is sent. The ticket's lines are taken off
  // the charts and a poll is booked for 180 ms later to bring the snapshot up to date.
  if (!row) {
    guarded([&] {
      if (rays != nullptr) rays->remove_position_lines(ticket, acct);
    });
    guarded([&] { _schedule_trade_monitor_followup(false, 180); });
    w.statusBar()->showMessage(QStringLiteral("Position not found (ticket=%1). %2").arg(ticket).arg(error).trimmed(),
                               8000);
    return;
  }
  // The caller's symbol wins; the row's own is read only when the caller gave none or a blank one.
  // It may still be nullopt after this.
  std::optional<QString> use_symbol = sym;
  if (!use_symbol && row->is_object()) {
    const auto it = row->find("symbol");
    if (it != row->end() && it->is_string()) use_symbol = clean_symbol(QString::fromStdString(it->get<std::string>()));
  }
  const std::optional<double> cur_sl = positive_level(*row, "sl");
  const std::optional<double> cur_tp = positive_level(*row, "tp");
  const bool drop_sl = r == QLatin1String("sl");
  // 0.0 asks for removal and nullopt says the position had no such level. With sl 1.095 and tp
  // 1.11, role "sl" sends 0.0 and 1.11; role "tp" sends 1.095 and 0.0. Sending the kept level
  // again is what preserves it.
  const std::optional<double> send_sl = drop_sl ? std::optional<double>(0.0) : cur_sl;
  const std::optional<double> send_tp = drop_sl ? cur_tp : std::optional<double>(0.0);
  if (_proxy_position_modify(ticket, use_symbol, send_sl, send_tp)) {
    // The lines follow at once from the values just sent, with nullopt for the removed level,
    // instead of waiting for a poll.
    guarded([&] {
      if (rays != nullptr) {
        rays->refresh_position_lines(ticket, acct, drop_sl ? std::nullopt : cur_sl,
                                     drop_sl ? cur_tp : std::nullopt);
      }
    });
    // The polls of this burst then bring the server's own levels into the snapshot.
    guarded([this] { _kick_trade_sync_burst(); });
    return;
  }
  w.statusBar()->showMessage(QStringLiteral("Failed to cancel %1 (ticket=%2).")
                                 .arg(drop_sl ? QStringLiteral("SL") : QStringLiteral("TP"))
                                 .arg(ticket),
                             9000);
}

// Marks the ticket as in flight, then closes it on a worker thread or, if that cannot start, right
// here. Both ways end in _on_position_close_result, which takes the mark off again.
void WindowTradeMonitor::_request_position_close(std::int64_t ticket, const std::optional<QString>& symbol,
                                                 const QString& source) {
  if (ticket <= 0) return;
  WindowTradeAccounts& accounts = w.trade_accounts();
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  if (!connected(c)) {
    w.statusBar()->showMessage(QStringLiteral("Cannot close position: not connected to a Trade Account."), 8000);
    return;
  }
  // Resolved before the ticket is marked, so an exception here cannot leave the ticket stuck in
  // the in-flight set.
  const std::int64_t mapping_account = accounts._resolve_proxy_mapping_account_id();
  // A second request for a ticket still being closed is dropped silently, so one position never
  // has two closes running from here.
  if (_close_position_inflight.contains(ticket)) return;
  _close_position_inflight.insert(ticket);
  // The refresh hands the in-flight set to the panel, so the table learns of the running close now
  // and not at the next poll.
  guarded([this] { _refresh_live_trades_window(); });
  w.statusBar()->showMessage(position_close_started_text(ticket, source), 4000);

  // The broker's name of the symbol, worked out here so that the worker
  // holds nothing of the window.
  QString broker_symbol;
  if (const std::optional<QString> sym = clean_symbol(symbol)) {
    // Set before the lookup, so the cleaned name stands in if the lookup fails.
    broker_symbol = *sym;
    guarded([&] { broker_symbol = accounts._resolve_trade_symbol_for_account(*sym, mapping_account); });
  }

  auto* worker = new CloseWorker(c.host, c.port, c.session, ticket, broker_symbol);
  // The queued connection runs the handler on the window's thread, where the snapshot and widgets
  // may be touched. With the window as context, Qt drops the call once the window is destroyed.
  QObject::connect(
      worker, &CloseWorker::resultReady, &w,
      [this, ticket](bool ok, const QString&, const QString& error) {
        guarded([&] { _on_position_close_result(ticket, ok, error); });
      },
      Qt::QueuedConnection);
  if (!w.workers().start_background_worker(worker, QString())) {
    // Already unregistered and released by the registry.
    bool ok = false;
    QString result_json;
    QString error;
    // Runs on the calling thread, so the window waits until the close returns. The result must
    // pass through the same handler, or the ticket would stay marked and later closes of it would
    // be refused.
    CloseWorker::close_now(c.host, c.port, c.session, ticket, broker_symbol, ok, result_json, error);
    guarded([&] { _on_position_close_result(ticket, ok, error); });
  }
}

void WindowTradeMonitor::_on_position_close_result(std::int64_t ticket, bool ok, const QString& error) {
  // Comes before the outcome is looked at, so a close that failed can be requested again.
  _close_position_inflight.remove(ticket);
  guarded([this] { _refresh_live_trades_window(); });
  // An error that says "not found" means the position is already gone, so it gets the same local
  // clean-up as a success and differs only in the status text.
  const bool not_found = !ok && error.contains(QLatin1String("not found"), Qt::CaseInsensitive);
  if (!ok && !not_found) {
    w.statusBar()->showMessage(QStringLiteral("Close failed (ticket=%1): %2")
                                   .arg(ticket)
                                   .arg(error.isEmpty() ? QStringLiteral("error") : error),
                               9000);
    return;
  }
  // A poll already running may still list the ticket. The 7000 ms hold keeps that row out of the
  // snapshot, so it has to be set before the row is dropped and the next poll is booked.
  guarded([&] { _mark_recently_closed_position_hold(ticket, 7000); });
  guarded([&] { _apply_local_position_closed_hint(ticket); });
  // The closed hint removes lines only if the snapshot held the ticket. This call also covers a
  // position that had lines but no row.
  guarded([&] {
    if (TradeRaysManager* rays = w.chart_trading()._trade_rays) {
      rays->remove_position_lines(ticket, w.trade_accounts()._get_trade_monitor_account_key());
    }
  });
  guarded([&] { _schedule_trade_monitor_followup(true, 260); });
  w.statusBar()->showMessage(ok ? QStringLiteral("Position closed (ticket=%1).").arg(ticket)
                                : QStringLiteral("Position already closed (ticket=%1).").arg(ticket),
                             7000);
}

// Fetches the broker's volume limits where it can and leaves the rounding to
// quantize_partial_close_volume. Without a symbol, a connection or a usable reply, both limits go
// in as 0. The lookup blocks the calling thread.
std::optional<double> WindowTradeMonitor::_quantize_partial_close_volume(const std::optional<QString>& symbol,
                                                                         std::optional<double> current_volume,
                                                                         std::optional<double> requested_volume,
                                                                         const std::optional<QString>& mode) {
  // Written as a negated comparison so that NaN is refused too, since NaN > 0 is false.
  if (!current_volume || !requested_volume || !(*current_volume > 0) || !(*requested_volume > 0)) return std::nullopt;
  double volume_min = 0, volume_max = 0;
  const std::optional<QString> sym = clean_symbol(symbol);
  WindowTradeAccounts& accounts = w.trade_accounts();
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  if (sym && connected(c)) {
    guarded([&] {
      const ProxyCallResult r = accounts._proxy_symbol_info_blocking(c.host, c.port, c.session, *sym);
      if (!r.ok || !r.result.is_object()) return;
      // The fields may sit under "info" or directly in the result; both shapes are read the same
      // way.
      const Json& info = r.result.contains("info") && r.result["info"].is_object() ? r.result["info"] : r.result;
      // Each limit is read by itself, so a reply with only one of them leaves the other at 0.
      if (const auto v = positive_level(info, "volume_min")) volume_min = *v;
      if (const auto v = positive_level(info, "volume_max")) volume_max = *v;
    });
  }
  return quantize_partial_close_volume(current_volume, requested_volume, mode, volume_min, volume_max);
}

// Builds a complete row from what is known of a new position and puts it in the snapshot, where
// the next successful poll of the account replaces it with the server's version.
void WindowTradeMonitor::_apply_local_position_open_hint(const Json& given) {
  if (!given.is_object()) return;
  const std::int64_t ticket = position_row_ticket(given);
  const QString symbol =
      given.contains("symbol") && given["symbol"].is_string()
          ? QString::fromStdString(given["symbol"].get<std::string>()).trimmed().toUpper()
          : QString();
  if (ticket <= 0 || symbol.isEmpty()) return;
  const std::int64_t now_ms = _position_actions_now_ms ? _position_actions_now_ms()
                                                       : QDateTime::currentMSecsSinceEpoch();
  const std::int64_t now_s = now_ms / 1000;
  const auto given_or = [&](const char* key, const Json& fallback) {
    return present(given, key) ? given[key] : fallback;
  };
  std::optional<double> open = positive_level(given, "price_open");
  std::optional<double> current = positive_level(given, "price_current");
  // Either price stands in for the other: with only price_current 1.1 given, both become 1.1. With
  // neither, both are null and not 0.
  if (!open) open = current;
  if (!current) current = open;

  Json row = Json::object();
  row["ticket"] = ticket;
  row["position"] = ticket;
  row["symbol"] = symbol.toStdString();
  row["type"] = given.value("type", Json());
  row["volume"] = number_or_zero(given, "volume");
  row["price_open"] = open ? Json(*open) : Json();
  row["price_current"] = current ? Json(*current) : Json();
  row["sl"] = given.value("sl", Json());
  row["tp"] = given.value("tp", Json());
  row["swap"] = number_or_zero(given, "swap");
  row["profit"] = number_or_zero(given, "profit");
  // The plain times are in seconds and the _msc ones in milliseconds: a clock of 1700000000123
  // gives 1700000000 for the first kind.
  row["time"] = given_or("time", now_s);
  row["time_update"] = given_or("time_update", now_s);
  row["time_msc"] = given_or("time_msc", now_ms);
  row["time_update_msc"] = given_or("time_update_msc", now_ms);
  const Json comment = given.value("comment", Json());
  row["comment"] = comment.is_string() ? QString::fromStdString(comment.get<std::string>()).trimmed().toStdString()
                                       : std::string();
  row["magic"] = given_or("magic", 2026);

  if (!_live_trades_positions.is_array()) _live_trades_positions = Json::array();
  bool replaced = false;
  // Replacing the row with the same ticket means a repeated hint, or one that arrives after a
  // poll, does not add a second row.
  for (Json& existing : _live_trades_positions) {
    if (position_row_ticket(existing) == ticket) {
      existing = row;
      replaced = true;
      break;
    }
  }
  if (!replaced) _live_trades_positions.push_back(std::move(row));
  guarded([this] { _refresh_live_trades_window(); });
}

// Patches the volume after a partial close in both the snapshot and the line data. A volume of 0
// is accepted and leaves the row in place; removing it is the job of the closed hint.
void WindowTradeMonitor::_apply_local_position_volume_hint(std::int64_t ticket, double volume) {
  if (ticket <= 0 || !std::isfinite(volume) || volume < 0) return;
  if (!_live_trades_positions.is_array()) return;
  const std::int64_t now_ms = _position_actions_now_ms ? _position_actions_now_ms()
                                                       : QDateTime::currentMSecsSinceEpoch();
  bool changed = false;
  for (Json& row : _live_trades_positions) {
    if (position_row_ticket(row) != ticket) continue;
    row["volume"] = volume;
    row["time_update"] = now_ms / 1000;
    changed = true;
  }
  // A ticket the snapshot does not hold leaves the line data alone too.
  if (!changed) return;
  guarded([&] {
    TradeRaysManager* rays = w.chart_trading()._trade_rays;
    if (rays == nullptr) return;
    const std::optional<QString> acct = w.trade_accounts()._get_trade_monitor_account_key();
    const PositionUid uid = TradeRaysManager::_make_uid(acct, ticket);
    // The same position can have entries under several first keys, so the loop goes through them
    // all and books a flush for each match.
    for (auto& [key, rec] : rays->_meta) {
      if (key.second != uid) continue;
      rec["volume"] = volume;
      rays->_schedule_chart_flush(key.first, acct);
    }
  });
  guarded([this] { _refresh_live_trades_window(); });
}

void WindowTradeMonitor::_apply_local_position_closed_hint(std::int64_t ticket) {
  if (ticket <= 0 || !_live_trades_positions.is_array()) return;
  Json kept = Json::array();
  bool dropped = false;
  for (Json& row : _live_trades_positions) {
    if (position_row_ticket(row) == ticket) dropped = true;
    else kept.push_back(std::move(row));
  }
  // Must come before the early return: the loop has moved the rows out of the old array, so the
  // kept ones have to be put back even when no ticket matched.
  _live_trades_positions = std::move(kept);
  if (!dropped) return;
  guarded([&] {
    if (TradeRaysManager* rays = w.chart_trading()._trade_rays) {
      rays->remove_position_lines(ticket, w.trade_accounts()._get_trade_monitor_account_key());
    }
  });
  guarded([this] { _refresh_live_trades_window(); });
}

// Makes the two actions callable by name with a list of loose arguments. A missing ticket reads as
// 0 and a missing role as an empty string, and the methods themselves refuse both.
void WindowTradeMonitor::_register_position_action_operations(SafeDispatch& dispatch) {
  const auto symbol_arg = [](const QVariant& v) -> std::optional<QString> {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString();
  };
  dispatch.add(QStringLiteral("_request_position_close"), [this, symbol_arg](const QVariantList& a) {
    // The size is checked first because at() must not be called past the end, whereas value()
    // returns an invalid QVariant there.
    const QString source = a.size() > 2 ? a.at(2).toString() : QStringLiteral("ui");
    _request_position_close(a.value(0).toLongLong(), symbol_arg(a.value(1)), source);
  });
  dispatch.add(QStringLiteral("_cancel_position_level"), [this, symbol_arg](const QVariantList& a) {
    _cancel_position_level(a.value(0).toLongLong(), symbol_arg(a.value(1)), a.value(2).toString());
  });
}

}  // namespace orvanta
