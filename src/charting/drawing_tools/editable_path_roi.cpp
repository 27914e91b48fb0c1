/*
 * Keeps the path's vertices only in the base region's handle list and derives segments, hit area,
 * painting and saved state from it. Vertices come and go through addFreeHandle and removeHandle,
 * which wire or unwire the handle and then report a finished change; setState passes through
 * setPoints, which rebuilds the list. shape and boundingRect share one cached stroke, rebuilt when
 * the scene transform, the closed flag or the handles' serial differs.
 */
#include "charting/drawing_tools/editable_path_roi.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QVarLengthArray>

#include "charting/canvas/device_stroke.h"

namespace orvanta {

namespace {

// Marks a handle whose removal request is already wired to its path.
constexpr const char* kConnectedMark = "editable_path_connected";

// The explicit QVariant keeps each pair nested: appending a bare QVariantList would join its
// numbers onto the outer list, and setState would find no pairs.
QVariantList pairs_of(const QList<QPointF>& points) {
  QVariantList out;
  for (const QPointF& p : points) out.append(QVariant(QVariantList{p.x(), p.y()}));
  return out;
}

}  // namespace

// A tolerance of 2 becomes 4, and NaN or infinity becomes 12. Virtual calls made during
// construction, such as those of setPoints, do not reach a subclass's overrides.
EditablePathROI::EditablePathROI(const QList<QPointF>& positions, bool closed, Qt::KeyboardModifier insert_modifier,
                                 double insert_tolerance_px, QPointF pos, const EditablePathOptions& options,
                                 QGraphicsItem* parent)
    : canvas::RoiItem(pos, QSizeF(1, 1), parent),
      _insert_modifier(insert_modifier),
      _insert_tolerance(std::max(4.0, std::isfinite(insert_tolerance_px) ? insert_tolerance_px : 12.0)) {
  // The hit area's extent follows only the zoom: a pan leaves it as it is.
  setFollowsViewScaleOnly(true);
  if (options.pen) setPen(*options.pen);
  if (options.movable) setTranslatable(*options.movable);
  setAcceptedMouseButtons(Qt::LeftButton);
  setFlag(ItemIsSelectable, true);
  setPoints(positions, closed);
}

void EditablePathROI::setInsertEnabled(bool enabled) { _insert_enabled = enabled; }

void EditablePathROI::setHandlesVisible(bool visible) {
  for (canvas::RoiHandle* h : handles()) {
    if (h) h->setVisible(visible);
  }
}

// Without a closed argument the flag stays as it was. Replacing three points by two reports six
// times: three removals, two additions and the last line, which also covers a change of the flag
// alone.
void EditablePathROI::setPoints(const QList<QPointF>& points, std::optional<bool> closed) {
  if (closed) _closed = *closed;
  clearPoints();
  for (const QPointF& p : points) addFreeHandle(p);
  _report_finished_change();
}

// Ends only because removeHandle takes the handle out of handles(). The minimum in
// checkRemoveHandle is not asked, so the path can become empty.
void EditablePathROI::clearPoints() {
  while (!handles().isEmpty()) removeHandle(handles().first());
}

canvas::RoiHandle* EditablePathROI::addFreeHandle(QPointF pos, int index) {
  canvas::RoiHandle* handle = canvas::RoiItem::addFreeHandle(pos, index);
  // The mark keeps a handle from being wired twice, which would run removeHandle twice for one
  // request.
  if (handle && !handle->property(kConnectedMark).toBool()) {
    connect(handle, &canvas::RoiHandle::sigRemoveRequested, this, [this](canvas::RoiHandle* h) { removeHandle(h); });
    handle->setProperty(kConnectedMark, true);
  }
  _report_finished_change();
  return handle;
}

void EditablePathROI::removeHandle(canvas::RoiHandle* handle) {
  if (!handle || !handles().contains(handle)) return;
  canvas::RoiItem::removeHandle(handle);
  // Clearing the mark along with the connections lets the same handle be wired again if it is
  // added back. The handle must outlive the base call above.
  handle->setProperty(kConnectedMark, false);
  disconnect(handle, nullptr, this, nullptr);
  _report_finished_change();
}

bool EditablePathROI::checkRemoveHandle(canvas::RoiHandle*) const { return handles().size() > 2; }

QVariantMap EditablePathROI::getState() const {
  QVariantMap state = canvas::RoiItem::getState();
  state.insert(QStringLiteral("closed"), _closed);
  QVariantList points;
  for (const QPointF& p : handlePositions()) points.append(p);
  state.insert(QStringLiteral("points"), points);
  return state;
}

QVariantMap EditablePathROI::saveState() const {
  QVariantMap state = canvas::RoiItem::saveState();
  state.insert(QStringLiteral("closed"), _closed);
  state.insert(QStringLiteral("points"), pairs_of(handlePositions()));
  return state;
}

// Reads both the QPointF entries of getState and the number pairs of saveState, and skips other
// entries. Missing "points" empty the path; a missing "closed" opens it.
void EditablePathROI::setState(const QVariantMap& state) {
  canvas::RoiItem::setState(state);
  QList<QPointF> points;
  for (const QVariant& entry : state.value(QStringLiteral("points")).toList()) {
    if (entry.typeId() == QMetaType::QPointF) {
      points.append(entry.toPointF());
      continue;
    }
    const QVariantList pair = entry.toList();
    bool okx = false;
    bool oky = false;
    if (pair.size() < 2) continue;
    const double x = pair.at(0).toDouble(&okx);
    const double y = pair.at(1).toDouble(&oky);
    if (okx && oky) points.append(QPointF(x, y));
  }
  setPoints(points, state.value(QStringLiteral("closed")).toBool());
}

QList<QPair<int, int>> EditablePathROI::_segments(bool with_closing_pair) const {
  QList<QPair<int, int>> out;
  const int n = static_cast<int>(handles().size());
  if (n < 2) return out;
  for (int i = 0; i + 1 < n; ++i) out.append({i, i + 1});
  // Three closed vertices give 0-1, 1-2 and 2-0. With two, the closing pair would only retrace
  // 0-1, so painting and the hit area leave it out.
  if (_closed && (n > 2 || with_closing_pair)) out.append({n - 1, 0});
  return out;
}

double EditablePathROI::_distance_to_segment(QPointF p, QPointF a, QPointF b) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  if (std::fabs(dx) <= 1e-12 && std::fabs(dy) <= 1e-12) return std::hypot(p.x() - a.x(), p.y() - a.y());
  // With a = (0, 0) and b = (10, 0), p = (3, 4) gives t = 0.3 and distance 4; p = (13, 4) gives
  // 1.3, clamped to 1, and distance 5. The early return above keeps the divisor from being zero.
  const double t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

bool EditablePathROI::_insert_point_from_scene_pos(std::optional<QPointF> scene_pos) {
  if (!scene_pos || handles().size() < 2) return false;
  QList<QPointF> scene_vertices;
  for (const QPointF& p : handlePositions()) scene_vertices.append(mapToScene(p));
  int best_first = -1;
  double best = std::numeric_limits<double>::infinity();
  for (const auto& [a, b] : _segments(true)) {
    const double d = _distance_to_segment(*scene_pos, scene_vertices.at(a), scene_vertices.at(b));
    if (d < best) {  // strict: a tie stays with the earlier segment
      best = d;
      best_first = a;
    }
  }
  if (best_first < 0 || best > _insert_tolerance) return false;
  // A hit on segment 1-2 inserts at index 2, between its ends. On the closing pair 3-0 of four
  // vertices the index is 4, the end of the list.
  addFreeHandle(mapFromScene(*scene_pos), best_first + 1);
  _report_finished_change();
  return true;
}

void EditablePathROI::mouseClickEvent(canvas::MouseClickEvent& event) {
  // The insertion comes last in the condition, so it runs only once button, modifier and switch
  // agree. A click too far from the line falls through to the base handling.
  if (event.button == Qt::LeftButton && (event.modifiers & _insert_modifier) && _insert_enabled &&
      _insert_point_from_scene_pos(event.scenePos)) {
    setSelected(true);
    emit sigClicked(this, event);
    return;
  }
  canvas::RoiItem::mouseClickEvent(event);
}

void EditablePathROI::viewTransformChanged() {
  // The hit area is a pixel width, so its extent in chart units moves with the zoom.
  prepareGeometryChange();
  update();
}

QPainterPath EditablePathROI::shape() const {
  const QPainterPath* hit = _cached_shape();
  return hit ? *hit : QPainterPath();
}

// The pointer leads into a member that the next rebuild overwrites, so callers use it at once or
// copy the path.
const QPainterPath* EditablePathROI::_cached_shape() const {
  // Checked before any list is built: the scene asks on every hit test. A
  // cache is only kept for two vertices or more.
  const QTransform placed = sceneTransform();
  // The handles' serial stands for their places: reading each vertex's
  // handle on every paint walk costs more than the rest of the check.
  if (_shape_cache_valid && _shape_cache_closed == _closed && _shape_cache_serial == handleGeometrySerial() &&
      _shape_cache_transform == placed) {
    return &_shape_cache;
  }
  const QList<QPair<int, int>> segments = _segments(false);
  if (segments.isEmpty()) return nullptr;
  const QList<QPointF> v = handlePositions();
  _shape_cache_valid = true;
  _shape_cache_closed = _closed;
  _shape_cache_transform = placed;
  _shape_cache_serial = handleGeometrySerial();
  _shape_cache = _build_shape(segments, v);
  _shape_cache_bounds = _shape_cache.boundingRect();
  return &_shape_cache;
}

QPainterPath EditablePathROI::_build_shape(const QList<QPair<int, int>>& segments, const QList<QPointF>& v) const {
  QPainterPath line;
  for (const auto& [a, b] : segments) {
    line.moveTo(v.at(a));
    line.lineTo(v.at(b));
  }
  QPainterPathStroker stroker;
  stroker.setWidth(std::max(_insert_tolerance, 6.0));
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  const QTransform to_scene = sceneTransform();
  bool invertible = false;
  const QTransform to_item = to_scene.inverted(&invertible);
  // Stroking in scene space gives an even pixel width even where the two chart axes scale
  // differently. If the transform cannot be inverted or the result is empty, the width counts in
  // item units instead.
  if (invertible) {
    QPainterPath back = to_item.map(stroker.createStroke(to_scene.map(line)));
    if (!back.isEmpty()) return back;
  }
  return stroker.createStroke(line);
}

QRectF EditablePathROI::boundingRect() const {
  // The hit area's own rectangle, without copying the area.
  return _cached_shape() ? _shape_cache_bounds : QRectF();
}

void EditablePathROI::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QList<QPair<int, int>> segments = _segments(false);
  if (segments.isEmpty()) return;
  const QList<QPointF> v = handlePositions();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, antialias());
  painter->setBrush(Qt::NoBrush);
  // Widths in pixels at any zoom, whatever pen the caller gave.
  QPen pen = currentPen();
  pen.setCosmetic(true);
  QVarLengthArray<QLineF, 64> lines;
  for (const auto& [a, b] : segments) lines.append(QLineF(v.at(a), v.at(b)));
  canvas::strokeLinesInDevice(painter, pen, lines.constData(), static_cast<int>(lines.size()));
  painter->restore();
}

}  // namespace orvanta
