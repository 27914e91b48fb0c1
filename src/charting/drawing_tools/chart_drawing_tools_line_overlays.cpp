// Extras of line-like drawings: the label and price tag of horizontal lines
// and rays, the turned label and time tag of vertical lines, the label laid
// along a trend line and the ruler's measurement label; their builds and
// their in-place previews.

#include <algorithm>
#include <cmath>
#include <functional>

#include <QApplication>
#include <QGraphicsScene>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/text_item.h"
#include "charting/drawing_tools/annotation_label_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/chart_drawing_tools_text_support.h"
#include "charting/view/chart_tables.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/last_price_overlay_item.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/time_axis_overlay_item.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

using overlay_support::key_or;
using overlay_support::number_of;
using shape_fields::style_of;
using shape_fields::text_of;

namespace {

// Turns horizontal lines, rays, vertical lines, trend segments and rulers into the extra scene
// items that accompany them. The build methods create labels and axis tags, put them on the scene
// and return them in a list. The preview methods later find those same items by type in a
// DrawingRenderInfo and update them in place, without creating or deleting anything. Both paths
// share the placement helpers, the tag setters and the ruler's text and font, so a drawing looks
// the same while it is dragged as after a rebuild. Positions are in plot coordinates, worked out
// from the visible range, the bar step and the price tick.
struct PlotRange {
  // The order left, right, bottom, top matters, because the helpers below fill this struct
  // positionally.
  double left = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  double top = 0.0;
};

// A zero, negative or NaN step counts as 1.0, so paddings and minimum widths built on it stay
// positive.
double bar_of(const NativeChartView& v) { return v._plot_bar_step > 0 ? v._plot_bar_step : 1.0; }
// Guarded like bar_of. The result also serves as a divisor in the ruler text, so it must stay
// above zero.
double tick_of(const NativeChartView& v) { return v._price_min_move > 0 ? v._price_min_move : 0.01; }

// A throwing view, a missing range and a non-finite edge all end as nullopt, so callers handle one
// failure case and pick a fallback that suits their shape.
std::optional<PlotRange> visible_range(const NativeChartView& v) {
  std::optional<canvas::ViewRange> r;
  try {
    r = v._view_range();
  } catch (...) {
    r.reset();
  }
  if (!r || !std::isfinite(r->x.lo) || !std::isfinite(r->x.hi) || !std::isfinite(r->y.lo) || !std::isfinite(r->y.hi)) {
    return std::nullopt;
  }
  return PlotRange{r->x.lo, r->x.hi, r->y.lo, r->y.hi};
}

// The floor of two bars and 1.0 keeps the span positive for an empty or reversed range. With left
// 10, right 10.5 and a bar of 1 the result is 2.
double x_span(const NativeChartView& v, double left, double right) {
  return std::max({right - left, 2.0 * bar_of(v), 1.0});
}

// Same idea as x_span with a floor of twenty ticks: a tick of 0.01 gives at least 0.2 even when
// bottom equals top.
double y_span(const NativeChartView& v, double bottom, double top) {
  return std::max({top - bottom, 20.0 * tick_of(v), 0.01});
}

// Both fields must match, ignoring case. _build_hline_overlay_items gives such a line neither
// label nor price tag.
bool is_pending_order_entry(const Json& style) {
  return text_of(style, "tag").toLower() == QLatin1String("trade_pending_order") &&
         text_of(style, "role").toLower() == QLatin1String("order");
}

// The first extra of a type after the root.
template <class T>
T* first_extra(const DrawingRenderInfo& info) {
  // Counting starts at 1 because index 0 is the root. A null entry fails the cast and is skipped
  // like an item of another type.
  for (int i = 1; i < info.items.size(); ++i) {
    if (auto* item = dynamic_cast<T*>(info.items[i])) return item;
  }
  return nullptr;
}

// A label of a horizontal line or ray over the part [left, right] that shows.
struct LinePlacement {
  double x = 0.0;
  double y = 0.0;
  // Set when the label sits on the line itself rather than beside it, and handed on to
  // _update_annotation_text_item.
  bool cut_line = false;
};

// Missing alignments mean right and middle, and unknown values fall into the same branches. For a
// view of 0 to 100 by 50 to 60, a bar of 1 and a tick of 0.01, x_pad is max(0.5, 2) = 2 and y_pad
// is max(0.02, 0.08) = 0.08. A right and top label at price 55 then lands at (98, 55.08).
LinePlacement horizontal_label_point(const NativeChartView& v, const Json& style, double price, const PlotRange& r) {
  const double xs = x_span(v, r.left, r.right);
  const double ys = y_span(v, r.bottom, r.top);
  const double x_pad = std::max(0.5 * bar_of(v), 0.02 * xs);
  const double y_pad = std::max(2.0 * tick_of(v), 0.008 * ys);
  const QString align = key_or(style, "textAlign", "right");
  const QString valign = key_or(style, "textVAlign", "middle");
  LinePlacement out;
  out.x = align == QLatin1String("left")     ? r.left + x_pad
          : align == QLatin1String("center") ? (r.left + r.right) / 2.0
                                             : r.right - x_pad;
  out.y = valign == QLatin1String("top") ? price + y_pad : valign == QLatin1String("bottom") ? price - y_pad : price;
  out.cut_line = valign == QLatin1String("middle");
  return out;
}

// Without a usable view the label still needs a place, so the range runs from 0 over at least
// twenty bars, one price unit to each side. A bar of 5 gives 0 to 100.
PlotRange hline_range(const NativeChartView& v, double price) {
  if (const auto r = visible_range(v)) return *r;
  return PlotRange{0.0, std::max(20.0 * bar_of(v), 20.0), price - 1.0, price + 1.0};
}

// The part of a ray that shows: from its start (or the left edge) to the
// right edge, one bar at least.
PlotRange ray_visible_part(const NativeChartView& v, double start_x, double price) {
  PlotRange r = hline_range(v, price);
  r.left = std::max(r.left, start_x);
  // A ray that starts beyond the right edge would give a reversed range. With a view of 0 to 100,
  // a start of 120 and a bar of 1 it becomes 120 to 121, so the label stays with the ray off
  // screen.
  if (r.right <= r.left) r.right = r.left + std::max(bar_of(v), 1.0);
  return r;
}

// The alignments swap roles compared with a horizontal line: textAlign moves the label off the
// line sideways, textVAlign picks its height in the view. With a view of 0 to 100 by 50 to 60, a
// bar of 1 and a tick of 0.01, a left and top label for x = 40 lands at (38.2, 59.6). Only the
// centred alignment puts the text on the line, so only that one sets cut_line.
LinePlacement vline_label_point(const NativeChartView& v, const Json& style, double x) {
  PlotRange r;
  if (const auto got = visible_range(v)) {
    r = *got;
  } else {
    // The shape has no price to build a fallback from, so y runs from 0 to 1 and x covers ten bars
    // to each side of the line.
    r = PlotRange{x - 10.0 * bar_of(v), x + 10.0 * bar_of(v), 0.0, 1.0};
  }
  const double xs = x_span(v, r.left, r.right);
  const double ys = y_span(v, r.bottom, r.top);
  const double x_pad = std::max(0.65 * bar_of(v), 0.018 * xs);
  const double y_pad = std::max(2.0 * tick_of(v), 0.04 * ys);
  const QString align = key_or(style, "textAlign", "center");
  const QString valign = key_or(style, "textVAlign", "top");
  LinePlacement out;
  out.x = align == QLatin1String("left") ? x - x_pad : align == QLatin1String("right") ? x + x_pad : x;
  out.y = valign == QLatin1String("bottom")   ? r.bottom + y_pad
          : valign == QLatin1String("middle") ? (r.bottom + r.top) / 2.0
                                              : r.top - y_pad;
  out.cut_line = align == QLatin1String("center");
  return out;
}

}  // namespace

