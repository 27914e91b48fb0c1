#pragma once

// CanvasScene: the graphics scene of a PlotCanvas. Its coordinates are the
// canvas viewport's pixels.
//
//   sigMouseMoved(scenePos)   every mouse move over the scene, with or without
//                             a button, before items see it
//   sigMouseClicked(event)    a press and release that moved less than 3 px
//                             (or a double click), after items saw the release
//
// It also keeps the GraphicsObjects that live in it so that a change of the
// data-to-scene mapping reaches all of them (notifyViewTransformChanged).
// Objects that depend only on the mapping's scale (see
// GraphicsObject::setFollowsViewScaleOnly) are not told of a change that
// only moved it, unless their own scale changed since they were last told.

#include <optional>

#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QSet>
#include <QTransform>

class QGraphicsView;

namespace orvanta::canvas {

class GraphicsObject;

struct MouseClickEvent {
  QPointF scenePos;
  QPointF screenPos;
  Qt::MouseButton button = Qt::NoButton;
  Qt::MouseButtons buttons;
  Qt::KeyboardModifiers modifiers;
  bool isDouble = false;
};

class CanvasScene : public QGraphicsScene {
  Q_OBJECT

 public:
  explicit CanvasScene(QObject* parent = nullptr);
  ~CanvasScene() override;

  // Calls viewTransformChanged() on every GraphicsObject of the scene.
  // scaleKey is the scale and turn of the changed mapping (a box's data to
  // scene); when it equals the one of the box's last change, and the views
  // kept their own, the change only moved the mapping.
  void notifyViewTransformChanged(const void* box = nullptr, const std::optional<QTransform>& scaleKey = std::nullopt);

  void registerObject(GraphicsObject* object);
  void unregisterObject(GraphicsObject* object);
  // The object's own scale or turn (or an ancestor's) changed: it is told of
  // the next change of the mapping, whatever that is.
  void markViewScaleStale(GraphicsObject* object);

  // Changes whenever the scene may have repainted part of a view: Qt hands
  // item updates to the views through a queued call to the scene, and a
  // direct update of a view's viewport is noted here. Pixels kept from an
  // earlier paint of a view hold only while it is unchanged.
  quint64 paintGeneration() const { return paint_generation_; }
  void noteDirectRepaint() { ++paint_generation_; }

 signals:
  void sigMouseMoved(QPointF scenePos);
  void sigMouseClicked(const orvanta::canvas::MouseClickEvent& event);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  bool onlyMoved(const void* box, const std::optional<QTransform>& scaleKey);

  QSet<GraphicsObject*> objects_;
  QSet<GraphicsObject*> scale_objects_;  // follow the scale only
  QSet<GraphicsObject*> stale_scale_objects_;
  // The last scale key per box, and the views' own scales at the last change.
  QHash<const void*, QTransform> box_scales_;
  QList<QTransform> view_scales_;
  quint64 paint_generation_ = 0;
  bool notifying_ = false;
  bool nested_change_ = false;
  struct Press {
    bool down = false;
    bool moved = false;
    QPointF scene_pos;
  };
  Press press_;
};

// Notes on the view's scene that its viewport is updated directly, not
// through an item; call it before every such viewport update.
void note_direct_repaint(const QGraphicsView* view);

}  // namespace orvanta::canvas

Q_DECLARE_METATYPE(orvanta::canvas::MouseClickEvent)
