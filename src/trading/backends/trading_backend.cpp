/*
 * Derives the monitoring key and connection state through the virtual checks, so a subclass
 * override decides both. A blank session never counts as connected.
 */
#include "trading/backends/trading_backend.h"

namespace orvanta {

std::optional<QString> TradingBackend::monitor_account_key() const {
  if (!can_trade()) return std::nullopt;
  const QString key = _selection.key.trimmed();
  if (key.isEmpty()) return std::nullopt;
  return QString::fromLatin1(TRADE_ACCOUNT_KEY_PREFIX) + key;
}

bool TradingBackend::is_connected(const QString& proxy_session) const {
  return requires_proxy_connection() && !proxy_session.trimmed().isEmpty();
}

}  // namespace orvanta
