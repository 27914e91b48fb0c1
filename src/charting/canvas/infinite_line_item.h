#pragma once

// InfiniteLineItem: a vertical (angle 90) or horizontal (angle 0) line at a
// data value, spanning the whole visible range of its view box. Lives in a
// ViewBox.
//
//   setValue / value         x of a vertical line, y of a horizontal one
//   setPen / setHoverPen     the hover pen is used while the pointer is over
//                            a movable line
//   setMovable               a movable line follows left-button drags and
//                            emits sigDragged and sigPositionChanged per move,
//                            sigPositionChangeFinished at the release; a
//                            click emits sigClicked. setValue emits
//                            sigPositionChanged only.
// Its hit band is 6 px wide whatever the zoom.

#include <QPen>

#include "charting/canvas/graphics_object.h"

namespace orvanta::canvas {

class InfiniteLineItem : public GraphicsObject {
  Q_OBJECT

 public:
  explicit InfiniteLineItem(double value = 0.0, int angle = 90, QGraphicsItem* parent = nullptr);

  int angle() const { return angle_; }
  bool isVertical() const { return angle_ == 90; }
  void setValue(double value);
  double value() const { return value_; }
  void setPen(const QPen& pen);
  QPen pen() const { return pen_; }
  void setHoverPen(const QPen& pen);
  QPen hoverPen() const { return hover_pen_; }
  QPen currentPen() const { return hovered_ && movable_ ? hover_pen_ : pen_; }
  void setMovable(bool movable);
  bool movable() const { return movable_; }

  QRectF boundingRect() const override;
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  void viewTransformChanged() override;

 signals:
  void sigClicked(orvanta::canvas::InfiniteLineItem* line);
  void sigDragged(orvanta::canvas::InfiniteLineItem* line);
  void sigPositionChanged(orvanta::canvas::InfiniteLineItem* line);
  void sigPositionChangeFinished(orvanta::canvas::InfiniteLineItem* line);

 protected:
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  QRectF lineRect(double halfBandPx) const;

  double value_;
  int angle_;
  QPen pen_;
  QPen hover_pen_;
  bool movable_ = false;
  bool hovered_ = false;
  bool dragging_ = false;
  bool moved_ = false;
  double drag_offset_ = 0.0;
};

}  // namespace orvanta::canvas
