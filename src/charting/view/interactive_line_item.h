#pragma once

// What a chart's straight guide and ray items share: pens and hover pen,
// selection, the movable flag, the laid-out segment and bounds, the hit band
// (pen width plus 2 px on each side), the cursor, and the press / release
// sequence with its signals. The subclasses lay themselves out and map drags
// to their own values.
//
// Signals on a left press / moves / release of an interactive item:
//   sigClicked, sigPressed, (sigDragged, sigPositionChanged) per effective
//   move, sigPositionChangeFinished when anything moved, sigReleased(moved).

#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include "charting/canvas/graphics_object.h"

class QGraphicsSceneMouseEvent;

namespace orvanta {

class NativeChartView;

class InteractiveLineItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  void setPen(const QPen& pen);
  QPen pen() const { return _pen; }
  void setHoverPen(const QPen& pen);
  QPen hoverPen() const { return _hover_pen; }
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  void setMovable(bool movable);
  void setMovableEnabled(bool movable) { setMovable(movable); }
  bool isMovable() const { return _movable; }
  QPointF line_start() const { return _line_start; }
  QPointF line_end() const { return _line_end; }

  QRectF boundingRect() const override { return _bounds; }

 signals:
  void sigClicked();
  void sigPressed();
  void sigDragged();
  void sigPositionChanged();
  void sigPositionChangeFinished();
  void sigReleased(bool moved);

 protected:
  InteractiveLineItem(NativeChartView* owner, bool movable, bool interactive, bool auto_show_on_sync);

  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

  // Hooks of the press / release sequence and of a selection change.
  virtual void _begin_drag(QGraphicsSceneMouseEvent* event) {}
  virtual void _finish_drag(QPointF scene_pos) {}
  virtual void _drag_ended() {}
  virtual void _selection_changed() { update(); }
  // A new pen; half is the larger hit band half height of the old and new pen.
  virtual void _repaint_look(double half) { update(); }
  virtual Qt::CursorShape _drag_cursor() const = 0;

  QPen _effective_pen() const;
  void _update_cursor(bool active);
  // A drag step that changed the value.
  void _report_move();
  // Half the height of the hit band around the segment.
  double _half_extent() const;
  QPainterPath _stroked_segment() const;
  // Repaints the old and the new bounds.
  void _repaint_since(const QRectF& old_bounds);

  NativeChartView* _owner;
  bool _movable;
  bool _interactive;
  bool _auto_show_on_sync;
  bool _selected = false;
  bool _hovered = false;
  bool _drag_active = false;
  bool _drag_moved = false;
  double _hit_margin = 2.0;
  QPen _pen;
  QPen _hover_pen;
  QRectF _bounds;
  QPointF _line_start;
  QPointF _line_end;
};

}  // namespace orvanta
