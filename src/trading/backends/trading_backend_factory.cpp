/*
 * Picks the adapter class that matches a selection and gives it its own copy, so later changes to
 * the caller's record do not reach it. Selections matching no test get the data-only adapter.
 */
#include "trading/backends/trading_backend_factory.h"

#include "trading/backends/demo_local_backend.h"
#include "trading/backends/orvanta_data_backend.h"
#include "trading/backends/remote_proxy_backend.h"
#include "trading/backends/tarsel_placeholder_backend.h"

namespace orvanta {

std::shared_ptr<const TradingBackend> build_trading_backend(const SelectedTradeAccount& selection) {
  if (selection.is_remote()) return std::make_shared<RemoteProxyBackend>(selection);
  if (selection.is_demo()) return std::make_shared<DemoLocalBackend>(selection);
  if (selection.is_tarsel()) return std::make_shared<TarselPlaceholderBackend>(selection);
  return std::make_shared<OrvantaDataBackend>(selection);
}

}  // namespace orvanta
