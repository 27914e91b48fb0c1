/*
 * Keeps an item registered with the CanvasScene it is in, and works out its view box, canvas and
 * pixel size on demand from its parents and the scene's views.
 */
#include "charting/canvas/graphics_object.h"

#include <cmath>

#include <QGraphicsView>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/view_box.h"

namespace orvanta::canvas {

GraphicsObject::GraphicsObject(QGraphicsItem* parent) : QGraphicsObject(parent) {
  // A parent in a scene brings the item into it during the base constructor, when itemChange()
  // calls cannot reach this class yet.
  if (auto* s = qobject_cast<CanvasScene*>(scene())) s->registerObject(this);
}

GraphicsObject::~GraphicsObject() {
  // The base destructor leaves the scene too late for this class's itemChange().
  if (auto* s = qobject_cast<CanvasScene*>(scene())) s->unregisterObject(this);
}

QVariant GraphicsObject::itemChange(GraphicsItemChange change, const QVariant& value) {
  // scene() is still the old scene here and the new one at ItemSceneHasChanged, so the item leaves
  // one before joining the other.
  if (change == ItemSceneChange) {
    if (auto* s = qobject_cast<CanvasScene*>(scene())) s->unregisterObject(this);
  } else if (change == ItemSceneHasChanged) {
    if (auto* s = qobject_cast<CanvasScene*>(scene())) s->registerObject(this);
  }
  return QGraphicsObject::itemChange(change, value);
}

void GraphicsObject::setFollowsViewScaleOnly(bool on) {
  if (on == follows_view_scale_only_) return;
  auto* s = qobject_cast<CanvasScene*>(scene());
  // The scene picks the set from the flag at registration, so the object leaves and joins again
  // around the change. This also drops a pending stale mark.
  if (s) s->unregisterObject(this);
  follows_view_scale_only_ = on;
  if (s) s->registerObject(this);
}

void GraphicsObject::markViewScaleStale() {
  if (auto* s = qobject_cast<CanvasScene*>(scene())) s->markViewScaleStale(this);
}

ViewBox* GraphicsObject::viewBox() const {
  for (QGraphicsItem* p = parentItem(); p; p = p->parentItem()) {
    if (auto* box = dynamic_cast<ViewBox*>(p)) return box;
  }
  if (PlotCanvas* c = canvas()) return c->viewBox();
  return nullptr;
}

PlotCanvas* GraphicsObject::canvas() const {
  if (!scene()) return nullptr;
  // A const list: a range-for over the returned copy would detach it.
  const QList<QGraphicsView*> views = scene()->views();
  for (QGraphicsView* v : views) {
    // With several canvases on one scene the first one wins, and pixelSize() is measured in it.
    if (auto* c = qobject_cast<PlotCanvas*>(v)) return c;
  }
  return nullptr;
}

QSizeF GraphicsObject::pixelSize() const {
  PlotCanvas* c = canvas();
  if (!c) return {};
  const QTransform device = deviceTransform(c->viewportTransform());
  bool invertible = false;
  const QTransform inv = device.inverted(&invertible);
  if (!invertible) return {};
  // Maps one-pixel steps back to the item; subtracting the origin removes the translation and
  // hypot() allows for rotation. At 4 px per unit across and 2 px down, the result is 0.25 x 0.5.
  const QPointF o = inv.map(QPointF(0, 0));
  const QPointF dx = inv.map(QPointF(1, 0)) - o;
  const QPointF dy = inv.map(QPointF(0, 1)) - o;
  return QSizeF(std::hypot(dx.x(), dx.y()), std::hypot(dy.x(), dy.y()));
}

void GraphicsObject::repaintInViews(const QRectF& rect) const {
  if (!scene() || rect.isNull()) return;
  const QRectF in_scene = mapRectToScene(rect);
  if (auto* canvas_scene = qobject_cast<CanvasScene*>(scene())) canvas_scene->noteDirectRepaint();
  for (QGraphicsView* v : scene()->views()) {
    // Two pixels of slack for the rounding of the mapped corners.
    const QRect pixels = v->mapFromScene(in_scene).boundingRect().adjusted(-2, -2, 2, 2);
    const QRect part = pixels.intersected(v->viewport()->rect());
    if (!part.isEmpty()) v->viewport()->update(part);
  }
}

}  // namespace orvanta::canvas
