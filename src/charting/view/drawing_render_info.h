#pragma once

// DrawingRenderInfo: the items of one rendered drawing, kept by drawing id
// and rebuilt by every full render.

#include <QList>
#include <QString>

class QGraphicsItem;

namespace orvanta {

struct DrawingRenderInfo {
  QString type;                    // the kind, trimmed and lower case
  QGraphicsItem* item = nullptr;   // the root: holds the geometry, takes the mouse
  QList<QGraphicsItem*> items;     // the root first, then the overlays; the trade action item last
  QGraphicsItem* arrow_child = nullptr;  // arrow head; not in items
  QGraphicsItem* managed_trade_action_item = nullptr;  // the trade action overlay; also in items
};

}  // namespace orvanta
