#pragma once

// RoiItem: an editable region of interest with free and scale handles, in
// data coordinates inside a ViewBox.
//
// Geometry: a position (setPos; the translation of the whole region) and a
// size; handles are children placed in the region's own coordinates and
// drawn at a constant pixel size.
//
//   addFreeHandle(pos, index)  a handle that moves alone when dragged
//                              (index -1 appends); removeHandle(handle)
//   addScaleHandle(pos, centre, index)
//                              a handle at a relative place of the region's
//                              rectangle (0..1 on each axis, y up from the
//                              region's y origin) that scales the region
//                              about the fixed relative centre; on an axis
//                              where both coordinates agree nothing scales
//   setHandleSize / setHandlePen / setHandleHoverPen
//                              diameter and pens given to handles made later
//   setMaxBounds(rect)         drags and scales keep the region's rectangle
//                              inside rect (parent coordinates); an empty
//                              rect bounds nothing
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
//   setPen / setHoverPen / setCurrentPen
//                              setPen also sets the current pen; hovering
//                              switches the current pen to the hover pen and
//                              leaving back to the pen
//   setBrush / setHoverBrush / setCurrentBrush
//                              the region's fill, the same way (none at first)
//   mouseClickEvent(event)     the click hook (virtual): a press and release
//                              without a drag; default sends sigClicked
//
// The default paint draws the region's rectangle; subclasses paint their own.
//
// RoiHandle: a dot of a constant pixel radius (it follows the view's scale
// in its region's units). Each handle has its own radius, pens and brushes (normal,
// current, hover, switched like the region's) and a paint mode: the default
// ring, or Filled (the outline path filled with the current brush, stroked
// with the current pen). _orvanta_fill_paint_patched is a flag for callers
// that install the filled paint once.

#include <optional>

#include <QBrush>
#include <QList>
#include <QPen>
#include <QRectF>
#include <QVariantMap>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/graphics_object.h"
#include "charting/canvas/shape_image_paint.h"

namespace orvanta::canvas {

class RoiItem;

class RoiHandle : public GraphicsObject {
  Q_OBJECT

 public:
  enum class Type { Free, Scale };
  enum class PaintMode { Ring, Filled };

  explicit RoiHandle(RoiItem* roi, Type type = Type::Free);

  RoiItem* roi() const { return roi_; }
  Type handleType() const { return type_; }
  // Relative place and scaling centre of a scale handle.
  QPointF scalePos() const { return scale_pos_; }
  QPointF scaleCenter() const { return scale_center_; }
  void setScaleSpec(QPointF pos, QPointF center);

  void setPen(const QPen& pen);
  QPen pen() const { return pen_; }
  void setCurrentPen(const QPen& pen);
  QPen currentPen() const { return current_pen_; }
  void setHoverPen(const QPen& pen);
  QPen hoverPen() const { return hover_pen_; }
  void setBrush(const QBrush& brush);
  QBrush brush() const { return brush_; }
  void setCurrentBrush(const QBrush& brush);
  QBrush currentBrush() const { return current_brush_; }
  void setHoverBrush(const QBrush& brush);
  QBrush hoverBrush() const { return hover_brush_; }
  void setRadius(double radius_px);
  double radius() const { return radius_; }
  void setAntialias(bool on);
  bool antialias() const { return antialias_; }
  void setPaintMode(PaintMode mode);
  PaintMode paintMode() const { return paint_mode_; }
  // How often the paint mode was switched (each switch rebuilds the paint).
  int paintModeChanges() const { return paint_mode_changes_; }
  bool isHovered() const { return hovered_; }

  static constexpr double kRadiusPx = 5.0;
  bool _orvanta_fill_paint_patched = false;

  void viewTransformChanged() override;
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
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

 private:
  RoiItem* roi_;
  QSizeF pixel_size_{1, 1};
  Type type_;
  QPointF scale_pos_;
  QPointF scale_center_;
  QPen pen_;
  QPen current_pen_;
  QPen hover_pen_;
  QBrush brush_;
  QBrush current_brush_;
  QBrush hover_brush_;
  double radius_ = kRadiusPx;
  bool antialias_ = true;
  PaintMode paint_mode_ = PaintMode::Ring;
  int paint_mode_changes_ = 0;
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
  void setCurrentPen(const QPen& pen);
  QPen currentPen() const { return current_pen_; }
  void setBrush(const QBrush& brush);
  QBrush brush() const { return brush_; }
  void setHoverBrush(const QBrush& brush);
  QBrush hoverBrush() const { return hover_brush_; }
  void setCurrentBrush(const QBrush& brush);
  QBrush currentBrush() const { return current_brush_; }
  bool isHovered() const { return hovered_; }
  void setAntialias(bool on);
  bool antialias() const { return antialias_; }
  void setTranslatable(bool on);
  bool translatable() const { return translatable_; }

  virtual RoiHandle* addFreeHandle(QPointF pos, int index = -1);
  virtual RoiHandle* addScaleHandle(QPointF pos, QPointF center, int index = -1);
  void setHandleSize(double diameter_px);
  double handleSize() const { return handle_size_; }
  void setHandlePen(const QPen& pen);
  void setHandleHoverPen(const QPen& pen);
  void setMaxBounds(const QRectF& bounds);
  QRectF maxBounds() const { return max_bounds_; }
  virtual void removeHandle(RoiHandle* handle);
  virtual bool checkRemoveHandle(RoiHandle* handle) const;
  const QList<RoiHandle*>& handles() const { return handles_; }
  QList<QPointF> handlePositions() const;
  // Changes whenever a handle moves or one is added or taken away, so a
  // cache built from the handles' places is checked without reading them.
  quint64 handleGeometrySerial() const { return handle_serial_; }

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
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
  // The handles' pixel sizes are worked out again at the next view change.
  void markHandleScalesStale();

  virtual void mouseClickEvent(MouseClickEvent& event);
  // Moves one handle to a point in region coordinates: a free handle goes
  // there, a scale handle rescales the region. Tells nothing.
  virtual void movePoint(RoiHandle* handle, QPointF local_pos);
  // The region's extent in its own coordinates, kept inside maxBounds.
  virtual QRectF boundedExtent() const;
  // Puts every scale handle back on its relative place.
  void placeScaleHandles();
  RoiHandle* adoptHandle(RoiHandle* handle, QPointF pos, int index);
  // Where the outline is painted through (see ShapeImagePaint).
  ShapeImagePaint* outlinePaint() { return &outline_paint_; }

  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  friend class RoiHandle;
  void handleMoved();
  void handleMoveFinished();
  QPointF boundedPos(QPointF pos) const;

  QSizeF size_;
  QPen pen_;
  QPen hover_pen_;
  QPen current_pen_;
  QBrush brush_{Qt::NoBrush};
  QBrush hover_brush_{Qt::NoBrush};
  QBrush current_brush_{Qt::NoBrush};
  double handle_size_ = 2 * RoiHandle::kRadiusPx;
  std::optional<QPen> handle_pen_;
  std::optional<QPen> handle_hover_pen_;
  QRectF max_bounds_;
  bool antialias_ = true;
  bool translatable_ = true;
  bool hovered_ = false;
  QList<RoiHandle*> handles_;
  quint64 handle_serial_ = 0;
  QVariantMap last_state_;
  ShapeImagePaint outline_paint_;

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