// ---- tags ---------------------------------------------------------------------------

namespace {

struct TagLook {
  QColor stroke;
  QColor text;
  double opacity = 1.0;
  double z = 210.0;
};

}  // namespace

static TagLook tag_look(const NativeChartView& v, const Json& style, bool selected) {
  TagLook look;
  look.stroke = ChartDrawingTools::_style_color(style, {QStringLiteral("strokeColor")}, v.palette().selection.name());
  look.text = QColor(v._chart_last_price_text_color());
  // A colour string that does not parse gives an invalid QColor, and white takes its place.
  if (!look.text.isValid()) look.text = QColor("#ffffff");
  look.opacity = ChartDrawingTools::_style_opacity(&style);
  // The selected drawing's tag stacks above the others at 210, so it stays readable where tags
  // overlap on the axis.
  look.z = selected ? 214.0 : 210.0;
  return look;
}

// Build and preview both end here, so a change to the price tag's look reaches both.
static void set_price_tag(LastPriceOverlayItem* tag, const NativeChartView& v, const TagLook& look, double price) {
  tag->setZValue(look.z);
  tag->set_state(price, v._format_price_axis_value(price), QString(), look.stroke, look.stroke, look.text, true);
  tag->setOpacity(look.opacity);
}

static void set_time_tag(TimeAxisOverlayItem* tag, const NativeChartView& v, const TagLook& look, double time) {
  tag->setZValue(look.z);
  tag->set_state(time, v._format_crosshair_time_value(time), look.stroke, look.stroke, look.text, true);
  tag->setOpacity(look.opacity);
}

