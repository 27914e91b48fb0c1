#include "charting/canvas/roi_item.h"

#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvanta::canvas {

namespace {
constexpr double kDragStartPx = 3.0;

QPointF parent_point(const QGraphicsItem* item, QPointF scenePos) {
  return item->parentItem() ? item->parentItem()->mapFromScene(scenePos) : scenePos;
}

QVariantList pair_of(double a, double b) { return QVariantList{a, b}; }
}  // namespace

// ---- RoiHandle ---------------------------------------------------------------

RoiHandle::RoiHandle(RoiItem* roi) : GraphicsObject(roi), roi_(roi), pen_(QColor(200, 200, 100)) {
  pen_.setCosmetic(true);
  setFlag(ItemIgnoresTransformations, true);
  setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
  setAcceptHoverEvents(true);
  setZValue(1.0);
}

void RoiHandle::setPen(const QPen& pen) {
  pen_ = pen;
  pen_.setCosmetic(true);
  update();
}

QRectF RoiHandle::boundingRect() const {
  const double r = kRadiusPx + 2.0;
  return QRectF(-r, -r, 2 * r, 2 * r);
}

QPainterPath RoiHandle::shape() const {
  QPainterPath p;
  p.addEllipse(QPointF(0, 0), kRadiusPx + 1.0, kRadiusPx + 1.0);
  return p;
}

void RoiHandle::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(pen_);
  QColor fill = pen_.color();
  fill.setAlpha(hovered_ ? 200 : 90);
  painter->setBrush(fill);
  painter->drawEllipse(QPointF(0, 0), kRadiusPx, kRadiusPx);
}

void RoiHandle::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
  hovered_ = true;
  update();
}

void RoiHandle::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
  hovered_ = false;
  update();
}

void RoiHandle::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  dragging_ = true;
  moved_ = false;
  press_offset_ = pos() - roi_->mapFromScene(event->scenePos());
  event->accept();
}

void RoiHandle::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  if (!dragging_) return;
  const QPointF d = event->scenePos() - event->buttonDownScenePos(Qt::LeftButton);
  if (!moved_ && std::hypot(d.x(), d.y()) < kDragStartPx) return;
  moved_ = true;
  setPos(roi_->mapFromScene(event->scenePos()) + press_offset_);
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
  if (moved_) roi_->handleMoveFinished();
  event->accept();
}

// ---- RoiItem -----------------------------------------------------------------

RoiItem::RoiItem(QPointF pos, QSizeF size, QGraphicsItem* parent)
    : GraphicsObject(parent), size_(size), pen_(QColor(255, 255, 255)), hover_pen_(QColor(255, 255, 0)) {
  pen_.setCosmetic(true);
  hover_pen_.setCosmetic(true);
  setPos(pos);
  setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
  setAcceptHoverEvents(true);
  last_state_ = RoiItem::getState();
}

void RoiItem::setRegionSize(QSizeF size) {
  prepareGeometryChange();
  size_ = size;
  update();
}

void RoiItem::setPen(const QPen& pen) {
  pen_ = pen;
  update();
}

void RoiItem::setHoverPen(const QPen& pen) {
  hover_pen_ = pen;
  update();
}

void RoiItem::setAntialias(bool on) {
  antialias_ = on;
  update();
}

void RoiItem::setTranslatable(bool on) { translatable_ = on; }

RoiHandle* RoiItem::addFreeHandle(QPointF pos, int index) {
  auto* handle = new RoiHandle(this);
  handle->setPos(pos);
  if (index < 0 || index > handles_.size()) {
    handles_.append(handle);
  } else {
    handles_.insert(index, handle);
  }
  prepareGeometryChange();
  update();
  return handle;
}

void RoiItem::removeHandle(RoiHandle* handle) {
  const qsizetype i = handles_.indexOf(handle);
  if (i < 0) return;
  handles_.removeAt(i);
  prepareGeometryChange();
  handle->hide();
  handle->setParentItem(nullptr);
  if (handle->scene()) handle->scene()->removeItem(handle);
  handle->deleteLater();
  update();
}

bool RoiItem::checkRemoveHandle(RoiHandle*) const { return true; }

QList<QPointF> RoiItem::handlePositions() const {
  QList<QPointF> out;
  out.reserve(handles_.size());
  for (const RoiHandle* h : handles_) out.append(h->pos());
  return out;
}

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

void RoiItem::setState(const QVariantMap& state) {
  const QVariantList p = state.value(QStringLiteral("pos")).toList();
  if (p.size() == 2) setPos(p[0].toDouble(), p[1].toDouble());
  const QVariantList s = state.value(QStringLiteral("size")).toList();
  if (s.size() == 2) setRegionSize(QSizeF(s[0].toDouble(), s[1].toDouble()));
  if (state.contains(QStringLiteral("angle"))) setRotation(state.value(QStringLiteral("angle")).toDouble());
  stateChanged(true);
}

void RoiItem::stateChanged(bool finish) {
  const QVariantMap now = getState();
  if (now != last_state_) {
    last_state_ = now;
    prepareGeometryChange();
    update();
    emit sigRegionChanged(this);
  }
  if (finish) emit sigRegionChangeFinished(this);
}

void RoiItem::handleMoved() { stateChanged(false); }

void RoiItem::handleMoveFinished() { stateChanged(true); }

QRectF RoiItem::boundingRect() const { return QRectF(QPointF(0, 0), size_).normalized(); }

void RoiItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing, antialias_);
  painter->setPen(currentPen());
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(boundingRect());
}

void RoiItem::mouseClickEvent(MouseClickEvent& event) {
  if (event.button == Qt::LeftButton || event.button == Qt::RightButton) emit sigClicked(this, event);
}

void RoiItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
  hovered_ = true;
  update();
}

void RoiItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
  hovered_ = false;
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
  if (!press_.down || !translatable_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF d = event->scenePos() - press_.scene_pos;
  if (!press_.dragging) {
    if (std::hypot(d.x(), d.y()) < kDragStartPx) return;
    press_.dragging = true;
    emit sigRegionChangeStarted(this);
  }
  setPos(press_.start_item_pos + (parent_point(this, event->scenePos()) - press_.parent_pos));
  stateChanged(false);
}

void RoiItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  if (!press_.down) return;
  const bool dragged = press_.dragging;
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
