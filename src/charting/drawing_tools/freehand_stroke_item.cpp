#include "charting/drawing_tools/freehand_stroke_item.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTimer>

namespace orvanta {

namespace {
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
  for (const QPointF& p : _points) out.append(p + offset);
  return out;
}

void FreehandStrokeItem::setPen(const std::optional<QPen>& pen) {
  _pen = _normalized_pen(pen);
  _rebuild_geometry();
  update();
}

void FreehandStrokeItem::setSelectionPen(const std::optional<QPen>& pen) {
  _selection_pen.reset();
  if (pen) _selection_pen = _normalized_pen(pen);
  _rebuild_geometry();
  update();
}

namespace {
QTransform scale_part(const QTransform& t) { return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0); }

// Equal up to rounding: a shifted range gives the same span but for its last bits.
bool same_scale(const QTransform& a, const QTransform& b) {
  const auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y)); };
  return close(a.m11(), b.m11()) && close(a.m12(), b.m12()) && close(a.m21(), b.m21()) && close(a.m22(), b.m22());
}
}  // namespace

void FreehandStrokeItem::viewTransformChanged() {
  // Stroked in pixels and mapped back, the geometry depends only on the
  // scale part of the mapping; a pure translation would rebuild it unchanged
  // and throw away the cached picture.
  if (same_scale(scale_part(sceneTransform()), _built_for_scale)) return;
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
  prepareGeometryChange();
  // 1. The polyline; a lone point becomes a dot.
  _path = QPainterPath();
  if (!_points.isEmpty()) {
    _path.moveTo(_points.first());
    if (_points.size() == 1) {
      _path.lineTo(_points.first() + QPointF(1e-6, 0.0));
    } else {
      for (qsizetype i = 1; i < _points.size(); ++i) _path.lineTo(_points.at(i));
    }
  }
  _pick_shape_dirty = true;
  ++_generation;
  _built_for_scale = scale_part(sceneTransform());

  // 3. Bounds: the extent of the hit area (the path's pixel rectangle grown by
  // the stroke's reach, a square cap or a miter join included, and by half of
  // the wider of pen and padding), mapped back. The growth is in pixels like
  // the pen: grown in chart units it would reach whole bars and prices, and a
  // stroke in the clipped plot is hit anywhere inside its bounds.
  const double stroke_width = std::max(_pen.widthF() + _pick_padding, 1.0);
  const double grow = std::max(std::max(_pen.widthF(), 1.0), _pick_padding) / 2.0;
  const double reach = stroke_width + grow;
  QRectF r(0, 0, 1, 1);
  bool mapped = false;
  if (!_path.isEmpty()) {
    const QTransform to_scene = sceneTransform();
    bool invertible = false;
    const QTransform to_item = to_scene.inverted(&invertible);
    const QRectF control = _path.controlPointRect();
    if (invertible) {
      r = to_item.mapRect(to_scene.mapRect(control).adjusted(-reach, -reach, reach, reach));
      mapped = true;
    } else {
      r = control.adjusted(-stroke_width, -stroke_width, stroke_width, stroke_width);
    }
  }
  _bounds = mapped ? r : r.adjusted(-grow, -grow, grow, grow);
}

QPainterPath FreehandStrokeItem::shape() const {
  if (_pick_shape_dirty) _build_pick_shape();
  return _pick_shape;
}

void FreehandStrokeItem::_build_pick_shape() const {
  // 2. Hit area: stroked in scene pixels so that it keeps its width at any
  // zoom, then mapped back into chart units.
  _pick_shape_dirty = false;
  _pick_shape = QPainterPath();
  if (_path.isEmpty()) return;
  QPainterPathStroker stroker;
  stroker.setWidth(std::max(_pen.widthF() + _pick_padding, 1.0));
  stroker.setCapStyle(_pen.capStyle());
  stroker.setJoinStyle(_pen.joinStyle());
  const QTransform to_scene = sceneTransform();
  bool invertible = false;
  const QTransform to_item = to_scene.inverted(&invertible);
  if (invertible) _pick_shape = to_item.map(stroker.createStroke(to_scene.map(_path)));
  if (_pick_shape.isEmpty()) _pick_shape = stroker.createStroke(_path);
}

void FreehandStrokeItem::_paint_strokes(QPainter* painter, bool halo) const {
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setBrush(Qt::NoBrush);
  if (halo) {
    painter->setPen(*_selection_pen);
    painter->drawPath(_path);
  }
  painter->setPen(_pen);
  painter->drawPath(_path);
}

void FreehandStrokeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (_points.isEmpty()) return;
  const bool halo = isSelected() && _selection_pen.has_value();
  const QTransform to_device = painter->worldTransform();
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  PaintCache& cache = _paint_cache;
  const bool reusable = !cache.image.isNull() && cache.generation == _generation && cache.halo == halo &&
                        cache.dpr == dpr && same_scale(scale_part(to_device), cache.scale);
  if (!reusable) {
    cache.image = QImage();
    const double reach = std::max(_pen.widthF(), halo ? _selection_pen->widthF() : 0.0) + 2.0;
    const QRect area =
        to_device.mapRect(_path.controlPointRect()).adjusted(-reach, -reach, reach, reach).toAlignedRect();
    // A stroke far larger than any screen is painted straight away.
    if (area.isEmpty() || static_cast<double>(area.width()) * area.height() * dpr * dpr > 4.0e6) {
      painter->save();
      _paint_strokes(painter, halo);
      painter->restore();
      return;
    }
    QImage image(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setTransform(to_device * QTransform::fromTranslate(-area.left(), -area.top()));
    _paint_strokes(&p, halo);
    p.end();
    cache.image = image;
    cache.scale = scale_part(to_device);
    cache.offset = QPointF(area.topLeft()) - to_device.map(QPointF(0, 0));
    cache.generation = _generation;
    cache.halo = halo;
    cache.dpr = dpr;
  }
  const QPointF at = to_device.map(QPointF(0, 0)) + cache.offset;
  painter->save();
  painter->setWorldTransform(QTransform());
  painter->drawImage(QPoint(qRound(at.x()), qRound(at.y())), cache.image);
  painter->restore();
}

// ---- input ---------------------------------------------------------------------

bool FreehandStrokeItem::_moved_since_press() const {
  const QPointF d = pos() - _press_pos;
  return std::fabs(d.x()) > kMoveEpsilon || std::fabs(d.y()) > kMoveEpsilon;
}

void FreehandStrokeItem::_emit_later(void (FreehandStrokeItem::*signal)(const QString&)) {
  if (_shape_id.isEmpty()) return;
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
  canvas::GraphicsObject::mouseMoveEvent(event);
  event->accept();
  if (!_move_started && _moved_since_press()) {
    _move_started = true;
    if (!_shape_id.isEmpty()) emit move_started(QString(_shape_id));
  }
}

void FreehandStrokeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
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
