#pragma once

#include "trading/backends/trading_backend.h"

namespace orvanta {

class DemoLocalBackend : public TradingBackend {
 public:
  using TradingBackend::TradingBackend;
  const char* backend_name() const override { return "orvanta-demo"; }
  const char* display_name() const override { return "Orvanta Demo Local"; }
  // Served through the pseudo session "demo:{number}", held like a remote one.
  bool can_trade() const override { return true; }
  bool requires_proxy_connection() const override { return true; }
};

}  // namespace orvanta
