#pragma once

// PriceAlertOverlayItem: one price alert drawn across the chart: a red line,
// at its right end a pill with a bell and the price, an edit and a close
// button left of the pill, and a price label on the price axis. Dragging the
// line moves the alert; the buttons ask to edit or delete it. The item
// stores nothing: it reports through its signals and waits for the next
// list of alerts.
//
// A trade label on the line's row (the owner's trade overlay rectangles)
// stays readable and clickable: the pill and the buttons step left past it,
// and the line neither crosses nor takes hits on it. A trade label laid out
// after the line is noticed at the next paint, and the line lays itself out
// again.
//
// It lives straight in the chart's scene at the origin, so its rectangles
// are scene pixels. A listener may remove the item from inside its release
// handler (the view replaces every line then, deferring the deletion); the
// handler touches no member after emitting.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include "charting/canvas/graphics_object.h"

namespace orvanta {

class NativeChartView;

class PriceAlertOverlayItem : public canvas::GraphicsObject {
  Q_OBJECT

 public:
  PriceAlertOverlayItem(NativeChartView* owner, int alert_id, double price,
                        const QString& theme = QStringLiteral("dark"));

  int alert_id() const { return _alert_id; }
  double price() const { return _price; }
  QString theme() const { return _theme; }
  bool flash_active() const { return _flash_active; }
  void set_price(double price);
  void set_theme(const QString& theme);
  void set_flash_active(bool active);
  void sync_geometry();
  // "close", "edit", "drag" or empty for the part under a scene point.
  QString _part_at(QPointF pos) const;

  // The last layout, in scene pixels (empty when not laid out).
  QRectF plot_rect() const { return _plot_rect; }
  QRectF pill_rect() const { return _pill_rect; }
  QRectF close_rect() const { return _close_rect; }
  QRectF edit_rect() const { return _edit_rect; }
  QRectF label_rect() const { return _label_rect; }
  double line_left() const { return _line_left; }
  double line_right() const { return _line_right; }
  double line_y() const { return _line_y; }
  QString hover_part() const { return _hover_part; }
  QFont font() const { return _font; }

  struct Palette {
    QColor line, pill, pill_text, button_fill, button_border, button_icon;
  };
  Palette _palette() const;

  QRectF boundingRect() const override { return _bounds; }
  QPainterPath shape() const override { return _shape_path; }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 signals:
  void move_finished(int alert_id, double price);
  void edit_requested(int alert_id);
  void delete_requested(int alert_id);

 protected:
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  void clear_layout();
  void paint_bell(QPainter* painter, const QRectF& square, const QColor& color) const;
  // The owner's trade overlay rectangles that meet the row of the last layout.
  QList<QRectF> _trade_rects_on_row() const;
  // The pill's right edge: its home beside the axis, or left of the trade
  // labels the pill and buttons would meet there.
  double _placed_pill_right() const;
  void _queue_relayout_if_stale();

  NativeChartView* _owner;
  int _alert_id;
  double _price;
  QString _theme;
  QRectF _plot_rect, _pill_rect, _close_rect, _edit_rect, _label_rect;
  double _line_left = 0.0;
  double _line_right = 0.0;
  double _line_y = 0.0;
  QString _text;
  QPainterPath _shape_path;
  QRectF _bounds;
  QString _hover_part;
  QString _pressed_part;
  bool _dragging = false;
  bool _drag_moved = false;
  QPointF _drag_start_scene;
  double _drag_start_price = 0.0;
  QPointF _click_press_scene;
  bool _flash_active = false;
  QFont _font;
  double _pill_width = 0.0;
  double _home_pill_right = 0.0;
  double _min_pill_left = 0.0;
  QList<QRectF> _row_trade_rects;
  QList<QPair<double, double>> _line_segments;  // the line's runs between trade labels
  bool _relayout_queued = false;
};

}  // namespace orvanta
