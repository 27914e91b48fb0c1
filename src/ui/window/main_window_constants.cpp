/*
 * Reads the initial chart load cap on the first call and returns that same value until the program
 * ends.
 */
#include "ui/window/main_window_constants.h"

#include "core/general_settings.h"

namespace orvanta {

int initial_stream_load_candles() {
  static const int value = get_initial_chart_load_candles();
  return value;
}

}  // namespace orvanta
