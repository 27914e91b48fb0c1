#pragma once

#include <memory>

#include "trading/backends/trading_backend.h"

namespace orvanta {

// Remote, else demo, else placeholder, else data only.
std::shared_ptr<const TradingBackend> build_trading_backend(const SelectedTradeAccount& selection);

}  // namespace orvanta
