// Extras of boxes and circles (the fill under the outline and the text
// label), the rule that keeps them inside the visible range, their text
// layouts and in-place syncs, and the dispatcher through which the extras
// of every kind follow view changes and drags without a rebuild.

#include <algorithm>
#include <cmath>

#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QPen>
#include <QSignalBlocker>

#include "charting/canvas/fill_ellipse_item.h"
#include "charting/canvas/fill_rect_item.h"
#include "charting/canvas/roi_item.h"
#include "charting/canvas/text_item.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/chart_drawing_tools_text_support.h"
#include "charting/view/chart_tables.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

using overlay_support::key_or;
using overlay_support::number_of;
using shape_fields::style_of;
using shape_fields::text_of;

namespace {

// A step that is zero, negative or NaN falls back to 1.0, so the minimum widths and pads derived
// from it stay positive.
double bar_of(const NativeChartView& v) { return v._plot_bar_step > 0 ? v._plot_bar_step : 1.0; }
double tick_of(const NativeChartView& v) { return v._price_min_move > 0 ? v._price_min_move : 0.01; }

// Zone labels are always fully opaque.
Json opaque_style(const Json& style) {
  // Works on a copy, so the stored style keeps its own opacity. A style that is not an object
  // starts as an empty one, which lets the assignment below add the key either way.
  Json copy = style.is_object() ? style : Json::object();
  copy["opacity"] = 1.0;
  return copy;
}

}  // namespace

// ---- keeping zones inside the view ----------------------------------------------------

QRectF ChartDrawingTools::_constrain_box_plot_rect_to_view(double left, double bottom, double right,
                                                           double top) const {
  const double bar = bar_of(_view);
  const double tick = tick_of(_view);
  // The corners may come in any order. From here on the zone is a low corner plus a size, with y
  // growing upwards, so top() of the returned QRectF is the lower price.
  const double l = std::min(left, right);
  const double b = std::min(bottom, top);
  const double w0 = std::abs(right - left);
  const double h0 = std::abs(top - bottom);
  std::optional<canvas::ViewRange> range;
  try {
    range = _view._view_range();
  } catch (...) {
    range.reset();
  }
  // With no view range to clamp to, the zone is only put in order and widened to at least one bar
  // and one tick.
  if (!range) return QRectF(l, b, std::max(w0, bar), std::max(h0, tick));
  const double x_step = std::max(bar, 1e-6);
  const double y_step = std::max(tick, 1e-12);
  const double view_left = std::min(range->x.lo, range->x.hi);
  const double view_right = std::max(range->x.lo, range->x.hi);
  const double view_bottom = std::min(range->y.lo, range->y.hi);
  const double view_top = std::max(range->y.lo, range->y.hi);
  // The view itself counts as at least one step in each direction, so the size limit below cannot
  // reach zero when the range is empty.
  const double view_w = std::max(view_right - view_left, x_step);
  const double view_h = std::max(view_top - view_bottom, y_step);
  // The size is settled before the position: at least one step, at most the whole view. A zone
  // wider than the view is cut to the view's width, and only then does the shift below have room
  // to work.
  const double w = std::min(std::max(w0, x_step), view_w);
  const double h = std::min(std::max(h0, y_step), view_h);
  // Shifts the zone and keeps its width. With a view of 0 to 100 and a zone from 95 to 110, w is
  // 15, so the left edge becomes min(95, 85) = 85 and the zone ends at 100. The right limit is
  // applied last and wins if the two conflict, which takes a view narrower than one step.
  const double new_left = std::min(std::max(l, view_left), view_right - w);
  const double new_bottom = std::min(std::max(b, view_bottom), view_top - h);
  return QRectF(new_left, new_bottom, w, h);
}

