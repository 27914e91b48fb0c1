/*
 * Draws and drags two kinds of chart line: a full-width or full-height guide, and a ray running
 * right from an anchor. Values are kept in plot units, and sync_geometry() projects them through
 * the owner view into scene coordinates, which painting and hit testing then use. Drags go the
 * other way, from scene position to value, then sync the geometry before reporting the move. A
 * horizontal guide can keep fixed, oversized bounds so that moving it repaints only thin strips.
 */
#include "charting/view/guide_line_item.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "charting/view/native_chart_view.h"

namespace orvanta {

// ---- GuideLineItem -------------------------------------------------------------------

GuideLineItem::GuideLineItem(NativeChartView* owner, const QString& orientation, bool movable, bool interactive,
                             bool auto_show_on_sync)
    : InteractiveLineItem(owner, movable, interactive, auto_show_on_sync),
      _vertical(orientation.trimmed().toLower().startsWith(QLatin1Char('v'))) {}

void GuideLineItem::setValue(double value) {
  if (!std::isfinite(value)) return;
  _value = value;
  sync_geometry();
}

// Projects _value into the scene and rebuilds endpoints and bounds. Without a usable plot
// rectangle or position the line is hidden, and later syncs bring it back by themselves only when
// _auto_show_on_sync is set.
void GuideLineItem::sync_geometry() {
  const QRectF old_bounds = _bounds;
  const bool was_visible = isVisible();
  const QRectF rect = _owner ? _owner->_plot_data_scene_rect().normalized() : QRectF();
  std::optional<QPointF> ref;
  if (_owner && !rect.isEmpty() && rect.isValid()) {
    if (_vertical) {
      if (const auto range = _owner->_view_range()) {
        // Only the x of this point is used; the middle of the visible price range merely supplies
        // a y to project.
        ref = _owner->_scene_pos_for_plot_point(_value, (range->y.lo + range->y.hi) / 2.0);
      }
    } else if (const auto y = _owner->_scene_y_for_price(_value)) {
      ref = QPointF(rect.center().x(), *y);
    }
  }
  const double h = _half_extent();
  // Tried before prepareGeometryChange() because a strip move leaves the bounds as they are, so
  // the scene need not be told of a geometry change.
  if (_strip_repaints && !_vertical && ref && !rect.isEmpty() && rect.isValid() && _move_in_strips(rect, ref->y(), h)) {
    return;
  }
  prepareGeometryChange();
  _bounds = QRectF();
  _line_start = QPointF();
  _line_end = QPointF();
  if (rect.isEmpty() || !rect.isValid() || !ref) {
    hide();
    update();
    return;
  }
  if (_vertical) {
    _line_start = QPointF(ref->x(), rect.top());
    _line_end = QPointF(ref->x(), rect.bottom());
    _bounds = QRectF(ref->x() - h, rect.top(), std::max(1.0, 2 * h), rect.height()).adjusted(-2, -2, 2, 2);
  } else {
    _line_start = QPointF(rect.left(), ref->y());
    _line_end = QPointF(rect.right(), ref->y());
    _bounds = QRectF(rect.left(), ref->y() - h, rect.width(), std::max(1.0, 2 * h)).adjusted(-2, -2, 2, 2);
    const QRectF band = _strip_band(rect, h);
    // Widening the bounds to the band is what lets the next move take the strip path. A line
    // outside the band keeps its tight bounds.
    if (_strip_repaints && band.contains(_bounds)) _bounds = band;
  }
  setVisible(_auto_show_on_sync || was_visible);
  _repaint_since(old_bounds);
}

// Depends only on the plot and the line's half width, not on its price, so it stays equal while
// the line moves.
QRectF GuideLineItem::_strip_band(const QRectF& plot, double h) {
  return plot.adjusted(-2, -h - 3, 2, h + 3);
}

// With band bounds a plain update() would repaint the whole plot height, so only the strip around
// the line is redrawn. Vertical, empty or non-strip lines take the plain update.
void GuideLineItem::_repaint_look(double half) {
  if (!_strip_repaints || _vertical || _bounds.isEmpty() || _line_start == _line_end) {
    update();
    return;
  }
  if (!isVisible()) return;
  repaintInViews(QRectF(_line_start.x(), _line_start.y() - half, _line_end.x() - _line_start.x(), std::max(1.0, 2 * half))
                     .adjusted(-2, -2, 2, 2));
}

// Moves the line inside unchanged band bounds. False means nothing was touched and the caller must
// do the full sync, as after a plot resize or width change. With h = 1, going from y 100 to 150
// repaints 97 to 103 and 147 to 153.
bool GuideLineItem::_move_in_strips(const QRectF& plot, double y, double h) {
  const QRectF strip = QRectF(plot.left(), y - h, plot.width(), std::max(1.0, 2 * h)).adjusted(-2, -2, 2, 2);
  const QRectF band = _strip_band(plot, h);
  if (_bounds != band || !band.contains(strip)) return false;
  const QPointF start(plot.left(), y);
  const QPointF end(plot.right(), y);
  if (start == _line_start && end == _line_end) return true;
  // Taken before the endpoints are overwritten, otherwise the line would stay painted at its old
  // place.
  const QRectF old_strip =
      QRectF(_line_start.x(), _line_start.y() - h, _line_end.x() - _line_start.x(), std::max(1.0, 2 * h))
          .adjusted(-2, -2, 2, 2);
  _line_start = start;
  _line_end = end;
  if (isVisible()) {
    repaintInViews(old_strip);
    repaintInViews(strip);
  }
  return true;
}

// Hit testing follows the line itself, as _bounds may cover the whole plot.
QPainterPath GuideLineItem::shape() const {
  return _stroked_segment();
}

void GuideLineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (_bounds.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(_effective_pen());
  const QLineF line(_line_start, _line_end);
  _stamp.draw(painter, &line, 1);
}

// Gives a plot x for a vertical guide and a price for a horizontal one, or nullopt when the
// position cannot be mapped to a finite value.
std::optional<double> GuideLineItem::_value_at(QPointF scene_pos) const {
  if (!_owner) return std::nullopt;
  if (_vertical) {
    const auto p = _owner->_scene_to_point(scene_pos);
    if (!p || !std::isfinite(p->x())) return std::nullopt;
    return p->x();
  }
  const auto price = _owner->_price_for_scene_y(scene_pos.y());
  if (!price || !std::isfinite(*price)) return std::nullopt;
  return price;
}

void GuideLineItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  event->accept();
  if (!_drag_active) return;
  const auto v = _value_at(event->scenePos());
  if (!v) return;
  // An unchanged value still syncs the geometry but reports no move.
  if (std::fabs(*v - _value) <= 1e-12) {
    sync_geometry();
    return;
  }
  _value = *v;
  sync_geometry();
  _report_move();
}

