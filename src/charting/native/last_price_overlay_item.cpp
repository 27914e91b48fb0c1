/*
 * Builds the price label hidden and without mouse buttons, so presses go to items beneath.
 */
#include "charting/native/last_price_overlay_item.h"

namespace orvanta {

LastPriceOverlayItem::LastPriceOverlayItem(NativeChartView* owner, bool hide_when_outside_plot)
    : _owner(owner), _hide_when_outside_plot(hide_when_outside_plot) {
  setAcceptedMouseButtons(Qt::NoButton);
  hide();
}

}  // namespace orvanta
