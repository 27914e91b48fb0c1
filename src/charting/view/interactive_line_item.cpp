/*
 * Runs the mouse, hover and pen handling of a straight line item, and leaves layout and value
 * mapping to virtual hooks. A left press arms a drag only if the item is movable, subclass move
 * handling calls _report_move() for steps that count, and the release settles the last step before
 * it reports the outcome. The hover flag picks the pen, whose width in turn sets the hit band and
 * the area to repaint. Items start hidden, so something must show them once they are laid out.
 */
#include "charting/view/interactive_line_item.h"

#include <algorithm>
#include <cmath>

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainterPathStroker>

namespace orvanta {

namespace {

QPen cosmetic(const QPen& pen) {
  QPen p(pen);
  p.setCosmetic(true);
  return p;
}

}  // namespace

InteractiveLineItem::InteractiveLineItem(NativeChartView* owner, bool movable, bool interactive,
                                         bool auto_show_on_sync)
    : _owner(owner),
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

// Measures the band before the pen is replaced, so going from a 5 px pen (half extent 4.5) to a 1
// px pen (2.5) still repaints 4.5 and leaves no remains of the wide line.
void InteractiveLineItem::setPen(const QPen& pen) {
  const double old_half = _half_extent();
  _pen = cosmetic(pen);
  _repaint_look(std::max(old_half, _half_extent()));
}

void InteractiveLineItem::setHoverPen(const QPen& pen) {
  _hover_pen = cosmetic(pen);
  update();
}

void InteractiveLineItem::setSelected(bool selected) {
  _selected = selected;
  _selection_changed();
}

void InteractiveLineItem::setMovable(bool movable) {
  _movable = movable;
  update();
}

QPen InteractiveLineItem::_effective_pen() const { return cosmetic(_hovered && _interactive ? _hover_pen : _pen); }

void InteractiveLineItem::_update_cursor(bool active) {
  if (!_interactive) return;
  setCursor(active && _movable ? _drag_cursor() : Qt::ArrowCursor);
}

void InteractiveLineItem::_report_move() {
  _drag_moved = true;
  emit sigDragged();
  emit sigPositionChanged();
}

// A 1 px pen gives 0.5 + 2 = 2.5; the floor of 1.5 holds if the margin is ever made smaller, and a
// non-finite width falls back to 3.
double InteractiveLineItem::_half_extent() const {
  const double w = _effective_pen().widthF();
  if (!std::isfinite(w)) return 3.0;
  return std::max(1.5, w * 0.5 + _hit_margin);
}

QPainterPath InteractiveLineItem::_stroked_segment() const {
  QPainterPath path;
  path.moveTo(_line_start);
  path.lineTo(_line_end);
  QPainterPathStroker stroker;
  stroker.setWidth(std::max(1.0, _effective_pen().widthF()) + 2.0 * _hit_margin);
  return stroker.createStroke(path);
}

void InteractiveLineItem::_repaint_since(const QRectF& old_bounds) {
  if (QGraphicsScene* s = scene()) s->update(mapRectToScene(old_bounds.united(boundingRect())));
  update();
}

void InteractiveLineItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  emit sigClicked();
  _drag_active = _movable;
  _drag_moved = false;
  if (_drag_active) _begin_drag(event);
  _update_cursor(_drag_active);
  emit sigPressed();
  event->accept();
}

void InteractiveLineItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // The last step may itself call _report_move(), so it has to run before _drag_moved is read and
  // while _drag_active is still set.
  if (_drag_active) _finish_drag(event->scenePos());
  const bool moved = _drag_active && _drag_moved;
  _drag_active = false;
  _drag_moved = false;
  _drag_ended();
  _update_cursor(_hovered);
  event->accept();
  // A listener may remove this item: nothing touches members after emitting.
  if (moved) emit sigPositionChangeFinished();
  emit sigReleased(moved);
}

void InteractiveLineItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
  if (!_interactive) return;
  _hovered = true;
  _update_cursor(true);
  update();
}

// Treated as another enter, so a setMovable() call made under a resting pointer reaches the cursor
// on the next move.
void InteractiveLineItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) { hoverEnterEvent(event); }

void InteractiveLineItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
  if (!_interactive) return;
  _hovered = false;
  _update_cursor(false);
  update();
}

}  // namespace orvanta
