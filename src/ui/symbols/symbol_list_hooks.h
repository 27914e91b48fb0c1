#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QMap>
#include <QString>
#include <QStringList>

class QWidget;

namespace orvanta {

// What the proxy's symbol request returns: ok, sorted unique symbols, error.
struct ProxySymbolsResult {
  bool ok = false;
  QStringList symbols;
  QString error;
};

// What the symbol lists need from the chart panels, the trading accounts and
// the user, as replaceable calls: the window installs its own, tests put
// stand-ins in their place. Panels are addressed by their 0-based position in
// slot order.
struct SymbolListHooks {
  std::function<int()> panel_count;
  std::function<QString(int)> panel_symbol;     // trimmed, upper case; empty when none
  std::function<QString(int)> panel_timeframe;  // upper case; "M1" when empty
  std::function<void(int, const QStringList&)> panel_set_symbols;
  std::function<void(int, const QMap<QString, QString>&)> panel_set_symbol_tooltips;
  // Selects symbol and timeframe without change signals.
  std::function<void(int, const QString&, const QString&)> panel_set_selection;
  // The chart loading's reaction to a changed chart (slot, symbol, timeframe).
  std::function<void(int, const QString&, const QString&)> on_panel_changed;

  std::function<bool()> selected_account_requires_proxy;
  std::function<std::int64_t()> selected_account_local_id;
  std::function<std::int64_t()> selected_remote_mapping_account_id;
  std::function<QString(std::int64_t, const QString&)> get_broker_symbol;
  // Returns the broker symbol stored, or empty when the mapping was removed.
  std::function<QString(std::int64_t, const QString&, const QString&)> set_broker_symbol;
  // Runs on a worker thread; touches only its arguments.
  std::function<ProxySymbolsResult(const QString& host, int port, const QString& session)> proxy_symbols_list;

  // A text prompt; nullopt when cancelled.
  std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& label,
                                       const QString& initial)>
      ask_text;
};

}  // namespace orvanta
