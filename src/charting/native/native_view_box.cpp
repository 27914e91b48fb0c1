/*
 * Builds the view box with its menu off and its owner stored.
 */
#include "charting/native/native_view_box.h"

namespace orvanta {

NativeViewBox::NativeViewBox(NativeChartView* owner) : _owner(owner) { setMenuEnabled(false); }

}  // namespace orvanta
