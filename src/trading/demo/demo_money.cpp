/*
 * Turns requested lots, prices and price differences into tradable volume, margin and profit,
 * using the symbol's spec and no shared state. Input that cannot be used gives 0 rather than an
 * error, so a caller has to check for 0 itself.
 */
#include "trading/demo/demo_money.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "trading/demo/demo_support.h"

namespace orvanta::demo {

namespace {

// Decimals of a step written with 8 decimals, trailing zeros dropped.
int step_decimals(double step) {
  char text[64];
  std::snprintf(text, sizeof text, "%.8f", step);
  const char* dot = std::strchr(text, '.');
  if (!dot) return 0;
  int count = static_cast<int>(std::strlen(dot + 1));
  while (count > 0 && dot[count] == '0') --count;
  return count;
}

}  // namespace

double _quantize_volume(const DemoSymbolSpec& spec, double volume) {
  const double v = std::fabs(volume);
  if (!(v > 0.0) || !std::isfinite(v)) return 0.0;
  double step = spec.volume_step;
  if (!(step > 0.0)) step = 0.01;
  // The default rounding mode rounds an exact half to the even number.
  const double n = std::nearbyint(v / step);
  double q = n * step;
  // The 1e-12 slack keeps a product that lands just under the minimum through floating error. With
  // step and minimum 0.01, 0.127 becomes 13 steps, so 0.13, while 0.004 becomes 0 steps and gives
  // 0.
  if (q < spec.volume_min - 1e-12) return 0.0;
  if (q > spec.volume_max) q = spec.volume_max;
  return _round_to_digits(q, step_decimals(step));
}

double _margin_required(double price, double volume, double leverage, const DemoSymbolSpec& spec) {
  if (!std::isfinite(price) || !std::isfinite(volume) || std::isnan(leverage)) return 0.0;
  const double p = std::fabs(price);
  const double v = std::fabs(volume);
  const double lev = leverage >= 1.0 ? leverage : 1.0;
  if (!(p > 0.0) || !(v > 0.0)) return 0.0;
  const double c = spec.contract_size > 0.0 ? spec.contract_size : 1.0;
  return p * c * v / lev;
}

double _profit_for_diff(const DemoSymbolSpec& spec, double diff, double volume) {
  const double size = spec.pip_size();
  if (!(size > 0.0) || !(spec.pip_value > 0.0)) return 0.0;
  // At pip size 0.0001 and pip value 10, a difference of 0.0010 on 0.5 lots is 10 pips, so 50.
  return diff / size * spec.pip_value * volume;
}

}  // namespace orvanta::demo
