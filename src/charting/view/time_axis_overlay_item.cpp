#include "charting/view/time_axis_overlay_item.h"

#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPainter>

#include "charting/view/native_chart_view.h"

namespace orvanta {

TimeAxisOverlayItem::TimeAxisOverlayItem(NativeChartView* owner, bool hide_when_outside_plot)
    : _owner(owner), _hide_when_outside_plot(hide_when_outside_plot), _font(QApplication::font()) {
  _font.setPointSizeF(10.0);
  _font.setBold(true);
  setZValue(215);
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  hide();
}

void TimeAxisOverlayItem::set_state(std::optional<double> time_value, const QString& time_text,
                                    const QColor& line_color, const QColor& fill_color, const QColor& text_color,
                                    bool visible) {
  _visible_state = visible && time_value.has_value();
  if (time_value) {
    const double v = *time_value;
    _time_value = std::isfinite(v) ? static_cast<qint64>(std::nearbyint(v)) : 0;
  }
  _time_text = time_text;
  _line_color = line_color;
  _fill_color = fill_color;
  _text_color = text_color;
  sync_geometry();
}

void TimeAxisOverlayItem::clear_layout() {
  prepareGeometryChange();
  _label_rect = QRectF();
  _line_x = _line_top = _line_bottom = 0.0;
  _bounds = QRectF();
}

void TimeAxisOverlayItem::sync_geometry() {
  const QRectF old = _bounds;
  std::optional<QPointF> point;
  QRectF plot, axis;
  if (_owner) {
    plot = _owner->_plot_data_scene_rect();
    axis = _owner->_bottom_axis_scene_rect();
    if (const auto range = _owner->_view_range()) {
      const double mid = (range->y.lo + range->y.hi) / 2.0;
      const double x = _owner->_plot_x_for_time(static_cast<double>(_time_value), false);
      point = _owner->_scene_pos_for_plot_point(x, mid);
    }
  }
  clear_layout();
  auto hide_now = [this] {
    hide();
    update();
  };
  if (!_visible_state || !point || plot.isEmpty() || axis.isEmpty() || !axis.isValid() || _time_text.isEmpty()) {
    hide_now();
    return;
  }
  if (_hide_when_outside_plot && (point->x() < plot.left() - 0.5 || point->x() > plot.right() + 0.5)) {
    hide_now();
    return;
  }
  // A pan lays the same text out at a new place: it is measured once.
  if (!_text_metrics || _text_metrics->text != _time_text || _text_metrics->font != _font) {
    const QFontMetricsF fm(_font);
    _text_metrics = TextMetrics{_time_text, _font, fm.horizontalAdvance(_time_text), fm.height()};
  }
  const double width = std::max(54.0, _text_metrics->advance + 2 * _padding_x);
  const double height = std::max(20.0, _text_metrics->height + 6.0);
  double left = point->x() - width / 2.0;
  left = std::min(left, axis.right() - width);
  left = std::max(left, axis.left());
  _label_rect = QRectF(left, axis.top(), width, height);
  _line_x = _label_rect.center().x();
  _line_top = plot.bottom();
  _line_bottom = _label_rect.top();
  const double b_left = std::min(_line_x - 2.0, _label_rect.left());
  const double b_top = std::min(_line_top, _label_rect.top());
  const double b_width = std::max(_label_rect.width(), 4.0);
  const double b_height = std::max(_label_rect.bottom() - _line_top, 4.0);
  _bounds = QRectF(b_left, b_top, b_width, b_height).adjusted(-2, -2, 2, 2);
  show();
  if (scene()) scene()->update(old.united(_bounds));
  update();
}

void TimeAxisOverlayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (_bounds.isEmpty() || _label_rect.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  if (_line_bottom > _line_top) {
    QPen pen(_line_color);
    pen.setWidthF(_line_width);
    pen.setCosmetic(true);
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->drawLine(QPointF(_line_x, _line_top), QPointF(_line_x, _line_bottom));
  }
  painter->setPen(Qt::NoPen);
  painter->setBrush(_fill_color);
  painter->drawRect(_label_rect);
  painter->setFont(_font);
  painter->setPen(_text_color);
  _line.draw(painter, _label_rect, _time_text, Qt::AlignCenter);
}

}  // namespace orvanta
