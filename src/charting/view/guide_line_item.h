#pragma once

// GuideLineItem: a horizontal line across the plot's data area or a vertical
// one across its height. HorizontalRayItem: a horizontal line from an anchor
// (plot x, price) to the right edge of the data area, with a handle on the
// anchor while selected.
//
// Both live straight in the chart's scene and work in scene pixels: the
// owner view converts chart values to scene positions and back, and the item
// lays itself out in sync_geometry() (also after setValue / setAnchor).
// Pens are cosmetic and lines are drawn without antialiasing; pens, hit band,
// selection and the press / release signals are InteractiveLineItem's.
// setValue / setAnchor emit nothing.

#include <optional>

#include <QPointF>
#include <QRectF>
#include <QString>

#include "charting/canvas/line_stamp.h"
#include "charting/view/interactive_line_item.h"

namespace orvanta {

class NativeChartView;

class GuideLineItem : public InteractiveLineItem {
  Q_OBJECT

 public:
  GuideLineItem(NativeChartView* owner, const QString& orientation, bool movable = false, bool interactive = true,
                bool auto_show_on_sync = true);

  bool is_vertical() const { return _vertical; }
  double value() const { return _value; }
  void setValue(double value);
  void sync_geometry();
  // A horizontal line that moves often (the last price): its bounds span the
  // whole data area, so a move inside it repaints the old and the new strip
  // of the line instead of the whole plot.
  void set_strip_repaints(bool on) { _strip_repaints = on; }

  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 protected:
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void _finish_drag(QPointF scene_pos) override;
  void _repaint_look(double half) override;
  Qt::CursorShape _drag_cursor() const override { return _vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor; }

 private:
  std::optional<double> _value_at(QPointF scene_pos) const;
  static QRectF _strip_band(const QRectF& plot, double h);
  // Moves the line inside unchanged bounds; false when the bounds must change.
  bool _move_in_strips(const QRectF& plot, double y, double h);

  bool _vertical;
  bool _strip_repaints = false;
  double _value = 0.0;
  // The line's pixels across the plot, written again while it stays.
  canvas::LineStamp _stamp;
};

class HorizontalRayItem : public InteractiveLineItem {
  Q_OBJECT

 public:
  explicit HorizontalRayItem(NativeChartView* owner, bool movable = false, bool interactive = true,
                             bool auto_show_on_sync = true);

  double startPlotX() const { return _start_x; }
  double priceValue() const { return _price; }
  void setAnchor(double plot_x, double price);
  void sync_geometry();
  QString drag_mode() const { return _drag_mode; }
  QPointF anchor_scene_point() const { return _anchor_scene; }

  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  static constexpr double HANDLE_RADIUS = 6.0;
  static constexpr double HANDLE_HIT_RADIUS = 10.0;

 protected:
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void _begin_drag(QGraphicsSceneMouseEvent* event) override;
  void _finish_drag(QPointF scene_pos) override { _drag_to(scene_pos, false); }
  void _drag_ended() override { _drag_mode.clear(); }
  void _selection_changed() override { sync_geometry(); }
  Qt::CursorShape _drag_cursor() const override { return Qt::SizeAllCursor; }

 private:
  bool _handle_visible() const { return _selected && _interactive; }
  void _drag_to(QPointF scene_pos, bool report);

  double _start_x = 0.0;
  double _price = 0.0;
  QString _drag_mode;
  QPointF _press_scene_pos;
  double _drag_start_x = 0.0;
  double _drag_start_price = 0.0;
  QPointF _anchor_scene;
  QRectF _handle_rect;
};

}  // namespace orvanta
