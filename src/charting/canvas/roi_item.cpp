/*
 * Lets the user move and reshape a region with the mouse, directly or through its handles. A
 * dragged handle calls the region's movePoint(), which places a free handle or works out a new
 * position and size for a scale handle, and then handleMoved(). A drag of the region itself sets a
 * position held by boundedPos(). Both ways end in stateChanged(), which compares the state with
 * the last one reported and emits the signals. A press on the region that never becomes a drag is
 * turned into a click on release.
 */
#include "charting/canvas/roi_item.h"

#include "charting/canvas/device_stroke.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvanta::canvas {

namespace {
// Distance in scene units the mouse must travel before a press counts as a drag, for handles and
// region alike, so a shaky click moves nothing.
constexpr double kDragStartPx = 3.0;

// An item's pos() is in its parent's coordinates, so drag distances have to be measured there;
// without a parent those are the scene's.
QPointF parent_point(const QGraphicsItem* item, QPointF scenePos) {
  return item->parentItem() ? item->parentItem()->mapFromScene(scenePos) : scenePos;
}

QVariantList pair_of(double a, double b) { return QVariantList{a, b}; }
}  // namespace

// ---- RoiHandle ---------------------------------------------------------------

RoiHandle::RoiHandle(RoiItem* roi, Type type)
    : GraphicsObject(roi), roi_(roi), type_(type), pen_(QColor(200, 200, 100)) {
  pen_.setCosmetic(true);
  // The hover pen begins as a copy of the pen, but setPen() does not update it later.
  current_pen_ = pen_;
  hover_pen_ = pen_;
  setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
  setAcceptHoverEvents(true);
  setZValue(1.0);
  // The region keeps caches keyed on its handles' places (see itemChange).
  setFlag(ItemSendsGeometryChanges, true);
  // Only the pixel size follows the view: a pan leaves it as it is.
  setFollowsViewScaleOnly(true);
}

// Only stores the relative places; the region puts the handle there in adoptHandle() and
// placeScaleHandles().
void RoiHandle::setScaleSpec(QPointF pos, QPointF center) {
  scale_pos_ = pos;
  scale_center_ = center;
}

void RoiHandle::setPen(const QPen& pen) {
  pen_ = pen;
  pen_.setCosmetic(true);
  // Under the mouse the hover pen stays on show; the new pen appears when the mouse leaves.
  if (!hovered_) current_pen_ = pen_;
  update();
}

// Changes only what is painted now: the next hover enter or leave puts hover_pen_ or pen_ back.
void RoiHandle::setCurrentPen(const QPen& pen) {
  current_pen_ = pen;
  current_pen_.setCosmetic(true);
  update();
}

void RoiHandle::setHoverPen(const QPen& pen) {
  hover_pen_ = pen;
  hover_pen_.setCosmetic(true);
  if (hovered_) current_pen_ = hover_pen_;
  update();
}

void RoiHandle::setBrush(const QBrush& brush) {
  brush_ = brush;
  if (!hovered_) current_brush_ = brush_;
  update();
}

void RoiHandle::setCurrentBrush(const QBrush& brush) {
  current_brush_ = brush;
  update();
}

void RoiHandle::setHoverBrush(const QBrush& brush) {
  hover_brush_ = brush;
  if (hovered_) current_brush_ = hover_brush_;
  update();
}

void RoiHandle::setRadius(double radius_px) {
  // A NaN, infinite, zero or negative radius is ignored and the old one stays.
  if (!std::isfinite(radius_px) || radius_px <= 0.0) return;
  prepareGeometryChange();
  radius_ = radius_px;
  update();
}

void RoiHandle::setAntialias(bool on) {
  antialias_ = on;
  update();
}

void RoiHandle::setPaintMode(PaintMode mode) {
  paint_mode_ = mode;
  ++paint_mode_changes_;
  prepareGeometryChange();
  update();
}

// The handle keeps its pixel size by working in its region's units: one
// pixel is pixel_size_ there. (Ignoring the view transform instead would make
// the region's children rectangle, and so any effect on the region, span
// pixels read as chart units.)
void RoiHandle::viewTransformChanged() {
  const QSizeF px = pixelSize();
  // Without a usable pixel size, one unit stands for one pixel, which keeps the bounds finite and
  // not empty.
  const QSizeF next = px.isValid() && px.width() > 0 && px.height() > 0 ? px : QSizeF(1, 1);
  // A pan keeps the scale: the bounds stay as they are, only the place moves.
  if (next.width() != pixel_size_.width() || next.height() != pixel_size_.height()) {
    prepareGeometryChange();
    pixel_size_ = next;
  }
  update();
}

