#pragma once

// LineSegmentRoi: a two-point segment region. Its two free handles are the
// end points (region coordinates); it paints the line between them in its
// current pen and is grabbed within a few pixels of it at any zoom.
//
// getState / saveState add "points": the two end points relative to the
// position ([x, y] lists in the saved state), so a handle drag is a change.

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
  mutable quint64 shape_cache_serial_ = 0;
  mutable bool shape_cache_valid_ = false;
  // The band brought up to date for the present placement; null without two
  // end points.
  const QPainterPath* cachedBand() const;
  mutable QRectF shape_cache_bounds_;
};

}  // namespace orvanta::canvas
