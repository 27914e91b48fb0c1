/*
 * Draws a stroke through a list of points and lets it be selected and dragged. The setters and a
 * changed view transform run _rebuild_geometry, which derives the drawn path, the pick shape and
 * the bounds together so that they stay in step. A drag shifts the item's position and leaves the
 * stored points alone; points() adds the two. A press records the position that later moves and
 * the release compare against to tell a drag from a click, and the outcome goes out as signals
 * carrying the shape id.
 */
#include "charting/native/freehand_stroke_item.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTimer>

namespace orvanta {

namespace {
// A shift within this on both axes counts as no move, so rounding does not turn a click into a
// drag.
constexpr double kMoveEpsilon = 1e-6;
}

FreehandStrokeItem::FreehandStrokeItem(const QString& shape_id, const QList<QPointF>& points,
                                       const std::optional<QPen>& pen, const std::optional<QPen>& selection_pen,
                                       bool movable, double pick_padding, QGraphicsItem* parent)
    : canvas::GraphicsObject(parent),
      _shape_id(shape_id.trimmed()),
      _points(points),
      _pen(_normalized_pen(pen)),
      _pick_padding(std::max(4.0, std::isfinite(pick_padding) ? pick_padding : 8.0)) {
  if (selection_pen) _selection_pen = _normalized_pen(selection_pen);
  setAcceptedMouseButtons(Qt::LeftButton);
  setFlag(ItemIsSelectable, true);
  setFlag(ItemIsMovable, movable);
  setFlag(ItemSendsGeometryChanges, true);
  _rebuild_geometry();
}

QPen FreehandStrokeItem::_normalized_pen(const std::optional<QPen>& pen) {
  QPen p = pen.value_or(QPen());
  p.setCosmetic(true);
  // The negated comparison catches NaN as well as zero.
  if (!(p.widthF() > 0.0)) p.setWidthF(1.0);
  return p;
}

void FreehandStrokeItem::setMovableEnabled(bool movable) { setFlag(ItemIsMovable, movable); }

void FreehandStrokeItem::set_points(const QList<QPointF>& points) {
  _points = points;
  _rebuild_geometry();
  update();
}

QList<QPointF> FreehandStrokeItem::points() const {
  QList<QPointF> out;
  out.reserve(_points.size());
  const QPointF offset = pos();
  // A stored point (10, 5) on an item dragged to (3, 0) is reported as (13, 5).
  for (const QPointF& p : _points) out.append(p + offset);
  return out;
}

void FreehandStrokeItem::setPen(const std::optional<QPen>& pen) {
  _pen = _normalized_pen(pen);
  _rebuild_geometry();
  update();
}

void FreehandStrokeItem::setSelectionPen(const std::optional<QPen>& pen) {
  // No pen means no selection stroke, whereas setPen turns a missing pen into a default one.
  _selection_pen.reset();
  if (pen) _selection_pen = _normalized_pen(pen);
  _rebuild_geometry();
  update();
}

void FreehandStrokeItem::viewTransformChanged() {
  _rebuild_geometry();
  update();
}

QVariant FreehandStrokeItem::itemChange(GraphicsItemChange change, const QVariant& value) {
  const QVariant result = canvas::GraphicsObject::itemChange(change, value);
  // A new parent or scene is a new pixel mapping for the hit area.
  if (change == ItemSceneHasChanged || change == ItemParentHasChanged) _rebuild_geometry();
  return result;
}

void FreehandStrokeItem::_rebuild_geometry() {
  // Must precede the change of _bounds, or the scene's index keeps the old rectangle.
  prepareGeometryChange();
  // 1. The polyline; a lone point becomes a dot.
  _path = QPainterPath();
  if (!_points.isEmpty()) {
    _path.moveTo(_points.first());
    if (_points.size() == 1) {
      // A path holding only a moveTo counts as empty and would get no hit area, so the dot needs a
      // minute segment.
      _path.lineTo(_points.first() + QPointF(1e-6, 0.0));
    } else {
      for (qsizetype i = 1; i < _points.size(); ++i) _path.lineTo(_points.at(i));
    }
  }

  // 2. Hit area: stroked in scene pixels so that it keeps its width at any
  // zoom, then mapped back into chart units.
  _pick_shape = QPainterPath();
  if (!_path.isEmpty()) {
    QPainterPathStroker stroker;
    // A pen of 2 with padding 8 gives a band 10 wide, 5 to each side of the line.
    stroker.setWidth(std::max(_pen.widthF() + _pick_padding, 1.0));
    stroker.setCapStyle(_pen.capStyle());
    stroker.setJoinStyle(_pen.joinStyle());
    const QTransform to_scene = sceneTransform();
    bool invertible = false;
    const QTransform to_item = to_scene.inverted(&invertible);
    if (invertible && to_scene.isInvertible()) {
      _pick_shape = to_item.map(stroker.createStroke(to_scene.map(_path)));
    }
    // Without an invertible transform the band is stroked in the item's own units instead.
    if (_pick_shape.isEmpty()) _pick_shape = stroker.createStroke(_path);
  }

  // 3. Bounds from the hit area, grown by half of the wider of pen and padding.
  QRectF r(0, 0, 1, 1);
  if (!_pick_shape.isEmpty()) {
    r = _pick_shape.controlPointRect();
  } else if (!_path.isEmpty()) {
    r = _path.controlPointRect();
  }
  // With no points the unit square stands in: pen 1 and padding 8 grow it by 4, from -4 to 5 on
  // both axes.
  const double grow = std::max(std::max(_pen.widthF(), 1.0), _pick_padding) / 2.0;
  _bounds = r.adjusted(-grow, -grow, grow, grow);
}

void FreehandStrokeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (_points.isEmpty()) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setBrush(Qt::NoBrush);
  if (isSelected() && _selection_pen) {
    // Drawn first, so the normal pen lands on top and a wider selection pen shows along its edges.
    painter->setPen(*_selection_pen);
    painter->drawPath(_path);
  }
  painter->setPen(_pen);
  painter->drawPath(_path);
  painter->restore();
}

