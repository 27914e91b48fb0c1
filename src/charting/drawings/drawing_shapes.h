#pragma once

// The drawing shape model: one drawing is a JSON object (`id`, `type`,
// `src`, `locked`, `style`, the geometry of its kind, other fields passed
// through). Normalising, ids, point access, the ray rule, the 45-degree
// snap, built-in styles, pens, colours, labels and freehand sampling
// tolerances. Widget-free; the chart view's drawing companion wraps these
// with its own context.

#include <functional>
#include <optional>
#include <tuple>

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QStringList>

#include "charting/drawings/drawing_context.h"
#include "core/json_text.h"

namespace orvanta {

// The fourteen kinds in tools order.
extern const QStringList DRAWING_KINDS;

// `type` trimmed and lower-cased; "hline" when absent or empty.
QString shape_kind(const Json& shape);
// Managed shapes: style tags of chart trading.
QString shape_style_text(const Json& shape, const char* key);  // trimmed, lower-cased
bool is_managed_trade_shape(const Json& shape);                 // "trade_sltp" / "trade_pending_order"

// A number read leniently: numbers and numeric texts; anything else is 0.
double json_number_or_zero(const Json* value);
// A JSON value as text the way ids, types and sources are compared.
QString json_value_text(const Json* value);

// Half to even, the program's rounding of times.
qint64 round_time(double seconds);

// [time, price] pairs out of a freehand point list ([t, p, ...] lists or
// {t, p} objects; anything else dropped); a lone pair doubled.
Json freehand_point_pairs(const Json& raw_points);

QString generate_shape_id(int panel_id);
Json normalize_shape(const Json& shape, const DrawingContext& ctx);

struct ShapePoints {
  qint64 t1 = 0;
  double p1 = 0.0;
  qint64 t2 = 0;
  double p2 = 0.0;
};
ShapePoints shape_points(const Json& shape);
QList<QPointF> shape_points_list(const Json& shape);  // (time, price)
std::tuple<double, double, double, double> shape_plot_points(const Json& shape, const DrawingContext& ctx);
QList<QPointF> shape_plot_points_list(const Json& shape, const DrawingContext& ctx);

// Step of one bar in seconds: the timeframe rounded, at least 1, 60 when
// unknown.
qint64 timeframe_step_seconds(double timeframe_seconds);
Json& enforce_ray_geometry(Json& shape, const DrawingContext& ctx);

// Plot point -> scene point and back; nullopt when the mapping fails.
using PlotToScene = std::function<std::optional<QPointF>(QPointF)>;
std::pair<qint64, double> snap_segment_to_45(qint64 t1, double p1, qint64 t2, double p2, const DrawingContext& ctx,
                                             const PlotToScene& to_scene, const PlotToScene& to_plot);

struct DrawingPalette {
  QString stroke, accent, text, selection, bull, bear;
};
const DrawingPalette& drawing_palette(const DrawingContext& ctx);
QString default_tool_stroke_color(const DrawingContext& ctx);
bool uses_common_tool_defaults(const QString& kind);
Json builtin_shape_style(const QString& kind, const DrawingContext& ctx);
Json default_shape_style(const QString& kind, const DrawingContext& ctx);

QColor style_color(const Json& style, const QStringList& keys, const QString& fallback);
std::optional<QPen> shape_pen(const Json& shape, bool selected, const DrawingContext& ctx);
QPen make_freehand_pen(const Json& shape, bool selected, const DrawingContext& ctx);
QPen make_freehand_selection_pen(const Json& shape, const DrawingContext& ctx);
std::optional<QString> shape_label_text(const Json& shape);

struct FreehandSampleInputs {
  std::optional<std::pair<double, double>> x_range;      // visible plot x (left, right)
  std::optional<std::pair<double, double>> price_range;  // visible price (bottom, top)
  double viewport_width = 0, viewport_height = 0;
  double widget_width = 0, widget_height = 0;
};
std::pair<double, double> freehand_sample_thresholds(const FreehandSampleInputs& in, const DrawingContext& ctx);

}  // namespace orvanta
