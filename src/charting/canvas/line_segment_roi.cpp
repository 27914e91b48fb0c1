#include "charting/canvas/line_segment_roi.h"

#include "charting/canvas/device_stroke.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace orvanta::canvas {

LineSegmentRoi::LineSegmentRoi(QPointF p1, QPointF p2, QPointF pos, QGraphicsItem* parent)
    : RoiItem(pos, QSizeF(1, 1), parent) {
  // The pick band's extent follows only the zoom: a pan leaves it as it is.
  setFollowsViewScaleOnly(true);
  addFreeHandle(p1);
  addFreeHandle(p2);
  stateChanged(false);
}

QList<QPointF> LineSegmentRoi::endPoints() const {
  QList<QPointF> pts = handlePositions();
  if (pts.size() > 2) pts.resize(2);
  return pts;
}

QVariantMap LineSegmentRoi::getState() const {
  QVariantMap state = RoiItem::getState();
  QVariantList pts;
  for (const QPointF& p : endPoints()) pts.append(p);
  state.insert(QStringLiteral("points"), pts);
  return state;
}

QVariantMap LineSegmentRoi::saveState() const {
  QVariantMap state = RoiItem::saveState();
  QVariantList pts;
  for (const QPointF& p : endPoints()) pts.append(QVariant(QVariantList{p.x(), p.y()}));
  state.insert(QStringLiteral("points"), pts);
  return state;
}

void LineSegmentRoi::setState(const QVariantMap& state) {
  const QVariantList pts = state.value(QStringLiteral("points")).toList();
  const QList<RoiHandle*>& hs = handles();
  for (int i = 0; i < pts.size() && i < hs.size(); ++i) {
    const QVariantList xy = pts[i].toList();
    if (xy.size() == 2) hs[i]->setPos(xy[0].toDouble(), xy[1].toDouble());
  }
  prepareGeometryChange();
  RoiItem::setState(state);
}

void LineSegmentRoi::viewTransformChanged() {
  // The pick band is in pixels, so its extent in chart units follows the zoom.
  prepareGeometryChange();
  update();
}

QRectF LineSegmentRoi::boundedExtent() const {
  const QList<QPointF> pts = endPoints();
  if (pts.size() < 2) return {};
  return QRectF(pts[0], pts[1]).normalized();
}

QPainterPath LineSegmentRoi::shape() const {
  const QPainterPath* band = cachedBand();
  return band ? *band : QPainterPath();
}

const QPainterPath* LineSegmentRoi::cachedBand() const {
  // The scene asks for this for every item on each hit test: the cached band
  // is checked without building the point list.
  const QList<RoiHandle*>& hs = handles();
  if (hs.size() < 2) return nullptr;
  const QTransform to_scene = sceneTransform();
  // The serial stands for the end points: reading them from the handles
  // touches two more items for every line on every paint.
  if (shape_cache_valid_ && shape_cache_serial_ == handleGeometrySerial() && shape_cache_transform_ == to_scene) {
    return &shape_cache_;
  }
  const QList<QPointF> pts{hs[0]->pos(), hs[1]->pos()};
  shape_cache_valid_ = true;
  shape_cache_serial_ = handleGeometrySerial();
  shape_cache_transform_ = to_scene;
  shape_cache_ = pickBand(pts, to_scene);
  shape_cache_bounds_ = shape_cache_.boundingRect();
  return &shape_cache_;
}

QPainterPath LineSegmentRoi::pickBand(const QList<QPointF>& pts, const QTransform& to_scene) {
  QPainterPath line;
  line.moveTo(pts[0]);
  line.lineTo(pts[1]);
  QPainterPathStroker stroker;
  stroker.setWidth(kPickWidthPx);
  stroker.setCapStyle(Qt::RoundCap);
  bool invertible = false;
  const QTransform to_item = to_scene.inverted(&invertible);
  if (invertible) {
    QPainterPath back = to_item.map(stroker.createStroke(to_scene.map(line)));
    if (!back.isEmpty()) return back;
  }
  return stroker.createStroke(line);
}

QRectF LineSegmentRoi::boundingRect() const {
  // The band's own rectangle, without copying the band.
  return cachedBand() ? shape_cache_bounds_ : QRectF();
}

void LineSegmentRoi::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QList<QPointF> pts = endPoints();
  if (pts.size() < 2) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, antialias());
  QPen pen = currentPen();
  pen.setCosmetic(true);
  const QLineF line(pts[0], pts[1]);
  strokeLinesInDevice(painter, pen, &line, 1, outlinePaint());
  painter->restore();
}

}  // namespace orvanta::canvas
