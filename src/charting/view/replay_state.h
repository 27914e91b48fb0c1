#pragma once

// ReplayState: the bar-by-bar replay of one chart, replaced whole on start
// and stop.

namespace orvanta {

struct ReplayState {
  bool active = false;     // replay runs and the shown candles are cut
  bool selecting = false;  // the selection line picks the starting bar
  bool playing = false;    // the replay timer advances the replay
  int current_index = -1;  // the replay bar, an index into all candles
  int speed = 1;           // 1, 3 or 10 from the toolbar; any value >= 1
};

// Keywords of a replay start; closed_only has no effect.
struct ReplayStartOptions {
  bool show_controls = true;
  bool closed_only = false;
  bool preserve_view = false;
  bool emit_event = true;
};

struct ReplayStopOptions {
  bool restore_full_view = true;
  bool emit_event = true;
};

}  // namespace orvanta
