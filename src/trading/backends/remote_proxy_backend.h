/*
 * Adapter for remote selections; trading and proxy need are inherited and read from the
 * selection's kind.
 */
#pragma once

#include "trading/backends/trading_backend.h"

namespace orvanta {

class RemoteProxyBackend : public TradingBackend {
 public:
  using TradingBackend::TradingBackend;
  const char* backend_name() const override { return "orvanta-remote"; }
  const char* display_name() const override { return "Orvanta Remote Proxy"; }
};

}  // namespace orvanta