// Applies the final position without reporting it here; if it cannot be mapped, the last dragged
// value stands.
void GuideLineItem::_finish_drag(QPointF scene_pos) {
  if (const auto v = _value_at(scene_pos)) {
    _value = *v;
    sync_geometry();
  }
}

// ---- HorizontalRayItem -----------------------------------------------------------------

HorizontalRayItem::HorizontalRayItem(NativeChartView* owner, bool movable, bool interactive, bool auto_show_on_sync)
    : InteractiveLineItem(owner, movable, interactive, auto_show_on_sync) {}

void HorizontalRayItem::setAnchor(double plot_x, double price) {
  if (!std::isfinite(plot_x) || !std::isfinite(price)) return;
  _start_x = plot_x;
  _price = price;
  sync_geometry();
}

// Clears all geometry first, so each early exit leaves an empty, hidden item. The ray is hidden
// when its price lies outside the plot or its anchor lies past the right edge.
void HorizontalRayItem::sync_geometry() {
  const QRectF old_bounds = _bounds;
  const bool was_visible = isVisible();
  prepareGeometryChange();
  _bounds = QRectF();
  _line_start = QPointF();
  _line_end = QPointF();
  _anchor_scene = QPointF();
  _handle_rect = QRectF();
  auto fail = [this] {
    hide();
    update();
  };
  const QRectF rect = _owner ? _owner->_plot_data_scene_rect().normalized() : QRectF();
  if (rect.isEmpty() || !rect.isValid()) return fail();
  const auto anchor = _owner->_scene_pos_for_plot_point(_start_x, _price);
  if (!anchor) return fail();
  const double y = anchor->y();
  // An anchor left of the plot is clipped: in a plot from 0 to 800, an anchor at -50 draws 0 to
  // 800, while one at 900 hides the ray.
  const double left = std::max(rect.left(), anchor->x());
  const double right = rect.right();
  if (y < rect.top() || y > rect.bottom() || left > right) return fail();
  const double h = _half_extent();
  _line_start = QPointF(left, y);
  _line_end = QPointF(right, y);
  // Kept unclipped, so the handle sits at the true anchor even when the line starts at the plot
  // edge.
  _anchor_scene = *anchor;
  _bounds = QRectF(left, y - h, std::max(1.0, right - left), std::max(1.0, 2 * h)).adjusted(-2, -2, 2, 2);
  if (_handle_visible()) {
    _handle_rect = QRectF(anchor->x() - HANDLE_RADIUS, y - HANDLE_RADIUS, 2 * HANDLE_RADIUS, 2 * HANDLE_RADIUS)
                       .adjusted(-2, -2, 2, 2);
    // The bounds must cover the handle too, since an item may not paint outside them.
    _bounds = _bounds.united(_handle_rect);
  }
  setVisible(_auto_show_on_sync || was_visible);
  _repaint_since(old_bounds);
}

