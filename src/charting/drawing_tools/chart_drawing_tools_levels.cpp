// Fibonacci and risk/reward levels: the level records of a style, the
// risk/reward level list, and the layout of the one band overlay of a fib or
// rr drawing in scene pixels, clipped and clamped to the plot area.

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QHash>
#include <QVariantMap>

#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_shape_fields.h"
#include "charting/drawing_tools/level_band_overlay_item.h"
#include "charting/drawings/drawing_properties.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

using shape_fields::style_of;

// A number or numeric text; none for anything else.
std::optional<double> level_number(const Json& value) {
  double v = 0.0;
  if (value.is_number()) {
    v = value.get<double>();
  } else if (value.is_string()) {
    bool ok = false;
    v = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

bool visible_of(const Json& entry) {
  const auto it = entry.find("visible");
  return it == entry.end() || it->is_null() || json_truthy(*it);
}

// The entry's number: `value`, else `level` when `value` is absent.
std::optional<double> entry_value(const Json& entry) {
  if (!entry.is_object()) return level_number(entry);
  auto it = entry.find("value");
  if (it == entry.end()) it = entry.find("level");
  return it != entry.end() ? level_number(*it) : std::nullopt;
}

bool flag_or_true(const Json& style, const char* key) {
  const auto it = style.find(key);
  return it == style.end() || it->is_null() || json_truthy(*it);
}

double style_size(const Json& style, const char* key) {
  const auto it = style.find(key);
  if (it == style.end()) return 0.0;
  const auto v = level_number(*it);
  return v ? *v : 0.0;
}

// Text size in points: the first key with a non-zero value, else 8; at least 8.
double band_text_size(const Json& style, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const double v = style_size(style, key);
    if (v != 0.0) return std::max(8.0, v);
  }
  return 8.0;
}

double level_line_width(const Json& style, bool selected) {
  const double w = style_size(style, "lineWidth");
  const double base = w != 0.0 ? std::max(1.0, std::round(w)) : 1.0;
  return base + (selected ? 1.0 : 0.0);
}

QVariantList dash_list(const Json& style) {
  QVariantList out;
  const auto it = style.find("dash");
  if (it == style.end()) return out;
  if (const std::optional<DashPattern> pattern = normalize_dash_pattern(*it)) {
    for (double d : *pattern) out.append(d);
  }
  return out;
}

QString hex_rgb(const QColor& c) { return c.name(QColor::HexRgb).toLower(); }

// Three decimals, then trailing zeros and a trailing point dropped.
QString fib_label_text(double value) {
  QString text = QString::number(value, 'f', 3);
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

struct BandLevel {
  double price = 0.0;
  QColor line_color;
  QString label;  // empty: no label
  QColor text_color;
};

}  // namespace

// ---- level records ----------------------------------------------------------------

QList<ChartDrawingTools::FibLevelSpec> ChartDrawingTools::_default_fib_level_specs(
    const std::optional<QString>& color) const {
  QString c = color ? color->trimmed() : QString();
  if (c.isEmpty()) c = _default_tool_stroke_color().trimmed();
  if (c.isEmpty()) c = hex_rgb(chart_palette(_view._theme).selection);
  QList<FibLevelSpec> out;
  for (double v : {0.0, 0.236, 0.382, 0.5, 0.618, 1.0}) out.append({v, true, c});
  return out;
}

QList<ChartDrawingTools::RrTpLevelSpec> ChartDrawingTools::_default_rr_tp_level_specs() {
  return {{1.0, true}, {2.0, true}, {3.0, true}};
}

QList<ChartDrawingTools::FibLevelSpec> ChartDrawingTools::_fib_level_specs(const Json& shape) const {
  const Json& style = style_of(shape);
  QString stroke = _default_tool_stroke_color().trimmed();
  if (stroke.isEmpty()) stroke = hex_rgb(chart_palette(_view._theme).selection);
  const QColor stroke_color = _style_color(style, {QStringLiteral("strokeColor")}, stroke);
  if (stroke_color.isValid()) stroke = stroke_color.name(stroke_color.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb);
  QList<FibLevelSpec> out;
  const auto list = style.find("fibLevels");
  if (list != style.end() && list->is_array()) {
    for (const Json& entry : *list) {
      const std::optional<double> v = entry_value(entry);
      if (!v) continue;
      FibLevelSpec spec{*v, true, stroke};
      if (entry.is_object()) {
        spec.visible = visible_of(entry);
        const QString own = shape_fields::text_of(entry, "color");
        if (!own.isEmpty()) spec.color = own;
      }
      out.append(spec);
    }
  }
  return out.isEmpty() ? _default_fib_level_specs(stroke) : out;
}

QList<ChartDrawingTools::RrTpLevelSpec> ChartDrawingTools::_rr_tp_level_specs(const Json& shape) const {
  const Json& style = style_of(shape);
  QList<RrTpLevelSpec> out;
  const auto list = style.find("rrTpLevels");
  if (list != style.end() && list->is_array() && !list->empty()) {
    for (const Json& entry : *list) {
      const std::optional<double> v = entry_value(entry);
      if (!v) continue;
      out.append({*v, entry.is_object() ? visible_of(entry) : true});
    }
  } else {
    int count = 3;
    const auto tp = style.find("tpLevels");
    if (const auto v = tp != style.end() ? level_number(*tp) : std::nullopt; v && std::trunc(*v) != 0.0) {
      count = static_cast<int>(std::clamp(std::trunc(*v), 1.0, 10.0));
    }
    for (int i = 1; i <= count; ++i) out.append({static_cast<double>(i), true});
  }
  return out.isEmpty() ? _default_rr_tp_level_specs() : out;
}

QList<ChartDrawingTools::RrLevelDescriptor> ChartDrawingTools::_rr_level_descriptors(const Json& shape) const {
  const ShapePoints pts = _shape_points(shape);
  const double entry = pts.p1;
  const double stop = pts.p2;
  const double risk = std::abs(entry - stop);
  if (!(risk > 0.0) || !std::isfinite(risk)) return {};
  const bool buy = stop < entry;
  const Json& style = style_of(shape);
  const ChartPalette& pal = chart_palette(_view._theme);
  const QString entry_c = hex_rgb(_style_color(style, {"entryColor", "labelColor"}, hex_rgb(pal.accent)));
  const QString stop_c = hex_rgb(_style_color(style, {"slColor", "sellColor"}, hex_rgb(pal.bear)));
  const QString target_c = hex_rgb(_style_color(style, {"tpColor", "buyColor"}, hex_rgb(pal.bull)));
  QList<RrLevelDescriptor> out{{QStringLiteral("SL"), stop, stop_c, stop_c},
                               {QStringLiteral("E"), entry, entry_c, entry_c}};
  for (const RrTpLevelSpec& tp : _rr_tp_level_specs(shape)) {
    if (!tp.visible) continue;
    const double price = buy ? entry + tp.value * risk : entry - tp.value * risk;
    out.append({QString::number(tp.value, 'g', 6), price, target_c, target_c});
  }
  return out;
}

std::pair<double, double> ChartDrawingTools::_rr_plot_x_bounds(const Json& shape) const {
  const auto [x1, p1, x2, p2] = _shape_plot_points(shape);
  (void)p1;
  (void)p2;
  const double start = std::min(x1, x2);
  double end = std::max(x1, x2);
  if (end <= start) end = start + 3.0 * (_view._plot_bar_step > 0.0 ? _view._plot_bar_step : 1.0);
  return {start, end};
}

// ---- clip and clamps --------------------------------------------------------------

QRectF ChartDrawingTools::_level_band_plot_clip() const {
  const QRectF r = _view._plot_data_scene_rect().normalized();
  return r.isValid() && !r.isEmpty() ? r : QRectF();
}

namespace {
// (width, height) of a label box in the default font, kept per text and
// size for the current application font: every pan step measures every
// label again.
std::pair<double, double> label_box(const QString& text, double points) {
  static QFont base;
  static QHash<QPair<qint64, QString>, std::pair<double, double>> cache;
  const QFont app = QApplication::font();
  if (cache.isEmpty() || !(app == base) || cache.size() > 4096) {
    cache.clear();
    base = app;
  }
  const QPair<qint64, QString> key(std::llround(points * 100.0), text);
  if (const auto it = cache.constFind(key); it != cache.cend()) return *it;
  QFont font = app;
  font.setPointSizeF(points);
  const QFontMetricsF fm(font);
  const std::pair<double, double> box(std::max(8.0, fm.horizontalAdvance(text)) + 4.0, std::max(8.0, fm.height()));
  cache.insert(key, box);
  return box;
}

std::optional<QRectF> usable_clip(const std::optional<QRectF>& given, const QRectF& fallback) {
  const QRectF r = (given ? *given : fallback).normalized();
  if (!r.isValid() || r.isEmpty()) return std::nullopt;
  return r;
}
}  // namespace

std::optional<std::tuple<double, double, double>> ChartDrawingTools::_clamp_level_band_scene_line(
    const std::optional<QPointF>& start, const std::optional<QPointF>& end, const std::optional<QRectF>& clip) const {
  if (!start || !end) return std::nullopt;
  const auto r = usable_clip(clip, clip ? QRectF() : _level_band_plot_clip());
  if (!r) return std::nullopt;
  const double y = (start->y() + end->y()) / 2.0;
  if (!std::isfinite(y) || y < r->top() || y > r->bottom()) return std::nullopt;
  const double left = std::max(r->left(), std::min(start->x(), end->x()));
  const double right = std::min(r->right(), std::max(start->x(), end->x()));
  if (!(right > left)) return std::nullopt;
  return std::make_tuple(left, y, right);
}

std::optional<QPointF> ChartDrawingTools::_clamp_level_band_label(const QString& text, double x, double y,
                                                                  double font_size,
                                                                  const std::optional<QRectF>& clip) const {
  if (text.isEmpty() || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  const auto r = usable_clip(clip, clip ? QRectF() : _level_band_plot_clip());
  if (!r) return std::nullopt;
  const auto [width, height] = label_box(text, std::max(1.0, font_size));
  const double top = r->top() + height / 2.0;
  const double bottom = r->bottom() - height / 2.0;
  const double cy = bottom < top ? bottom : std::clamp(y, top, bottom);
  const double lo = r->left() + 2.0;
  const double hi = r->right() - width - 2.0;
  const double lx = hi < lo ? hi : std::clamp(x, lo, hi);
  return QPointF(lx, cy);
}

// ---- band layout ------------------------------------------------------------------

namespace {

void lay_out_band(const ChartDrawingTools& tools, const NativeChartView& view, LevelBandOverlayItem* band,
                  double left, double right, const QList<BandLevel>& levels, const Json& style, double text_size,
                  bool selected) {
  QList<LevelBandOverlayItem::LineRecord> lines;
  QList<LevelBandOverlayItem::LabelRecord> labels;
  const QRectF clip = tools._level_band_plot_clip();
  if (!clip.isEmpty()) {
    const QVariantList dash = dash_list(style);
    const double width = level_line_width(style, selected);
    lines.reserve(levels.size());
    labels.reserve(levels.size());
    for (const BandLevel& level : levels) {
      const auto line = tools._clamp_level_band_scene_line(view._scene_pos_for_plot_point(left, level.price),
                                                           view._scene_pos_for_plot_point(right, level.price), clip);
      if (!line) continue;
      const auto [x1, y, x2] = *line;
      const QString color = level.line_color.name(level.line_color.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb);
      lines.append({x1, y, x2, y, color, width, dash});
      if (level.label.isEmpty()) continue;
      const auto at = tools._clamp_level_band_label(level.label, x2 + 2.0, y, text_size, clip);
      if (!at) continue;
      const QColor tc = level.text_color.isValid() ? level.text_color : level.line_color;
      labels.append({level.label, at->x(), at->y(), tc.name(tc.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb),
                     text_size});
    }
  }
  band->set_layout_records(lines, labels);
}

QColor color_or(const QString& text, const QColor& fallback) {
  const std::optional<QColor> c = text.trimmed().isEmpty() ? std::nullopt : parse_chart_color(text.trimmed());
  return c && c->isValid() ? *c : fallback;
}

}  // namespace

void ChartDrawingTools::_sync_fib_overlay_item(LevelBandOverlayItem* band, const Json& shape, bool selected) {
  if (!band) return;
  const auto [x1, p1, x2, p2] = _shape_plot_points(shape);
  const double left = std::min(x1, x2);
  double right = std::max(x1, x2);
  if (right <= left) right = left + (_view._plot_bar_step > 0.0 ? _view._plot_bar_step : 1.0);
  const Json& style = style_of(shape);
  const bool show_text = flag_or_true(style, "fibShowText");
  const QColor selection = chart_palette(_view._theme).selection;
  const QColor stroke = _style_color(style, {QStringLiteral("strokeColor")}, selection.name());
  QList<BandLevel> levels;
  for (const FibLevelSpec& spec : _fib_level_specs(shape)) {
    if (!spec.visible) continue;
    const QColor c = color_or(spec.color, stroke.isValid() ? stroke : selection);
    levels.append({p2 + (p1 - p2) * spec.value, c, show_text ? fib_label_text(spec.value) : QString(), c});
  }
  lay_out_band(*this, _view, band, left, right, levels, style, band_text_size(style, {"fibTextSize"}), selected);
}

void ChartDrawingTools::_sync_rr_overlay_item(LevelBandOverlayItem* band, const Json& shape, bool selected) {
  if (!band) return;
  const auto [left, right] = _rr_plot_x_bounds(shape);
  const Json& style = style_of(shape);
  const QColor selection = chart_palette(_view._theme).selection;
  QList<BandLevel> levels;
  for (const RrLevelDescriptor& d : _rr_level_descriptors(shape)) {
    const QColor line = color_or(d.line_color, selection);
    levels.append({d.price, line, d.label, color_or(d.text_color, line)});
  }
  lay_out_band(*this, _view, band, left, right, levels, style, band_text_size(style, {"rrTextSize", "fibTextSize"}),
               selected);
}

// ---- build and preview ------------------------------------------------------------

namespace {

template <class Sync>
QList<QGraphicsItem*> build_band(ChartDrawingTools& tools, NativeChartView& view, Sync sync) {
  canvas::PlotCanvas* plot = view.plot_widget();
  QGraphicsScene* scene = plot ? plot->scene() : nullptr;
  if (!scene) return {};
  auto* band = new LevelBandOverlayItem();
  try {
    scene->addItem(band);
    sync(band);
    return {band};
  } catch (...) {
    tools._remove_plot_item(band);
    return {};
  }
}

LevelBandOverlayItem* band_of(const DrawingRenderInfo& info) {
  for (qsizetype i = 1; i < info.items.size(); ++i) {
    if (auto* band = dynamic_cast<LevelBandOverlayItem*>(info.items.at(i))) return band;
  }
  return nullptr;
}

}  // namespace

QList<QGraphicsItem*> ChartDrawingTools::_build_fib_overlay_items(const Json& shape, bool selected) {
  return build_band(*this, _view, [&](LevelBandOverlayItem* band) { _sync_fib_overlay_item(band, shape, selected); });
}

QList<QGraphicsItem*> ChartDrawingTools::_build_rr_overlay_items(const Json& shape, bool selected) {
  return build_band(*this, _view, [&](LevelBandOverlayItem* band) { _sync_rr_overlay_item(band, shape, selected); });
}

bool ChartDrawingTools::_preview_fib_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected) {
  LevelBandOverlayItem* band = band_of(info);
  if (!band) return false;
  _sync_fib_overlay_item(band, shape, selected);
  return true;
}

bool ChartDrawingTools::_preview_rr_overlay_items(DrawingRenderInfo& info, const Json& shape, bool selected) {
  LevelBandOverlayItem* band = band_of(info);
  if (!band) return false;
  _sync_rr_overlay_item(band, shape, selected);
  return true;
}

}  // namespace orvanta
