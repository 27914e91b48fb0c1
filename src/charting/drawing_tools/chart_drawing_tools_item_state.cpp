// The look of a rendered drawing by its state (selected, moving, locked,
// trade line): pens, glow, handles, arrow head, movability, stacking and
// opacity; and the box and circle geometry their items are built on.

#include <cmath>

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "charting/canvas/cached_drop_shadow_effect.h"
#include "charting/canvas/curve_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/polygon_item.h"
#include "charting/canvas/roi_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_shape_fields.h"
#include "charting/drawing_tools/editable_path_roi.h"
#include "charting/drawing_tools/freehand_stroke_item.h"
#include "charting/drawing_tools/interactive_text_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/chart_trading_layer.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

using shape_fields::text_of;

using shape_fields::style_of;

// A style flag that counts as true unless it is given and false.
bool style_flag(const Json& style, const char* key) {
  const auto it = style.find(key);
  // A null value counts as not given, so it reads as true like a missing key. Other values go by
  // json_truthy.
  return it == style.end() || it->is_null() || json_truthy(*it);
}

// Gives nothing for a missing key, a value of another JSON type (a number written as a string is
// not converted) or a non-finite number, so callers fall back to their own default.
std::optional<double> style_number(const Json& style, const char* key) {
  const auto it = style.find(key);
  if (it == style.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Box handles: (position, scaling centre) in the region's relative
// coordinates, y up from the lower-price edge.
constexpr std::array<std::pair<QPointF, QPointF>, 8> kBoxHandles{{
    {{0, 0}, {1, 1}},
    {{1, 0}, {0, 1}},
    {{1, 1}, {0, 0}},
    {{0, 1}, {1, 0}},
    {{0.5, 0}, {0.5, 1}},
    {{1, 0.5}, {0, 0.5}},
    {{0.5, 1}, {0.5, 0}},
    {{0, 0.5}, {1, 0.5}},
}};

}  // namespace

// ---- opacity ---------------------------------------------------------------------

double ChartDrawingTools::_style_opacity(const Json* style) {
  if (!style || !style->is_object()) return 1.0;
  const std::optional<double> v = style_number(*style, "opacity");
  // The floor of 0.05 keeps a drawing faintly visible: a stored 0 becomes 0.05, and 1.7 becomes
  // 1.0.
  return v ? std::clamp(*v, 0.05, 1.0) : 1.0;
}

double ChartDrawingTools::_shape_render_opacity(const Json* shape) {
  if (!shape || !shape->is_object()) return 1.0;
  const QString kind = text_of(*shape, "type").toLower();
  // Box and circle items stay opaque whatever their style says. apply_area_in_place sets 1.0 for
  // the same two kinds, so both update paths have to agree on this.
  if (kind == QLatin1String("box") || kind == QLatin1String("circle")) return 1.0;
  const auto it = shape->find("style");
  return _style_opacity(it != shape->end() ? &*it : nullptr);
}

// ---- pens of fib and rr guides ---------------------------------------------------

QPen ChartDrawingTools::_fib_guide_pen(const Json& shape, bool selected) const {
  QPen pen = _shape_pen(shape, selected).value_or(QPen(Qt::NoPen));
  // A hidden guide keeps its pen and width but turns fully transparent, rather than losing the
  // pen. The flag defaults to shown, so shapes without it still draw their guides.
  if (!style_flag(style_of(shape), "fibGuideVisible")) {
    pen.setColor(QColor(0, 0, 0, 0));
    pen.setStyle(Qt::SolidLine);
  }
  return pen;
}

QPen ChartDrawingTools::_rr_guide_pen(const Json& shape, bool selected) const {
  QPen pen = _shape_pen(shape, selected).value_or(QPen(Qt::NoPen));
  // Works like _fib_guide_pen but reads its own flag, so the two guide kinds are hidden
  // independently.
  if (!style_flag(style_of(shape), "rrGuideVisible")) {
    pen.setColor(QColor(0, 0, 0, 0));
    pen.setStyle(Qt::SolidLine);
  }
  return pen;
}

// ---- box and circle rectangles ---------------------------------------------------

namespace {
// Builds the rectangle in plot coordinates from two corners given in either order. With y pointing
// up, the top of the QRectF is the lower price: corners at x 40 and 10 with prices 101 and 99 give
// left 10, top 99, width 30, height 2.
QRectF display_rect(const NativeChartView& view, const Json& shape, bool extend) {
  // The view's mapping straight away: hit tests ask for many of these.
  const ShapePoints pts = shape_points(shape);
  const double x1 = view._plot_x_for_time(static_cast<double>(pts.t1), false);
  const double x2 = view._plot_x_for_time(static_cast<double>(pts.t2), false);
  const double y1 = pts.p1;
  const double y2 = pts.p2;
  double left = std::min(x1, x2);
  double right = std::max(x1, x2);
  const double bottom = std::min(y1, y2);
  const double top = std::max(y1, y2);
  if (extend) {
    const QString side = text_of(style_of(shape), "extendSide").toLower();
    // Without a view range the shape keeps its own edges. An extended edge is the view's edge at
    // this moment, so the rectangle has to be worked out again after the view scrolls or zooms.
    if (const auto range = view._view_range()) {
      if (side == QLatin1String("left") || side == QLatin1String("both")) left = range->x.lo;
      if (side == QLatin1String("right") || side == QLatin1String("both")) right = range->x.hi;
    }
  }
  const double bar = view._plot_bar_step > 0 ? view._plot_bar_step : 1.0;
  const double tick = view._price_min_move > 0 ? view._price_min_move : 0.01;
  // A shape drawn with no width or height still gets one bar by one tick, so it can't collapse to
  // an empty rectangle. The abs here and the min below also cover an extension that crosses the
  // other edge: x 10 to 40 extended left in a view starting at 100 gives left 100 and right 40,
  // hence a start of 40 and a width of 60.
  const double width = std::max(std::abs(right - left), bar);
  const double height = std::max(top - bottom, tick);
  return QRectF(std::min(left, right), bottom, width, height);
}
}  // namespace

QRectF ChartDrawingTools::_box_display_plot_rect(const Json& shape) const {
  // Boxes follow the style's extendSide; circles pass false below and keep the extent of their two
  // points.
  return display_rect(_view, shape, true);
}

QRectF ChartDrawingTools::_circle_display_plot_rect(const Json& shape) const {
  return display_rect(_view, shape, false);
}

QRectF ChartDrawingTools::_box_view_bounds_rect() const {
  const auto range = _view._view_range();
  // The empty rectangle stands for "no view range yet", and _apply_box_item_bounds relies on that
  // to leave the bounds alone.
  if (!range) return {};
  return QRectF(range->x.lo, range->y.lo, range->x.hi - range->x.lo, range->y.hi - range->y.lo).normalized();
}

void ChartDrawingTools::_apply_box_item_bounds(QGraphicsItem* item) const {
  auto* roi = dynamic_cast<canvas::RoiItem*>(item);
  const QRectF bounds = _box_view_bounds_rect();
  // QRectF::isEmpty is also true for zero width or height, so a flat view range doesn't replace
  // the bounds set earlier.
  if (roi && !bounds.isEmpty()) roi->setMaxBounds(bounds);
}

// ---- handles ---------------------------------------------------------------------

std::optional<double> ChartDrawingTools::_view_font_line_height() const {
  const double h = QFontMetricsF(_view.font()).lineSpacing();
  return std::isfinite(h) && h > 0 ? std::optional<double>(h) : std::nullopt;
}

std::optional<double> ChartDrawingTools::_view_logical_dpi() const {
  QScreen* screen = nullptr;
  // windowHandle() is null until the top-level widget has a native window, so before that the
  // primary screen supplies the DPI.
  if (QWidget* top = _view.window(); top && top->windowHandle()) screen = top->windowHandle()->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  const double dpi = screen->logicalDotsPerInch();
  return std::isfinite(dpi) && dpi > 0 ? std::optional<double>(dpi) : std::nullopt;
}

// Sizes things by the larger of 16 px, the font's line height and 16 px scaled by DPI. A line
// height of 18 at 120 DPI gives a base of 20, so handles asking for 1.0 within 12 to 24 get 20; at
// 192 DPI the base is 32 and is cut to 24. The maximum is applied last and wins if it is below the
// minimum.
double ChartDrawingTools::_rem_like_px(double multiplier, double minimum, std::optional<double> maximum) const {
  double base = 16.0;
  guarded([&] {
    if (const auto h = _view_font_line_height(); h && std::isfinite(*h) && *h > 0) base = std::max(base, *h);
  });
  guarded([&] {
    if (const auto dpi = _view_logical_dpi(); dpi && std::isfinite(*dpi) && *dpi > 0) {
      base = std::max(base, 16.0 * *dpi / 96.0);
    }
  });
  double value = base * std::max(0.1, multiplier);
  value = std::max(value, minimum);
  if (maximum) value = std::min(value, *maximum);
  return value;
}

namespace {
QPen handle_pen_of(const QColor& selection) {
  QPen pen(selection, 1.0);
  // A cosmetic pen keeps its pixel width at any zoom. Otherwise the plot's transform would stretch
  // it, and differently along time and price.
  pen.setCosmetic(true);
  return pen;
}
}  // namespace

void ChartDrawingTools::_configure_box_handles(canvas::RoiItem* roi) {
  if (!roi) return;
  const QPen pen = handle_pen_of(_view.palette().selection);
  roi->setHandleSize(std::round(_rem_like_px(1.0, 12, 24)));
  roi->setHandlePen(pen);
  roi->setHandleHoverPen(pen);
  // The second point of a pair is the one that stays put while the handle is dragged, so the
  // corner at (0, 0) scales about (1, 1) and the middle of an edge about the middle of the
  // opposite edge. These eight are added to whatever handles the region already has.
  for (const auto& [pos, center] : kBoxHandles) roi->addScaleHandle(pos, center);
}

void ChartDrawingTools::_configure_circle_handles(canvas::RoiItem* roi) {
  if (!roi) return;
  const QPen pen = handle_pen_of(_view.palette().selection);
  roi->setHandleSize(std::round(_rem_like_px(1.0, 12, 24)));
  roi->setHandlePen(pen);
  roi->setHandleHoverPen(pen);
  // The loop runs over its own copy of the list, because removing handles may change the region's
  // list underneath it.
  const QList<canvas::RoiHandle*> own = roi->handles();
  for (canvas::RoiHandle* h : own) roi->removeHandle(h);
  // Entries 4 to 7 of kBoxHandles are the edge midpoints, where a circle touches its rectangle.
  // The corners, which lie off the curve, get no handle.
  for (std::size_t i = 4; i < kBoxHandles.size(); ++i) roi->addScaleHandle(kBoxHandles[i].first, kBoxHandles[i].second);
}

void ChartDrawingTools::_style_roi_handle(canvas::RoiHandle* handle) {
  if (!handle) return;
  const double d = _rem_like_px(1.0, 12, 24);
  const QColor selection = _view.palette().selection;
  const QPen pen = handle_pen_of(selection);
  const QBrush fill(selection);
  // Every setter has its own guard, so a failure in one doesn't keep the others from running. The
  // normal, current and hover looks get the same pen and fill, so hovering doesn't change the
  // handle's colour.
  guarded([&] { handle->setRadius(d / 2.0); });
  guarded([&] { handle->setPen(pen); });
  guarded([&] { handle->setCurrentPen(pen); });
  guarded([&] { handle->setHoverPen(pen); });
  guarded([&] { handle->setBrush(fill); });
  guarded([&] { handle->setCurrentBrush(fill); });
  guarded([&] { handle->setHoverBrush(fill); });
  // The state update styles handles again and again; the flag makes the switch of paint mode
  // happen once per handle.
  if (!handle->_orvanta_fill_paint_patched) {
    handle->setPaintMode(canvas::RoiHandle::PaintMode::Filled);
    handle->_orvanta_fill_paint_patched = true;
  }
  handle->update();
}

void ChartDrawingTools::_style_roi_handles(QGraphicsItem* item) {
  auto* roi = dynamic_cast<canvas::RoiItem*>(item);
  if (!roi) return;
  const QList<canvas::RoiHandle*> handles = roi->handles();
  for (canvas::RoiHandle* h : handles) {
    if (h) guarded([&] { _style_roi_handle(h); });
  }
}

void ChartDrawingTools::_set_roi_handles_visible(QGraphicsItem* item, bool visible) {
  // Paths are tested first and switch their handles through their own method, so the loop for
  // plain regions below doesn't run for them.
  if (auto* path = dynamic_cast<EditablePathROI*>(item)) {
    path->setHandlesVisible(visible);
    return;
  }
  if (auto* roi = dynamic_cast<canvas::RoiItem*>(item)) {
    for (canvas::RoiHandle* h : roi->handles()) {
      if (!h) continue;
      // Qt takes the mouse from an item it hides, which would end a handle
      // drag after its first move; the dragged handle only turns clear.
      const QGraphicsScene* scene = h->scene();
      if (!visible && scene && scene->mouseGrabberItem() == h) {
        h->setOpacity(0.0);
        continue;
      }
      // Restoring the opacity undoes the clear state given to a handle during a drag. Without it
      // that handle would stay invisible once shown again.
      h->setOpacity(1.0);
      h->setVisible(visible);
    }
  }
}

void ChartDrawingTools::_set_item_movable(QGraphicsItem* item, bool movable) {
  if (!item) return;
  // Lines, texts and strokes have a movability switch of their own, so they return before the
  // plain Qt flag is touched. A region gets both the flag and its own translate setting.
  if (auto* line = dynamic_cast<InteractiveLineItem*>(item)) {
    line->setMovableEnabled(movable);
    return;
  }
  if (auto* text = dynamic_cast<InteractiveTextItem*>(item)) {
    text->setMovableEnabled(movable);
    return;
  }
  if (auto* stroke = dynamic_cast<FreehandStrokeItem*>(item)) {
    stroke->setMovableEnabled(movable);
    return;
  }
  guarded([&] { item->setFlag(QGraphicsItem::ItemIsMovable, movable); });
  if (auto* roi = dynamic_cast<canvas::RoiItem*>(item)) roi->setTranslatable(movable);
}

void ChartDrawingTools::_set_item_shadow(QGraphicsItem* item, bool active) {
  if (!item) return;
  if (!active) {
    // Qt deletes the installed effect here, so no pointer to the glow may be kept across state
    // changes.
    if (item->graphicsEffect()) item->setGraphicsEffect(nullptr);
    return;
  }
  auto* glow = new canvas::CachedDropShadowEffect();
  QColor color = _view.palette().selection;
  color.setAlpha(110);
  glow->setColor(color);
  glow->setBlurRadius(16.0);
  // With no offset the shadow spreads evenly around the item and reads as a glow.
  glow->setOffset(0.0, 0.0);
  item->setGraphicsEffect(glow);  // the item owns it and drops any earlier one
}

// ---- arrow heads -----------------------------------------------------------------

std::pair<QList<double>, QList<double>> ChartDrawingTools::_arrow_head_polygon(double x1, double y1, double x2,
                                                                               double y2,
                                                                               std::optional<double> pen_width) const {
  const std::pair<QList<double>, QList<double>> tip_only{{x2}, {y2}};
  // The head is worked out in scene pixels and mapped back, because time and price have different
  // scales: a triangle built in plot units would be skewed and change size with zoom. For the same
  // reason its points go stale when the view's scale changes.
  const auto start = _view._scene_pos_for_plot_point(x1, y1);
  const auto tip = _view._scene_pos_for_plot_point(x2, y2);
  if (!start || !tip) return tip_only;
  const QPointF d = *tip - *start;
  const double length = std::hypot(d.x(), d.y());
  // Written as a negated comparison so that a NaN length also ends here, before the division.
  // Start and tip on the same spot give no direction, and the head shrinks to the tip point.
  if (!(length > 1e-9)) return tip_only;
  const QPointF u = d / length;
  const double w = std::max(1.0, pen_width.value_or(0.0));
  // Thin lines get a head of at least 14 by 10 pixels, thicker ones scale: width 2 gives a length
  // of 14 and a half width of 5.2, width 4 gives 22 and 10.4.
  const double head_length = std::max(14.0, 5.5 * w);
  const double half_width = std::max(5.0, 2.6 * w);
  // For a line from (0, 0) to (100, 0) at width 1, the base is (86, 0), the normal (0, 1) and the
  // back corners (86, 5) and (86, -5).
  const QPointF base = *tip - head_length * u;
  const QPointF normal(-u.y(), u.x());
  const auto left = _view._scene_to_point(base + half_width * normal);
  const auto right = _view._scene_to_point(base - half_width * normal);
  if (!left || !right) return tip_only;
  // The tip is repeated at the end to close the outline, which matters when the points go to a
  // curve item instead of a polygon.
  return {{x2, left->x(), right->x(), x2}, {y2, left->y(), right->y(), y2}};
}

QPen ChartDrawingTools::_arrow_head_pen(const QColor& color, double pen_width) {
  QPen pen(color, std::max(1.0, pen_width));
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setCapStyle(Qt::FlatCap);
  pen.setCosmetic(true);
  return pen;
}

canvas::PolygonItem* ChartDrawingTools::_build_arrow_head_item(const QColor& color, double pen_width) {
  // The new item has neither parent nor scene; until it is added to a plot, the caller must take
  // care of it.
  auto* head = new canvas::PolygonItem();
  head->setPen(_arrow_head_pen(color, pen_width));
  head->setBrush(QBrush(color));
  return head;
}

void ChartDrawingTools::_set_arrow_head_item_points(QGraphicsItem* head, const QList<double>& xs,
                                                    const QList<double>& ys) {
  // A polygon or a curve can serve as the head; items of other types are left unchanged.
  if (auto* polygon = dynamic_cast<canvas::PolygonItem*>(head)) {
    polygon->setPoints(xs, ys);
  } else if (auto* curve = dynamic_cast<canvas::CurveItem*>(head)) {
    curve->setData(QVector<double>(xs.begin(), xs.end()), QVector<double>(ys.begin(), ys.end()));
  }
}

std::optional<std::tuple<double, double, double, double>> ChartDrawingTools::_roi_segment_plot_points(
    const canvas::RoiItem* roi) {
  if (!roi) return std::nullopt;
  // Reads the region's own saved state, not the stored shape, so the result follows the region
  // where it stands now. Points are relative to its position: pos (100, 50) with points (0, 0) and
  // (20, 5) gives (100, 50, 120, 55). Points after the second are ignored.
  const QVariantMap state = roi->saveState();
  const QVariantList pos = state.value(QStringLiteral("pos")).toList();
  const QVariantList points = state.value(QStringLiteral("points")).toList();
  if (pos.size() != 2 || points.size() < 2) return std::nullopt;
  const QVariantList a = points[0].toList();
  const QVariantList b = points[1].toList();
  if (a.size() != 2 || b.size() != 2) return std::nullopt;
  bool ok[6] = {};
  const double px = pos[0].toDouble(&ok[0]);
  const double py = pos[1].toDouble(&ok[1]);
  const double ax = a[0].toDouble(&ok[2]);
  const double ay = a[1].toDouble(&ok[3]);
  const double bx = b[0].toDouble(&ok[4]);
  const double by = b[1].toDouble(&ok[5]);
  for (bool o : ok) {
    if (!o) return std::nullopt;
  }
  return std::make_tuple(px + ax, py + ay, px + bx, py + by);
}

void ChartDrawingTools::_update_arrow_child(canvas::RoiItem* roi, QGraphicsItem* head, const QColor& color,
                                            double pen_width) {
  if (!roi || !head) return;
  const auto points = _roi_segment_plot_points(roi);
  // When the segment can't be read, the head keeps its old place and its old colours too.
  if (!points) return;
  const auto [x1, y1, x2, y2] = *points;
  bool placed = false;
  guarded([&] {
    const auto [xs, ys] = _arrow_head_polygon(x1, y1, x2, y2, pen_width);
    _set_arrow_head_item_points(head, xs, ys);
    // Reached only if both calls above finished. Otherwise the flag stays false after guarded
    // returns, and the head is at least moved to the tip.
    placed = true;
  });
  if (!placed) head->setPos(x2, y2);
  if (auto* polygon = dynamic_cast<canvas::PolygonItem*>(head)) {
    polygon->setPen(_arrow_head_pen(color, pen_width));
    polygon->setBrush(QBrush(color));
  }
}

QGraphicsItem* ChartDrawingTools::_create_arrow_child(canvas::RoiItem* roi, const QColor& color, double pen_width) {
  canvas::PlotCanvas* plot = _view.plot_widget();
  if (!plot || !roi) return nullptr;
  canvas::PolygonItem* head = nullptr;
  try {
    head = _build_arrow_head_item(color, pen_width);
    plot->addItem(head, true);
    _update_arrow_child(roi, head, color, pen_width);
    return head;
  } catch (...) {
    // A throw after the head was built takes it off the plot again, so the caller gets either a
    // head that was added or null. The removal is guarded because it runs inside the handler.
    if (head) guarded([&] { _remove_plot_item(head); });
    return nullptr;
  }
}

// ---- item state ------------------------------------------------------------------

void ChartDrawingTools::_apply_drawing_item_state(const QString& raw_id, const Json& shape, DrawingRenderInfo& info) {
  const QString shape_id = raw_id.trimmed();
  // The check for an empty id matters because "nothing selected" is read as an empty string too;
  // without it a drawing with no id would count as selected.
  const bool selected = !shape_id.isEmpty() && _view._selected_drawing_id.value_or(QString()).trimmed() == shape_id;
  const bool moving = !shape_id.isEmpty() && _view._moving_drawing_id.value_or(QString()).trimmed() == shape_id;
  const bool locked = shape.is_object() && shape.contains("locked") && json_truthy(shape["locked"]);
  const Json& style = style_of(shape);
  const QString tag = text_of(style, "tag").toLower();
  const bool managed = tag == QLatin1String("trade_sltp") || tag == QLatin1String("trade_pending_order");
  // Movable and editable are separate: an unselected drawing can be dragged, while handles need it
  // selected, unlocked and at rest. During a move a selected drawing loses its handles, glow and
  // selected pen but keeps its raised stacking.
  const bool movable = !locked && !_is_auto_rr_shape(shape);
  const bool editable = selected && !locked && !moving;
  const bool look_selected = selected && !moving;
  QGraphicsItem* root = info.item;
  const QString kind = info.type.trimmed().toLower();

  QPen base;
  QPen hover;
  // Managed trade lines keep the plain pen when selected or hovered, and they get no glow further
  // down.
  if (managed) {
    base = _shape_pen(shape, false).value_or(QPen(Qt::NoPen));
    hover = base;
  } else if (kind == QLatin1String("fib")) {
    base = _fib_guide_pen(shape, look_selected);
    hover = _fib_guide_pen(shape, true);
  } else if (kind == QLatin1String("rr")) {
    base = _rr_guide_pen(shape, look_selected);
    hover = _rr_guide_pen(shape, true);
  } else {
    base = _shape_pen(shape, look_selected).value_or(QPen(Qt::NoPen));
    hover = _shape_pen(shape, true).value_or(QPen(Qt::NoPen));
  }

  if (auto* stroke = dynamic_cast<FreehandStrokeItem*>(root)) {
    guarded([&] { stroke->setPen(_make_freehand_pen(shape, look_selected)); });
    guarded([&] { stroke->setSelectionPen(_make_freehand_selection_pen(shape)); });
    // Receives editable rather than selected, so a locked drawing can wear the selected pen
    // without entering the item's selected state.
    guarded([&] { stroke->setSelected(editable); });
  } else if (auto* text = dynamic_cast<InteractiveTextItem*>(root)) {
    guarded([&] {
      InteractiveTextStyle ts;
      QString raw = shape.contains("text") && shape["text"].is_string()
                        ? QString::fromStdString(shape["text"].get<std::string>())
                        : QString();
      // Blank text falls back to a placeholder so that there is something to see and click. Other
      // text keeps its leading and trailing spaces, since the trimmed copy is used just for the
      // test.
      ts.text = raw.trimmed().isEmpty() ? QStringLiteral("Text") : raw;
      const QString color = text_of(style, "textColor");
      ts.color = color.isEmpty() ? QVariant(_view.palette().selection) : QVariant(color);
      const std::optional<double> size = style_number(style, "fontSize");
      // The cast drops the fraction, so 13.9 becomes 13.
      ts.font_size = size ? QVariant(static_cast<int>(*size)) : QVariant(12);
      const QString direction = text_of(style, "textDirection");
      ts.direction = direction.isEmpty() ? QStringLiteral("auto") : direction;
      const QString align = text_of(style, "textAlign");
      ts.text_align = align.isEmpty() ? QStringLiteral("left") : align;
      text->applyTextStyle(ts);
    });
    guarded([&] { text->setSelected(editable); });
  } else if (auto* line = dynamic_cast<InteractiveLineItem*>(root)) {
    guarded([&] { line->setPen(base); });
    guarded([&] { line->setHoverPen(hover); });
    guarded([&] { line->setSelected(editable); });
    if (auto* g = dynamic_cast<GuideLineItem*>(root)) guarded([&] { g->sync_geometry(); });
    if (auto* r = dynamic_cast<HorizontalRayItem*>(root)) guarded([&] { r->sync_geometry(); });
  } else if (auto* roi = dynamic_cast<canvas::RoiItem*>(root)) {
    guarded([&] { roi->setPen(base); });
    guarded([&] { roi->setHoverPen(hover); });
    if (kind == QLatin1String("fib") || kind == QLatin1String("rr")) guarded([&] { roi->setCurrentPen(base); });
    guarded([&] { roi->setSelected(editable); });
  }

  if (kind == QLatin1String("arrow")) {
    auto* roi = dynamic_cast<canvas::RoiItem*>(root);
    const double width = std::max(1.0, base.widthF());
    // The head is created on the first pass and kept in info for later ones. If creation fails, or
    // the root is not a region, the field stays null and the next pass tries again.
    if (!info.arrow_child) info.arrow_child = _create_arrow_child(roi, base.color(), width);
    guarded([&] { _update_arrow_child(roi, info.arrow_child, base.color(), width); });
  }

  guarded([&] { _set_item_movable(root, movable); });
  guarded([&] { _style_roi_handles(root); });
  // Runs on every state change, including those during a handle drag, which is why
  // _set_roi_handles_visible spares the handle holding the mouse.
  guarded([&] { _set_roi_handles_visible(root, editable); });
  if (auto* path = dynamic_cast<EditablePathROI*>(root)) guarded([&] { path->setInsertEnabled(editable); });

  const double opacity = _shape_render_opacity(&shape);
  guarded([&] { _set_item_shadow(root, selected && !moving && !managed); });
  if (root) root->setOpacity(opacity);

  const double z = selected ? 120.0 : 90.0;
  for (int i = 0; i < info.items.size(); ++i) {
    QGraphicsItem* item = info.items[i];
    if (!item) continue;
    // Parts stack in list order within a drawing, and a selected drawing sits above the others:
    // its third part gets 120.02, against 90.02 when unselected.
    item->setZValue(z + 0.01 * i);
    if (item != root) item->setOpacity(opacity);
  }
  if (info.arrow_child) {
    info.arrow_child->setOpacity(opacity);
    // The offset of 0.5 puts the arrow head above the parts at index 0 to 49, whose offsets end at
    // 0.49.
    info.arrow_child->setZValue(z + 0.5);
  }
  if (QGraphicsItem* action = info.managed_trade_action_item) {
    if (ChartTradingLayer* trading = _view.trading_layer()) trading->_sync_managed_trade_action_overlay(action, moving);
  }
}

// ---- box and circle in place -----------------------------------------------------

namespace {
bool apply_area_in_place(ChartDrawingTools& tools, NativeChartView& view, const QString& raw_id, const Json& shape,
                         DrawingRenderInfo& info, const QString& kind_wanted, const QRectF& rect) {
  const QString shape_id = raw_id.trimmed();
  // False means the item wasn't brought up to date here: no id, another kind of shape, no item, or
  // a geometry call that threw.
  if (shape_id.isEmpty() || text_of(shape, "type").toLower() != kind_wanted || !info.item) return false;
  auto* roi = dynamic_cast<canvas::RoiItem*>(info.item);
  try {
    // An item that is not a region takes the target rectangle as its present one, so the
    // comparisons below find no difference and it is neither moved nor resized.
    const QPointF pos = roi ? roi->pos() : rect.topLeft();
    const QSizeF size = roi ? roi->regionSize() : rect.size();
    // Comes first so that the region already has the current view's limits when it is moved and
    // resized.
    tools._apply_box_item_bounds(info.item);
    // Differences up to 1e-9 count as rounding, so an unchanged shape doesn't trigger a move or a
    // resize.
    if (std::abs(pos.x() - rect.left()) > 1e-9 || std::abs(pos.y() - rect.top()) > 1e-9) info.item->setPos(rect.topLeft());
    if (roi && (std::abs(size.width() - rect.width()) > 1e-9 || std::abs(size.height() - rect.height()) > 1e-9)) {
      roi->setRegionSize(rect.size());
    }
  } catch (...) {
    // A failed geometry step stops before any styling. Failures in the guarded steps below don't
    // change the result, which stays true.
    return false;
  }
  const bool selected = view._selected_drawing_id.value_or(QString()).trimmed() == shape_id;
  const bool moving = view._moving_drawing_id.value_or(QString()).trimmed() == shape_id;
  if (roi) {
    guarded([&] { roi->setPen(tools._shape_pen(shape, selected && !moving).value_or(QPen(Qt::NoPen))); });
    guarded([&] {
      // All three brushes are cleared so that no fill appears when the region is hovered or its
      // current brush is drawn; the region itself shows just its outline.
      roi->setBrush(Qt::NoBrush);
      roi->setCurrentBrush(Qt::NoBrush);
      roi->setHoverBrush(Qt::NoBrush);
    });
  }
  guarded([&] {
    info.item->setOpacity(1.0);
    info.item->update();
  });
  // Runs after the region has its new place and size, and gets the same selected look as the
  // outline pen.
  guarded([&] { tools._sync_area_overlay_items_in_place(info, shape, selected && !moving); });
  return true;
}
}  // namespace

bool ChartDrawingTools::_apply_box_item_in_place(const QString& shape_id, const Json& shape, DrawingRenderInfo& info) {
  return apply_area_in_place(*this, _view, shape_id, shape, info, QStringLiteral("box"), _box_display_plot_rect(shape));
}

bool ChartDrawingTools::_apply_circle_item_in_place(const QString& shape_id, const Json& shape,
                                                    DrawingRenderInfo& info) {
  // Differs from the box version in the kind it accepts and in its rectangle, which ignores
  // extendSide.
  return apply_area_in_place(*this, _view, shape_id, shape, info, QStringLiteral("circle"),
                             _circle_display_plot_rect(shape));
}

}  // namespace orvanta
