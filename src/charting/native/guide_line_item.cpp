/*
 * Builds a guide line that starts hidden, and keeps its value and its two pens, each forced
 * cosmetic.
 */
#include "charting/native/guide_line_item.h"

namespace orvanta {

// Only the first letter of the trimmed orientation counts: " Vert" gives a vertical line, any
// other text, even empty, a horizontal one.
GuideLineItem::GuideLineItem(NativeChartView* owner, const QString& orientation, bool movable, bool interactive,
                             bool auto_show_on_sync)
    : _owner(owner),
      _vertical(orientation.trimmed().toLower().startsWith(QLatin1Char('v'))),
      _movable(movable),
      _interactive(interactive),
      _auto_show_on_sync(auto_show_on_sync),
      _pen(QColor("#94a3b8"), 1) {
  _pen.setCosmetic(true);
  _hover_pen = _pen;
  setAcceptedMouseButtons(interactive ? Qt::LeftButton : Qt::NoButton);
  setAcceptHoverEvents(interactive);
  setFlag(ItemUsesExtendedStyleOption, true);
  hide();
}

void GuideLineItem::setValue(double value) { _value = value; }

void GuideLineItem::setPen(const QPen& pen) {
  _pen = pen;
  _pen.setCosmetic(true);
  update();
}

// The hover pen is kept apart: a later setPen leaves it as it is.
void GuideLineItem::setHoverPen(const QPen& pen) {
  _hover_pen = pen;
  _hover_pen.setCosmetic(true);
  update();
}

}  // namespace orvanta