QPainterPath HorizontalRayItem::shape() const {
  QPainterPath path;
  if (!(_line_start.isNull() && _line_end.isNull())) {
    path = _stroked_segment();
  }
  if (_handle_visible()) path.addEllipse(_anchor_scene, HANDLE_HIT_RADIUS, HANDLE_HIT_RADIUS);
  return path;
}

void HorizontalRayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (_bounds.isEmpty()) return;
  const QPen pen = _effective_pen();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(pen);
  painter->drawLine(_line_start, _line_end);
  if (_handle_visible() && !_handle_rect.isNull()) {
    painter->setBrush(pen.color());
    painter->drawEllipse(_anchor_scene, HANDLE_RADIUS, HANDLE_RADIUS);
  }
}

// Records the starting state that _drag_to() measures from. A press within HANDLE_HIT_RADIUS of a
// visible handle drags the anchor; any other press moves the whole ray.
void HorizontalRayItem::_begin_drag(QGraphicsSceneMouseEvent* event) {
  _press_scene_pos = event->scenePos();
  _drag_start_x = _start_x;
  _drag_start_price = _price;
  const QPointF d = event->scenePos() - _anchor_scene;
  const bool on_handle = _handle_visible() && std::hypot(d.x(), d.y()) <= HANDLE_HIT_RADIUS;
  _drag_mode = on_handle ? QStringLiteral("anchor") : QStringLiteral("move");
}

void HorizontalRayItem::_drag_to(QPointF scene_pos, bool report) {
  if (!_owner) return;
  const auto pointer = _owner->_scene_to_point(scene_pos);
  if (!pointer) return;
  // The press is kept in scene coordinates and projected anew on each move, so both points use the
  // view's present mapping.
  const auto press = _owner->_scene_to_point(_press_scene_pos);
  double x = pointer->x();
  double price = pointer->y();
  // Moving keeps the grab offset: with the anchor at (10, 100), a press at (12, 101) and the
  // pointer at (15, 103), the anchor goes to (13, 102). In "anchor" mode, or when the press cannot
  // be mapped, it jumps to the pointer.
  if (_drag_mode == QLatin1String("move") && press) {
    x = _drag_start_x + (pointer->x() - press->x());
    price = _drag_start_price + (pointer->y() - press->y());
  }
  if (!std::isfinite(x) || !std::isfinite(price)) return;
  if (std::fabs(x - _start_x) <= 1e-12 && std::fabs(price - _price) <= 1e-12) {
    sync_geometry();
    return;
  }
  _start_x = x;
  _price = price;
  sync_geometry();
  if (!report) return;
  _report_move();
}

void HorizontalRayItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  event->accept();
  if (_drag_active) _drag_to(event->scenePos(), true);
}

}  // namespace orvanta