// ---- input ---------------------------------------------------------------------

bool FreehandStrokeItem::_moved_since_press() const {
  const QPointF d = pos() - _press_pos;
  return std::fabs(d.x()) > kMoveEpsilon || std::fabs(d.y()) > kMoveEpsilon;
}

void FreehandStrokeItem::_emit_later(void (FreehandStrokeItem::*signal)(const QString&)) {
  if (_shape_id.isEmpty()) return;
  // Waiting for the event loop lets the mouse handler finish before slots run. The timer is tied
  // to this item, so nothing is emitted if it is destroyed first.
  QTimer::singleShot(0, this, [this, signal, id = _shape_id] { emit(this->*signal)(id); });
}

void FreehandStrokeItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  _press_pos = pos();
  _move_started = false;
  setSelected(true);
  canvas::GraphicsObject::mousePressEvent(event);
  event->accept();
}

void FreehandStrokeItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  // The base handler runs first because the check below reads the position it leaves.
  canvas::GraphicsObject::mouseMoveEvent(event);
  event->accept();
  if (!_move_started && _moved_since_press()) {
    _move_started = true;
    if (!_shape_id.isEmpty()) emit move_started(QString(_shape_id));
  }
}

void FreehandStrokeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  // Measured before the base handler, so nothing it does to the position can change the verdict.
  const bool moved = _moved_since_press();
  canvas::GraphicsObject::mouseReleaseEvent(event);
  event->accept();
  _emit_later(moved ? &FreehandStrokeItem::move_finished : &FreehandStrokeItem::clicked);
}

void FreehandStrokeItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
  setSelected(true);
  _emit_later(&FreehandStrokeItem::double_clicked);
  canvas::GraphicsObject::mouseDoubleClickEvent(event);
  event->accept();
}

}  // namespace orvanta