namespace {

// Takes the stored times to plot x, clamps there and converts back, because the view range is in
// plot units. A shape of another type is left alone.
void constrain_zone(const ChartDrawingTools& tools, const NativeChartView& view, Json& shape, const char* kind) {
  if (!shape.is_object() || text_of(shape, "type").toLower() != QLatin1String(kind)) return;
  try {
    const ShapePoints pts = shape_points(shape);
    const double x1 = view._plot_x_for_time(static_cast<double>(pts.t1), false);
    const double x2 = view._plot_x_for_time(static_cast<double>(pts.t2), false);
    const QRectF r = tools._constrain_box_plot_rect_to_view(std::min(x1, x2), std::min(pts.p1, pts.p2),
                                                            std::max(x1, x2), std::max(pts.p1, pts.p2));
    const qint64 t1 = view._time_for_plot_x(r.left(), false);
    const qint64 t2 = view._time_for_plot_x(r.left() + r.width(), false);
    bool keep_t1 = false;
    bool keep_t2 = false;
    if (QLatin1String(kind) == QLatin1String("box")) {
      // An extended side is drawn to the view's edge; its stored time stays.
      const QString side = text_of(style_of(shape), "extendSide").toLower();
      // The side names refer to the ends: left guards t1, right guards t2. Writing the clamped
      // time over an extended end would replace the stored anchor with a value that depends on the
      // current scroll position.
      keep_t1 = side == QLatin1String("left") || side == QLatin1String("both");
      keep_t2 = side == QLatin1String("right") || side == QLatin1String("both");
    }
    // Changes are gathered in a copy and moved in at the end, so an exception halfway cannot leave
    // a shape with only some of its ends updated.
    Json out = shape;
    // t1 receives the rectangle's left edge and t2 its right, whichever way round they were
    // stored.
    if (!keep_t1) out["t1"] = t1;
    if (!keep_t2) out["t2"] = t2;
    // top() is the lower edge in plot coordinates, so p1 ends up as the lower price and p2 as the
    // higher one, even if they came in reversed.
    out["p1"] = r.top();
    out["p2"] = r.top() + r.height();
    shape = std::move(out);
  } catch (...) {
    // The shape stays as it was.
  }
}

}  // namespace

void ChartDrawingTools::_constrain_box_shape_to_view(Json& shape) const { constrain_zone(*this, _view, shape, "box"); }

void ChartDrawingTools::_constrain_circle_shape_to_view(Json& shape) const {
  constrain_zone(*this, _view, shape, "circle");
}

// ---- fill and text layouts ---------------------------------------------------------------

QBrush ChartDrawingTools::_shape_fill_brush(const Json& shape) const {
  const Json& style = style_of(shape);
  QColor color = _style_color(style, {QStringLiteral("fillColor")}, _view.palette().selection.name());
  // The fill's own opacity comes first, then the general one of the style, then 0.18. The result
  // is clamped before use, so 1.5 paints as fully opaque. An alpha of zero makes the fill item
  // hidden rather than painted.
  const double opacity = number_of(style, "fillOpacity").value_or(number_of(style, "opacity").value_or(0.18));
  color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return QBrush(color);
}

namespace {

struct ZonePads {
  double x = 0.0;
  double y = 0.0;
};

// The gap between text and edge grows with the zone but has a floor in bars and ticks. With a bar
// step of 1, a zone 100 wide gets max(0.5, 3) = 3, and one 10 wide gets max(0.5, 0.3) = 0.5.
ZonePads zone_pads(const NativeChartView& v, const QRectF& r) {
  return {std::max(0.5 * bar_of(v), 0.03 * r.width()), std::max(2.0 * tick_of(v), 0.06 * r.height())};
}

}  // namespace

std::tuple<double, double, double, double> ChartDrawingTools::_box_text_layout(const Json& shape) const {
  // The layout starts from the displayed rectangle, not the stored points, so the label keeps to
  // what is drawn when a side is extended.
  const QRectF r = _box_display_plot_rect(shape);
  const Json& style = style_of(shape);
  const ZonePads pad = zone_pads(_view, r);
  const double left = r.left();
  const double right = r.left() + r.width();
  const double bottom = r.top();
  const double top = r.top() + r.height();
  const QString align = key_or(style, "textAlign", "center");
  const QString valign = key_or(style, "textVAlign", "middle");
  // Any placement other than "outside" counts as inside, just as unknown alignments fall through
  // to the centre.
  const bool outside = key_or(style, "textPlacement", "inside") == QLatin1String("outside");
  double x = (left + right) / 2.0;
  double ax = 0.5;
  if (align == QLatin1String("left")) {
    x = left + pad.x;
    ax = 0.0;
  } else if (align == QLatin1String("right")) {
    x = right - pad.x;
    ax = 1.0;
  }
  double y = (bottom + top) / 2.0;
  double ay = 0.5;
  // Outside placement has just two positions: "bottom" goes below the box, and both "top" and
  // "middle" go above it. The horizontal alignment still follows the box's inner edges.
  if (outside) {
    if (valign == QLatin1String("bottom")) {
      y = bottom - pad.y;
      ay = 0.0;
    } else {
      y = top + pad.y;
      ay = 1.0;
    }
  } else if (valign == QLatin1String("top")) {
    y = top - pad.y;
    ay = 1.0;
  } else if (valign == QLatin1String("bottom")) {
    y = bottom + pad.y;
    ay = 0.0;
  }
  return {x, y, ax, ay};
}