// ---- builds ---------------------------------------------------------------------------

namespace {

// Builds one extra; a failure takes the half-made item out again.
template <class Make>
void add_extra(ChartDrawingTools& tools, QList<QGraphicsItem*>& out, Make make) {
  QGraphicsItem* item = nullptr;
  try {
    item = make();
    if (item) out.append(item);
  } catch (...) {
    if (item) guarded([&] { tools._remove_plot_item(item); });
  }
}

// A horizontal level's extras: its label placed along `part` (when the style
// has text) and its price tag.
void add_level_extras(ChartDrawingTools& tools, NativeChartView& view, QGraphicsScene* scene,
                      QList<QGraphicsItem*>& out, const Json& style, bool selected, double price,
                      const std::function<PlotRange()>& part) {
  const QString text = text_of(style, "text");
  if (!text.isEmpty()) {
    add_extra(tools, out, [&]() -> QGraphicsItem* {
      auto* label = new AnnotationLabelItem();
      // From here the scene owns the label, so a failure while placing it has to take it out again
      // explicitly.
      scene->addItem(label);
      try {
        const LinePlacement at = horizontal_label_point(view, style, price, part());
        tools._update_annotation_text_item(label, text, at.x, at.y, style, selected, 0.0, at.cut_line);
      } catch (...) {
        tools._remove_plot_item(label);
        return nullptr;
      }
      return label;
    });
  }
  add_extra(tools, out, [&]() -> QGraphicsItem* {
    auto* tag = new LastPriceOverlayItem(&view, true);
    scene->addItem(tag);
    try {
      set_price_tag(tag, view, tag_look(view, style, selected), price);
    } catch (...) {
      tools._remove_plot_item(tag);
      return nullptr;
    }
    return tag;
  });
}

}  // namespace

QList<QGraphicsItem*> ChartDrawingTools::_build_hline_overlay_items(const Json& shape, bool selected) {
  QList<QGraphicsItem*> out;
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->canvasScene() : nullptr;
  const Json& style = style_of(shape);
  if (!scene || is_pending_order_entry(style)) return out;
  const double price = number_of(shape, "p").value_or(0.0);
  // Written as a negated comparison so that NaN is rejected too. A missing price has become 0
  // above and stops here as well.
  if (!(price > 0.0)) return out;
  add_level_extras(*this, _view, scene, out, style, selected, price, [&] { return hline_range(_view, price); });
  return out;
}

