/*
 * Adapter for data-only selections; it changes just the names, and the base class answers from the
 * selection.
 */
#pragma once

#include "trading/backends/trading_backend.h"

namespace orvanta {

class OrvantaDataBackend : public TradingBackend {
 public:
  using TradingBackend::TradingBackend;
  const char* backend_name() const override { return "orvanta-data"; }
  const char* display_name() const override { return "Orvanta Data Only"; }
};

}  // namespace orvanta
