#pragma once

// GuideLineItem: a horizontal line across the plot's data area or a vertical
// one across its height. HorizontalRayItem: a horizontal line from an anchor
// (plot x, price) to the right edge of the data area, with a handle on the
// anchor while selected.
//
// Both live straight in the chart's scene and work in scene pixels: the
// owner view converts chart values to scene positions and back, and the item
// lays itself out in sync_geometry() (also after setValue / setAnchor).
// Pens are cosmetic, lines are drawn without antialiasing, and the hit band
// is the pen width plus 2 px on each side.
//
// Signals on a left press / moves / release of an interactive item:
//   sigClicked, sigPressed, (sigDragged, sigPositionChanged) per effective
//   move, sigPositionChangeFinished when anything moved, sigReleased(moved).
// setValue / setAnchor emit nothing.

#include <optional>

#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "charting/canvas/graphics_object.h"

namespace orvanta {

class NativeChartView;

class GuideLineItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  GuideLineItem(NativeChartView* owner, const QString& orientation, bool movable = false, bool interactive = true,
                bool auto_show_on_sync = true);

  bool is_vertical() const { return _vertical; }
  double value() const { return _value; }
  void setValue(double value);
  void setPen(const QPen& pen);
  QPen pen() const { return _pen; }
  void setHoverPen(const QPen& pen);
  QPen hoverPen() const { return _hover_pen; }
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  void setMovable(bool movable);
  void setMovableEnabled(bool movable) { setMovable(movable); }
  bool isMovable() const { return _movable; }
  void sync_geometry();
  QPointF line_start() const { return _line_start; }
  QPointF line_end() const { return _line_end; }

  QRectF boundingRect() const override { return _bounds; }
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 signals:
  void sigClicked();
  void sigPressed();
  void sigDragged();
  void sigPositionChanged();
  void sigPositionChangeFinished();
  void sigReleased(bool moved);

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

 private:
  QPen _effective_pen() const;
  void _update_cursor(bool active);
  std::optional<double> _value_at(QPointF scene_pos) const;

  NativeChartView* _owner;
  bool _vertical;
  bool _movable;
  bool _interactive;
  bool _auto_show_on_sync;
  bool _selected = false;
  bool _hovered = false;
  bool _drag_active = false;
  bool _drag_moved = false;
  double _value = 0.0;
  double _hit_margin = 2.0;
  QPen _pen;
  QPen _hover_pen;
  QRectF _bounds;
  QPointF _line_start;
  QPointF _line_end;
};

class HorizontalRayItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  explicit HorizontalRayItem(NativeChartView* owner, bool movable = false, bool interactive = true,
                             bool auto_show_on_sync = true);

  double startPlotX() const { return _start_x; }
  double priceValue() const { return _price; }
  void setAnchor(double plot_x, double price);
  void setPen(const QPen& pen);
  QPen pen() const { return _pen; }
  void setHoverPen(const QPen& pen);
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  void setMovable(bool movable);
  void setMovableEnabled(bool movable) { setMovable(movable); }
  void sync_geometry();
  QString drag_mode() const { return _drag_mode; }
  QPointF line_start() const { return _line_start; }
  QPointF line_end() const { return _line_end; }
  QPointF anchor_scene_point() const { return _anchor_scene; }

  QRectF boundingRect() const override { return _bounds; }
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  static constexpr double HANDLE_RADIUS = 6.0;
  static constexpr double HANDLE_HIT_RADIUS = 10.0;

 signals:
  void sigClicked();
  void sigPressed();
  void sigDragged();
  void sigPositionChanged();
  void sigPositionChangeFinished();
  void sigReleased(bool moved);

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

 private:
  QPen _effective_pen() const;
  bool _handle_visible() const { return _selected && _interactive; }
  void _update_cursor(bool active);
  void _drag_to(QPointF scene_pos, bool report);

  NativeChartView* _owner;
  bool _movable;
  bool _interactive;
  bool _auto_show_on_sync;
  bool _selected = false;
  bool _hovered = false;
  bool _drag_active = false;
  bool _drag_moved = false;
  double _start_x = 0.0;
  double _price = 0.0;
  double _hit_margin = 2.0;
  QString _drag_mode;
  QPointF _press_scene_pos;
  double _drag_start_x = 0.0;
  double _drag_start_price = 0.0;
  QPen _pen;
  QPen _hover_pen;
  QRectF _bounds;
  QPointF _line_start;
  QPointF _line_end;
  QPointF _anchor_scene;
  QRectF _handle_rect;
};

}  // namespace orvanta
