#pragma once

// EditablePathROI: the item of a path drawing: a polyline through two or
// more vertices inside the view box (plot x, price), each vertex a free
// handle, the whole line draggable when translatable, and a vertex inserted
// by a left click with the insert modifier (Control) near a segment.
//
// It paints its own segments and hit area, stroked in scene pixels and
// mapped back (max(insert tolerance, 6) px wide), so the line is found at
// any zoom. Insertion measures in scene pixels to each segment, clamped to
// its ends; ties go to the earlier segment; a closed path's closing pair
// counts even with two vertices. A vertex is removed on request only while
// more than two remain.
//
// State for change detection and the saved state add "closed" and "points"
// (the vertices, relative to the position) to the region's own.

#include <optional>

#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QTransform>

#include "charting/canvas/roi_item.h"

namespace orvanta {

// Further options of the region.
struct EditablePathOptions {
  std::optional<QPen> pen;
  std::optional<bool> movable;
};

class EditablePathROI : public canvas::RoiItem {
  Q_OBJECT

 public:
  explicit EditablePathROI(const QList<QPointF>& positions, bool closed = false,
                           Qt::KeyboardModifier insert_modifier = Qt::ControlModifier,
                           double insert_tolerance_px = 12.0, QPointF pos = QPointF(0, 0),
                           const EditablePathOptions& options = {}, QGraphicsItem* parent = nullptr);

  bool closed() const { return _closed; }
  double insert_tolerance() const { return _insert_tolerance; }
  bool insert_enabled() const { return _insert_enabled; }
  void setInsertEnabled(bool enabled);
  void setHandlesVisible(bool visible);
  void setPoints(const QList<QPointF>& points, std::optional<bool> closed = std::nullopt);
  void clearPoints();
  bool _insert_point_from_scene_pos(std::optional<QPointF> scene_pos);

  canvas::RoiHandle* addFreeHandle(QPointF pos, int index = -1) override;
  void removeHandle(canvas::RoiHandle* handle) override;
  bool checkRemoveHandle(canvas::RoiHandle* handle) const override;
  QVariantMap getState() const override;
  QVariantMap saveState() const override;
  void setState(const QVariantMap& state) override;

  void viewTransformChanged() override;
  QRectF boundingRect() const override;
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  // Distance from p to the segment a-b, measured to the clamped projection.
  static double _distance_to_segment(QPointF p, QPointF a, QPointF b);

 protected:
  void mouseClickEvent(canvas::MouseClickEvent& event) override;

 private:
  // Index pairs of the segments; with_closing_pair counts a closed path's
  // last-to-first pair even with two vertices.
  QList<QPair<int, int>> _segments(bool with_closing_pair) const;
  QPainterPath _build_shape(const QList<QPair<int, int>>& segments, const QList<QPointF>& v) const;
  void _report_finished_change() { stateChanged(true); }

  bool _closed = false;
  Qt::KeyboardModifier _insert_modifier;
  double _insert_tolerance;
  bool _insert_enabled = true;

  // The hit area for one placement (scene transform and vertices); the
  // scene asks for it on every paint and every hit query.
  mutable QPainterPath _shape_cache;
  mutable QTransform _shape_cache_transform;
  mutable quint64 _shape_cache_serial = 0;
  mutable bool _shape_cache_closed = false;
  mutable bool _shape_cache_valid = false;
  // The hit area brought up to date for the present placement; null without
  // a segment.
  const QPainterPath* _cached_shape() const;
  mutable QRectF _shape_cache_bounds;
};

}  // namespace orvanta
