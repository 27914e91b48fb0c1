// Scene geometry of rendered drawings and the hit tests built on it: scene
// rectangles, focus anchors, the nearest drawing within the hit margin and
// the drawing under a pointer position.

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainterPath>
#include <QLabel>

#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/view_box.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_properties_panel.h"
#include "charting/drawing_tools/drawing_shape_fields.h"
#include "charting/view/chart_trading_layer.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/native_view_box.h"

namespace orvanta {

namespace {

using shape_fields::text_of;

using shape_fields::style_of;

// A number or numeric text.
std::optional<double> numeric(const Json& v) {
  if (v.is_number()) {
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

// Text size of a band: the first of the keys that is a non-zero number, 8
// when none is, at least 8.
double band_text_size(const Json& style, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = style.find(key);
    if (it == style.end()) continue;
    const std::optional<double> v = numeric(*it);
    if (v && *v != 0.0) return std::max(8.0, *v);
  }
  return 8.0;
}

bool flag_or_true(const Json& style, const char* key) {
  const auto it = style.find(key);
  return it == style.end() || it->is_null() || json_truthy(*it);
}

// Level values with their visibility out of a list of level records (an
// object with `value`, else `level`, and `visible`; or the value itself).
QList<std::pair<double, bool>> level_values(const Json& list) {
  QList<std::pair<double, bool>> out;
  if (!list.is_array()) return out;
  for (const Json& entry : list) {
    if (entry.is_object()) {
      auto raw = entry.find("value");
      if (raw == entry.end()) raw = entry.find("level");
      const std::optional<double> v = raw != entry.end() ? numeric(*raw) : std::nullopt;
      if (!v) continue;
      const auto vis = entry.find("visible");
      out.append({*v, vis == entry.end() || vis->is_null() || json_truthy(*vis)});
    } else if (const std::optional<double> v = numeric(entry)) {
      out.append({*v, true});
    }
  }
  return out;
}

QList<std::pair<double, bool>> fib_levels(const Json& style) {
  const auto list = style.find("fibLevels");
  QList<std::pair<double, bool>> levels = list != style.end() ? level_values(*list) : decltype(levels){};
  if (levels.isEmpty()) {
    for (double v : {0.0, 0.236, 0.382, 0.5, 0.618, 1.0}) levels.append({v, true});
  }
  return levels;
}

QList<std::pair<double, bool>> rr_targets(const Json& style) {
  const auto list = style.find("rrTpLevels");
  QList<std::pair<double, bool>> targets;
  if (list != style.end() && list->is_array() && !list->empty()) {
    targets = level_values(*list);
  } else {
    int count = 3;
    const auto tp = style.find("tpLevels");
    if (const auto v = tp != style.end() ? numeric(*tp) : std::nullopt; v && std::trunc(*v) != 0.0) {
      count = std::clamp(static_cast<int>(std::trunc(*v)), 1, 10);
    }
    for (int i = 1; i <= count; ++i) targets.append({double(i), true});
  }
  if (targets.isEmpty()) targets = {{1.0, true}, {2.0, true}, {3.0, true}};
  return targets;
}

// Distance to the edge of a rectangle grown by the margin: 0 inside, the
// nearer of the side and the top or bottom edge in the margin ring, none
// outside.
std::optional<double> rect_score(const QRectF& rect, QPointF p, double margin) {
  if (rect.isEmpty() || !rect.adjusted(-margin, -margin, margin, margin).contains(p)) return std::nullopt;
  if (rect.contains(p)) return 0.0;
  const double dx = std::min(std::abs(p.x() - rect.left()), std::abs(p.x() - rect.right()));
  const double dy = std::min(std::abs(p.y() - rect.top()), std::abs(p.y() - rect.bottom()));
  return std::min(dx, dy);
}

// A shape's `type` trimmed and lower-cased, without building a QString.
std::string kind_key(const Json& shape) {
  const auto it = shape.find("type");
  if (it == shape.end() || !it->is_string()) return {};
  const std::string& raw = it->get_ref<const std::string&>();
  std::size_t a = 0;
  std::size_t b = raw.size();
  while (a < b && std::isspace(static_cast<unsigned char>(raw[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(raw[b - 1]))) --b;
  std::string out = raw.substr(a, b - a);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The shape's id text as stored (nullptr when it has none).
const std::string* id_ref(const Json& shape) {
  const auto it = shape.find("id");
  return it != shape.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

bool is_handle_child_kind_passed_over(const QString& kind) {
  static const QSet<QString> kinds{"box", "ray", "ruler", "trend", "circle"};
  return kinds.contains(kind);
}

}  // namespace

// ---- rectangles ------------------------------------------------------------------

namespace {
// The band between two plot x and the lowest and highest of its prices,
// grown by its pads and cut to the data rectangle.
QRectF band_rect(const NativeChartView& view, double left_x, double right_x, double lo, double hi,
                 double right_label_pad, double vertical_pad, const QRectF& data) {
  const auto a = view._scene_pos_for_plot_point(left_x, hi);
  const auto b = view._scene_pos_for_plot_point(right_x, lo);
  if (!a || !b) return {};
  QRectF r = QRectF(*a, *b).normalized();
  if (!(r.width() > 0) || !(r.height() > 0)) return {};
  r.adjust(-4.0, -vertical_pad, right_label_pad, vertical_pad);
  if (!data.isEmpty()) r = r.intersected(data);
  return r.isEmpty() ? QRectF() : r;
}
}  // namespace

QRectF ChartDrawingTools::_level_band_scene_rect(double left_x, double right_x, const QList<double>& prices,
                                                 double right_label_pad, double vertical_pad) const {
  if (prices.isEmpty()) return {};
  const auto [lo, hi] = std::minmax_element(prices.begin(), prices.end());
  return band_rect(_view, left_x, right_x, *lo, *hi, right_label_pad, vertical_pad, _view._plot_data_scene_rect());
}

namespace {
using PlotPoints = std::tuple<double, double, double, double>;

// What a fib or rr band is made of in plot space: it depends on the shape,
// its plot points and the bar step only.
struct BandPlot {
  double left = 0.0;
  double right = 0.0;
  double lo = 0.0;
  double hi = 0.0;
  double right_pad = 0.0;
  double vertical_pad = 0.0;
};

BandPlot fib_band_plot(const NativeChartView& view, const Json& shape, const PlotPoints& pts) {
  const auto [x1, p1, x2, p2] = pts;
  BandPlot b;
  b.left = std::min(x1, x2);
  b.right = std::max(x1, x2);
  if (b.right == b.left) b.right = b.left + (view._plot_bar_step > 0 ? view._plot_bar_step : 1.0);
  const Json& style = style_of(shape);
  QList<double> prices;
  for (const auto& [value, visible] : fib_levels(style)) {
    if (visible) prices.append(p2 + (p1 - p2) * value);
  }
  if (prices.isEmpty()) prices = {p1, p2};
  const auto [lo, hi] = std::minmax_element(prices.begin(), prices.end());
  b.lo = *lo;
  b.hi = *hi;
  const double ts = band_text_size(style, {"fibTextSize"});
  b.right_pad = flag_or_true(style, "fibShowText") ? 16.0 + 4.0 * ts : 8.0;
  b.vertical_pad = 6.0 + 0.75 * ts;
  return b;
}

BandPlot rr_band_plot(const NativeChartView& view, const Json& shape, const PlotPoints& pts) {
  const auto [x1, entry, x2, stop] = pts;
  BandPlot b;
  b.left = std::min(x1, x2);
  b.right = std::max(x1, x2);
  if (b.right <= b.left) b.right = b.left + 3.0 * (view._plot_bar_step > 0 ? view._plot_bar_step : 1.0);
  const Json& style = style_of(shape);
  const double risk = std::abs(entry - stop);
  QList<double> prices;
  if (risk > 0) {
    const bool buy = stop < entry;
    prices = {stop, entry};
    for (const auto& [value, visible] : rr_targets(style)) {
      if (visible) prices.append(buy ? entry + value * risk : entry - value * risk);
    }
  } else {
    prices = {entry, stop};
  }
  const auto [lo, hi] = std::minmax_element(prices.begin(), prices.end());
  b.lo = *lo;
  b.hi = *hi;
  const double ts = band_text_size(style, {"rrTextSize", "fibTextSize"});
  b.right_pad = 16.0 + 3.5 * ts;
  b.vertical_pad = 6.0 + 0.75 * ts;
  return b;
}

QRectF band_rect(const NativeChartView& view, const BandPlot& b, const QRectF& data) {
  return band_rect(view, b.left, b.right, b.lo, b.hi, b.right_pad, b.vertical_pad, data);
}

QRectF fib_band(const NativeChartView& view, const Json& shape, const PlotPoints& pts) {
  return band_rect(view, fib_band_plot(view, shape, pts), view._plot_data_scene_rect());
}

QRectF rr_band(const NativeChartView& view, const Json& shape, const PlotPoints& pts) {
  return band_rect(view, rr_band_plot(view, shape, pts), view._plot_data_scene_rect());
}

// The union of a drawing's item rectangles.
QRectF items_rect(const DrawingRenderInfo& info) {
  QRectF out;
  QSet<const QGraphicsItem*> seen;
  QList<QGraphicsItem*> all = info.items;
  if (info.arrow_child) all.append(info.arrow_child);
  for (QGraphicsItem* item : all) {
    if (!item || seen.contains(item)) continue;
    seen.insert(item);
    const QRectF r = item->sceneBoundingRect().normalized();
    if (r.isEmpty()) continue;
    out = out.isNull() ? r : out.united(r);
  }
  return out;
}
}  // namespace

QRectF ChartDrawingTools::_fib_scene_rect(const Json& shape) const {
  return fib_band(_view, shape, _shape_plot_points(shape));
}

QRectF ChartDrawingTools::_rr_scene_rect(const Json& shape) const {
  return rr_band(_view, shape, _shape_plot_points(shape));
}

namespace {
// The band of a fib or rr drawing when it has one, else the union of the
// drawing's item rectangles.
QRectF scene_rect_of(const ChartDrawingTools& tools, const DrawingRenderInfo& info, const Json* shape) {
  if (shape && (info.type == QLatin1String("fib") || info.type == QLatin1String("rr"))) {
    const QRectF band = info.type == QLatin1String("fib") ? tools._fib_scene_rect(*shape) : tools._rr_scene_rect(*shape);
    if (band.isValid() && !band.isEmpty()) return band;
  }
  return items_rect(info);
}
}  // namespace

QRectF ChartDrawingTools::_drawing_scene_rect(const QString& shape_id) const {
  const auto it = _view._drawing_items.constFind(shape_id.trimmed());
  if (it == _view._drawing_items.cend()) return {};
  return scene_rect_of(*this, *it, _shape_by_id(shape_id.trimmed()));
}

// ---- focus anchor ----------------------------------------------------------------

std::optional<QPointF> ChartDrawingTools::_drawing_focus_anchor_scene_pos(const QString& shape_id,
                                                                          const Json& shape) const {
  const QString kind = text_of(shape, "type").toLower();
  auto plot_x = [this](double t) { return _view._plot_x_for_time(t, false); };
  auto num = [&shape](const char* key) { return json_number_or_zero(shape.contains(key) ? &shape[key] : nullptr); };
  std::optional<QPointF> anchor;
  bool centre_fallback = false;
  const auto range = _view._view_range();
  if (kind == QLatin1String("vline")) {
    centre_fallback = true;
    if (range && shape.contains("t")) {
      anchor = _view._scene_pos_for_plot_point(plot_x(num("t")), (range->y.lo + range->y.hi) / 2.0);
    }
  } else if (kind == QLatin1String("hline")) {
    if (range && shape.contains("p")) anchor = _view._scene_pos_for_plot_point(range->x.lo, num("p"));
  } else if (kind == QLatin1String("text")) {
    if (shape.contains("t") && shape.contains("p")) anchor = _view._scene_pos_for_plot_point(plot_x(num("t")), num("p"));
  } else if (kind == QLatin1String("pen") || kind == QLatin1String("path") || kind == QLatin1String("marker")) {
    const QList<QPointF> points = _shape_plot_points_list(shape);
    if (!points.isEmpty()) anchor = _view._scene_pos_for_plot_point(points.first().x(), points.first().y());
  } else if (!kind.isEmpty() && DRAWING_KINDS.contains(kind)) {
    if (shape.contains("t1") && shape.contains("p1")) {
      anchor = _view._scene_pos_for_plot_point(plot_x(num("t1")), num("p1"));
    }
  }
  if (anchor) return anchor;
  const QRectF rect = _drawing_scene_rect(shape_id);
  if (rect.isEmpty()) return std::nullopt;
  return centre_fallback ? rect.center() : rect.topLeft();
}

// ---- distances -------------------------------------------------------------------

double ChartDrawingTools::_scene_distance_to_segment(QPointF p, QPointF a, QPointF b, bool ray) {
  const QPointF d = b - a;
  const double len2 = d.x() * d.x() + d.y() * d.y();
  if (len2 <= 1e-9) return std::hypot(p.x() - a.x(), p.y() - a.y());
  double t = ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2;
  t = ray ? std::max(0.0, t) : std::clamp(t, 0.0, 1.0);
  const QPointF q = a + t * d;
  return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// What the proximity pass reads from each stored shape, in plot space, in
// payload order. It is worked out again when the payload's generation or any
// input of the time → x mapping and of the box / band rectangles changes.
struct ChartDrawingTools::ProximityShapes {
  enum class Kind : unsigned char { hline, vline, ray, band, segment, box, circle };
  struct Shape {
    Kind kind = Kind::segment;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;  // box / circle: left, top, right, bottom
    // Both bands: the kind the drawing's items were made as picks one. Each
    // is set when its parameters read without an error.
    std::optional<BandPlot> fib_band;
    std::optional<BandPlot> rr_band;
    QString id;  // trimmed
  };
  struct Key {
    quint64 payload_generation = 0;
    // A copy of the time index: while it is held, any write to the view's
    // index detaches it into a new buffer, so equal data pointers and sizes
    // mean equal times.
    QList<qint64> timestamps;
    double bar_step = 0.0;
    double timeframe_seconds = 0.0;
    double price_min_move = 0.0;
    std::optional<canvas::ViewRange> range;

    bool matches(const NativeChartView& v, const std::optional<canvas::ViewRange>& now) const {
      const auto same_range = [](const canvas::ViewRange& a, const canvas::ViewRange& b) {
        return a.x.lo == b.x.lo && a.x.hi == b.x.hi && a.y.lo == b.y.lo && a.y.hi == b.y.hi;
      };
      return payload_generation == v._drawings_payload_generation() &&
             timestamps.constData() == v._timestamps.constData() && timestamps.size() == v._timestamps.size() &&
             bar_step == v._plot_bar_step && timeframe_seconds == v._timeframe_seconds &&
             price_min_move == v._price_min_move && range.has_value() == now.has_value() &&
             (!range || same_range(*range, *now));
    }
  };
  Key key;
  std::vector<Shape> shapes;

  // Each shape's scene geometry for one plot -> scene transform and data
  // rectangle: the same mapping the pass made on every call, kept while both
  // are equal to the bit.
  struct SceneShape {
    std::optional<QPointF> a;  // hline: (0, price); vline: (x, mid price); else the first point
    std::optional<QPointF> b;  // the second point
    QRectF rect;               // box / circle: the normalised rectangle of a and b
    // Bands: the rectangle a point must lie clear of to skip the band (its
    // margin not yet added); none where that test cannot tell.
    std::optional<QRectF> fib_clear;
    std::optional<QRectF> rr_clear;
  };
  struct SceneKey {
    bool has_transform = false;
    std::uint64_t transform[9] = {};
    std::uint64_t data[4] = {};
    bool operator==(const SceneKey&) const = default;
  };
  mutable std::optional<SceneKey> scene_key;
  mutable std::vector<SceneShape> scene;
  template <class SceneOf>
  const std::vector<SceneShape>& scene_for(const std::optional<QTransform>& to_scene, const QRectF& data,
                                           SceneOf&& scene_of) const;

  // Each band's render entry, looked up once per change of the rendered
  // items: entries stay in place while the table's count stands.
  mutable quint64 band_infos_generation = 0;
  mutable std::vector<const DrawingRenderInfo*> band_infos;
  const std::vector<const DrawingRenderInfo*>& band_infos_for(const DrawingItemTable& table) const {
    if (band_infos.size() != shapes.size() || band_infos_generation != table.generation()) {
      band_infos.assign(shapes.size(), nullptr);
      for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (shapes[i].kind != Kind::band) continue;
        if (const auto it = table.constFind(shapes[i].id); it != table.cend()) band_infos[i] = &*it;
      }
      band_infos_generation = table.generation();
    }
    return band_infos;
  }
};

namespace {
// The rectangle a point must lie clear of, grown by the margin, to be clear
// of a band, when it is surely not empty (else the drawing's item rectangles
// stand in for it and the test cannot tell).
template <class SceneOf>
std::optional<QRectF> band_clear_rect(const BandPlot& b, const QRectF& data, SceneOf&& scene_of) {
  constexpr double tol = 1e-6;
  const auto a = scene_of(b.left, b.hi);
  const auto c = scene_of(b.right, b.lo);
  if (!a || !c) return std::nullopt;
  QRectF r = QRectF(*a, *c).normalized();
  if (!(r.width() > tol) || !(r.height() > tol)) return std::nullopt;
  r.adjust(-4.0, -b.vertical_pad, b.right_pad, b.vertical_pad);
  if (!data.isEmpty()) r = r.intersected(data);
  if (!(r.width() > tol) || !(r.height() > tol)) return std::nullopt;
  return r;
}
}  // namespace

template <class SceneOf>
const std::vector<ChartDrawingTools::ProximityShapes::SceneShape>& ChartDrawingTools::ProximityShapes::scene_for(
    const std::optional<QTransform>& to_scene, const QRectF& data, SceneOf&& scene_of) const {
  SceneKey k;
  if (to_scene) {
    const QTransform& t = *to_scene;
    const double m[9] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
    k.has_transform = true;
    for (int i = 0; i < 9; ++i) k.transform[i] = std::bit_cast<std::uint64_t>(m[i]);
  }
  const double d[4] = {data.x(), data.y(), data.width(), data.height()};
  for (int i = 0; i < 4; ++i) k.data[i] = std::bit_cast<std::uint64_t>(d[i]);
  if (scene_key && *scene_key == k && scene.size() == shapes.size()) return scene;
  scene.assign(shapes.size(), SceneShape{});
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const Shape& e = shapes[i];
    SceneShape& out = scene[i];
    switch (e.kind) {
      case Kind::hline:
        out.a = scene_of(0.0, e.y1);
        break;
      case Kind::vline:
        if (key.range) out.a = scene_of(e.x1, (key.range->y.lo + key.range->y.hi) / 2.0);
        break;
      case Kind::ray:
        out.a = scene_of(e.x1, e.y1);
        break;
      case Kind::band:
        if (e.fib_band) out.fib_clear = band_clear_rect(*e.fib_band, data, scene_of);
        if (e.rr_band) out.rr_clear = band_clear_rect(*e.rr_band, data, scene_of);
        [[fallthrough]];
      case Kind::segment:
        out.a = scene_of(e.x1, e.y1);
        out.b = scene_of(e.x2, e.y2);
        break;
      case Kind::box:
      case Kind::circle:
        out.a = scene_of(e.x1, e.y1);
        out.b = scene_of(e.x2, e.y2);
        if (out.a && out.b) out.rect = QRectF(*out.a, *out.b).normalized();
        break;
    }
  }
  scene_key = k;
  return scene;
}

const ChartDrawingTools::ProximityShapes& ChartDrawingTools::_proximity_shapes() const {
  const auto range = _view._view_range();
  if (_proximity_shapes_cache && _proximity_shapes_cache->key.matches(_view, range)) return *_proximity_shapes_cache;
  auto built = std::make_shared<ProximityShapes>();
  built->key = {_view._drawings_payload_generation(), _view._timestamps, _view._plot_bar_step,
                _view._timeframe_seconds, _view._price_min_move, range};
  using Kind = ProximityShapes::Kind;
  static const Json no_shapes = Json::array();
  const auto found = _view._drawings_payload().find("shapes");
  const Json& shapes = found != _view._drawings_payload().end() ? *found : no_shapes;
  if (shapes.is_array()) {
    const DrawingContext ctx = _drawing_context();
    built->shapes.reserve(shapes.size());
    for (const Json& shape : shapes) {
      if (!shape.is_object()) continue;
      const std::string* raw_id = id_ref(shape);
      if (!raw_id || blank(*raw_id)) continue;
      const std::string kind = kind_key(shape);
      ProximityShapes::Shape e;
      try {
        if (kind == "hline") {
          e.kind = Kind::hline;
          const auto it = shape.find("p");
          e.y1 = json_number_or_zero(it != shape.end() ? &*it : nullptr);
        } else if (kind == "vline") {
          e.kind = Kind::vline;
          e.x1 = ctx.plot_x_for_time(json_number_or_zero(shape.contains("t") ? &shape["t"] : nullptr));
        } else if (kind == "ray" || kind == "rr" || kind == "fib" || kind == "arrow" || kind == "ruler" ||
                   kind == "trend") {
          const PlotPoints pts = shape_plot_points(shape, ctx);
          std::tie(e.x1, e.y1, e.x2, e.y2) = pts;
          e.kind = kind == "ray" ? Kind::ray : Kind::segment;
          if (kind == "rr" || kind == "fib") {
            e.kind = Kind::band;
            // A band is read only where the drawing has items of its kind;
            // an error then drops the drawing from the pass, as it always did.
            try {
              e.fib_band = fib_band_plot(_view, shape, pts);
            } catch (...) {
            }
            try {
              e.rr_band = rr_band_plot(_view, shape, pts);
            } catch (...) {
            }
          }
        } else if (kind == "box" || kind == "circle") {
          e.kind = kind == "box" ? Kind::box : Kind::circle;
          const QRectF r = kind == "box" ? _box_display_plot_rect(shape) : _circle_display_plot_rect(shape);
          e.x1 = r.left();
          e.y1 = r.top();
          e.x2 = r.left() + r.width();
          e.y2 = r.top() + r.height();
        } else {
          continue;  // no other kind is matched by proximity
        }
      } catch (...) {
        continue;
      }
      e.id = QString::fromStdString(*raw_id).trimmed();
      built->shapes.push_back(std::move(e));
    }
  }
  _proximity_shapes_cache = std::move(built);
  return *_proximity_shapes_cache;
}

std::optional<QString> ChartDrawingTools::_drawing_id_by_proximity(QPointF p) const {
  const QRectF data = _view._plot_data_scene_rect();
  if (data.isEmpty() || p.x() < data.left() || p.x() > data.right() || p.y() < data.top() || p.y() > data.bottom()) {
    return std::nullopt;
  }
  const ProximityShapes& cached = _proximity_shapes();
  using Kind = ProximityShapes::Kind;
  const double margin = _drawing_hit_margin_px();
  double best = margin;
  // Plot to scene in one transform for the whole pass (the view box's own
  // mapping, taken once).
  std::optional<QTransform> to_scene;
  if (canvas::ViewBox* box = _view.view_box()) {
    if (const auto t = box->viewTransform()) to_scene = *t * box->sceneTransform();
  }
  auto scene_of = [&](double x, double y) -> std::optional<QPointF> {
    if (!to_scene || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const QPointF s = to_scene->map(QPointF(x, y));
    if (!std::isfinite(s.x()) || !std::isfinite(s.y())) return std::nullopt;
    return s;
  };
  // Cheap lower bounds of a distance skip the exact one where it could not
  // win; the slack covers rounding, so every shape that could still win is
  // measured exactly as before.
  auto widened = [](double d) { return d * (1.0 + 1e-9) + 1e-9; };
  auto beyond = [&](double lower_bound) { return lower_bound > widened(best); };
  // The gap between the point and the rectangle spanned by two points: no
  // point of the segment between them is nearer.
  auto box_gap = [&p](QPointF a, QPointF b) {
    const double gx = std::max({std::min(a.x(), b.x()) - p.x(), p.x() - std::max(a.x(), b.x()), 0.0});
    const double gy = std::max({std::min(a.y(), b.y()) - p.y(), p.y() - std::max(a.y(), b.y()), 0.0});
    return std::max(gx, gy);
  };
  // Whether the point lies clear of a band's rectangle grown by the margin:
  // only where that rectangle is surely not empty and the point is clear by
  // more than rounding.
  auto clear_of_band = [&](const std::optional<QRectF>& clear_rect) {
    constexpr double tol = 1e-6;
    if (!clear_rect) return false;
    const QRectF& r = *clear_rect;
    const double grow = margin + tol;
    return p.x() < r.left() - grow || p.x() > r.right() + grow || p.y() < r.top() - grow || p.y() > r.bottom() + grow;
  };
  const ProximityShapes::Shape* best_shape = nullptr;
  const std::vector<const DrawingRenderInfo*>& band_infos = cached.band_infos_for(_view._drawing_items);
  const std::vector<ProximityShapes::SceneShape>& scene = cached.scene_for(to_scene, data, scene_of);
  for (std::size_t index = 0; index < cached.shapes.size(); ++index) {
    const ProximityShapes::Shape& e = cached.shapes[index];
    const ProximityShapes::SceneShape& sc = scene[index];
    std::optional<double> dist;
    try {
      switch (e.kind) {
        case Kind::hline:
          if (sc.a) dist = std::abs(p.y() - sc.a->y());
          break;
        case Kind::vline:
          if (sc.a) dist = std::abs(p.x() - sc.a->x());
          break;
        case Kind::ray:
          if (const auto& a = sc.a) {
            // The ray runs right from its anchor: no nearer than the rows or
            // columns between.
            if (beyond(std::max(std::abs(p.y() - a->y()), a->x() - p.x()))) break;
            dist = _scene_distance_to_segment(p, *a, *a + QPointF(1.0, 0.0), true);
          }
          break;
        case Kind::band: {
          const DrawingRenderInfo* info = band_infos[index];
          QRectF rect;
          bool clear = false;  // surely outside the band and its margin
          if (info) {
            const bool fib = info->type == QLatin1String("fib");
            if (fib || info->type == QLatin1String("rr")) {
              const std::optional<BandPlot>& band = fib ? e.fib_band : e.rr_band;
              if (!band) break;
              clear = clear_of_band(fib ? sc.fib_clear : sc.rr_clear);
              if (!clear) rect = band_rect(_view, *band, data);
            }
            if (!clear && (!rect.isValid() || rect.isEmpty())) rect = items_rect(*info);
          }
          if (!clear && !rect.isEmpty() && rect.adjusted(-margin, -margin, margin, margin).contains(p)) {
            dist = rect_score(rect, p, margin);
          } else if (sc.a && sc.b && !beyond(box_gap(*sc.a, *sc.b))) {
            dist = _scene_distance_to_segment(p, *sc.a, *sc.b);
          }
          break;
        }
        case Kind::segment:
          if (sc.a && sc.b && !beyond(box_gap(*sc.a, *sc.b))) dist = _scene_distance_to_segment(p, *sc.a, *sc.b);
          break;
        case Kind::box:
        case Kind::circle: {
          if (!sc.a || !sc.b) break;
          const QRectF& sr = sc.rect;
          if (e.kind == Kind::box) {
            dist = rect_score(sr, p, margin);
          } else {
            const QPointF c = sr.center();
            const double rx = std::max(sr.width() / 2.0, 1e-6);
            const double ry = std::max(sr.height() / 2.0, 1e-6);
            const double dx = p.x() - c.x();
            const double dy = p.y() - c.y();
            // Outside the grown ellipse's bounding box neither test can pass.
            if (std::abs(dx) > widened(rx + margin) || std::abs(dy) > widened(ry + margin)) break;
            const double inner = std::hypot(dx / rx, dy / ry);
            const double outer = std::hypot(dx / (rx + margin), dy / (ry + margin));
            if (inner <= 1.0) {
              dist = 0.0;
            } else if (outer <= 1.0) {
              // Ring score: how far past the ellipse, in pixels of its larger axis.
              dist = std::clamp((inner - 1.0) * std::max(rx, ry), 0.0, margin);
            }
          }
          break;
        }
      }
    } catch (...) {
      dist.reset();
    }
    if (dist && std::isfinite(*dist) && *dist <= best) {
      best = *dist;
      best_shape = &e;
    }
  }
  if (!best_shape) return std::nullopt;
  return best_shape->id;
}

// ---- the drawing under a point ---------------------------------------------------

// Which drawing owns each rendered item: every item and arrow head, and the
// roots alone. Built in the table's order, so where an item sits in two
// entries the later one owns it, as a scan of the table finds it.
struct ChartDrawingTools::ItemOwners {
  struct Owner {
    QString id;
    bool passed_over = false;    // box, ray, ruler, trend, circle: only their children answer
    bool band_or_arrow = false;  // rr, fib, arrow
  };
  quint64 generation = 0;
  QHash<const QGraphicsItem*, Owner> items;
  QHash<const QGraphicsItem*, Owner> roots;
};

const ChartDrawingTools::ItemOwners& ChartDrawingTools::_item_owners() const {
  const quint64 generation = _view._drawing_items.generation();
  if (_item_owners_cache && _item_owners_cache->generation == generation) return *_item_owners_cache;
  auto built = std::make_shared<ItemOwners>();
  built->generation = generation;
  for (auto it = _view._drawing_items.cbegin(); it != _view._drawing_items.cend(); ++it) {
    const ItemOwners::Owner o{it.key(), is_handle_child_kind_passed_over(it->type),
                              it->type == QLatin1String("rr") || it->type == QLatin1String("fib") ||
                                  it->type == QLatin1String("arrow")};
    if (it->item) built->roots.insert(it->item, o);
    for (QGraphicsItem* item : it->items) {
      if (item) built->items.insert(item, o);
    }
    if (it->arrow_child) built->items.insert(it->arrow_child, o);
  }
  _item_owners_cache = std::move(built);
  return *_item_owners_cache;
}

namespace {
using Owner = ChartDrawingTools::ItemOwners::Owner;
using OwnerMap = QHash<const QGraphicsItem*, Owner>;

// The drawing a hit item answers for: itself when it owns the hit, else the
// nearest drawing item above it.
const Owner* answer_of(const OwnerMap& items, const QGraphicsItem* hit) {
  for (const QGraphicsItem* cur = hit; cur; cur = cur->parentItem()) {
    if (const auto o = items.constFind(cur); o != items.cend() && !o->passed_over) return &*o;
    if (const QGraphicsItem* parent = cur->parentItem()) {
      if (const auto o = items.constFind(parent); o != items.cend()) return &*o;
    }
  }
  return nullptr;
}

// Whether a press on a hit item moves a drawing: a movable root that takes
// the press itself, or one above the item.
template <class Movable>
bool moves_a_drawing(const OwnerMap& roots, const QGraphicsItem* hit, Movable&& movable) {
  for (const QGraphicsItem* cur = hit; cur; cur = cur->parentItem()) {
    if (const auto r = roots.constFind(cur);
        r != roots.cend() && !r->passed_over && !r->band_or_arrow && movable(r->id)) {
      return true;
    }
    if (const QGraphicsItem* parent = cur->parentItem()) {
      if (const auto r = roots.constFind(parent); r != roots.cend() && movable(r->id)) return true;
    }
  }
  return false;
}

// Whether QGraphicsScene::items(point, Qt::IntersectsItemShape) lists an
// item, item by item, with the scene's own tests: every ancestor visible,
// every ancestor that clips its children hit itself, the bounding rectangle
// against a 1x1 rectangle at the point, then the shape. Where its answer
// needs more of the scene's state (opacity, window frames) it gives none and the
// caller asks the scene.
class PointProbe {
 public:
  explicit PointProbe(QPointF p) : p_(p) {}

  std::optional<bool> lists(const QGraphicsItem* item) {
    if (!item->isVisible()) return false;
    if (item->opacity() != 1.0) return std::nullopt;
    const QGraphicsItem* parent = item->parentItem();
    bool untransformable = item->flags() & QGraphicsItem::ItemIgnoresTransformations;
    if (parent) {
      // Most items share their parent: its chain is judged once per point.
      if (parent != chain_parent_) {
        chain_parent_ = parent;
        chain_ = chain_above(parent, chain_untransformable_);
      }
      if (!chain_ || !*chain_) return chain_;
      untransformable = untransformable || chain_untransformable_;
    }
    return self_hit(item, untransformable);
  }

 private:
  // The part of the verdict that the parent and its ancestors give: all
  // visible, none transparent, every one that clips its children hit.
  std::optional<bool> chain_above(const QGraphicsItem* parent, bool& untransformable) {
    untransformable = false;
    for (const QGraphicsItem* a = parent; a; a = a->parentItem()) {
      untransformable = untransformable || (a->flags() & QGraphicsItem::ItemIgnoresTransformations);
    }
    for (const QGraphicsItem* a = parent; a; a = a->parentItem()) {
      if (!a->isVisible()) return false;
      if (a->opacity() != 1.0) return std::nullopt;
      if (a->flags() & (QGraphicsItem::ItemClipsChildrenToShape | QGraphicsItem::ItemContainsChildrenInShape)) {
        const std::optional<bool> hit = clipper_hit(a);
        if (!hit || !*hit) return hit;
      }
    }
    return true;
  }

  std::optional<bool> clipper_hit(const QGraphicsItem* a) {
    for (const auto& [item, hit] : clippers_) {
      if (item == a) return hit;
    }
    bool untransformable = false;
    for (const QGraphicsItem* cur = a; cur; cur = cur->parentItem()) {
      untransformable = untransformable || (cur->flags() & QGraphicsItem::ItemIgnoresTransformations);
    }
    const std::optional<bool> hit = self_hit(a, untransformable);
    if (hit) clippers_.emplace_back(a, *hit);
    return hit;
  }

  std::optional<bool> self_hit(const QGraphicsItem* item, bool untransformable) const {
    QRectF brect = item->boundingRect();
    if (!brect.width()) brect.adjust(qreal(-0.00001), 0, qreal(0.00001), 0);
    if (!brect.height()) brect.adjust(0, qreal(-0.00001), 0, qreal(0.00001));
    if (untransformable) {
      // The scene also tries a window's frame here.
      if (item->isWindow()) return std::nullopt;
      const QTransform device;
      const QTransform t = item->deviceTransform(device);
      const QPointF local = (device * t.inverted()).map(p_);
      if (!brect.contains(local)) return false;
      QPainterPath pixel;
      pixel.addRect(QRectF(local, QSizeF(1, 1)));
      return item->collidesWithPath(pixel, Qt::IntersectsItemShape);
    }
    const QTransform st = item->sceneTransform();
    const bool translate_only = st.type() <= QTransform::TxTranslate;
    const QRectF scene_rect = translate_only ? brect.translated(st.dx(), st.dy()) : st.mapRect(brect);
    if (!scene_rect.intersects(QRectF(p_, QSizeF(1, 1)))) return false;
    const QPointF local = translate_only ? QPointF(p_.x() - st.dx(), p_.y() - st.dy()) : st.inverted().map(p_);
    return item->contains(local);
  }

  QPointF p_;
  std::vector<std::pair<const QGraphicsItem*, bool>> clippers_;
  const QGraphicsItem* chain_parent_ = nullptr;
  std::optional<bool> chain_;
  bool chain_untransformable_ = false;
};

// Visits every item the scene lists at the point that some drawing item could
// answer for: the owned items that `self` admits, owned items below another
// owned item, and every item below an owned item. `visit(item)` returns true
// to stop. False when the probe could not tell for some item.
template <class Self, class Visit>
bool visit_owned_hits(const QGraphicsScene* scene, const OwnerMap& owned, PointProbe& probe, Self&& self, Visit&& visit,
                      bool& stopped) {
  stopped = false;
  // One-entry memo: most owned items share their parent.
  const QGraphicsItem* memo_parent = nullptr;
  bool memo_owned_above = false;
  auto owned_above = [&](const QGraphicsItem* item) {
    const QGraphicsItem* parent = item->parentItem();
    if (!parent) return false;
    if (parent == memo_parent) return memo_owned_above;
    bool found = false;
    for (const QGraphicsItem* a = parent; a && !found; a = a->parentItem()) found = owned.contains(a);
    memo_parent = parent;
    memo_owned_above = found;
    return found;
  };
  auto test = [&](const QGraphicsItem* item) -> std::optional<bool> {
    const std::optional<bool> hit = probe.lists(item);
    if (!hit) return std::nullopt;
    return *hit && visit(item);
  };
  // Below an owned item, down to the next owned ones (they start their own walk).
  std::vector<const QGraphicsItem*> stack;
  for (auto it = owned.cbegin(); it != owned.cend(); ++it) {
    const QGraphicsItem* item = it.key();
    if (item->scene() != scene || !item->isVisible()) continue;  // and all below it
    if (self(*it) || owned_above(item)) {
      const std::optional<bool> r = test(item);
      if (!r) return false;
      if (*r) return stopped = true;
    }
    stack.clear();
    stack.push_back(item);
    while (!stack.empty()) {
      const QGraphicsItem* node = stack.back();
      stack.pop_back();
      const QList<QGraphicsItem*> children = node->childItems();
      for (const QGraphicsItem* child : children) {
        if (!child->isVisible() || owned.contains(child)) continue;
        const std::optional<bool> r = test(child);
        if (!r) return false;
        if (*r) return stopped = true;
        stack.push_back(child);
      }
    }
  }
  return true;
}
}  // namespace

std::optional<QString> ChartDrawingTools::_drawing_id_at_scene_pos(QPointF scene_pos) const {
  // The proximity match has no effects, so it is worked out only when the
  // walk leaves the answer to it.
  auto near = [&] { return _drawing_id_by_proximity(scene_pos); };
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->scene() : nullptr;
  if (!scene) return near();
  // The front-most listed item that answers for a drawing decides. The
  // stacking of top-level items of equal z is the scene's insertion order,
  // which only the scene's own walk knows.
  const ItemOwners& owners = _item_owners();
  for (QGraphicsItem* hit : scene->items(scene_pos, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
    if (const Owner* o = answer_of(owners.items, hit)) return o->id;
  }
  return near();
}

bool ChartDrawingTools::_scene_hits_movable_drawing(QPointF scene_pos) const {
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->scene() : nullptr;
  if (!scene) return false;
  // A press moves drawings that are neither locked nor auto risk/reward. The
  // answer depends on the stored shape only, so it is kept per generation.
  const quint64 generation = _view._drawings_payload_generation();
  if (!_movable_by_id_cache || _movable_by_id_cache->first != generation) {
    _movable_by_id_cache.emplace(generation, QHash<QString, bool>());
  }
  QHash<QString, bool>& known = _movable_by_id_cache->second;
  auto movable = [this, &known](const QString& id) {
    if (const auto it = known.constFind(id); it != known.cend()) return *it;
    const Json* shape = _shape_by_id(id);
    bool out = false;
    if (shape) {
      const auto locked = shape->find("locked");
      out = !(locked != shape->end() && json_truthy(*locked)) && !_is_auto_rr_shape(*shape);
    }
    known.insert(id, out);
    return out;
  };
  auto by_proximity = [&] {
    const std::optional<QString> id = _drawing_id_by_proximity(scene_pos);
    return id && movable(*id);
  };
  const ItemOwners& owners = _item_owners();
  // Any listed item that moves a drawing settles it, whatever the stacking.
  PointProbe probe(scene_pos);
  bool stopped = false;
  const bool told = visit_owned_hits(
      scene, owners.roots, probe, [](const Owner& o) { return !o.passed_over && !o.band_or_arrow; },
      [&](const QGraphicsItem* hit) { return moves_a_drawing(owners.roots, hit, movable); }, stopped);
  if (told) return stopped || by_proximity();
  for (QGraphicsItem* hit : scene->items(scene_pos, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
    if (moves_a_drawing(owners.roots, hit, movable)) return true;
  }
  return by_proximity();
}

// ---- focus UI --------------------------------------------------------------------

bool ChartDrawingTools::_scene_hits_focus_ui(QPointF scene_pos) const {
  const std::optional<QPoint> local = _view._panel_local_pos_for_scene_point(scene_pos);
  if (!local) return false;
  auto hits = [&](const QWidget* w) { return w && w->isVisible() && w->geometry().contains(*local); };
  return hits(_view._drawing_properties_panel) || hits(_view._drawing_lock_badge.made());
}

}  // namespace orvanta
