#pragma once

// The adapter chosen from the selection: whether it can trade, whether it
// needs a trading-proxy session, whether it has one, and the account key that
// names its positions. It describes the selection only; the trading calls go
// through the proxy client.

#include <optional>

#include <QString>

#include "trading/account_selection.h"

namespace orvanta {

class TradingBackend {
 public:
  explicit TradingBackend(SelectedTradeAccount selection) : _selection(std::move(selection)) {}
  virtual ~TradingBackend() = default;

  virtual const char* backend_name() const { return "base"; }
  virtual const char* display_name() const { return "Trading Backend"; }
  virtual bool can_trade() const { return _selection.can_trade(); }
  virtual bool requires_proxy_connection() const { return _selection.requires_proxy(); }
  // "trade-account:" + the selection key; nothing when it cannot trade.
  std::optional<QString> monitor_account_key() const;
  // A proxy session is held and the selection needs one.
  bool is_connected(const QString& proxy_session) const;

  const SelectedTradeAccount& selection() const { return _selection; }

 private:
  SelectedTradeAccount _selection;
};

}  // namespace orvanta