std::tuple<double, double, double, double> ChartDrawingTools::_circle_text_layout(const Json& shape) const {
  const QRectF r = _circle_display_plot_rect(shape);
  const Json& style = style_of(shape);
  const ZonePads pad = zone_pads(_view, r);
  const double cx = r.left() + r.width() / 2.0;
  const double cy = r.top() + r.height() / 2.0;
  const double rx = r.width() / 2.0;
  const double ry = r.height() / 2.0;
  const QString align = key_or(style, "textAlign", "center");
  const QString valign = key_or(style, "textVAlign", "middle");
  const bool outside = key_or(style, "textPlacement", "inside") == QLatin1String("outside");
  double ax = 0.5;
  // The direction is kept apart from the anchor: dir_x and dir_y say which way to go from the
  // centre and are used only for inside placement. Plus one in y means a higher price.
  double dir_x = 0.0;
  if (align == QLatin1String("left")) {
    ax = 0.0;
    dir_x = -1.0;
  } else if (align == QLatin1String("right")) {
    ax = 1.0;
    dir_x = 1.0;
  }
  double ay = 0.5;
  double dir_y = 0.0;
  if (valign == QLatin1String("top")) {
    ay = 1.0;
    dir_y = 1.0;
  } else if (valign == QLatin1String("bottom")) {
    ay = 0.0;
    dir_y = -1.0;
  }
  // Outside positions are taken from the bounding rectangle, not the curve, so "left" with "top"
  // lands beyond the rectangle's corner. With both alignments centred nothing moves, and the label
  // stays in the middle of the circle.
  if (outside) {
    double x = cx;
    double y = cy;
    if (align == QLatin1String("left")) {
      x = r.left() - pad.x;
      // The horizontal anchor is the reverse of the inside case, because the point now lies on the
      // other side of the edge.
      ax = 1.0;
    } else if (align == QLatin1String("right")) {
      x = r.left() + r.width() + pad.x;
      ax = 0.0;
    }
    if (valign == QLatin1String("top")) {
      y = r.top() + r.height() + pad.y;
      ay = 1.0;
    } else if (valign == QLatin1String("bottom")) {
      y = r.top() - pad.y;
      ay = 0.0;
    }
    return {x, y, ax, ay};
  }
  if (dir_x == 0.0 && dir_y == 0.0) return {cx, cy, 0.5, 0.5};
  // The pad shrinks the ellipse, but never below 35 percent of its radius. With rx 0.5 and a pad
  // of 0.5 the difference is 0, so the inner radius becomes 0.175 and the label still sits off the
  // centre.
  const double inner_rx = std::max(rx - pad.x, 0.35 * rx);
  const double inner_ry = std::max(ry - pad.y, 0.35 * ry);
  if (dir_x == 0.0) return {cx, cy + dir_y * inner_ry, ax, ay};
  if (dir_y == 0.0) return {cx + dir_x * inner_rx, cy, ax, ay};
  // The inner ellipse's point on the diagonal of the plot axes.
  const double travel = 1.0 / std::sqrt(1.0 / std::max(inner_rx * inner_rx, 1e-9) +
                                        1.0 / std::max(inner_ry * inner_ry, 1e-9));
  // The same travel is used on both axes, which solves the ellipse equation for equal x and y
  // offsets. Inner radii of 30 and 40 give 24, and 576/900 + 576/1600 = 0.64 + 0.36 = 1. The 1e-9
  // floors keep a flat ellipse from dividing by zero.
  return {cx + dir_x * travel, cy + dir_y * travel, ax, ay};
}

// ---- builds and in-place syncs -----------------------------------------------------------