QVariant RoiHandle::itemChange(GraphicsItemChange change, const QVariant& value) {
  // A new scene or parent can mean another scale, so the pixel size is read again at once.
  if (change == ItemSceneHasChanged || change == ItemParentHasChanged) viewTransformChanged();
  if (change == ItemTransformHasChanged || change == ItemRotationHasChanged || change == ItemScaleHasChanged) {
    markViewScaleStale();
  }
  // Counts moves only while the handle is the region's child, so one that has been taken out no
  // longer disturbs the caches.
  if (change == ItemPositionHasChanged && parentItem() == roi_) ++roi_->handle_serial_;
  return GraphicsObject::itemChange(change, value);
}

QRectF RoiHandle::boundingRect() const {
  // Two pixels of margin leave room for the outline. With radius 5 and a pixel of 0.1 by 2 units,
  // the bounds reach 0.7 units sideways and 14 units up and down.
  const double r = radius_ + 2.0;
  return QRectF(-r * pixel_size_.width(), -r * pixel_size_.height(), 2 * r * pixel_size_.width(),
                2 * r * pixel_size_.height());
}

QPainterPath RoiHandle::shape() const {
  QPainterPath p;
  // The filled dot is grabbed on its own outline; the ring a pixel beyond it.
  const double r = paint_mode_ == PaintMode::Filled ? radius_ : radius_ + 1.0;
  p.addEllipse(QPointF(0, 0), r * pixel_size_.width(), r * pixel_size_.height());
  return p;
}

void RoiHandle::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->save();
  // Drawn in pixels around the handle's device position.
  const QPointF centre = painter->worldTransform().map(QPointF(0, 0));
  // The centre had to be mapped before this reset. From here on units are device pixels, so the
  // region's uneven scale cannot squash the dot.
  painter->resetTransform();
  painter->translate(centre);
  if (paint_mode_ == PaintMode::Filled) {
    painter->setRenderHint(QPainter::Antialiasing, antialias_);
    painter->setPen(current_pen_);
    painter->setBrush(current_brush_);
    QPainterPath dot;
    dot.addEllipse(QPointF(0, 0), radius_, radius_);
    painter->drawPath(dot);
  } else {
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(current_pen_);
    QColor fill = current_pen_.color();
    fill.setAlpha(hovered_ ? 200 : 90);
    painter->setBrush(fill);
    painter->drawEllipse(QPointF(0, 0), radius_, radius_);
  }
  painter->restore();
}

void RoiHandle::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
  hovered_ = true;
  current_pen_ = hover_pen_;
  current_brush_ = hover_brush_;
  update();
}

void RoiHandle::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
  hovered_ = false;
  current_pen_ = pen_;
  current_brush_ = brush_;
  update();
}

void RoiHandle::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // Accepting the press makes this item receive the release, where the removal is requested.
    event->accept();
    return;
  }
  dragging_ = true;
  moved_ = false;
  // The gap between the handle's centre and the grabbed point, added again on each move so the
  // handle does not jump to the cursor. A handle at x = 10 grabbed at 10.4 keeps an offset of
  // -0.4.
  press_offset_ = pos() - roi_->mapFromScene(event->scenePos());
  event->accept();
}

void RoiHandle::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  if (!dragging_) return;
  const QPointF d = event->scenePos() - event->buttonDownScenePos(Qt::LeftButton);
  // The threshold counts only until the drag has begun; after that, moves back towards the press
  // point are followed too.
  if (!moved_ && std::hypot(d.x(), d.y()) < kDragStartPx) return;
  moved_ = true;
  // Mapped anew on each move, because scaling may shift the region's origin and with it the local
  // coordinates.
  roi_->movePoint(this, roi_->mapFromScene(event->scenePos()) + press_offset_);
  roi_->handleMoved();
}

void RoiHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // Asked first so a region can refuse (say, the last two vertices of a path).
    if (roi_->checkRemoveHandle(this)) emit sigRemoveRequested(this);
    event->accept();
    return;
  }
  if (!dragging_) return;
  dragging_ = false;
  // A click that never passed the threshold ends without a finish signal.
  if (moved_) roi_->handleMoveFinished();
  event->accept();
}

// ---- RoiItem -----------------------------------------------------------------

