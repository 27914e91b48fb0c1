// The last price line of the chart view: a dotted line at the close of the
// last shown candle and its label on the price axis, which carries the
// countdown text the chart panel pushes in.

#include <QPen>

#include "charting/view/chart_tables.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/last_price_overlay_item.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/price_axis.h"

namespace orvanta {

void NativeChartView::set_last_price_countdown_text(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed == _last_price_countdown_external_text) return;
  _last_price_countdown_external_text = trimmed;
  _update_last_price_line();
}

QString NativeChartView::last_price_countdown_display_text() const {
  if (!_last_price_overlay) return QString();
  return _last_price_overlay->time_text().trimmed();
}

void NativeChartView::_update_last_price_line() {
  // The line is hidden unless this update shows it again; a line that would
  // be shown where it stands is left alone, so the refresh every second and
  // a tick that keeps the close repaint nothing.
  const auto hide_line = [this] {
    if (_last_price_line) _last_price_line->hide();
  };
  if (!_last_price_overlay) {
    hide_line();
    return;
  }
  try {
    // The shown candles end at the replay bar during replay.
    if (_current_candles.isEmpty()) {
      hide_line();
      _last_price_overlay->hide();
      return;
    }
    bool axis_visible = true;
    try {
      if (_right_axis) axis_visible = _right_axis->isVisible();
    } catch (...) {
      axis_visible = true;
    }
    // A doji counts as up.
    const Candle& last = _current_candles.constLast();
    const bool up = last.close >= last.open;
    const QColor move = up ? parse_chart_color(_chart_up_color()).value_or(palette().bull)
                           : parse_chart_color(_chart_down_color()).value_or(palette().bear);
    const QColor text = parse_chart_color(_chart_last_price_text_color()).value_or(QColor("#ffffff"));
    if (_last_price_line) {
      try {
        QPen pen(move);
        pen.setStyle(Qt::DotLine);
        pen.setCosmetic(true);
        pen.setWidthF(0.8);
        if (_last_price_line->pen() != pen) _last_price_line->setPen(pen);
        const QRectF plot = _plot_data_scene_rect().normalized();
        const auto y = _scene_y_for_price(last.close);
        const bool in_place = _last_price_line->isVisible() && _last_price_line->value() == last.close && y &&
                              _last_price_line->line_start() == QPointF(plot.left(), *y) &&
                              _last_price_line->line_end() == QPointF(plot.right(), *y);
        if (!in_place) _last_price_line->setValue(last.close);
        _last_price_line->show();
      } catch (...) {
        hide_line();
      }
    }
    _last_price_overlay->set_state(last.close, _format_price_axis_value(last.close),
                                   _last_price_countdown_external_text, move, move, text, axis_visible);
  } catch (...) {
    hide_line();
    _last_price_overlay->hide();
  }
}

}  // namespace orvanta
