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

#include <QGraphicsScene>
#include <QMetaType>
#include <QPointF>
#include <QSet>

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
  void notifyViewTransformChanged();

  void registerObject(GraphicsObject* object);
  void unregisterObject(GraphicsObject* object);

 signals:
  void sigMouseMoved(QPointF scenePos);
  void sigMouseClicked(const orvanta::canvas::MouseClickEvent& event);

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  QSet<GraphicsObject*> objects_;
  bool notifying_ = false;
  struct Press {
    bool down = false;
    bool moved = false;
    QPointF scene_pos;
  };
  Press press_;
};

}  // namespace orvanta::canvas

Q_DECLARE_METATYPE(orvanta::canvas::MouseClickEvent)
