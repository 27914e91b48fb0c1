#include "charting/canvas/canvas_scene.h"

#include <cmath>

#include <QGraphicsSceneMouseEvent>

#include "charting/canvas/graphics_object.h"

namespace orvanta::canvas {

namespace {
constexpr double kClickSlopPx = 3.0;

MouseClickEvent click_from(const QGraphicsSceneMouseEvent* event, bool isDouble) {
  MouseClickEvent click;
  click.scenePos = event->scenePos();
  click.screenPos = event->screenPos();
  click.button = event->button();
  click.buttons = event->buttons();
  click.modifiers = event->modifiers();
  click.isDouble = isDouble;
  return click;
}
}  // namespace

CanvasScene::CanvasScene(QObject* parent) : QGraphicsScene(parent) {
  qRegisterMetaType<orvanta::canvas::MouseClickEvent>();
}

CanvasScene::~CanvasScene() {
  // Items unregister themselves while they are deleted; do it while the set
  // still exists.
  clear();
}

void CanvasScene::registerObject(GraphicsObject* object) { objects_.insert(object); }

void CanvasScene::unregisterObject(GraphicsObject* object) { objects_.remove(object); }

void CanvasScene::notifyViewTransformChanged() {
  if (notifying_) return;  // an item that moves the range while told is told once
  notifying_ = true;
  const QList<GraphicsObject*> snapshot = objects_.values();
  for (GraphicsObject* object : snapshot) {
    if (objects_.contains(object)) object->viewTransformChanged();
  }
  notifying_ = false;
}

void CanvasScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  press_.down = true;
  press_.moved = false;
  press_.scene_pos = event->scenePos();
  QGraphicsScene::mousePressEvent(event);
}

void CanvasScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  if (press_.down) {
    const QPointF d = event->scenePos() - press_.scene_pos;
    if (std::hypot(d.x(), d.y()) >= kClickSlopPx) press_.moved = true;
  }
  emit sigMouseMoved(event->scenePos());
  QGraphicsScene::mouseMoveEvent(event);
}

void CanvasScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  const bool click = press_.down && !press_.moved;
  if (event->buttons() == Qt::NoButton) press_ = Press{};
  QGraphicsScene::mouseReleaseEvent(event);
  if (click) emit sigMouseClicked(click_from(event, false));
}

void CanvasScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
  press_.down = true;
  press_.moved = false;
  press_.scene_pos = event->scenePos();
  QGraphicsScene::mouseDoubleClickEvent(event);
  emit sigMouseClicked(click_from(event, true));
}

}  // namespace orvanta::canvas
