#pragma once

// FreehandStrokeItem: a pen or marker drawing as a polyline inside the view
// box (x a plot x, y a price), with an optional selection halo and a hit
// area of constant pixel width: the pick shape is stroked in scene pixels
// and mapped back, and rebuilt after every change of the view's transform
// (when next asked for: bounds need no outline). Wide antialiased strokes
// are costly to paint, so the item keeps its picture in device pixels and
// reuses it while the view only translates (a pan); any other change of the
// mapping, the points, the pens or the selection paints it afresh.
//
// Signals carry the shape id and are sent only when it is not empty.
// move_started goes out at once, during the drag; move_finished, clicked
// and double_clicked go out after the mouse event has been handled (a
// zero-delay shot whose context is the item, so a destroyed item sends
// nothing), which lets a listener replace the item safely.
//
// A drag moves the item's position only; points() adds that position to the
// stored points, and set_points keeps it.

#include <optional>

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QTransform>

#include "charting/canvas/graphics_object.h"

namespace orvanta {

class FreehandStrokeItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  FreehandStrokeItem(const QString& shape_id, const QList<QPointF>& points, const std::optional<QPen>& pen,
                     const std::optional<QPen>& selection_pen = std::nullopt, bool movable = false,
                     double pick_padding = 8.0, QGraphicsItem* parent = nullptr);

  QString shape_id() const { return _shape_id; }
  void setMovableEnabled(bool movable);
  void set_points(const QList<QPointF>& points);
  QList<QPointF> points() const;
  void setPen(const std::optional<QPen>& pen);
  QPen pen() const { return _pen; }
  void setSelectionPen(const std::optional<QPen>& pen);
  std::optional<QPen> selectionPen() const { return _selection_pen; }
  double pick_padding() const { return _pick_padding; }

  void viewTransformChanged() override;
  QRectF boundingRect() const override { return _bounds; }
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 signals:
  void move_started(const QString& shape_id);
  void move_finished(const QString& shape_id);
  void clicked(const QString& shape_id);
  void double_clicked(const QString& shape_id);

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

 private:
  static QPen _normalized_pen(const std::optional<QPen>& pen);
  void _rebuild_geometry();
  void _build_pick_shape() const;
  bool _moved_since_press() const;
  void _emit_later(void (FreehandStrokeItem::*signal)(const QString&));

  QString _shape_id;
  QList<QPointF> _points;
  QPen _pen;
  std::optional<QPen> _selection_pen;
  double _pick_padding = 8.0;
  QPainterPath _path;
  // Built on first use after a change: a stroke of many points is costly to
  // outline, and only hit tests need it; the bounds come without it.
  mutable QPainterPath _pick_shape;
  mutable bool _pick_shape_dirty = true;
  // Scale part of the scene transform the geometry was built for; a pan that
  // only translates leaves pixel widths, and so the geometry, as they are.
  QTransform _built_for_scale;
  int _generation = 0;  // bumped by every geometry rebuild
  struct PaintCache {
    QImage image;
    QTransform scale;
    QPointF offset;  // image's top left minus the item origin, device pixels
    int generation = -1;
    bool halo = false;
    qreal dpr = 1.0;
  };
  PaintCache _paint_cache;
  void _paint_strokes(QPainter* painter, bool halo) const;
  QRectF _bounds;
  QPointF _press_pos;
  bool _move_started = false;
};

}  // namespace orvanta
