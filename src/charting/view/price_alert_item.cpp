/*
 * Draws one price alert as a horizontal line with a pill, two buttons and, if there is a right
 * axis, a price label, and lets the user drag it to another price. sync_geometry turns the owner's
 * plot area and price mapping into stored rectangles, and painting and hit testing read only
 * those. After a change of range or size the layout is therefore stale until sync_geometry runs
 * again. The mouse handlers remember the pressed part, move the line live during a drag and emit a
 * signal on release; deleting or editing the alert is left to the listener.
 */
#include "charting/view/price_alert_item.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTimer>

#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

constexpr double PILL_HEIGHT = 24.0;
constexpr double BUTTON_SIZE = 18.0;
constexpr double BELL_SIZE = 12.0;
constexpr double GAP = 5.0;
// Vertical travel from which a drag counts as a real move rather than a shaky click.
constexpr double MOVE_THRESHOLD_PX = 2.0;
// A button click still counts if released outside the button within this distance of the press.
constexpr double CLICK_SLOP_PX = 8.0;

bool is_light(const QString& theme) { return theme.trimmed().toLower() == QLatin1String("light"); }

}  // namespace

// Negative ids become 0. No layout is made here, so nothing is painted until sync_geometry has
// run.
PriceAlertOverlayItem::PriceAlertOverlayItem(NativeChartView* owner, int alert_id, double price, const QString& theme)
    : _owner(owner), _alert_id(std::max(0, alert_id)), _price(price), _theme(theme), _font(QApplication::font()) {
  _font.setPointSizeF(9.0);
  setZValue(220);
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptHoverEvents(true);
}

PriceAlertOverlayItem::Palette PriceAlertOverlayItem::_palette() const {
  Palette p;
  if (is_light(_theme)) {
    p = {QColor("#dc2626"), QColor("#dc2626"), QColor("#ffffff"),
         QColor(255, 255, 255, 236), QColor(220, 38, 38, 70), QColor("#b91c1c")};
  } else {
    p = {QColor("#ef4444"), QColor("#b91c1c"), QColor("#ffffff"),
         QColor(18, 23, 31, 230), QColor(255, 255, 255, 42), QColor("#fca5a5")};
  }
  // Flashing replaces only the line and pill colours, in either theme; the buttons keep theirs.
  if (_flash_active) {
    p.line = QColor("#fda4af");
    p.pill = QColor("#ef4444");
  }
  return p;
}

// Moves the line without emitting anything, so dragging can call it for each mouse move.
void PriceAlertOverlayItem::set_price(double price) {
  _price = price;
  sync_geometry();
}

void PriceAlertOverlayItem::set_theme(const QString& theme) {
  _theme = theme;
  update();
}

void PriceAlertOverlayItem::set_flash_active(bool active) {
  _flash_active = active;
  update();
}

// Qt must hear of the change before the bounds differ, or the scene keeps looking for the item in
// its old place. Empty bounds afterwards mean that there is no layout, which paint, _part_at and
// _queue_relayout_if_stale test for.
void PriceAlertOverlayItem::clear_layout() {
  prepareGeometryChange();
  _plot_rect = _pill_rect = _close_rect = _edit_rect = _label_rect = QRectF();
  _line_left = _line_right = _line_y = 0.0;
  _shape_path = QPainterPath();
  _bounds = QRectF();
  _row_trade_rects.clear();
  _line_segments.clear();
}