// The ray is level at p1, so its second point is not read. Both p1 and t1 have to be present,
// since t1 decides where the visible part begins.
QList<QGraphicsItem*> ChartDrawingTools::_build_ray_overlay_items(const Json& shape, bool selected) {
  QList<QGraphicsItem*> out;
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->canvasScene() : nullptr;
  const std::optional<double> p1 = number_of(shape, "p1");
  const std::optional<double> t1 = number_of(shape, "t1");
  if (!scene || !p1 || !t1 || !(*p1 > 0.0)) return out;
  const double price = *p1;
  const Json& style = style_of(shape);
  add_level_extras(*this, _view, scene, out, style, selected, price,
                   [&] { return ray_visible_part(_view, _view._plot_x_for_time(*t1, false), price); });
  return out;
}

QList<QGraphicsItem*> ChartDrawingTools::_build_vline_overlay_items(const Json& shape, bool selected) {
  QList<QGraphicsItem*> out;
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->canvasScene() : nullptr;
  if (!scene) return out;
  const double time = number_of(shape, "t").value_or(0.0);
  const double x = _view._plot_x_for_time(time, false);
  const Json& style = style_of(shape);
  const QString text = text_of(style, "text");
  if (!text.isEmpty()) {
    add_extra(*this, out, [&]() -> QGraphicsItem* {
      auto* label = new AnnotationLabelItem();
      scene->addItem(label);
      try {
        const LinePlacement at = vline_label_point(_view, style, x);
        // The text is turned by 90 degrees to run along the line, and the preview has to pass the
        // same angle.
        _update_annotation_text_item(label, text, at.x, at.y, style, selected, 90.0, at.cut_line);
      } catch (...) {
        _remove_plot_item(label);
        return nullptr;
      }
      return label;
    });
  }
  add_extra(*this, out, [&]() -> QGraphicsItem* {
    auto* tag = new TimeAxisOverlayItem(&_view, true);
    scene->addItem(tag);
    try {
      set_time_tag(tag, _view, tag_look(_view, style, selected), time);
    } catch (...) {
      _remove_plot_item(tag);
      return nullptr;
    }
    return tag;
  });
  return out;
}

namespace {

struct SegmentPlacement {
  double x = 0.0;
  double y = 0.0;
  double rotation = 0.0;
  bool cut_line = false;
};

// Only the vertical range is needed, so the fallback fills just bottom and top around the two
// ends. The alignment picks the anchor on the segment, then the padding shifts it straight up or
// down in price, not at right angles to the line. With a view of 50 to 60 and a tick of 0.01 the
// padding is 0.1, so an anchor at 55 gives 55.1 for a top label.
SegmentPlacement segment_label_point(const ChartDrawingTools& tools, const NativeChartView& v, const Json& style,
                                     double x1, double y1, double x2, double y2) {
  PlotRange r;
  if (const auto got = visible_range(v)) {
    r = *got;
  } else {
    r.bottom = std::min(y1, y2) - 1.0;
    r.top = std::max(y1, y2) + 1.0;
  }
  const double y_pad = std::max(2.0 * tick_of(v), 0.01 * y_span(v, r.bottom, r.top));
  const QString align = key_or(style, "textAlign", "center");
  const QString valign = key_or(style, "textVAlign", "top");
  SegmentPlacement out;
  out.rotation = tools._segment_text_rotation_degrees(x1, y1, x2, y2);
  const QPointF base = tools._segment_text_anchor_point(x1, y1, x2, y2, align);
  out.x = base.x();
  out.y = valign == QLatin1String("bottom") ? base.y() - y_pad
          : valign == QLatin1String("middle") ? base.y()
                                              : base.y() + y_pad;
  out.cut_line = valign == QLatin1String("middle");
  return out;
}

// The trend label is centred on its point whatever the stored alignment.
Json centred_style(const Json& style) {
  // Works on a copy, so the stored style keeps its own alignment, which segment_label_point has
  // already used to choose the anchor. A style that is not an object is replaced by an empty one,
  // because a key cannot be set on other JSON kinds.
  Json copy = style.is_object() ? style : Json::object();
  copy["textAlign"] = "center";
  return copy;
}

}  // namespace