RoiItem::RoiItem(QPointF pos, QSizeF size, QGraphicsItem* parent)
    : GraphicsObject(parent), size_(size), pen_(QColor(255, 255, 255)), hover_pen_(QColor(255, 255, 0)) {
  pen_.setCosmetic(true);
  hover_pen_.setCosmetic(true);
  current_pen_ = pen_;
  setPos(pos);
  setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
  setAcceptHoverEvents(true);
  // The baseline for stateChanged(), so the initial position and size are not reported as a
  // change.
  last_state_ = RoiItem::getState();
}

// Scale handles are moved to their relative places on the new size, while free handles stay put.
// No signal is emitted; callers that want one call stateChanged() afterwards.
void RoiItem::setRegionSize(QSizeF size) {
  prepareGeometryChange();
  size_ = size;
  placeScaleHandles();
  update();
}

void RoiItem::setPen(const QPen& pen) {
  pen_ = pen;
  current_pen_ = pen;
  update();
}

void RoiItem::setHoverPen(const QPen& pen) {
  hover_pen_ = pen;
  if (hovered_) current_pen_ = pen;
  update();
}

void RoiItem::setCurrentPen(const QPen& pen) {
  current_pen_ = pen;
  update();
}

void RoiItem::setBrush(const QBrush& brush) {
  brush_ = brush;
  current_brush_ = brush;
  update();
}

void RoiItem::setHoverBrush(const QBrush& brush) {
  hover_brush_ = brush;
  if (hovered_) current_brush_ = brush;
  update();
}

void RoiItem::setCurrentBrush(const QBrush& brush) {
  current_brush_ = brush;
  update();
}

void RoiItem::setAntialias(bool on) {
  antialias_ = on;
  update();
}

void RoiItem::setTranslatable(bool on) { translatable_ = on; }

RoiHandle* RoiItem::addFreeHandle(QPointF pos, int index) {
  return adoptHandle(new RoiHandle(this), pos, index);
}

RoiHandle* RoiItem::addScaleHandle(QPointF pos, QPointF center, int index) {
  auto* handle = new RoiHandle(this, RoiHandle::Type::Scale);
  handle->setScaleSpec(pos, center);
  // Relative places become region units: (1, 0.5) on a size of 40 by 20 puts the handle at (40,
  // 10).
  return adoptHandle(handle, QPointF(pos.x() * size_.width(), pos.y() * size_.height()), index);
}

// Used for handles added from now on, like the two handle pens below; existing handles keep
// theirs. A diameter that is not finite and positive is ignored.
void RoiItem::setHandleSize(double diameter_px) {
  if (std::isfinite(diameter_px) && diameter_px > 0.0) handle_size_ = diameter_px;
}

void RoiItem::setHandlePen(const QPen& pen) { handle_pen_ = pen; }

void RoiItem::setHandleHoverPen(const QPen& pen) { handle_hover_pen_ = pen; }

void RoiItem::setMaxBounds(const QRectF& bounds) {
  // Only drags and scales are held; the region stays where it is now.
  max_bounds_ = bounds.normalized();
}

RoiHandle* RoiItem::adoptHandle(RoiHandle* handle, QPointF pos, int index) {
  handle->setRadius(handle_size_ / 2.0);
  if (handle_pen_) handle->setPen(*handle_pen_);
  if (handle_hover_pen_) handle->setHoverPen(*handle_hover_pen_);
  handle->setPos(pos);
  // The parent was set in the base constructor, where RoiHandle::itemChange() cannot run yet, so
  // the pixel size is fetched here.
  handle->viewTransformChanged();
  // A negative index, or one past the end, appends; an index equal to the size also ends up last.
  if (index < 0 || index > handles_.size()) {
    handles_.append(handle);
  } else {
    handles_.insert(index, handle);
  }
  ++handle_serial_;
  prepareGeometryChange();
  update();
  return handle;
}

void RoiItem::removeHandle(RoiHandle* handle) {
  const qsizetype i = handles_.indexOf(handle);
  // A handle that is not in the list, for example one already removed, is left alone.
  if (i < 0) return;
  handles_.removeAt(i);
  ++handle_serial_;
  prepareGeometryChange();
  handle->hide();
  handle->setParentItem(nullptr);
  // Losing its parent leaves the handle in the scene as a top-level item, so it must be taken out
  // separately.
  if (handle->scene()) handle->scene()->removeItem(handle);
  // Removal may be asked for from the handle's own release event through sigRemoveRequested, so
  // deletion waits until that handler has returned.
  handle->deleteLater();
  update();
}

// Allows every removal; the handle asks this before it emits its request.
bool RoiItem::checkRemoveHandle(RoiHandle*) const { return true; }