namespace {

// The fill is a child of the root, so its rectangle starts at 0, 0 in the root's coordinates and
// it moves along with the root. Qt also deletes it together with its parent.
QGraphicsItem* make_fill(bool box, QGraphicsItem* root, const QRectF& rect, const QBrush& brush) {
  QAbstractGraphicsShapeItem* fill = nullptr;
  if (box) {
    fill = new canvas::FillRectItem(0.0, 0.0, rect.width(), rect.height(), root);
  } else {
    fill = new canvas::FillEllipseItem(0.0, 0.0, rect.width(), rect.height(), root);
  }
  fill->setPen(Qt::NoPen);
  fill->setBrush(brush);
  // The z value only orders the fill among its siblings; the stacking flag is what puts it beneath
  // the parent.
  fill->setZValue(-1.0);
  // Under the outline, never in the way of the mouse.
  fill->setFlag(QGraphicsItem::ItemStacksBehindParent, true);
  fill->setFlag(QGraphicsItem::ItemIsSelectable, false);
  fill->setAcceptedMouseButtons(Qt::NoButton);
  // alpha() is the 8-bit value, so a tiny opacity such as 0.001 counts as zero and hides the item.
  fill->setVisible(brush.color().alpha() > 0);
  return fill;
}

// Brings a reused fill up to date with the same local rectangle, brush and visibility rule as a
// new one. The item must not be null.
void shape_fill(QGraphicsItem* item, const QRectF& rect, const QBrush& brush) {
  const QRectF local(0.0, 0.0, rect.width(), rect.height());
  if (auto* r = dynamic_cast<QGraphicsRectItem*>(item)) {
    r->setRect(local);
  } else if (auto* e = dynamic_cast<QGraphicsEllipseItem*>(item)) {
    e->setRect(local);
  }
  if (auto* s = dynamic_cast<QAbstractGraphicsShapeItem*>(item)) {
    s->setPen(Qt::NoPen);
    s->setBrush(brush);
  }
  item->setVisible(brush.color().alpha() > 0);
}

// Matches by base class, so any extra derived from QGraphicsRectItem is taken for a box's fill. A
// new kind of extra for boxes needs another base, or the sync will reshape it or drop it from the
// list.
bool is_fill_of(bool box, QGraphicsItem* item) {
  return box ? dynamic_cast<QGraphicsRectItem*>(item) != nullptr : dynamic_cast<QGraphicsEllipseItem*>(item) != nullptr;
}

}  // namespace

// Returns only the extras, fill first, without the root. A fill needs a root to be parented to, so
// without one only the label is built, and a failed fill does not stop the label.
static QList<QGraphicsItem*> build_zone(ChartDrawingTools& tools, bool box, const Json& shape, bool selected,
                                        QGraphicsItem* root) {
  QList<QGraphicsItem*> out;
  const QRectF rect = box ? tools._box_display_plot_rect(shape) : tools._circle_display_plot_rect(shape);
  if (root) {
    try {
      out.append(make_fill(box, root, rect, tools._shape_fill_brush(shape)));
    } catch (...) {
      // Drawn without a fill.
    }
  }
  const Json& style = style_of(shape);
  const QString text = text_of(style, "text");
  // No label item is made for empty text; the in-place sync creates one if text appears later.
  if (text.isEmpty()) return out;
  const auto [x, y, ax, ay] = box ? tools._box_text_layout(shape) : tools._circle_text_layout(shape);
  guarded([&] { tools._add_annotation_text_item(out, text, x, y, ax, ay, opaque_style(style), selected); });
  return out;
}

QList<QGraphicsItem*> ChartDrawingTools::_build_box_overlay_items(const Json& shape, bool selected,
                                                                  QGraphicsItem* root) {
  return build_zone(*this, true, shape, selected, root);
}

QList<QGraphicsItem*> ChartDrawingTools::_build_circle_overlay_items(const Json& shape, bool selected,
                                                                     QGraphicsItem* root) {
  return build_zone(*this, false, shape, selected, root);
}

