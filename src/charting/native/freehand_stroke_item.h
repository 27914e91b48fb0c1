#pragma once

// FreehandStrokeItem: a pen or marker drawing as a polyline inside the view
// box (x a plot x, y a price), with an optional selection halo and a hit
// area of constant pixel width: the pick shape is stroked in scene pixels
// and mapped back, and rebuilt at every change of the view's transform.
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

#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QString>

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
  QPainterPath shape() const override { return _pick_shape; }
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
  bool _moved_since_press() const;
  void _emit_later(void (FreehandStrokeItem::*signal)(const QString&));

  QString _shape_id;
  QList<QPointF> _points;
  QPen _pen;
  std::optional<QPen> _selection_pen;
  double _pick_padding = 8.0;
  QPainterPath _path;
  QPainterPath _pick_shape;
  QRectF _bounds;
  QPointF _press_pos;
  bool _move_started = false;
};

}  // namespace orvanta