// The label is the only extra of a segment, so a shape without text yields an empty list.
QList<QGraphicsItem*> ChartDrawingTools::_build_segment_text_overlay_items(const Json& shape, bool selected) {
  QList<QGraphicsItem*> out;
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->canvasScene() : nullptr;
  const Json& style = style_of(shape);
  const QString text = text_of(style, "text");
  if (!scene || text.isEmpty()) return out;
  add_extra(*this, out, [&]() -> QGraphicsItem* {
    auto* label = new AnnotationLabelItem();
    scene->addItem(label);
    try {
      const auto [x1, y1, x2, y2] = _shape_plot_points(shape);
      const SegmentPlacement at = segment_label_point(*this, _view, style, x1, y1, x2, y2);
      _update_annotation_text_item(label, text, at.x, at.y, centred_style(style), selected, at.rotation, at.cut_line);
    } catch (...) {
      _remove_plot_item(label);
      return nullptr;
    }
    return label;
  });
  return out;
}

// ---- ruler ----------------------------------------------------------------------------

namespace {

QString trimmed_decimals(double value) {
  QString s = QString::number(value, 'f', 2);
  // Zeros are chopped only behind a decimal point: 2.50 becomes 2.5 and 3.00 becomes 3, while text
  // without a point, such as inf, is left alone.
  if (s.contains(QLatin1Char('.'))) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  }
  return s;
}

}  // namespace

// With p1 = 100, p2 = 98.5, a tick of 0.01, times 3600 seconds apart and a step of 900 the text is
// "-150 pt | -1.50% | 4 bars".
QString ChartDrawingTools::_ruler_label_text(const Json& shape) const {
  const ShapePoints pts = shape_points(shape);
  const double change = pts.p2 - pts.p1;
  const double point_size = std::max(tick_of(_view), 1e-12);
  const double points = std::abs(change) / point_size;
  const double whole = std::round(points);
  // The tolerance absorbs division noise: 0.3 / 0.1 comes out just below 3 and should still read
  // as 3.
  QString points_text = std::abs(points - whole) <= 1e-6 ? QString::number(static_cast<qlonglong>(whole))
                                                         : trimmed_decimals(points);
  // The count comes from the absolute change, so a falling ruler needs its sign put back.
  if (change < -1e-12) points_text.prepend(QLatin1Char('-'));
  // A start price of practically zero has no meaningful percentage and would divide by zero, so it
  // shows as 0.
  const double percent = std::abs(pts.p1) <= 1e-12 ? 0.0 : change / pts.p1 * 100.0;
  const QString percent_text = QString::asprintf("%+.2f%%", percent);
  const double step = static_cast<double>(std::max<qint64>(1, timeframe_step_seconds(_view._timeframe_seconds)));
  const double span = std::abs(static_cast<double>(pts.t2) - static_cast<double>(pts.t1));
  // Halves go to the even neighbour (the default rounding mode).
  const qint64 bars = std::max<qint64>(1, static_cast<qint64>(std::nearbyint(span / step)));
  // The two-string arg fills %1 and %2 in one pass, which leaves %3 as the lowest marker for the
  // bar count.
  return QStringLiteral("%1 pt | %2 | %3 bars").arg(points_text, percent_text).arg(bars);
}

namespace {

QFont ruler_font(bool selected) {
  QFont font = QApplication::font();
  font.setPointSizeF(selected ? 11.0 : 10.0);
  return font;
}

}  // namespace

QList<QGraphicsItem*> ChartDrawingTools::_build_ruler_overlay_items(const Json& shape, bool selected) {
  QList<QGraphicsItem*> out;
  canvas::PlotCanvas* plot = _view.plot_widget();
  if (!plot) return out;
  const Json& style = style_of(shape);
  add_extra(*this, out, [&]() -> QGraphicsItem* {
    const QColor color = _style_color(style, {QStringLiteral("strokeColor")}, _view.palette().selection.name());
    auto* label = new canvas::TextItem(_ruler_label_text(shape), color, QPointF(0.5, 1.0));
    try {
      label->setFont(ruler_font(selected));
      const auto [x1, y1, x2, y2] = _shape_plot_points(shape);
      // The label sits halfway along in time and at the higher of the two prices, whichever way
      // the ruler was drawn.
      label->setPos((x1 + x2) / 2.0, std::max(y1, y2));
      plot->addItem(label, true);
    } catch (...) {
      _remove_plot_item(label);
      return nullptr;
    }
    return label;
  });
  return out;
}