// Sorts the existing extras into fill, label and the rest, refreshes or creates the first two,
// then rewrites the list. It returns false, with nothing touched, if there is no root or the shape
// is of another type.
static bool sync_zone(ChartDrawingTools& tools, bool box, DrawingRenderInfo& info, const Json& shape,
                      bool selected) {
  const char* kind = box ? "box" : "circle";
  if (!info.item || text_of(shape, "type").toLower() != QLatin1String(kind)) return false;
  QGraphicsItem* fill = nullptr;
  QGraphicsItem* label = nullptr;
  QList<QGraphicsItem*> kept;
  // Slot 0 is the root, so the search starts at 1.
  for (int i = 1; i < info.items.size(); ++i) {
    QGraphicsItem* item = info.items[i];
    if (!item) continue;
    if (is_fill_of(box, item)) {
      if (!fill) fill = item;  // a second fill drops out of the list
      continue;
    }
    // Either text class can serve as the label. The first one found is taken; further ones go into
    // the kept list untouched.
    if (!label && (dynamic_cast<AnnotationLabelItem*>(item) || dynamic_cast<canvas::TextItem*>(item))) {
      label = item;
      continue;
    }
    kept.append(item);
  }
  const QRectF rect = box ? tools._box_display_plot_rect(shape) : tools._circle_display_plot_rect(shape);
  const QBrush brush = tools._shape_fill_brush(shape);
  // A fill can be absent because building it failed earlier, so each sync tries again. If that
  // fails too, the label is still updated.
  if (!fill) {
    try {
      fill = make_fill(box, info.item, rect, brush);
    } catch (...) {
      fill = nullptr;
    }
  }
  if (fill) shape_fill(fill, rect, brush);

  const auto [x, y, ax, ay] = box ? tools._box_text_layout(shape) : tools._circle_text_layout(shape);
  const Json& style = style_of(shape);
  const QString text = text_of(style, "text");
  if (!text.isEmpty()) {
    if (!label) {
      QList<QGraphicsItem*> made;
      guarded([&] { tools._add_annotation_text_item(made, text, x, y, ax, ay, opaque_style(style), selected); });
      if (!made.isEmpty()) label = made.first();
    }
    if (label) {
      tools._update_annotation_text_item(label, text, x, y, opaque_style(style), selected);
      // The update call above takes a position but no anchor, so a changed alignment has to be
      // passed to a canvas text separately.
      if (auto* canvas_text = dynamic_cast<canvas::TextItem*>(label)) canvas_text->setAnchor(QPointF(ax, ay));
      // Undoes the hide() that an earlier empty text may have caused.
      label->show();
      // Puts a circle's label just above its outline, for example at 2.25 when the root is at 2. A
      // box's label keeps the z value it has.
      if (!box) label->setZValue(info.item->zValue() + 0.25);
    }
  } else if (label) {
    // Hidden, not deleted: the label stays in the list, and the next sync with text reuses it.
    label->hide();
  }

  // The root has to go first, since the next sync skips slot 0 without looking at it. Kept extras
  // follow in their old order.
  QList<QGraphicsItem*> items{info.item};
  if (fill) items.append(fill);
  if (label) items.append(label);
  items += kept;
  info.items = items;
  return true;
}

bool ChartDrawingTools::_sync_box_overlay_items_in_place(DrawingRenderInfo& info, const Json& shape, bool selected) {
  return sync_zone(*this, true, info, shape, selected);
}

bool ChartDrawingTools::_sync_circle_overlay_items_in_place(DrawingRenderInfo& info, const Json& shape,
                                                            bool selected) {
  return sync_zone(*this, false, info, shape, selected);
}

bool ChartDrawingTools::_preview_box_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected) {
  // An extended side is drawn to the view's edge, so the outline follows
  // scrolling too; nothing else moves the root here.
  const QString side = text_of(style_of(shape), "extendSide").toLower();
  auto* roi = dynamic_cast<canvas::RoiItem*>(info.item);
  // A shape that is being dragged is excluded, so this code does not set the outline's position
  // while the drag is moving it.
  if (roi && (side == QLatin1String("left") || side == QLatin1String("right") || side == QLatin1String("both")) &&
      _view._moving_drawing_id.value_or(QString()).trimmed() != text_of(shape, "id")) {
    const QRectF rect = _box_display_plot_rect(shape);
    // Blocks the outline's signals for the rest of this block, so that following the scroll is not
    // announced to its listeners as a move or resize.
    const QSignalBlocker blocker(roi);
    // Position and size are set only when they really differ, which spares needless geometry
    // updates on view changes that leave the box where it was.
    if (std::abs(roi->pos().x() - rect.left()) > 1e-9 || std::abs(roi->pos().y() - rect.top()) > 1e-9) {
      // topLeft() is the corner with the lower price, the point where the fill's local 0, 0 lies.
      roi->setPos(rect.topLeft());
    }
    const QSizeF size = roi->regionSize();
    if (std::abs(size.width() - rect.width()) > 1e-9 || std::abs(size.height() - rect.height()) > 1e-9) {
      roi->setRegionSize(rect.size());
    }
  }
  // Runs after the outline has been placed, and for unextended boxes it is the only step. It reads
  // the same displayed rectangle, so the fill's size matches the outline set above.
  return _sync_box_overlay_items_in_place(info, shape, selected);
}