void RoiItem::placeScaleHandles() {
  for (RoiHandle* h : handles_) {
    if (h->handleType() != RoiHandle::Type::Scale) continue;
    h->setPos(h->scalePos().x() * size_.width(), h->scalePos().y() * size_.height());
  }
}

QRectF RoiItem::boundedExtent() const { return QRectF(QPointF(0, 0), size_).normalized(); }

// Shifts a proposed position so that the region lies within the bounds; empty bounds set no limit.
// With bounds 0 to 10, a region 4 wide at 8 ends at 12, so dx = -2 and it lands at 6. One 14 wide
// at -1 first gets dx = -3, then the left test replaces that with 1 and it starts at 0.
QPointF RoiItem::boundedPos(QPointF p) const {
  if (max_bounds_.isEmpty()) return p;
  const QRectF e = boundedExtent().translated(p);
  double dx = 0.0;
  double dy = 0.0;
  // Too wide a region sticks to the left and bottom edges.
  if (e.right() > max_bounds_.right()) dx = max_bounds_.right() - e.right();
  if (e.left() + dx < max_bounds_.left()) dx = max_bounds_.left() - e.left();
  if (e.bottom() > max_bounds_.bottom()) dy = max_bounds_.bottom() - e.bottom();
  if (e.top() + dy < max_bounds_.top()) dy = max_bounds_.top() - e.top();
  return p + QPointF(dx, dy);
}

// Changes the geometry without reporting it; the handle calls handleMoved() afterwards.
void RoiItem::movePoint(RoiHandle* handle, QPointF local_pos) {
  if (handle->handleType() == RoiHandle::Type::Free) {
    handle->setPos(local_pos);
    return;
  }
  // Scale about the fixed relative centre, in parent coordinates.
  const QPointF hp = handle->scalePos();
  const QPointF c = handle->scaleCenter();
  double left = pos().x();
  double bottom = pos().y();
  double w = size_.width();
  double h = size_.height();
  // An axis on which handle and centre coincide is not scaled. This gives side handles their
  // single direction and avoids a division by zero.
  if (std::abs(hp.x() - c.x()) > 1e-12) {
    const double fixed = left + c.x() * w;
    // The point under the centre stays put. With left 10, w 20, handle 0 and centre 1, it is 30;
    // dragging to local x 5 gives w = (15 - 30) / -1 = 15 and left = 15. Dragging to 35 crosses it
    // and gives w = -15, left = 45.
    w = (left + local_pos.x() - fixed) / (hp.x() - c.x());
    left = fixed - c.x() * w;
  }
  if (std::abs(hp.y() - c.y()) > 1e-12) {
    const double fixed = bottom + c.y() * h;
    h = (bottom + local_pos.y() - fixed) / (hp.y() - c.y());
    bottom = fixed - c.y() * h;
  }
  if (!max_bounds_.isEmpty()) {
    // Clip the moving edges to the bounds, keeping the sign of the size.
    auto clip = [](double& origin, double& extent, double lo, double hi) {
      // The edges are clamped in ascending order, then put back by sign. In 0 to 12, origin 15
      // with extent -10 has edges 5 and 12 and becomes origin 12, extent -7.
      double a = std::clamp(std::min(origin, origin + extent), lo, hi);
      double b = std::clamp(std::max(origin, origin + extent), lo, hi);
      if (extent >= 0) {
        origin = a;
        extent = b - a;
      } else {
        origin = b;
        extent = a - b;
      }
    };
    // setMaxBounds() normalizes the rectangle, so left and top are the lower values, as std::clamp
    // requires.
    clip(left, w, max_bounds_.left(), max_bounds_.right());
    clip(bottom, h, max_bounds_.top(), max_bounds_.bottom());
  }
  setPos(left, bottom);
  // Also re-places the dragged handle, so it stops at the bounds even if the mouse goes on.
  setRegionSize(QSizeF(w, h));
}

QList<QPointF> RoiItem::handlePositions() const {
  QList<QPointF> out;
  out.reserve(handles_.size());
  for (const RoiHandle* h : handles_) out.append(h->pos());
  return out;
}

// Holds Qt point and size values for the comparison in stateChanged(); setState() expects the
// number pairs of saveState() instead.
QVariantMap RoiItem::getState() const {
  QVariantMap state;
  state.insert(QStringLiteral("pos"), pos());
  state.insert(QStringLiteral("size"), size_);
  state.insert(QStringLiteral("angle"), rotation());
  return state;
}

