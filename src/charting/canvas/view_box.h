#pragma once

// ViewBox: the data area of a PlotCanvas.
//
// It maps data coordinates (x to the right, y upward) onto its own rectangle
// in the scene, which is laid out by the canvas in viewport pixels. Items
// added with addItem() live in data coordinates inside childGroup(); the
// group's transform follows the visible range, so an item only has to draw in
// data units (with cosmetic pens for pixel widths).
//
// Range:
//   viewRange()                      visible x and y ranges (lo <= hi)
//   setXRange / setYRange / setRange set them; padding is a fraction of the
//                                    span added on each side (0 by default).
//                                    Limits are enforced on every set. Each
//                                    call that changes the range emits exactly
//                                    one sigRangeChanged, synchronously, after
//                                    the mapping and every GraphicsObject of
//                                    the scene have been updated. A call that
//                                    changes nothing emits nothing.
//   setLimits / limits               bounds and span limits per axis; only
//                                    what is handed in is enforced.
//
// Mapping: mapViewToScene / mapSceneToView give nullopt while the box has no
// area or a range has no span.
//
// Mouse: a drag (after the pointer moved 3 px with a button down) is handed
// to mouseDragEvent(), a wheel turn to mouseWheelEvent(); both are virtual so
// that a chart can replace them. The default drag pans the mouse-enabled
// axes with the left or middle button; the default wheel zooms the enabled
// axes around the pointer. A drag whose start event is ignored receives no
// further events. The view box paints nothing.

#include <optional>

#include <QGraphicsWidget>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QTransform>

class QGraphicsSceneMouseEvent;
class QGraphicsSceneWheelEvent;

namespace orvanta::canvas {

class PlotLayerEffect;

struct Range {
  double lo = 0.0;
  double hi = 1.0;
  double span() const { return hi - lo; }
  bool operator==(const Range&) const = default;
};

struct ViewRange {
  Range x;
  Range y;
};

struct ViewLimits {
  std::optional<double> xMin, xMax, yMin, yMax;
  std::optional<double> minXRange, maxXRange, minYRange, maxYRange;
};

// A mouse drag on the view box, in box-local and scene coordinates.
class DragEvent {
 public:
  DragEvent(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
            QPointF pos, QPointF lastPos, QPointF buttonDownPos, QPointF scenePos,
            QPointF lastScenePos, QPointF buttonDownScenePos, bool start, bool finish);

  Qt::MouseButton button() const { return button_; }
  Qt::MouseButtons buttons() const { return buttons_; }
  Qt::KeyboardModifiers modifiers() const { return modifiers_; }
  QPointF pos() const { return pos_; }
  QPointF lastPos() const { return last_pos_; }
  QPointF buttonDownPos() const { return down_pos_; }
  QPointF scenePos() const { return scene_pos_; }
  QPointF lastScenePos() const { return last_scene_pos_; }
  QPointF buttonDownScenePos() const { return down_scene_pos_; }
  bool isStart() const { return start_; }
  bool isFinish() const { return finish_; }
  void accept() { accepted_ = true; }
  void ignore() { accepted_ = false; }
  bool isAccepted() const { return accepted_; }

 private:
  Qt::MouseButton button_;
  Qt::MouseButtons buttons_;
  Qt::KeyboardModifiers modifiers_;
  QPointF pos_, last_pos_, down_pos_, scene_pos_, last_scene_pos_, down_scene_pos_;
  bool start_, finish_;
  bool accepted_ = false;
};

// A wheel turn on the view box. delta() is in eighths of a degree (120 per
// notch); angleDelta() carries it on the wheel's orientation.
class WheelEvent {
 public:
  WheelEvent(int delta, Qt::Orientation orientation, QPointF pos, QPointF scenePos,
             Qt::KeyboardModifiers modifiers);
  int delta() const { return delta_; }
  QPoint angleDelta() const;
  Qt::Orientation orientation() const { return orientation_; }
  QPointF pos() const { return pos_; }
  QPointF scenePos() const { return scene_pos_; }
  Qt::KeyboardModifiers modifiers() const { return modifiers_; }
  void accept() { accepted_ = true; }
  void ignore() { accepted_ = false; }
  bool isAccepted() const { return accepted_; }

 private:
  int delta_;
  Qt::Orientation orientation_;
  QPointF pos_, scene_pos_;
  Qt::KeyboardModifiers modifiers_;
  bool accepted_ = false;
};

class ViewBox : public QGraphicsWidget {
  Q_OBJECT

 public:
  enum Axis { NoAxis = -1, XAxis = 0, YAxis = 1 };

  explicit ViewBox(QGraphicsItem* parent = nullptr);
  ~ViewBox() override;

  ViewRange viewRange() const { return range_; }
  QRectF viewRect() const;  // x, y = lower left in data units, positive size

  bool setXRange(double lo, double hi, double padding = 0.0);
  bool setYRange(double lo, double hi, double padding = 0.0);
  bool setRange(std::optional<Range> x, std::optional<Range> y, double padding = 0.0);

  void setLimits(const ViewLimits& limits);
  ViewLimits limits() const { return limits_; }

  void setMouseEnabled(bool x, bool y);
  bool mouseEnabledX() const { return mouse_x_; }
  bool mouseEnabledY() const { return mouse_y_; }
  void setMenuEnabled(bool enabled) { menu_enabled_ = enabled; }  // the box has no menu of its own
  bool menuEnabled() const { return menu_enabled_; }

  // Items in data coordinates. ignoreBounds is remembered for callers that
  // fit ranges themselves; the box never ranges automatically.
  void addItem(QGraphicsItem* item, bool ignoreBounds = false);
  void removeItem(QGraphicsItem* item);
  bool ignoresBounds(const QGraphicsItem* item) const;
  QGraphicsItem* childGroup() const { return child_group_; }
  // The kept picture of the data items (owned by the child group).
  PlotLayerEffect* layerEffect() const { return layer_effect_; }

  std::optional<QPointF> mapViewToScene(QPointF point) const;
  std::optional<QPointF> mapSceneToView(QPointF point) const;
  // Data -> box-local transform; nullopt while the mapping is degenerate.
  std::optional<QTransform> viewTransform() const;

  QRectF boundingRect() const override;

 signals:
  void sigRangeChanged(orvanta::canvas::ViewBox* box);
  void sigTransformChanged(orvanta::canvas::ViewBox* box);

 protected:
  virtual void mouseDragEvent(DragEvent& event, int axis);
  virtual void mouseWheelEvent(WheelEvent& event, int axis);

  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void wheelEvent(QGraphicsSceneWheelEvent* event) override;
  void resizeEvent(QGraphicsSceneResizeEvent* event) override;

 private:
  Range constrained(Range wanted, const std::optional<double>& min, const std::optional<double>& max,
                    const std::optional<double>& minSpan, const std::optional<double>& maxSpan) const;
  void updateTransform();

  ViewRange range_{{0.0, 1.0}, {0.0, 1.0}};
  ViewLimits limits_;
  bool mouse_x_ = true;
  bool mouse_y_ = true;
  bool menu_enabled_ = true;
  QGraphicsItem* child_group_ = nullptr;
  PlotLayerEffect* layer_effect_ = nullptr;
  QSet<const QGraphicsItem*> ignore_bounds_;

  struct Press {
    Qt::MouseButton button = Qt::NoButton;
    QPointF pos, scene_pos, last_pos, last_scene_pos;
    bool dragging = false;
    bool dropped = false;  // the start of the drag was ignored
  };
  Press press_;
};

}  // namespace orvanta::canvas