// ---- previews -------------------------------------------------------------------------

bool ChartDrawingTools::_preview_hline_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected) {
  const std::optional<double> price = number_of(shape, "p");
  if (!price || !(*price > 0.0)) return false;
  const Json& style = style_of(shape);
  const QString text = text_of(style, "text");
  if (auto* label = first_extra<AnnotationLabelItem>(info); label && !text.isEmpty()) {
    const LinePlacement at = horizontal_label_point(_view, style, *price, hline_range(_view, *price));
    _update_annotation_text_item(label, text, at.x, at.y, style, selected, 0.0, at.cut_line);
  }
  if (auto* tag = first_extra<LastPriceOverlayItem>(info)) {
    set_price_tag(tag, _view, tag_look(_view, style, selected), *price);
  }
  return true;
}

bool ChartDrawingTools::_preview_ray_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected) {
  const std::optional<double> price = number_of(shape, "p1");
  const std::optional<double> t1 = number_of(shape, "t1");
  if (!price || !t1 || !(*price > 0.0)) return false;
  const Json& style = style_of(shape);
  const QString text = text_of(style, "text");
  if (auto* label = first_extra<AnnotationLabelItem>(info); label && !text.isEmpty()) {
    // The visible part is worked out afresh, because moving the ray's start changes where its
    // label may sit.
    const PlotRange part = ray_visible_part(_view, _view._plot_x_for_time(*t1, false), *price);
    const LinePlacement at = horizontal_label_point(_view, style, *price, part);
    _update_annotation_text_item(label, text, at.x, at.y, style, selected, 0.0, at.cut_line);
  }
  if (auto* tag = first_extra<LastPriceOverlayItem>(info)) {
    set_price_tag(tag, _view, tag_look(_view, style, selected), *price);
  }
  return true;
}

bool ChartDrawingTools::_preview_vline_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected) {
  const std::optional<double> time = number_of(shape, "t");
  // Only a missing time is refused. Unlike a price, zero or a negative value is accepted.
  if (!time) return false;
  const Json& style = style_of(shape);
  const QString text = text_of(style, "text");
  if (auto* label = first_extra<AnnotationLabelItem>(info); label && !text.isEmpty()) {
    const LinePlacement at = vline_label_point(_view, style, _view._plot_x_for_time(*time, false));
    _update_annotation_text_item(label, text, at.x, at.y, style, selected, 90.0, at.cut_line);
  }
  if (auto* tag = first_extra<TimeAxisOverlayItem>(info)) {
    set_time_tag(tag, _view, tag_look(_view, style, selected), *time);
  }
  return true;
}

bool ChartDrawingTools::_preview_segment_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected) {
  auto* label = first_extra<AnnotationLabelItem>(info);
  if (!label) return true;
  const Json& style = style_of(shape);
  const QString text = text_of(style, "text");
  if (text.isEmpty()) {
    // Hidden rather than removed, so the pointer held in info.items stays valid for later
    // previews.
    label->hide();
    return true;
  }
  const auto [x1, y1, x2, y2] = _shape_plot_points(shape);
  const SegmentPlacement at = segment_label_point(*this, _view, style, x1, y1, x2, y2);
  _update_annotation_text_item(label, text, at.x, at.y, centred_style(style), selected, at.rotation, at.cut_line);
  return true;
}

// Repeats the text, colour, font and position steps of _build_ruler_overlay_items on the existing
// label, so a change to one belongs in the other too.
bool ChartDrawingTools::_preview_ruler_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected) {
  auto* label = first_extra<canvas::TextItem>(info);
  if (!label) return true;
  const Json& style = style_of(shape);
  label->setText(_ruler_label_text(shape));
  label->setColor(_style_color(style, {QStringLiteral("strokeColor")}, _view.palette().selection.name()));
  label->setFont(ruler_font(selected));
  const auto [x1, y1, x2, y2] = _shape_plot_points(shape);
  label->setPos((x1 + x2) / 2.0, std::max(y1, y2));
  return true;
}

}  // namespace orvanta
