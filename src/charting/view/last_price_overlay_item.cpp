/*
 * Lays out and paints a price label in the right axis column, plus the dotted stub that joins it
 * to the plot. set_state() stores the texts, colours and price, then sync_geometry() asks the
 * owner for the plot, the axis and the price's y and turns them into cached rectangles that
 * paint() only reads. Two areas are kept apart: _bounds is what the scene indexes, while _drawn is
 * the smaller part really painted and hit. A change of scale or size needs another sync_geometry()
 * call, since painting never lays out again.
 */
#include "charting/view/last_price_overlay_item.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QGraphicsScene>
#include <QPainter>
#include <QScreen>

#include "charting/view/native_chart_view.h"

namespace orvanta {

LastPriceOverlayItem::LastPriceOverlayItem(NativeChartView* owner, bool hide_when_outside_plot)
    : _owner(owner), _hide_when_outside_plot(hide_when_outside_plot), _price_font(QApplication::font()) {
  _price_font.setPointSizeF(10.0);
  _price_font.setBold(true);
  _time_font = _price_font;
  // The chart's own last-price label stands above the alert lines (220), so
  // an alert at the last price cannot cover it; drawing tags set their own.
  setZValue(hide_when_outside_plot ? 215 : 225);
  // With no accepted buttons, presses on the label go to whatever lies beneath it.
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  hide();
}

void LastPriceOverlayItem::set_state(std::optional<double> price, const QString& price_text,
                                     const QString& time_text, const QColor& line_color, const QColor& fill_color,
                                     const QColor& text_color, bool visible) {
  // Compared before the fields are overwritten. sync_geometry() may return early on an unchanged
  // layout, so a new colour or text needs the separate repaint below.
  const bool looks_changed = price_text != _price_text || time_text != _time_text || line_color != _line_color ||
                             fill_color != _fill_color || text_color != _text_color;
  _visible_state = visible && price.has_value();
  if (price) _price = *price;
  _price_text = price_text;
  _time_text = time_text;
  _line_color = line_color;
  _fill_color = fill_color;
  _text_color = text_color;
  sync_geometry();
  // Only the label's own part: a whole-item update repaints the whole plot.
  if (looks_changed && isVisible()) repaintInViews(_drawn);
}

void LastPriceOverlayItem::clear_layout() {
  // Qt has to be told before boundingRect() changes, or the scene's index keeps stale bounds.
  prepareGeometryChange();
  _label_rect = QRectF();
  _stub_left = _stub_right = _stub_y = 0.0;
  _bounds = QRectF();
  _drawn = QRectF();
}

void LastPriceOverlayItem::sync_geometry() {
  QRectF plot, axis;
  std::optional<double> y;
  // An owner that throws while it maps the price counts as having no position: y is emptied and
  // the label is hidden rather than left at an old place.
  try {
    if (_owner) {
      plot = _owner->_plot_data_scene_rect();
      axis = _owner->_right_axis_scene_rect();
      y = _owner->_scene_y_for_price(_price);
    }
  } catch (...) {
    y.reset();
  }
  bool shown = _visible_state && y && std::isfinite(*y) && !plot.isEmpty() && !axis.isEmpty() && axis.isValid();
  // Half a pixel of slack keeps the label for a price right on the edge: with the plot's bottom at
  // 400, y = 400.5 still shows and 401 hides. Without the flag, a price outside the plot keeps its
  // label, held at the nearer edge by the clamping below.
  if (shown && _hide_when_outside_plot && (*y < plot.top() - 0.5 || *y > plot.bottom() + 0.5)) shown = false;
  if (!shown) {
    if (!isVisible() && _bounds.isNull()) return;  // nothing on screen to take away
    clear_layout();
    hide();
    update();
    return;
  }
  // One line takes 18 px, two take 34. For a plot from 0 to 400 and y = 395, the 18 px label would
  // start at 386 and is moved up to 382, so that it ends at 400.
  const double height = _time_text.isEmpty() ? 18.0 : 34.0;
  double top = *y - height / 2.0;
  // Held to the bottom first and the top last, so a plot lower than the
  // label keeps it at the top.
  top = std::min(top, plot.bottom() - height);
  top = std::max(top, plot.top());
  const QRectF label(axis.left(), top, axis.width(), height);
  const double stub_left = plot.right();
  const double stub_right = label.left();
  // The stub follows the label's centre, not the price: in the case above it is drawn at 391
  // although the price is at 395.
  const double stub_y = label.center().y();
  const double b_left = std::min(stub_left, label.left());
  const double b_top = std::min(label.top(), stub_y - 2.0);
  const double b_width = std::max(1.0, label.right() - stub_left);
  const double b_height = std::max(height, 4.0);
  const QRectF drawn = QRectF(b_left, b_top, b_width, b_height).adjusted(-2, -2, 2, 2);
  // The bounds span the label's whole column over the plot's height, so a
  // label that moves with the price keeps them and repaints only its old and
  // new part; a label that does not fit the column bounds itself.
  const QRectF column = QRectF(b_left, plot.top(), b_width, plot.height()).adjusted(-2, -2, 2, 2);
  const QRectF bounds = column.contains(drawn) ? column : drawn;
  // The chart refreshes the label every second: an unchanged layout costs
  // no repaint.
  if (isVisible() && label == _label_rect && bounds == _bounds && stub_left == _stub_left &&
      stub_right == _stub_right && stub_y == _stub_y) {
    return;
  }
  const QRectF old_drawn = _drawn;
  // Must be worked out before _bounds is assigned. Equal bounds need no prepareGeometryChange(),
  // so two small repaints, the old part and the new, are enough.
  const bool moved_inside = isVisible() && bounds == _bounds;
  _label_rect = label;
  _stub_left = stub_left;
  _stub_right = stub_right;
  _stub_y = stub_y;
  _drawn = drawn;
  if (moved_inside) {
    repaintInViews(old_drawn);
    repaintInViews(_drawn);
    return;
  }
  const QRectF old = _bounds;
  prepareGeometryChange();
  _bounds = bounds;
  show();
  if (scene()) scene()->update(old.united(_bounds));
  update();
}

QPainterPath LastPriceOverlayItem::shape() const {
  QPainterPath path;
  // While nothing is laid out the path stays empty, so the item answers no hits.
  if (!_drawn.isEmpty()) path.addRect(_drawn);
  return path;
}

double LastPriceOverlayItem::minimum_axis_width() const {
  Measured& m = _measured;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
  // Measures again only when a text, a font or the screen's DPI differs from the kept answer; the
  // initial width of -1 forces the first measurement.
  if (m.width < 0 || m.price_text != _price_text || m.time_text != _time_text || !(m.price_font == _price_font) ||
      !(m.time_font == _time_font) || m.dpi != dpi) {
    double width =
        QFontMetricsF(_price_font).horizontalAdvance(_price_text.isEmpty() ? QStringLiteral("0") : _price_text);
    if (!_time_text.isEmpty()) width = std::max(width, QFontMetricsF(_time_font).horizontalAdvance(_time_text));
    m = Measured{_price_text, _time_text, _price_font, _time_font, dpi, width};
  }
  // Padding of 4 px on both sides plus 10 px of slack: a 60 px text asks for 78 px, and texts up
  // to 34 px get the minimum of 52.
  return std::max(52.0, m.width + 2 * _padding_x + 10.0);
}

void LastPriceOverlayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (_bounds.isEmpty() || _label_rect.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  if (_stub_right > _stub_left) {
    QPen pen(_line_color);
    pen.setWidthF(_line_width);
    pen.setCosmetic(true);
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->drawLine(QPointF(_stub_left, _stub_y), QPointF(_stub_right, _stub_y));
  }
  painter->setPen(Qt::NoPen);
  painter->setBrush(_fill_color);
  painter->drawRect(_label_rect);
  const QRectF inner = _label_rect.adjusted(_padding_x, 1.0, -_padding_x, -1.0);
  painter->setPen(_text_color);
  if (_time_text.isEmpty()) {
    painter->setFont(_price_font);
    _price_line.draw(painter, inner, _price_text, Qt::AlignCenter);
    return;
  }
  // In a 34 px label the inner height is 32, so the price line gets 0.56 * 32 - 1 = 16.92 px. The
  // time line starts 1 px higher than that ends and takes 16.08 px, which brings it exactly to the
  // inner bottom.
  const double top_height = std::max(10.0, 0.56 * inner.height() - 1.0);
  const QRectF top_part(inner.left(), inner.top(), inner.width(), top_height);
  const double rest_top = top_part.bottom() - 1.0;
  const QRectF rest(inner.left(), rest_top, inner.width(), std::max(8.0, inner.bottom() - top_part.bottom() + 1.0));
  painter->setFont(_price_font);
  _price_line.draw(painter, top_part, _price_text, Qt::AlignCenter);
  painter->setFont(_time_font);
  _time_line.draw(painter, rest, _time_text, Qt::AlignCenter);
}

}  // namespace orvanta