// Rebuilds the whole layout for the current price. If the owner is null or throws, the plot is
// empty or the price has no finite y, the layout stays cleared and the alert is invisible until a
// later call succeeds.
void PriceAlertOverlayItem::sync_geometry() {
  QRectF plot, axis;
  std::optional<double> y;
  try {
    if (_owner) {
      // These are scene coordinates, later used unchanged for painting and for event positions in
      // item coordinates. That works only while the item itself sits at the scene origin.
      plot = _owner->_plot_scene_rect();
      y = _owner->_scene_y_for_price(_price);
      axis = _owner->_right_axis_scene_rect();
    }
  } catch (...) {
    plot = axis = QRectF();
    y.reset();
  }
  clear_layout();
  if (!plot.isValid() || plot.isEmpty() || !y || !std::isfinite(*y)) {
    update();
    return;
  }
  _plot_rect = plot;
  _line_y = *y;

  QString text;
  try {
    // The owner cannot be null here: without one the plot stays invalid and the method has already
    // returned.
    text = _owner->_format_price_alert_value(_price);
  } catch (...) {
    text.clear();
  }
  if (text.isEmpty()) text = QString::number(_price, 'f', 2);
  _text = text;
  const double text_width = std::max(34.0, QFontMetricsF(_font).horizontalAdvance(text));
  // Padding, bell, gap, text and padding: a text 50 wide gives 10 + 12 + 6 + 50 + 10 = 88.
  const double pill_width = std::max(62.0, 10.0 + BELL_SIZE + 6.0 + text_width + 10.0);

  const bool has_axis = axis.isValid() && !axis.isEmpty();
  double pill_right = 0.0;
  if (has_axis) {
    _label_rect = QRectF(axis.left(), _line_y - PILL_HEIGHT / 2.0, axis.width(), PILL_HEIGHT);
    pill_right = axis.left() - 10.0;
  } else {
    pill_right = plot.right() - 10.0;
  }
  // The order matters from here: _trade_rects_on_row needs _line_y, and _placed_pill_right needs
  // these three values and the row's rectangles.
  _pill_width = pill_width;
  _home_pill_right = pill_right;
  _min_pill_left = plot.left() + 16.0;
  _row_trade_rects = _trade_rects_on_row();
  pill_right = _placed_pill_right();
  const double pill_left = std::max(_min_pill_left, pill_right - pill_width);
  _pill_rect = QRectF(pill_left, _line_y - PILL_HEIGHT / 2.0, pill_width, PILL_HEIGHT);
  // The buttons stand to the left of the pill, edit outermost. With the pill starting at 500,
  // close spans 477 to 495 and edit 454 to 472.
  _close_rect = QRectF(pill_left - GAP - BUTTON_SIZE, _line_y - BUTTON_SIZE / 2.0, BUTTON_SIZE, BUTTON_SIZE);
  _edit_rect = QRectF(_close_rect.left() - GAP - BUTTON_SIZE, _line_y - BUTTON_SIZE / 2.0, BUTTON_SIZE, BUTTON_SIZE);

  _line_left = plot.left() + 4.0;
  // With an axis the line runs on behind the pill to the price label; without one it stops 6 short
  // of the buttons. It is at least 8 long either way.
  if (has_axis) {
    _line_right = std::max(_line_left + 8.0, _label_rect.left());
  } else {
    const double leftmost = std::min({_edit_rect.left(), _close_rect.left(), _pill_rect.left()});
    _line_right = std::max(_line_left + 8.0, leftmost - 6.0);
  }

  QPainterPath path;
  // The line's stroke overlaps the pill and buttons. The default odd-even rule would turn those
  // overlaps into holes in the shape.
  path.setFillRule(Qt::WindingFill);
  path.addRoundedRect(_pill_rect, 10, 10);
  path.addRoundedRect(_close_rect, 6, 6);
  path.addRoundedRect(_edit_rect, 6, 6);
  if (!_label_rect.isEmpty()) path.addRect(_label_rect);
  QPainterPath line;
  line.moveTo(_line_left, _line_y);
  line.lineTo(_line_right, _line_y);
  QPainterPathStroker stroker;
  // Gives the thin line a band 10 high in the shape, so it is easier to hit than the painted
  // stroke.
  stroker.setWidth(10.0);
  path.addPath(stroker.createStroke(line));
  _line_segments = {{_line_left, _line_right}};
  if (!_row_trade_rects.isEmpty()) {
    QPainterPath labels;
    for (const QRectF& r : std::as_const(_row_trade_rects)) {
      labels.addRect(r);
      // A label can share the pill's row without touching the line. It is then still taken out of
      // the shape, but the line is not cut.
      if (r.top() > _line_y + 1.0 || r.bottom() < _line_y - 1.0) continue;
      // The pen's square cap reaches half its width past an end.
      const double cut_left = r.left() - 1.0;
      const double cut_right = r.right() + 1.0;
      QList<QPair<double, double>> kept;
      // Splits each piece of line around the label. A piece from 4 to 400 and a label from 100 to
      // 180 leave 4 to 99 and 181 to 400; a piece fully covered by the label disappears.
      for (const auto& [a, b] : std::as_const(_line_segments)) {
        if (cut_left > a) kept.append({a, std::min(b, cut_left)});
        if (cut_right < b) kept.append({std::max(a, cut_right), b});
      }
      _line_segments = kept;
    }
    path = path.subtracted(labels);
  }
  _shape_path = path;
  // The extra 4 on each side leaves room for pen widths and smoothed edges outside the path.
  _bounds = path.controlPointRect().adjusted(-4, -4, 4, 4);
  update();
}

