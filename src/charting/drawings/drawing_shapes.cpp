/*
 * Turns loosely typed drawing JSON into a predictable shape record and derives from it the
 * coordinates, pens, colours and label text used to paint it. Reads go through the lenient helpers
 * in the unnamed namespace, so a missing or mistyped field becomes a default. normalize_shape
 * applies them to a whole shape, while the point and pen functions read the JSON afresh on each
 * call and accept unnormalised shapes too. Default styles come from a built-in set per kind with
 * remembered settings laid over it. Beyond constant tables no state is kept: theme, panel and
 * scale arrive through DrawingContext.
 */
#include "charting/drawings/drawing_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QUuid>

#include "charting/drawings/drawing_properties.h"

namespace orvanta {

// Without a mapping function in the context, plot x is taken to be the time in seconds itself and
// is only rounded.
qint64 DrawingContext::time_at(double x) const {
  if (time_for_plot_x) return time_for_plot_x(x);
  return round_time(x);
}

const QStringList DRAWING_KINDS = {
    QStringLiteral("hline"), QStringLiteral("vline"),  QStringLiteral("trend"),  QStringLiteral("ray"),
    QStringLiteral("arrow"), QStringLiteral("box"),    QStringLiteral("circle"), QStringLiteral("text"),
    QStringLiteral("fib"),   QStringLiteral("rr"),     QStringLiteral("ruler"),  QStringLiteral("marker"),
    QStringLiteral("pen"),   QStringLiteral("path"),
};

namespace {

// The pointer refers into the given object, so it must not be used after that object is changed or
// destroyed. Null covers both a missing key and a parent that is not an object; the readers below
// accept null, which lets lookups be chained without checks.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

QString text_of(const Json* value) {
  if (!value || !value->is_string()) return {};
  return QString::fromStdString(value->get<std::string>());
}

// Booleans read as 1 or 0 and texts are trimmed before parsing, so " 1.5 " gives 1.5. Non-finite
// results, including a text such as "nan", count as unreadable; this keeps NaN out of the
// geometry, where comparisons against it would fail silently.
std::optional<double> read_real(const Json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  if (value->is_number()) {
    const double d = value->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (value->is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

// Whole part of an integer-like value (numbers and numeric texts).
std::optional<qint64> read_whole(const Json* value) {
  if (!value || value->is_null() || value->is_boolean()) return std::nullopt;
  // Integers are taken directly because a detour through double would lose digits beyond 2^53.
  // Other values are cut towards zero: "3.7" gives 3 and -3.7 gives -3.
  if (value->is_number_integer()) return value->get<qint64>();
  const auto d = read_real(value);
  if (!d) return std::nullopt;
  return static_cast<qint64>(std::trunc(*d));
}

}  // namespace

QString shape_kind(const Json& shape) {
  const QString kind = text_of(member(shape, "type")).trimmed().toLower();
  return kind.isEmpty() ? QStringLiteral("hline") : kind;
}

QString shape_style_text(const Json& shape, const char* key) {
  const Json* style = member(shape, "style");
  return text_of(style ? member(*style, key) : nullptr).trimmed().toLower();
}

bool is_managed_trade_shape(const Json& shape) {
  const QString tag = shape_style_text(shape, "tag");
  return tag == QLatin1String("trade_sltp") || tag == QLatin1String("trade_pending_order");
}

double json_number_or_zero(const Json* value) { return read_real(value).value_or(0.0); }

QString json_value_text(const Json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  return QString::fromStdString(json_compact(*value));
}

// nearbyint follows the current rounding mode, which by default sends ties to the even neighbour:
// 2.5 becomes 2 and 3.5 becomes 4. Infinity and NaN become 0, since converting them to an integer
// is undefined.
qint64 round_time(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  return static_cast<qint64>(std::nearbyint(seconds));
}

Json freehand_point_pairs(const Json& raw_points) {
  Json out = Json::array();
  if (!raw_points.is_array()) return out;
  for (const Json& entry : raw_points) {
    std::optional<double> t;
    std::optional<double> p;
    // The two entry forms treat bad values differently. An object keeps its place with 0 for an
    // unreadable coordinate, so {"t": 5} becomes [5, 0], while a list such as [5, "x"] leaves p
    // unset and is dropped.
    if (entry.is_object()) {
      t = read_real(member(entry, "t")).value_or(0.0);
      p = read_real(member(entry, "p")).value_or(0.0);
    } else if (entry.is_array() && entry.size() >= 2 && !entry[0].is_null() && !entry[1].is_null()) {
      t = read_real(&entry[0]);
      p = read_real(&entry[1]);
    }
    if (t && p) out.push_back(Json::array({*t, *p}));
  }
  // A single click yields one point; repeating it gives line-drawing code a start and an end. An
  // empty list stays empty.
  if (out.size() == 1) out.push_back(out[0]);
  return out;
}

QString generate_shape_id(int panel_id) {
  // Id128 writes the UUID as 32 hex digits without braces or dashes, so panel 3 gives "native-3-"
  // followed by those digits.
  return QStringLiteral("native-%1-%2").arg(panel_id).arg(QUuid::createUuid().toString(QUuid::Id128));
}

// Accepts two layouts: nested, where p1 and p2 are objects holding t and p, and flat, with t1, p1,
// t2 and p2 as plain values. The nested form is used only if both ends are objects; otherwise each
// flat field is read by itself and an unreadable one becomes 0.
ShapePoints shape_points(const Json& shape) {
  ShapePoints out;
  const Json* a = member(shape, "p1");
  const Json* b = member(shape, "p2");
  if (a && b && a->is_object() && b->is_object()) {
    out.t1 = round_time(json_number_or_zero(member(*a, "t")));
    out.p1 = json_number_or_zero(member(*a, "p"));
    out.t2 = round_time(json_number_or_zero(member(*b, "t")));
    out.p2 = json_number_or_zero(member(*b, "p"));
    return out;
  }
  out.t1 = round_time(json_number_or_zero(member(shape, "t1")));
  out.p1 = json_number_or_zero(a);
  out.t2 = round_time(json_number_or_zero(member(shape, "t2")));
  out.p2 = json_number_or_zero(b);
  return out;
}

// Times stay real numbers here, unlike in shape_points, so freehand samples that fall between
// whole seconds keep their position.
QList<QPointF> shape_points_list(const Json& shape) {
  QList<QPointF> out;
  const Json* points = member(shape, "points");
  if (!points) return out;
  for (const Json& pair : freehand_point_pairs(*points)) out.append(QPointF(pair[0].get<double>(), pair[1].get<double>()));
  return out;
}

std::tuple<double, double, double, double> shape_plot_points(const Json& shape, const DrawingContext& ctx) {
  const ShapePoints pts = shape_points(shape);
  return {ctx.plot_x(static_cast<double>(pts.t1)), pts.p1, ctx.plot_x(static_cast<double>(pts.t2)), pts.p2};
}

// Only x is mapped from time to plot position; the price is already the plot's y value.
QList<QPointF> shape_plot_points_list(const Json& shape, const DrawingContext& ctx) {
  QList<QPointF> out;
  for (const QPointF& p : shape_points_list(shape)) out.append(QPointF(ctx.plot_x(p.x()), p.y()));
  return out;
}

qint64 timeframe_step_seconds(double timeframe_seconds) {
  // An unknown timeframe counts as one minute. The lower bound of 1 matters for fractions: 0.4
  // rounds to 0, which would leave enforce_ray_geometry with two equal times.
  if (!std::isfinite(timeframe_seconds) || timeframe_seconds <= 0.0) return 60;
  return std::max<qint64>(1, round_time(timeframe_seconds));
}

// Makes a ray horizontal and pointing forward in time, editing the shape in place and returning
// the same reference. Both ends take the price of p1, and the times are put in ascending order.
// With t1 = t2 = 600 and a 300 second timeframe, t2 becomes 900, so the ray has a direction. Other
// kinds are returned untouched.
Json& enforce_ray_geometry(Json& shape, const DrawingContext& ctx) {
  if (!shape.is_object() || shape_kind(shape) != QLatin1String("ray")) return shape;
  ShapePoints pts = shape_points(shape);
  if (pts.t2 < pts.t1) std::swap(pts.t1, pts.t2);
  if (pts.t2 <= pts.t1) pts.t2 = pts.t1 + timeframe_step_seconds(ctx.timeframe_seconds);
  shape["t1"] = pts.t1;
  shape["p1"] = pts.p1;
  shape["t2"] = pts.t2;
  shape["p2"] = pts.p1;
  return shape;
}

// Works on a copy and returns it with an id, a source, a lock flag, a style object and the
// geometry fields of its kind in fixed types. Unknown fields pass through, and a kind outside
// DRAWING_KINDS keeps its geometry as given. Input that is not an object is treated as an empty
// one and so ends up as an "hline" at price 0.
Json normalize_shape(const Json& input, const DrawingContext& ctx) {
  Json shape = input.is_object() ? input : Json::object();
  const QString kind = shape_kind(shape);

  const Json* id = member(shape, "id");
  if (!id || id->is_null() || (id->is_string() && id->get<std::string>().empty())) {
    shape["id"] = generate_shape_id(ctx.panel_id).toStdString();
  }

  const Json* src = member(shape, "src");
  // Read into a value before shape["src"] is assigned, because src points at the very field being
  // replaced. Anything without a whole number, booleans included, falls back to the panel of the
  // context.
  const std::optional<qint64> src_value = read_whole(src);
  shape["src"] = src_value ? *src_value : static_cast<qint64>(ctx.panel_id);

  shape["locked"] = json_truthy(shape.value("locked", Json()));
  const Json* style = member(shape, "style");
  // A missing style becomes an empty object, not the defaults of the kind; the pen functions
  // choose their fallbacks when they draw.
  shape["style"] = style && style->is_object() ? *style : Json::object();

  if (kind == QLatin1String("hline")) {
    shape["p"] = json_number_or_zero(member(shape, "p"));
  } else if (kind == QLatin1String("vline")) {
    shape["t"] = round_time(json_number_or_zero(member(shape, "t")));
  } else if (kind == QLatin1String("text")) {
    shape["t"] = round_time(json_number_or_zero(member(shape, "t")));
    shape["p"] = json_number_or_zero(member(shape, "p"));
    const Json* text = member(shape, "text");
    // A value that is not text is kept as its compact JSON, so the number 42 becomes "42". Null,
    // missing and empty all end as "Text"; a text of blanks only is not empty and stays.
    QString value = text && !text->is_string() ? json_value_text(text) : text_of(text);
    if (value.isEmpty()) value = QStringLiteral("Text");
    shape["text"] = value.toStdString();
  } else if (kind == QLatin1String("pen") || kind == QLatin1String("path") || kind == QLatin1String("marker")) {
    const Json* points = member(shape, "points");
    shape["points"] = freehand_point_pairs(points ? *points : Json());
  } else if (DRAWING_KINDS.contains(kind) && kind != QLatin1String("text")) {
    // All four values are read before any is written. In the nested layout p1 is an object that
    // also holds the time, and the assignments below replace it with a plain price, which leaves
    // the shape in the flat layout.
    const ShapePoints pts = shape_points(shape);
    shape["t1"] = pts.t1;
    shape["p1"] = pts.p1;
    shape["t2"] = pts.t2;
    shape["p2"] = pts.p2;
    if (kind == QLatin1String("ray")) enforce_ray_geometry(shape, ctx);
  }
  return shape;
}

// Returns the second end moved so that the segment lies on a multiple of 45 degrees as seen on
// screen. The angle is measured in scene coordinates because time and price have unrelated scales.
// The on-screen length is kept: an offset of (100, 30) is about 16.7 degrees and 104.4 long, so
// the end lands at (104.4, 0) from the start. A missing or failing mapping returns the end
// unchanged.
std::pair<qint64, double> snap_segment_to_45(qint64 t1, double p1, qint64 t2, double p2, const DrawingContext& ctx,
                                             const PlotToScene& to_scene, const PlotToScene& to_plot) {
  const std::pair<qint64, double> unchanged{t2, p2};
  if (!to_scene) return unchanged;
  const auto a = to_scene(QPointF(ctx.plot_x(static_cast<double>(t1)), p1));
  const auto b = to_scene(QPointF(ctx.plot_x(static_cast<double>(t2)), p2));
  if (!a || !b) return unchanged;
  double dx = b->x() - a->x();
  const double dy = b->y() - a->y();
  // Ends that coincide on screen have no angle to snap.
  if (std::abs(dx) < 1e-9 && std::abs(dy) < 1e-9) return unchanged;
  const double length = std::hypot(dx, dy);
  if (std::abs(dx) <= 1e-9) dx = 1e-9;
  constexpr double kStep = std::numbers::pi / 4.0;
  const double angle = std::nearbyint(std::atan2(dy, dx) / kStep) * kStep;  // ties to the even multiple
  const QPointF end(a->x() + length * std::cos(angle), a->y() + length * std::sin(angle));
  const auto back = to_plot ? to_plot(end) : std::nullopt;
  if (!back) return unchanged;
  // The time is rounded to whole seconds on the way back, so the stored end can lie slightly off
  // the exact angle.
  return {ctx.time_at(back->x()), back->y()};
}

// ---- styles ----

const DrawingPalette& drawing_palette(const DrawingContext& ctx) {
  // Function-local statics live until the program exits, so callers may hold the returned
  // reference.
  static const DrawingPalette dark{QStringLiteral("#d4af37"), QStringLiteral("#d4af37"), QStringLiteral("#d9dde3"),
                                   QStringLiteral("#38bdf8"), QStringLiteral("#22c55e"), QStringLiteral("#ef4444")};
  static const DrawingPalette light{QStringLiteral("#667085"), QStringLiteral("#7c6f00"), QStringLiteral("#1f2937"),
                                    QStringLiteral("#2563eb"), QStringLiteral("#16a34a"), QStringLiteral("#dc2626")};
  return ctx.is_light() ? light : dark;
}

QString default_tool_stroke_color(const DrawingContext& ctx) { return drawing_palette(ctx).stroke; }

// The kinds left out, such as "text", "pen" and "marker", get the palette's selection colour and a
// width of 2 in shape_pen when their style says nothing; those listed get the stroke colour and a
// width of 1.
bool uses_common_tool_defaults(const QString& kind) {
  static const QStringList common = {"rr",   "box",   "fib",   "ray",  "path",  "arrow",
                                     "hline", "ruler", "trend", "vline", "circle"};
  return common.contains(kind.trimmed().toLower());
}

// The keys present matter as much as their values: default_shape_style checks for "text" here to
// decide whether a remembered label may be carried over. A kind without its own branch gets the
// plain stroke at the end.
Json builtin_shape_style(const QString& raw_kind, const DrawingContext& ctx) {
  const DrawingPalette& pal = drawing_palette(ctx);
  const std::string S = pal.stroke.toStdString();
  const std::string T = pal.text.toStdString();
  const std::string A = pal.accent.toStdString();
  const std::string L = pal.selection.toStdString();
  const QString kind = raw_kind.trimmed().toLower();
  Json style = Json::object();
  if (kind == QLatin1String("text")) {
    style["textColor"] = L;
    style["fontSize"] = 12;
    style["fontFamily"] = "";
    style["textAlign"] = "left";
    style["textVAlign"] = "top";
    style["textDirection"] = "auto";
  } else if (kind == QLatin1String("hline") || kind == QLatin1String("vline") || kind == QLatin1String("trend") ||
             kind == QLatin1String("ray")) {
    style["strokeColor"] = S;
    style["lineWidth"] = 1;
    style["opacity"] = 1.0;
    style["dash"] = nullptr;
    style["text"] = "";
    style["textColor"] = T;
    style["fontSize"] = 12;
    style["fontFamily"] = "";
    style["textAlign"] = kind == QLatin1String("vline") ? "center" : "right";
    style["textVAlign"] = "middle";
  } else if (kind == QLatin1String("box") || kind == QLatin1String("circle")) {
    style["strokeColor"] = S;
    style["fillColor"] = S;
    style["lineWidth"] = 1;
    style["opacity"] = 1.0;
    style["fillOpacity"] = 0.18;
    style["showBorder"] = true;
    style["text"] = "";
    style["textColor"] = T;
    style["fontSize"] = 12;
    style["fontFamily"] = "";
    style["textAlign"] = "center";
    style["textVAlign"] = "middle";
    style["textPlacement"] = "inside";
    if (kind == QLatin1String("box")) style["extendSide"] = "none";
  } else if (kind == QLatin1String("fib")) {
    style["strokeColor"] = S;
    style["lineWidth"] = 1;
    style["dash"] = nullptr;
    style["fibGuideVisible"] = true;
    style["fibShowText"] = true;
    style["fibTextSize"] = 8;
    Json levels = Json::array();
    for (double v : {0.0, 0.236, 0.382, 0.5, 0.618, 1.0}) levels.push_back({{"value", v}, {"visible", true}, {"color", S}});
    style["fibLevels"] = levels;
  } else if (kind == QLatin1String("rr")) {
    style["strokeColor"] = S;
    style["lineWidth"] = 1;
    style["dash"] = nullptr;
    style["rrGuideVisible"] = true;
    style["entryColor"] = A;
    style["slColor"] = pal.bear.toStdString();
    style["tpColor"] = pal.bull.toStdString();
    style["rrTextSize"] = 8;
    Json levels = Json::array();
    for (double v : {1.0, 2.0, 3.0}) levels.push_back({{"value", v}, {"visible", true}});
    style["rrTpLevels"] = levels;
    // Matches the number of entries put into rrTpLevels above; change both together.
    style["tpLevels"] = 3;
  } else if (kind == QLatin1String("marker")) {
    style["markerColor"] = A;
    style["lineWidth"] = 6;
    style["opacity"] = 1.0;
  } else if (kind == QLatin1String("pen")) {
    style["penColor"] = T;
    style["lineWidth"] = 2;
    style["opacity"] = 1.0;
  } else if (kind == QLatin1String("path") || kind == QLatin1String("arrow") || kind == QLatin1String("ruler")) {
    style["strokeColor"] = S;
    style["lineWidth"] = 1;
    style["opacity"] = 1.0;
  } else {
    style["strokeColor"] = L;
    style["lineWidth"] = 2;
    style["opacity"] = 1.0;
  }
  return style;
}

// Lays the remembered settings of this kind over the built-in style. The merge is one level deep,
// so a remembered "fibLevels" replaces the whole list. Settings that are missing, are not an
// object or raise an exception leave the built-in style in force.
Json default_shape_style(const QString& kind, const DrawingContext& ctx) {
  Json style = builtin_shape_style(kind, ctx);
  if (!ctx.last_settings) return style;
  try {
    const auto remembered = json_parse(ctx.last_settings(kind.trimmed().toLower(), ctx.template_mode()));
    if (!remembered || !remembered->is_object()) return style;
    Json merged = style;
    const bool builtin_has_text = merged.contains("text");
    for (const auto& [key, value] : remembered->items()) {
      if (value.is_null()) continue;
      // Label text belongs to one drawing, so a new line or box starts with an empty label instead
      // of the last one typed. The "text" kind has no such built-in key, so a remembered value
      // does pass for it.
      if (builtin_has_text && key == "text") continue;
      merged[key] = value;
    }
    return merged;
  } catch (...) {
    return style;
  }
}

// Earlier keys win, but a text that QColor cannot parse is skipped as if absent. When the fallback
// is unusable too, white is returned, so the result is always a valid colour.
QColor style_color(const Json& style, const QStringList& keys, const QString& fallback) {
  for (const QString& key : keys) {
    const QString text = text_of(member(style, key.toUtf8().constData())).trimmed();
    if (text.isEmpty()) continue;
    const QColor color(text);
    if (color.isValid()) return color;
  }
  const QColor fb(fallback.trimmed());
  if (!fallback.trimmed().isEmpty() && fb.isValid()) return fb;
  return QColor(QStringLiteral("#ffffff"));
}

namespace {

const Json& style_of(const Json& shape) {
  static const Json empty = Json::object();
  const Json* style = member(shape, "style");
  return style && style->is_object() ? *style : empty;
}

// lineWidth's whole part, or the default when missing, zero or unreadable.
int line_width_or(const Json& style, int fallback) {
  const auto width = read_real(member(style, "lineWidth"));
  if (!width) return fallback;
  // Truncation comes before the zero test, so 0.7 also yields the fallback. Negative widths pass
  // through here; the callers raise them to their own minimum.
  const auto whole = static_cast<qint64>(std::trunc(*width));
  return whole == 0 ? fallback : static_cast<int>(std::clamp<qint64>(whole, -1000, 1000));
}

QPen round_cosmetic_pen(const QColor& color, int width) {
  QPen pen(color);
  pen.setWidth(width);
  // A cosmetic pen keeps its width in pixels whatever the view's zoom; otherwise the very
  // different time and price scales would distort the stroke.
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

}  // namespace

// No pen means the outline must not be drawn, which happens only for a box or circle whose
// showBorder is set and falsy; a missing or null showBorder keeps the border. Selection adds 1 to
// the width, so a line of width 1 is drawn with 2.
std::optional<QPen> shape_pen(const Json& shape, bool selected, const DrawingContext& ctx) {
  const QString kind = shape_kind(shape);
  const Json& style = style_of(shape);
  const bool common = uses_common_tool_defaults(kind);
  if (kind == QLatin1String("box") || kind == QLatin1String("circle")) {
    const Json* border = member(style, "showBorder");
    if (border && !border->is_null() && !json_truthy(*border)) return std::nullopt;
  }
  QString color_text;
  for (const char* key : {"strokeColor", "color", "penColor", "markerColor"}) {
    color_text = text_of(member(style, key)).trimmed();
    if (!color_text.isEmpty()) break;
  }
  if (color_text.isEmpty()) color_text = common ? default_tool_stroke_color(ctx) : drawing_palette(ctx).selection;
  const int width = std::max(1, line_width_or(style, common ? 1 : 2)) + (selected ? 1 : 0);
  QPen pen{QColor(color_text)};
  pen.setWidth(width);
  pen.setCosmetic(true);
  const Json* dash = member(style, "dash");
  if (const auto pattern = normalize_dash_pattern(dash ? *dash : Json())) {
    pen.setStyle(Qt::CustomDashLine);
    pen.setDashPattern(QList<qreal>(pattern->begin(), pattern->end()));
  } else {
    pen.setStyle(Qt::SolidLine);
  }
  return pen;
}

QPen make_freehand_pen(const Json& shape, bool selected, const DrawingContext& ctx) {
  const QString kind = shape_kind(shape);
  const Json& style = style_of(shape);
  const DrawingPalette& pal = drawing_palette(ctx);
  QColor color;
  int width = 0;
  if (kind == QLatin1String("marker")) {
    color = style_color(style, {QStringLiteral("markerColor"), QStringLiteral("strokeColor")}, pal.accent);
    // Fixed translucency, 120 of 255, lets the chart show through the marker; it replaces any
    // alpha given in the colour itself.
    color.setAlpha(120);
    width = std::max(6, line_width_or(style, 6));
  } else if (kind == QLatin1String("pen")) {
    color = style_color(style, {QStringLiteral("penColor"), QStringLiteral("strokeColor")}, pal.text);
    width = std::max(1, line_width_or(style, 2));
  } else {
    color = style_color(style, {QStringLiteral("strokeColor"), QStringLiteral("penColor")}, pal.selection);
    width = std::max(1, line_width_or(style, 2));
  }
  return round_cosmetic_pen(color, width + (selected ? 1 : 0));
}

// Builds a wider translucent stroke in the selection colour. It starts from the selected width, so
// a "pen" of width 2 counts as 3 and gets 5, leaving a rim around the stroke itself.
QPen make_freehand_selection_pen(const Json& shape, const DrawingContext& ctx) {
  QColor color(drawing_palette(ctx).selection);
  color.setAlpha(170);
  const int width = std::max(4, make_freehand_pen(shape, true, ctx).width() + 2);
  return round_cosmetic_pen(color, width);
}

// Reads the label from the style, not from the shape's own "text" field. With both parts set, the
// badge follows the text after two spaces.
std::optional<QString> shape_label_text(const Json& shape) {
  const Json& style = style_of(shape);
  const QString text = text_of(member(style, "text")).trimmed();
  const QString badge = text_of(member(style, "profitBadgeText")).trimmed();
  if (!text.isEmpty() && !badge.isEmpty()) return text + QStringLiteral("  ") + badge;
  if (!text.isEmpty()) return text;
  if (!badge.isEmpty()) return badge;
  return std::nullopt;
}

// Gives the smallest step in plot x and in price for a new freehand sample. Each is the larger of
// 1.5 pixels' worth of the visible span and a floor tied to the bar step or minimum move. For 1000
// units of x across 600 pixels with a bar step of 1 the x step is 1000 / 600 * 1.5 = 2.5, well
// above the floor of 0.035.
std::pair<double, double> freehand_sample_thresholds(const FreehandSampleInputs& in, const DrawingContext& ctx) {
  const double bar_step = ctx.bar_step > 0.0 ? ctx.bar_step : 1.0;
  const double min_move = ctx.min_move_or_default();
  double x_span = std::max(bar_step, 1.0);
  double price_span = std::max(min_move, 1e-6);
  // The visible ranges count only as a pair. If either is missing, both spans stay at one bar step
  // and one minimum move, with their lower bounds.
  if (in.x_range && in.price_range) {
    x_span = std::max({std::abs(in.x_range->second - in.x_range->first), bar_step, 1.0});
    price_span = std::max({std::abs(in.price_range->second - in.price_range->first), min_move, 1e-6});
  }
  // Prefers the viewport size, then the widget's, then a fixed size. The minimum of 80 avoids huge
  // steps while a view is still tiny.
  auto extent = [](double viewport, double widget, double last) {
    double v = viewport > 0 ? viewport : (widget > 0 ? widget : last);
    return std::max(80.0, v);
  };
  const double width = extent(in.viewport_width, in.widget_width, 240.0);
  const double height = extent(in.viewport_height, in.widget_height, 180.0);
  return {std::max(x_span / width * 1.5, bar_step * 0.035), std::max(price_span / height * 1.5, min_move * 0.25)};
}

}  // namespace orvanta
