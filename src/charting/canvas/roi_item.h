#pragma once

// RoiItem: an editable region of interest with free handles, in data
// coordinates inside a ViewBox.
//
// Geometry: a position (setPos; the translation of the whole region) and a
// size; handles are children placed in the region's own coordinates and
// drawn at a constant pixel size.
//
//   addFreeHandle(pos, index)  a handle that moves alone when dragged
//                              (index -1 appends); removeHandle(handle)
//   checkRemoveHandle(handle)  asked before a handle's removal request is
//                              sent (virtual; default yes). A right click on
//                              a handle sends its sigRemoveRequested.
//   getState()                 state for change detection (virtual): "pos",
//                              "size", "angle"
//   saveState() / setState()   a saved state: "pos" and "size" as [x, y]
//                              lists, "angle"; setState restores them
//   stateChanged(finish)       tells the region its state may have changed:
//                              sigRegionChanged when getState() differs from
//                              the last one, then sigRegionChangeFinished when
//                              finish is true
//   setTranslatable            a translatable region follows left drags of
//                              its body (sigRegionChangeStarted first)
//   setPen / setHoverPen       currentPen() is the hover pen while hovered
//   mouseClickEvent(event)     the click hook (virtual): a press and release
//                              without a drag; default sends sigClicked
//
// The default paint draws the region's rectangle; subclasses paint their own.

#include <QList>
#include <QPen>
#include <QVariantMap>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/graphics_object.h"

namespace orvanta::canvas {

class RoiItem;

class RoiHandle : public GraphicsObject {
  Q_OBJECT

 public:
  explicit RoiHandle(RoiItem* roi);

  RoiItem* roi() const { return roi_; }
  void setPen(const QPen& pen);
  static constexpr double kRadiusPx = 5.0;

  QRectF boundingRect() const override;
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 signals:
  void sigRemoveRequested(orvanta::canvas::RoiHandle* handle);

 protected:
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  RoiItem* roi_;
  QPen pen_;
  bool hovered_ = false;
  bool dragging_ = false;
  bool moved_ = false;
  QPointF press_offset_;
};

class RoiItem : public GraphicsObject {
  Q_OBJECT

 public:
  explicit RoiItem(QPointF pos = QPointF(0, 0), QSizeF size = QSizeF(1, 1), QGraphicsItem* parent = nullptr);

  QSizeF regionSize() const { return size_; }
  void setRegionSize(QSizeF size);

  void setPen(const QPen& pen);
  QPen pen() const { return pen_; }
  void setHoverPen(const QPen& pen);
  QPen hoverPen() const { return hover_pen_; }
  QPen currentPen() const { return hovered_ ? hover_pen_ : pen_; }
  void setAntialias(bool on);
  bool antialias() const { return antialias_; }
  void setTranslatable(bool on);
  bool translatable() const { return translatable_; }

  virtual RoiHandle* addFreeHandle(QPointF pos, int index = -1);
  virtual void removeHandle(RoiHandle* handle);
  virtual bool checkRemoveHandle(RoiHandle* handle) const;
  const QList<RoiHandle*>& handles() const { return handles_; }
  QList<QPointF> handlePositions() const;

  virtual QVariantMap getState() const;
  virtual QVariantMap saveState() const;
  virtual void setState(const QVariantMap& state);
  void stateChanged(bool finish = true);

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 signals:
  void sigClicked(orvanta::canvas::RoiItem* roi, const orvanta::canvas::MouseClickEvent& event);
  void sigRegionChangeStarted(orvanta::canvas::RoiItem* roi);
  void sigRegionChanged(orvanta::canvas::RoiItem* roi);
  void sigRegionChangeFinished(orvanta::canvas::RoiItem* roi);

 protected:
  virtual void mouseClickEvent(MouseClickEvent& event);

  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  friend class RoiHandle;
  void handleMoved();
  void handleMoveFinished();

  QSizeF size_;
  QPen pen_;
  QPen hover_pen_;
  bool antialias_ = true;
  bool translatable_ = true;
  bool hovered_ = false;
  QList<RoiHandle*> handles_;
  QVariantMap last_state_;

  struct Press {
    bool down = false;
    bool dragging = false;
    QPointF scene_pos;
    QPointF parent_pos;
    QPointF start_item_pos;
  };
  Press press_;
};

}  // namespace orvanta::canvas