// Picks the trade rectangles that overlap the pill's row. With the line at 100 the row is 88 to
// 112, and a label starting exactly at 112 is not on it. Sorting makes the result independent of
// the owner's order, so _queue_relayout_if_stale can compare two lists directly.
QList<QRectF> PriceAlertOverlayItem::_trade_rects_on_row() const {
  QList<QRectF> all;
  try {
    if (_owner) all = _owner->_trade_overlay_scene_rects();
  } catch (...) {
    all.clear();
  }
  QList<QRectF> out;
  for (const QRectF& r : std::as_const(all)) {
    if (r.bottom() > _line_y - PILL_HEIGHT / 2.0 && r.top() < _line_y + PILL_HEIGHT / 2.0) out.append(r);
  }
  std::sort(out.begin(), out.end(), [](const QRectF& a, const QRectF& b) {
    return std::make_pair(a.left(), a.top()) < std::make_pair(b.left(), b.top());
  });
  return out;
}

// Moves the pill and its buttons left until they are clear of the trade labels. With a home edge
// of 700 and a pill 88 wide, the group spans 566 to 700; a label from 650 to 690 moves the edge to
// 645 and the group to 511 to 645. If nothing overlaps that, 645 is the result.
double PriceAlertOverlayItem::_placed_pill_right() const {
  double right = _home_pill_right;
  // Each pass steps past at least one label, so one pass per label is enough.
  for (qsizetype pass = 0; pass <= _row_trade_rects.size(); ++pass) {
    const double pill_left = std::max(_min_pill_left, right - _pill_width);
    const double left = pill_left - 2.0 * (GAP + BUTTON_SIZE);
    const QRectF group(left, _line_y - PILL_HEIGHT / 2.0, pill_left + _pill_width - left, PILL_HEIGHT);
    double next = right;
    for (const QRectF& r : _row_trade_rects) {
      if (r.intersects(group)) next = std::min(next, r.left() - GAP);
    }
    if (next >= right) break;
    // No room left of the labels: the pill and buttons keep their place.
    if (next - _pill_width < _min_pill_left) return _home_pill_right;
    right = next;
  }
  return right;
}

// Called from paint, because trade labels can move without this item being told. It compares the
// current labels with those the layout was made for, and the flag keeps repeated paints from
// queueing more than one relayout.
void PriceAlertOverlayItem::_queue_relayout_if_stale() {
  if (_relayout_queued || _bounds.isEmpty()) return;
  if (_trade_rects_on_row() == _row_trade_rects) return;
  _relayout_queued = true;
  // Never from inside paint: once the current event is done.
  QTimer::singleShot(0, this, [this] {
    _relayout_queued = false;
    sync_geometry();
  });
}