QVariantMap RoiItem::saveState() const {
  QVariantMap state;
  state.insert(QStringLiteral("pos"), pair_of(pos().x(), pos().y()));
  state.insert(QStringLiteral("size"), pair_of(size_.width(), size_.height()));
  state.insert(QStringLiteral("angle"), rotation());
  return state;
}

// Applies what it finds: a pos or size that is not a list of two is skipped, and a missing angle
// keeps the rotation. The maximum bounds are not applied, and the finish signal is emitted even if
// nothing changed.
void RoiItem::setState(const QVariantMap& state) {
  const QVariantList p = state.value(QStringLiteral("pos")).toList();
  if (p.size() == 2) setPos(p[0].toDouble(), p[1].toDouble());
  const QVariantList s = state.value(QStringLiteral("size")).toList();
  if (s.size() == 2) setRegionSize(QSizeF(s[0].toDouble(), s[1].toDouble()));
  if (state.contains(QStringLiteral("angle"))) setRotation(state.value(QStringLiteral("angle")).toDouble());
  stateChanged(true);
}

// The handles' scale follows the region's, so they have to be marked along with it; outside a
// CanvasScene there is nothing to mark.
void RoiItem::markHandleScalesStale() {
  auto* s = qobject_cast<CanvasScene*>(scene());
  if (!s) return;
  for (RoiHandle* h : handles_) s->markViewScaleStale(h);
}

QVariant RoiItem::itemChange(GraphicsItemChange change, const QVariant& value) {
  // A new parent may scale or turn the region and its handles with it.
  if (change == ItemParentHasChanged) {
    markViewScaleStale();
    markHandleScalesStale();
  }
  return GraphicsObject::itemChange(change, value);
}

void RoiItem::stateChanged(bool finish) {
  const QVariantMap now = getState();
  if (now != last_state_) {
    // Stored before the emit, so a slot that calls back into the region is compared with the new
    // state.
    last_state_ = now;
    prepareGeometryChange();
    update();
    emit sigRegionChanged(this);
  }
  if (finish) emit sigRegionChangeFinished(this);
}

void RoiItem::handleMoved() { stateChanged(false); }

void RoiItem::handleMoveFinished() { stateChanged(true); }

// Normalized because a handle dragged across leaves a negative size: a width of -5 covers x from
// -5 to 0.
QRectF RoiItem::boundingRect() const { return QRectF(QPointF(0, 0), size_).normalized(); }

void RoiItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing, antialias_);
  strokeRectInDevice(painter, currentPen(), current_brush_, boundingRect(), outlinePaint());
}

void RoiItem::mouseClickEvent(MouseClickEvent& event) {
  if (event.button == Qt::LeftButton || event.button == Qt::RightButton) emit sigClicked(this, event);
}

void RoiItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
  hovered_ = true;
  current_pen_ = hover_pen_;
  current_brush_ = hover_brush_;
  update();
}

void RoiItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
  hovered_ = false;
  current_pen_ = pen_;
  current_brush_ = brush_;
  update();
}

void RoiItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  press_ = Press{};
  press_.down = true;
  press_.scene_pos = event->scenePos();
  press_.parent_pos = parent_point(this, event->scenePos());
  press_.start_item_pos = pos();
  event->accept();
}

void RoiItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  // Only the left button moves the region. If it is not translatable, dragging stays false and the
  // release still counts as a click.
  if (!press_.down || !translatable_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF d = event->scenePos() - press_.scene_pos;
  if (!press_.dragging) {
    if (std::hypot(d.x(), d.y()) < kDragStartPx) return;
    press_.dragging = true;
    // Sent once per drag, before the first change of position.
    emit sigRegionChangeStarted(this);
  }
  // Worked out from the press position each time, not added up move by move, so after a stop at
  // the bounds the region lines up with the cursor again.
  setPos(boundedPos(press_.start_item_pos + (parent_point(this, event->scenePos()) - press_.parent_pos)));
  stateChanged(false);
}

void RoiItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  if (!press_.down) return;
  const bool dragged = press_.dragging;
  // Cleared before any signal goes out, so slots find no press in progress.
  press_ = Press{};
  event->accept();
  if (dragged) {
    stateChanged(true);
    return;
  }
  MouseClickEvent click;
  click.scenePos = event->scenePos();
  click.screenPos = event->screenPos();
  click.button = event->button();
  click.buttons = event->buttons();
  click.modifiers = event->modifiers();
  mouseClickEvent(click);
}

}  // namespace orvanta::canvas
