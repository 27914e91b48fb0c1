#pragma once

#include "ui/window/window_feature.h"

namespace orvanta {

// The shutdown that runs when the main window closes: saves chart state,
// drains the drawings writer (at most 4.0 s), stops every service the window
// owns, and waits for the worker threads (6500 ms each). Each step is
// guarded by itself, so a failure moves on to the next one.
class WindowShutdown : public WindowFeature {
 public:
  explicit WindowShutdown(MainWindow& window);

  // Steps 1 to 12; the caller accepts the close afterwards.
  void run();
  int run_count() const { return _run_count; }

 private:
  void _drain_drawings_queue();

  int _run_count = 0;
};

}  // namespace orvanta