// Names the part under a point, or returns an empty string. The buttons are tested first, so they
// win over the line running behind them. The label, the pill and a band of 6 above and below the
// line all start a drag.
QString PriceAlertOverlayItem::_part_at(QPointF pos) const {
  if (_close_rect.contains(pos)) return QStringLiteral("close");
  if (_edit_rect.contains(pos)) return QStringLiteral("edit");
  if (!_label_rect.isEmpty() && _label_rect.contains(pos)) return QStringLiteral("drag");
  if (_pill_rect.contains(pos)) return QStringLiteral("drag");
  if (!_bounds.isEmpty() && pos.x() >= _line_left && pos.x() <= _line_right && std::fabs(pos.y() - _line_y) <= 6.0) {
    return QStringLiteral("drag");
  }
  return QString();
}

// ---- painting -------------------------------------------------------------------------

void PriceAlertOverlayItem::paint_bell(QPainter* painter, const QRectF& r, const QColor& color) const {
  const double w = r.width();
  const double h = r.height();
  QPainterPath bell;
  bell.moveTo(r.left() + 0.25 * w, r.center().y());
  bell.quadTo(QPointF(r.center().x(), r.top()), QPointF(r.right() - 0.25 * w, r.center().y()));
  bell.lineTo(r.right() - 0.2 * w, r.bottom() - 0.2 * h);
  bell.lineTo(r.left() + 0.2 * w, r.bottom() - 0.2 * h);
  bell.closeSubpath();
  QPen pen(color);
  pen.setWidthF(1.5);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  painter->drawPath(bell);
  painter->drawPoint(QPointF(r.center().x(), r.bottom() - 1.5));
}

void PriceAlertOverlayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (_bounds.isEmpty() || _plot_rect.isEmpty()) return;
  // This only schedules work, so the current paint finishes with the old layout.
  _queue_relayout_if_stale();
  const Palette p = _palette();
  painter->setRenderHint(QPainter::Antialiasing, true);

  QPen line_pen(p.line);
  line_pen.setWidthF(1.3);
  // A cosmetic pen keeps its width whatever the view's scale.
  line_pen.setCosmetic(true);
  painter->setPen(line_pen);
  for (const auto& [a, b] : std::as_const(_line_segments)) {
    if (b > a) painter->drawLine(QPointF(a, _line_y), QPointF(b, _line_y));
  }

  painter->setFont(_font);
  if (!_label_rect.isEmpty()) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(p.pill);
    painter->drawRect(_label_rect);
    painter->setPen(p.pill_text);
    painter->drawText(_label_rect, Qt::AlignCenter, _text);
  }

  painter->setPen(Qt::NoPen);
  painter->setBrush(p.pill);
  painter->drawRoundedRect(_pill_rect, 10, 10);

  // The part names must equal those from _part_at, or the hover highlight never shows.
  for (const auto& [rect, part] : {std::pair{_close_rect, QStringLiteral("close")},
                                   std::pair{_edit_rect, QStringLiteral("edit")}}) {
    QPen border(p.button_border);
    border.setWidthF(1.0);
    painter->setPen(border);
    painter->setBrush(_hover_part == part ? p.button_fill.lighter(112) : p.button_fill);
    painter->drawRoundedRect(rect, 6, 6);
  }

  paint_bell(painter, QRectF(_pill_rect.left() + 7.0, _pill_rect.top() + 6.0, BELL_SIZE, BELL_SIZE), p.pill_text);

  painter->setPen(p.pill_text);
  painter->drawText(QRectF(_pill_rect.left() + 24.0, _pill_rect.top(), _pill_rect.width() - 28.0, PILL_HEIGHT),
                    Qt::AlignLeft | Qt::AlignVCenter, _text);

  const QRectF x = _close_rect.adjusted(4, 4, -4, -4);
  QPen cross(p.button_icon);
  cross.setWidthF(1.8);
  cross.setCapStyle(Qt::RoundCap);
  painter->setPen(cross);
  painter->drawLine(x.topLeft(), x.bottomRight());
  painter->drawLine(x.bottomLeft(), x.topRight());

  const QRectF r = _edit_rect.adjusted(4, 4, -4, -4);
  QPen pencil(p.button_icon);
  pencil.setWidthF(1.6);
  pencil.setCapStyle(Qt::RoundCap);
  pencil.setJoinStyle(Qt::RoundJoin);
  painter->setPen(pencil);
  painter->setBrush(Qt::NoBrush);
  const QPointF bl = r.bottomLeft();
  const QPointF tr = r.topRight();
  painter->drawLine(bl + QPointF(1, -1), tr + QPointF(-2, 2));
  painter->drawLine(bl + QPointF(2.5, -3), bl + QPointF(1, -1));
  painter->drawLine(tr + QPointF(-2, 2), tr + QPointF(-0.5, 0.5));
  painter->drawLine(bl, bl + QPointF(4.5, -0.5));
}