bool ChartDrawingTools::_preview_circle_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected) {
  return _sync_circle_overlay_items_in_place(info, shape, selected);
}

// Chooses by the type recorded at drawing time, while the sync checks the shape's own type; if the
// two disagree, nothing changes. Unlike the box preview, this never moves the root.
void ChartDrawingTools::_sync_area_overlay_items_in_place(DrawingRenderInfo& info, const Json& shape, bool selected) {
  const QString kind = info.type.trimmed().toLower();
  if (kind == QLatin1String("box")) {
    _sync_box_overlay_items_in_place(info, shape, selected);
  } else if (kind == QLatin1String("circle")) {
    _sync_circle_overlay_items_in_place(info, shape, selected);
  }
}

// ---- dispatch ---------------------------------------------------------------------------

QList<QGraphicsItem*> ChartDrawingTools::_build_drawing_overlay_items(const QString& raw_kind, const Json& shape,
                                                                      bool selected, QGraphicsItem* root) {
  // Only boxes and circles receive the root, as the parent for their fill. An unknown kind gives
  // an empty list, so the drawing simply has no extras.
  const QString kind = raw_kind.trimmed().toLower();
  if (kind == QLatin1String("hline")) return _build_hline_overlay_items(shape, selected);
  if (kind == QLatin1String("ray")) return _build_ray_overlay_items(shape, selected);
  if (kind == QLatin1String("vline")) return _build_vline_overlay_items(shape, selected);
  if (kind == QLatin1String("trend")) return _build_segment_text_overlay_items(shape, selected);
  if (kind == QLatin1String("ruler")) return _build_ruler_overlay_items(shape, selected);
  if (kind == QLatin1String("box")) return _build_box_overlay_items(shape, selected, root);
  if (kind == QLatin1String("circle")) return _build_circle_overlay_items(shape, selected, root);
  if (kind == QLatin1String("fib")) return _build_fib_overlay_items(shape, selected);
  if (kind == QLatin1String("rr")) return _build_rr_overlay_items(shape, selected);
  return {};
}

// Returns false for an empty id, a drawing that is not on the chart, a missing shape, an unknown
// kind or an exception, so true means that the handler for that kind reported success.
bool ChartDrawingTools::_preview_shape_overlay_items(const QString& raw_id, const Json& given, bool selected) {
  const QString shape_id = raw_id.trimmed();
  if (shape_id.isEmpty()) return false;
  const auto it = _view._drawing_items.find(shape_id);
  // A shape passed in takes precedence over the stored one, so a drag can be shown before it is
  // saved. Anything that is not an object, such as null, falls back to the lookup by id.
  const Json* shape = given.is_object() ? &given : _shape_by_id(shape_id);
  if (it == _view._drawing_items.end() || !shape) return false;
  // A reference into the view's table, not a copy: the syncs rewrite info.items, and the next
  // preview has to find that new list.
  DrawingRenderInfo& info = *it;
  const QString kind = info.type.trimmed().toLower();
  try {
    if (kind == QLatin1String("hline")) return _preview_hline_overlay_items(info, *shape, selected);
    if (kind == QLatin1String("vline")) return _preview_vline_overlay_items(info, *shape, selected);
    if (kind == QLatin1String("ray")) return _preview_ray_overlay_items(info, *shape, selected);
    if (kind == QLatin1String("trend")) return _preview_segment_overlay_items(info, *shape, selected);
    if (kind == QLatin1String("ruler")) return _preview_ruler_overlay_items(info, *shape, selected);
    if (kind == QLatin1String("box")) return _preview_box_overlay_items(info, *shape, selected);
    if (kind == QLatin1String("circle")) return _preview_circle_overlay_items(info, *shape, selected);
    if (kind == QLatin1String("fib")) return _preview_fib_overlay_items(info, *shape, selected);
    if (kind == QLatin1String("rr")) return _preview_rr_overlay_items(info, *shape, selected);
  } catch (...) {
  }
  // Reached for an unknown kind and after a swallowed exception. In the second case, items already
  // changed before the throw keep their new state.
  return false;
}

}  // namespace orvanta
