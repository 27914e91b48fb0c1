#pragma once

// NativeViewBox: the chart's view box. It holds its owner view and replaces
// the drag and wheel handlers with the chart's rules: a drag pans (x only
// unless vertical panning is unlocked) through the owner's
// _apply_view_box_pan_drag; the wheel zooms the time axis around the middle
// of the view within the owner's bar-count limits. Anything the chart does
// not take falls back to the plain view box handling.

#include "charting/canvas/view_box.h"

namespace orvanta {

class NativeChartView;

class NativeViewBox : public canvas::ViewBox {
  Q_OBJECT

 public:
  explicit NativeViewBox(NativeChartView* owner);

  NativeChartView* owner() const { return _owner; }

  // The two handlers, callable directly (tests drive them with made events).
  void mouseDragEvent(canvas::DragEvent& event, int axis) override;
  void mouseWheelEvent(canvas::WheelEvent& event, int axis) override;

 private:
  NativeChartView* _owner;
};

}  // namespace orvanta
