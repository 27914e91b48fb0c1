/*
 * Tells clicks from drags and passes mapping changes on to the registered items. objects_ hears of
 * every change that is not nested in another; scale_objects_ hears of one when a linear part
 * differs or the item was marked stale. onlyMoved() runs first, even for a nested change, because
 * it also records the scales that the next change is compared with.
 */
#include "charting/canvas/canvas_scene.h"

#include <cmath>

#include <QEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>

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

void CanvasScene::registerObject(GraphicsObject* object) {
  if (object->followsViewScaleOnly()) {
    scale_objects_.insert(object);
  } else {
    objects_.insert(object);
  }
}

// Uses the pointer only as a key and tries all three sets, so it needs no knowledge of which one
// held the object.
void CanvasScene::unregisterObject(GraphicsObject* object) {
  objects_.remove(object);
  scale_objects_.remove(object);
  stale_scale_objects_.remove(object);
}

void CanvasScene::markViewScaleStale(GraphicsObject* object) {
  // Objects outside scale_objects_ need no mark.
  if (scale_objects_.contains(object)) stale_scale_objects_.insert(object);
}

namespace {

// Drops the translation, so scales (2, 3) moved by (50, 70) and by (90, 70) compare equal.
QTransform linear_part(const QTransform& t) { return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0); }

}  // namespace

// The comparison must read box_scales_ and view_scales_ before the second half overwrites them. A
// missing box or key, a box's first change, a projective transform (linear_part() would lose its
// extra terms) and a changed number of views all count as more than a move.
bool CanvasScene::onlyMoved(const void* box, const std::optional<QTransform>& scaleKey) {
  QList<QTransform> views_now;
  for (const QGraphicsView* v : views()) views_now.append(v->transform());
  bool moved = box && scaleKey && scaleKey->type() != QTransform::TxProject;
  for (const QTransform& t : views_now) moved = moved && t.type() != QTransform::TxProject;
  if (moved) {
    const auto last = box_scales_.constFind(box);
    moved = last != box_scales_.cend() && *last == linear_part(*scaleKey) && views_now.size() == view_scales_.size();
    for (qsizetype i = 0; moved && i < views_now.size(); ++i) moved = linear_part(views_now[i]) == view_scales_[i];
  }
  if (box) {
    if (scaleKey) {
      box_scales_.insert(box, linear_part(*scaleKey));
    } else {
      // Without a key nothing is known of the box's scale, so its next change counts as a change
      // of scale.
      box_scales_.remove(box);
    }
  }
  view_scales_.clear();
  for (const QTransform& t : views_now) view_scales_.append(linear_part(t));
  return moved;
}

void CanvasScene::notifyViewTransformChanged(const void* box, const std::optional<QTransform>& scaleKey) {
  const bool moved = onlyMoved(box, scaleKey);
  if (notifying_) {  // an item that moves the range while told is told once
    // onlyMoved() has already recorded the nested scale, so the outer call keeps the fact here and
    // tells all scaled objects below.
    nested_change_ = nested_change_ || !moved;
    return;
  }
  notifying_ = true;
  nested_change_ = false;
  const QList<GraphicsObject*> snapshot = objects_.values();
  for (GraphicsObject* object : snapshot) {
    // An earlier callback may have deleted or removed this object; the lookup comes before the
    // pointer is followed.
    if (objects_.contains(object)) object->viewTransformChanged();
  }
  // A move leaves what follows the scale as it was, unless its own scale
  // changed since it was last told.
  const QList<GraphicsObject*> scaled = moved && !nested_change_ ? stale_scale_objects_.values() : scale_objects_.values();
  // Cleared before the loop, so a mark set during a callback lasts until the next change.
  stale_scale_objects_.clear();
  for (GraphicsObject* object : scaled) {
    if (scale_objects_.contains(object)) object->viewTransformChanged();
  }
  nested_change_ = false;
  notifying_ = false;
}

bool CanvasScene::event(QEvent* event) {
  // Counted before the base class runs the queued call. Calls that repaint nothing count too,
  // which only makes kept pixels expire early.
  if (event->type() == QEvent::MetaCall) ++paint_generation_;
  return QGraphicsScene::event(event);
}

void note_direct_repaint(const QGraphicsView* view) {
  if (auto* scene = view ? qobject_cast<CanvasScene*>(view->scene()) : nullptr) scene->noteDirectRepaint();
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
    // Measured from the press and never taken back: a shift of (2, 2) is 2.83 px and still a
    // click, while (3, 0) is a drag even if the pointer returns.
    if (std::hypot(d.x(), d.y()) >= kClickSlopPx) press_.moved = true;
  }
  emit sigMouseMoved(event->scenePos());
  QGraphicsScene::mouseMoveEvent(event);
}

void CanvasScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  // Read before the reset below, which clears both flags.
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
