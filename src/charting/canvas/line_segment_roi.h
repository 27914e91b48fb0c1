#pragma once

// LineSegmentRoi: a two-point segment region. Its two free handles are the
// end points (region coordinates); it paints the line between them in its
// current pen and is grabbed within a few pixels of it at any zoom.
//
// getState / saveState add "points": the two end points relative to the
// position ([x, y] lists in the saved state), so a handle drag is a change.

#include <memory>

#include <QList>
#include <QPainterPath>
#include <QTransform>
#include <QPointF>

#include "charting/canvas/roi_item.h"

namespace orvanta::canvas {

class LineSegmentRoi : public RoiItem {
  Q_OBJECT

 public:
  explicit LineSegmentRoi(QPointF p1, QPointF p2, QPointF pos = QPointF(0, 0), QGraphicsItem* parent = nullptr);

  // Pick width of the line in pixels.
  static constexpr double kPickWidthPx = 10.0;

  QVariantMap getState() const override;
  QVariantMap saveState() const override;
  void setState(const QVariantMap& state) override;

  void viewTransformChanged() override;
  QRectF boundingRect() const override;
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 protected:
  QRectF boundedExtent() const override;

 private:
  QList<QPointF> endPoints() const;
  static QPainterPath pickBand(const QList<QPointF>& pts, const QTransform& to_scene);

  // The pick band for one placement (scene transform and end points); the
  // scene asks for it many times per paint.
  mutable QPainterPath shape_cache_;
  mutable QTransform shape_cache_transform_;
  mutable QList<QPointF> shape_cache_points_;
  mutable bool shape_cache_valid_ = false;
  // The band brought up to date for the present placement; null without two
  // end points.
  const QPainterPath* cachedBand() const;
  mutable QRectF shape_cache_bounds_;

  // Whether the end handles kept still since the band was checked against
  // them: their moves clear it (QGraphicsObject signals every change of pos),
  // so the scene's many bounding-rect calls read no handle. The watcher is
  // the connections' context and goes before the handles do.
  void watchEndHandles(RoiHandle* a, RoiHandle* b) const;
  mutable std::unique_ptr<QObject> band_watch_;
  mutable const RoiHandle* band_watched_[2] = {nullptr, nullptr};
  mutable bool band_handles_still_ = false;
};

}  // namespace orvanta::canvas