// ---- hover and mouse ------------------------------------------------------------------

void PriceAlertOverlayItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
  const QString part = _part_at(event->pos());
  if (part != _hover_part) {
    _hover_part = part;
    update();
  }
}

void PriceAlertOverlayItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
  _hover_part.clear();
  update();
}

void PriceAlertOverlayItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // Other buttons are ignored so that the press can reach items underneath.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  _pressed_part = _part_at(event->pos());
  _click_press_scene = event->scenePos();
  _dragging = _pressed_part == QLatin1String("drag");
  _drag_start_scene = event->scenePos();
  // Kept so that release can undo a drag that never passed the move threshold.
  _drag_start_price = _price;
  _drag_moved = false;
  if (_dragging && _owner) _owner->_mark_chart_interaction_active();
  event->accept();
}

void PriceAlertOverlayItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  if (!_dragging) {
    const QString part = _part_at(event->pos());
    if (part != _hover_part) {
      _hover_part = part;
      update();
    }
    return;
  }
  std::optional<double> price;
  try {
    if (_owner) price = _owner->_price_for_scene_y(event->scenePos().y());
  } catch (...) {
    price.reset();
  }
  // Where the owner has no price for this height, the line keeps its last one and the drag goes
  // on.
  if (!price || !std::isfinite(*price)) return;
  // Once set, this stays set for the rest of the drag, even if the pointer returns to its start.
  if (std::fabs(event->scenePos().y() - _drag_start_scene.y()) >= MOVE_THRESHOLD_PX) _drag_moved = true;
  set_price(*price);
}

// Finishes a drag or a button click. The press state is copied and cleared before any signal goes
// out, so the item is already idle if a listener calls back into it.
void PriceAlertOverlayItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  const QString released = _part_at(event->pos());
  const QString pressed = _pressed_part;
  const bool was_dragging = _dragging;
  const bool moved = _drag_moved;
  const double distance = QLineF(_click_press_scene, event->scenePos()).length();
  _pressed_part.clear();
  _dragging = false;
  _drag_moved = false;
  _click_press_scene = QPointF();
  if (_owner) _owner->_clear_chart_interaction_if_idle();
  event->accept();

  // Locals only from here on: a listener may replace every line, this one
  // included.
  const int id = _alert_id;
  if (was_dragging) {
    // Both tests are needed: a real move that ends on the starting price emits nothing and puts
    // the exact start price back.
    if (moved && std::fabs(_price - _drag_start_price) > 1e-9) {
      const double price = _price;
      emit move_finished(id, price);
    } else {
      set_price(_drag_start_price);
    }
    return;
  }
  // A press at a button's edge that slips 5 across and 4 down is about 6.4 away and still counts.
  // Releasing on the same button counts at any distance.
  const bool near = distance <= CLICK_SLOP_PX;
  if (pressed == QLatin1String("close") && (released == pressed || near)) {
    emit delete_requested(id);
  } else if (pressed == QLatin1String("edit") && (released == pressed || near)) {
    emit edit_requested(id);
  }
}

}  // namespace orvanta
