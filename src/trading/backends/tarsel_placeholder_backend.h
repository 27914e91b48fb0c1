/*
 * Adapter for tarsel selections; the inherited checks refuse trading because the family is not
 * "orvanta".
 */
#pragma once

#include "trading/backends/trading_backend.h"

namespace orvanta {

class TarselPlaceholderBackend : public TradingBackend {
 public:
  using TradingBackend::TradingBackend;
  const char* backend_name() const override { return "tarsel-placeholder"; }
  const char* display_name() const override { return "TARSEL Placeholder"; }
};

}  // namespace orvanta
