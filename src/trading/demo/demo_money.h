#pragma once

// The demo broker's pure money arithmetic. All money is USD.

#include "trading/demo/demo_types.h"

namespace orvanta::demo {

// The tradable volume in lots on the symbol's volume grid; 0 when it cannot trade.
double _quantize_volume(const DemoSymbolSpec& spec, double volume);
// Margin in USD: price x contract size x volume / leverage (at least 1).
double _margin_required(double price, double volume, double leverage, const DemoSymbolSpec& spec);
// USD worth of a price difference (positive in the position's favour); not rounded.
double _profit_for_diff(const DemoSymbolSpec& spec, double diff, double volume);

}  // namespace orvanta::demo
