// Scene geometry of rendered drawings and the hit tests built on it: scene
// rectangles, focus anchors, the nearest drawing within the hit margin and
// the drawing under a pointer position.

#include <cmath>

#include <QGraphicsScene>
#include <QLabel>

#include "charting/canvas/plot_canvas.h"
#include "charting/native/chart_drawing_tools.h"
#include "charting/native/chart_trading_tools.h"
#include "charting/native/drawing_properties_panel.h"
#include "charting/native/native_chart_view.h"

namespace orvanta {

namespace {

// A missing key, a value that is not text and a non-object all give an empty string. The proximity
// search relies on this to pass over shapes without a text id.
QString text_of(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
}

// The result refers either into `shape`, which must outlive it, or to the static empty object, so
// callers can look up keys without a check.
const Json& style_of(const Json& shape) {
  static const Json empty = Json::object();
  const auto it = shape.find("style");
  return it != shape.end() && it->is_object() ? *it : empty;
}

// A number or numeric text.
std::optional<double> numeric(const Json& v) {
  // Text is trimmed before parsing, so " 12.5 " gives 12.5. Infinite and NaN values are refused in
  // both forms, which keeps them out of the price arithmetic below.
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
    // The first non-zero number ends the search even when it is small: a first key of 5 gives 8
    // and the second key is not read, while a first key of 0 passes on to the second.
    if (v && *v != 0.0) return std::max(8.0, *v);
  }
  return 8.0;
}

// Missing and null both count as on; only a present value that is falsy switches the flag off.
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
      // `value` wins whenever the key is present. If it holds no number the record is dropped, and
      // `level` is not tried in its place.
      const Json& raw = entry.contains("value") ? entry["value"] : entry.value("level", Json());
      const std::optional<double> v = numeric(raw);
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
  QList<std::pair<double, bool>> levels = level_values(style.value("fibLevels", Json()));
  // The defaults step in only when no level could be read. A list whose levels are all hidden is
  // not empty and stays as it is.
  if (levels.isEmpty()) {
    for (double v : {0.0, 0.236, 0.382, 0.5, 0.618, 1.0}) levels.append({v, true});
  }
  return levels;
}

QList<std::pair<double, bool>> rr_targets(const Json& style) {
  const Json list = style.value("rrTpLevels", Json());
  QList<std::pair<double, bool>> targets;
  if (list.is_array() && !list.empty()) {
    targets = level_values(list);
  } else {
    int count = 3;
    // The count is truncated, then clamped to 1..10: 2.9 gives targets 1 and 2, -4 gives one
    // target and 25 gives ten. A value that truncates to 0, such as 0.5, leaves the default of
    // three.
    if (const auto v = numeric(style.value("tpLevels", Json())); v && std::trunc(*v) != 0.0) {
      count = std::clamp(static_cast<int>(std::trunc(*v)), 1, 10);
    }
    for (int i = 1; i <= count; ++i) targets.append({double(i), true});
  }
  // Reached when a list was given but none of its entries held a number.
  if (targets.isEmpty()) targets = {{1.0, true}, {2.0, true}, {3.0, true}};
  return targets;
}

// Distance to the edge of a rectangle grown by the margin: 0 inside, the
// nearer of the side and the top or bottom edge in the margin ring, none
// outside.
std::optional<double> rect_score(const QRectF& rect, QPointF p, double margin) {
  // For a rectangle of 100 x 50 at the origin and margin 8, the point (105, 20) scores 5 and (105,
  // 48) scores 2. A point in the ring lies within the margin of at least one side, so a score
  // never exceeds the margin.
  if (rect.isEmpty() || !rect.adjusted(-margin, -margin, margin, margin).contains(p)) return std::nullopt;
  if (rect.contains(p)) return 0.0;
  const double dx = std::min(std::abs(p.x() - rect.left()), std::abs(p.x() - rect.right()));
  const double dy = std::min(std::abs(p.y() - rect.top()), std::abs(p.y() - rect.bottom()));
  return std::min(dx, dy);
}

// For these kinds a hit on the drawing's own item does not settle the two item walks below, while
// a hit on a child of it does. If no other item settles the walk, the proximity test decides.
bool is_handle_child_kind_passed_over(const QString& kind) {
  static const QSet<QString> kinds{"box", "ray", "ruler", "trend", "circle"};
  return kinds.contains(kind);
}

}  // namespace

// ---- rectangles ------------------------------------------------------------------

QRectF ChartDrawingTools::_level_band_scene_rect(double left_x, double right_x, const QList<double>& prices,
                                                 double right_label_pad, double vertical_pad) const {
  if (prices.isEmpty()) return {};
  const auto [lo, hi] = std::minmax_element(prices.begin(), prices.end());
  // The highest price goes with the left edge and the lowest with the right edge, giving two
  // opposite corners; normalized() then orders them whichever way the scene's y axis runs.
  const auto a = _view._scene_pos_for_plot_point(left_x, *hi);
  const auto b = _view._scene_pos_for_plot_point(right_x, *lo);
  if (!a || !b) return {};
  QRectF r = QRectF(*a, *b).normalized();
  // Equal prices give no height and so no band. Written as !(x > 0), the test also rejects NaN.
  if (!(r.width() > 0) || !(r.height() > 0)) return {};
  r.adjust(-4.0, -vertical_pad, right_label_pad, vertical_pad);
  const QRectF data = _view._plot_data_scene_rect();
  // Clipping comes after the padding, so labels cannot stretch the band past the data area, and a
  // band scrolled out of view comes back as a null rectangle.
  if (!data.isEmpty()) r = r.intersected(data);
  return r.isEmpty() ? QRectF() : r;
}

QRectF ChartDrawingTools::_fib_scene_rect(const Json& shape) const {
  const auto [x1, p1, x2, p2] = _shape_plot_points(shape);
  const double left = std::min(x1, x2);
  double right = std::max(x1, x2);
  // Two points at the same x would give a band without width, which _level_band_scene_rect
  // rejects, so it is widened by one bar step, or by 1 when no step is known.
  if (right == left) right = left + (_view._plot_bar_step > 0 ? _view._plot_bar_step : 1.0);
  const Json& style = style_of(shape);
  QList<double> prices;
  for (const auto& [value, visible] : fib_levels(style)) {
    // Level 0 lies on the second point and level 1 on the first: with p1 = 100 and p2 = 200, level
    // 0.236 is at 176.4.
    if (visible) prices.append(p2 + (p1 - p2) * value);
  }
  // With each level hidden, the band still covers the two anchor prices.
  if (prices.isEmpty()) prices = {p1, p2};
  const double ts = band_text_size(style, {"fibTextSize"});
  // Text size 8 reserves 48 px on the right for labels, or 8 px when the text is off; the vertical
  // pad is then 12 px.
  const double right_pad = flag_or_true(style, "fibShowText") ? 16.0 + 4.0 * ts : 8.0;
  return _level_band_scene_rect(left, right, prices, right_pad, 6.0 + 0.75 * ts);
}

QRectF ChartDrawingTools::_rr_scene_rect(const Json& shape) const {
  const auto [x1, entry, x2, stop] = _shape_plot_points(shape);
  const double start = std::min(x1, x2);
  double end = std::max(x1, x2);
  if (end <= start) end = start + 3.0 * (_view._plot_bar_step > 0 ? _view._plot_bar_step : 1.0);
  const Json& style = style_of(shape);
  const double risk = std::abs(entry - stop);
  QList<double> prices;
  if (risk > 0) {
    // A stop below the entry means a buy. Entry 100 and stop 95 make a risk of 5, so targets 1, 2
    // and 3 lie at 105, 110 and 115; with the stop at 105 they lie at 95, 90 and 85.
    const bool buy = stop < entry;
    prices = {stop, entry};
    for (const auto& [value, visible] : rr_targets(style)) {
      if (visible) prices.append(buy ? entry + value * risk : entry - value * risk);
    }
  } else {
    // Without risk both prices are equal, the band has no height, and _drawing_scene_rect goes on
    // to the rendered items.
    prices = {entry, stop};
  }
  const double ts = band_text_size(style, {"rrTextSize", "fibTextSize"});
  return _level_band_scene_rect(start, end, prices, 16.0 + 3.5 * ts, 6.0 + 0.75 * ts);
}

QRectF ChartDrawingTools::_drawing_scene_rect(const QString& shape_id) const {
  const auto it = _view._drawing_items.constFind(shape_id.trimmed());
  if (it == _view._drawing_items.cend()) return {};
  if (it->type == QLatin1String("fib") || it->type == QLatin1String("rr")) {
    // These two kinds are measured from the shape's own prices and label padding. The union of
    // item rectangles below serves them only when the shape is not found or its band is empty.
    if (const Json* shape = _shape_by_id(shape_id.trimmed())) {
      const QRectF band = it->type == QLatin1String("fib") ? _fib_scene_rect(*shape) : _rr_scene_rect(*shape);
      if (band.isValid() && !band.isEmpty()) return band;
    }
  }
  QRectF out;
  QSet<const QGraphicsItem*> seen;
  // A copy, so that adding the arrow child leaves the view's own item list unchanged.
  QList<QGraphicsItem*> all = it->items;
  if (it->arrow_child) all.append(it->arrow_child);
  for (QGraphicsItem* item : all) {
    if (!item || seen.contains(item)) continue;
    seen.insert(item);
    const QRectF r = item->sceneBoundingRect().normalized();
    // An item without area adds nothing to the union, so a drawing made up only of such items
    // gives a null rectangle.
    if (r.isEmpty()) continue;
    out = out.isNull() ? r : out.united(r);
  }
  return out;
}

// ---- focus anchor ----------------------------------------------------------------

std::optional<QPointF> ChartDrawingTools::_drawing_focus_anchor_scene_pos(const QString& shape_id,
                                                                          const Json& shape) const {
  const QString kind = text_of(shape, "type").toLower();
  auto plot_x = [this](double t) { return _view._plot_x_for_time(t, false); };
  // A missing member reads as 0, which is a real coordinate; the branches below therefore check
  // contains() before they use it.
  auto num = [&shape](const char* key) { return json_number_or_zero(shape.contains(key) ? &shape[key] : nullptr); };
  std::optional<QPointF> anchor;
  bool centre_fallback = false;
  const auto range = _view._view_range();
  if (kind == QLatin1String("vline")) {
    centre_fallback = true;
    if (range && shape.contains("t")) {
      // A vertical line has no price of its own, so it is anchored halfway up the visible range;
      // its fallback is likewise the centre of the rectangle, not the corner.
      anchor = _view._scene_pos_for_plot_point(plot_x(num("t")), (range->y.lo + range->y.hi) / 2.0);
    }
  } else if (kind == QLatin1String("hline")) {
    // Anchored at the left edge of the visible range, since the line has a price but no time.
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
  // Still empty when a coordinate is missing or the point has no scene position; the drawn
  // rectangle then supplies the anchor, if there is one.
  if (anchor) return anchor;
  const QRectF rect = _drawing_scene_rect(shape_id);
  if (rect.isEmpty()) return std::nullopt;
  return centre_fallback ? rect.center() : rect.topLeft();
}

// ---- distances -------------------------------------------------------------------

double ChartDrawingTools::_scene_distance_to_segment(QPointF p, QPointF a, QPointF b, bool ray) {
  const QPointF d = b - a;
  const double len2 = d.x() * d.x() + d.y() * d.y();
  // A segment shorter than this counts as a point, which also keeps the division below away from
  // zero.
  if (len2 <= 1e-9) return std::hypot(p.x() - a.x(), p.y() - a.y());
  double t = ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2;
  // From a = (0, 0) to b = (10, 0), the point (14, 3) projects to t = 1.4. A segment clamps that
  // to 1 and gives distance 5; a ray keeps it and gives 3.
  t = ray ? std::max(0.0, t) : std::clamp(t, 0.0, 1.0);
  const QPointF q = a + t * d;
  return std::hypot(p.x() - q.x(), p.y() - q.y());
}

std::optional<QString> ChartDrawingTools::_drawing_id_by_proximity(QPointF p) const {
  const QRectF data = _view._plot_data_scene_rect();
  // A pointer outside the data area matches nothing, even if a drawing near the border would be
  // within the margin.
  if (data.isEmpty() || p.x() < data.left() || p.x() > data.right() || p.y() < data.top() || p.y() > data.bottom()) {
    return std::nullopt;
  }
  // Both arms yield a temporary that the const reference keeps alive, so the loop walks a copy of
  // the shape list.
  const Json& shapes = _view._drawings_payload.contains("shapes") ? _view._drawings_payload["shapes"] : Json();
  if (!shapes.is_array()) return std::nullopt;
  const double margin = _drawing_hit_margin_px();
  const DrawingContext ctx = _drawing_context();
  const auto range = _view._view_range();
  double best = margin;
  std::optional<QString> best_id;
  auto scene_of = [this](double x, double y) { return _view._scene_pos_for_plot_point(x, y); };
  for (const Json& shape : shapes) {
    if (!shape.is_object()) continue;
    const QString id = text_of(shape, "id");
    if (id.isEmpty()) continue;
    const QString kind = text_of(shape, "type").toLower();
    // Stays empty for kinds without a branch below, such as text and pen; _drawing_id_at_scene_pos
    // can find those only through their scene items.
    std::optional<double> dist;
    try {
      if (kind == QLatin1String("hline")) {
        if (const auto y = _view._scene_y_for_price(json_number_or_zero(shape.contains("p") ? &shape["p"] : nullptr))) {
          dist = std::abs(p.y() - *y);
        }
      } else if (kind == QLatin1String("vline")) {
        if (range) {
          const double x = ctx.plot_x_for_time(json_number_or_zero(shape.contains("t") ? &shape["t"] : nullptr));
          // Only the x of the mapped point counts; the middle of the visible range merely supplies
          // a price that can be mapped.
          if (const auto s = scene_of(x, (range->y.lo + range->y.hi) / 2.0)) dist = std::abs(p.x() - s->x());
        }
      } else if (kind == QLatin1String("ray")) {
        const auto [x1, y1, x2, y2] = shape_plot_points(shape, ctx);
        // The ray runs level to the right from its first point: one pixel added to x gives the
        // direction, and the second point is not used.
        if (const auto a = scene_of(x1, y1)) dist = _scene_distance_to_segment(p, *a, *a + QPointF(1.0, 0.0), true);
      } else if (kind == QLatin1String("rr") || kind == QLatin1String("fib")) {
        const QRectF rect = _drawing_scene_rect(id);
        if (!rect.isEmpty() && rect.adjusted(-margin, -margin, margin, margin).contains(p)) {
          dist = rect_score(rect, p, margin);
        } else {
          // Outside the band, or without one, the straight line between the two anchor points can
          // still be within reach.
          const auto [x1, y1, x2, y2] = shape_plot_points(shape, ctx);
          const auto a = scene_of(x1, y1);
          const auto b = scene_of(x2, y2);
          if (a && b) dist = _scene_distance_to_segment(p, *a, *b);
        }
      } else if (kind == QLatin1String("arrow") || kind == QLatin1String("ruler") || kind == QLatin1String("trend")) {
        const auto [x1, y1, x2, y2] = shape_plot_points(shape, ctx);
        const auto a = scene_of(x1, y1);
        const auto b = scene_of(x2, y2);
        if (a && b) dist = _scene_distance_to_segment(p, *a, *b);
      } else if (kind == QLatin1String("box") || kind == QLatin1String("circle")) {
        const QRectF r = kind == QLatin1String("box") ? _box_display_plot_rect(shape) : _circle_display_plot_rect(shape);
        const auto a = scene_of(r.left(), r.top());
        const auto b = scene_of(r.left() + r.width(), r.top() + r.height());
        if (a && b) {
          const QRectF sr = QRectF(*a, *b).normalized();
          if (kind == QLatin1String("box")) {
            dist = rect_score(sr, p, margin);
          } else {
            const QPointF c = sr.center();
            // The floor keeps a flattened ellipse from dividing by zero below.
            const double rx = std::max(sr.width() / 2.0, 1e-6);
            const double ry = std::max(sr.height() / 2.0, 1e-6);
            const double dx = p.x() - c.x();
            const double dy = p.y() - c.y();
            // With radii 100 and 50 and margin 8, a point 104 px right of the centre has inner
            // 1.04 and outer about 0.96, so it lies in the ring and scores (1.04 - 1) x 100 = 4.
            const double inner = std::hypot(dx / rx, dy / ry);
            const double outer = std::hypot(dx / (rx + margin), dy / (ry + margin));
            if (inner <= 1.0) {
              dist = 0.0;
            } else if (outer <= 1.0) {
              // Ring score: how far past the ellipse, in pixels of its larger axis.
              dist = std::clamp((inner - 1.0) * std::max(rx, ry), 0.0, margin);
            }
          }
        }
      }
    } catch (...) {
      // A shape whose values cannot be read is passed over, and the search goes on with the next
      // one.
      dist.reset();
    }
    // A distance equal to the margin still counts. On a tie the later shape in the list wins:
    // where two boxes overlap, both score 0 inside and the later one is chosen.
    if (dist && std::isfinite(*dist) && *dist <= best) {
      best = *dist;
      best_id = id;
    }
  }
  return best_id;
}

// ---- the drawing under a point ---------------------------------------------------

std::optional<QString> ChartDrawingTools::_drawing_id_at_scene_pos(QPointF scene_pos) const {
  // Worked out first but used last: an item hit that settles the walk below wins over a nearer
  // drawing found by distance.
  const std::optional<QString> near = _drawing_id_by_proximity(scene_pos);
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->scene() : nullptr;
  if (!scene) return near;
  // The item -> drawing tables of this walk.
  QHash<const QGraphicsItem*, QString> owner;
  for (auto it = _view._drawing_items.cbegin(); it != _view._drawing_items.cend(); ++it) {
    for (QGraphicsItem* item : it->items) {
      if (item) owner.insert(item, it.key());
    }
    if (it->arrow_child) owner.insert(it->arrow_child, it.key());
  }
  // Topmost item first, so the drawing on top is the one returned where several overlap.
  const QList<QGraphicsItem*> hits = scene->items(scene_pos, Qt::IntersectsItemShape, Qt::DescendingOrder);
  for (QGraphicsItem* hit : hits) {
    // Climbing the parents lets a hit on a nested part count for the drawing that owns it.
    for (QGraphicsItem* cur = hit; cur; cur = cur->parentItem()) {
      if (const auto o = owner.constFind(cur); o != owner.cend()) {
        const QString kind = _view._drawing_items.value(*o).type;
        if (kind == QLatin1String("rr") || kind == QLatin1String("fib") || kind == QLatin1String("arrow")) return *o;
        if (!is_handle_child_kind_passed_over(kind)) return *o;
      }
      if (QGraphicsItem* parent = cur->parentItem()) {
        // Looks one level up without the kind test: a child of a box returns the box, though a hit
        // on the box's own item was passed over above.
        if (const auto o = owner.constFind(parent); o != owner.cend()) return *o;
      }
    }
  }
  return near;
}

bool ChartDrawingTools::_scene_hits_movable_drawing(QPointF scene_pos) const {
  canvas::PlotCanvas* plot = _view.plot_widget();
  QGraphicsScene* scene = plot ? plot->scene() : nullptr;
  if (!scene) return false;
  auto movable_id = [this](const QString& id) {
    const Json* shape = _shape_by_id(id);
    // Locked drawings and those that _is_auto_rr_shape accepts are not movable, nor is an id
    // without a shape in the payload.
    return shape && !(shape->contains("locked") && json_truthy((*shape)["locked"])) &&
           !ChartTradingTools::_is_auto_rr_shape(*shape);
  };
  auto by_proximity = [&] {
    // Only the nearest drawing is tested, so a locked one in front gives false even if a movable
    // one lies within the margin behind it.
    const std::optional<QString> id = _drawing_id_by_proximity(scene_pos);
    return id && movable_id(*id);
  };
  const QList<QGraphicsItem*> hits = scene->items(scene_pos, Qt::IntersectsItemShape, Qt::DescendingOrder);
  if (hits.isEmpty()) return by_proximity();
  QHash<const QGraphicsItem*, QString> roots;
  for (auto it = _view._drawing_items.cbegin(); it != _view._drawing_items.cend(); ++it) {
    // Only the main item of a movable drawing is entered; a hit on a locked drawing therefore
    // settles nothing, and the walk continues to the items beneath it.
    if (it->item && movable_id(it.key())) roots.insert(it->item, it->type);
  }
  for (QGraphicsItem* hit : hits) {
    for (QGraphicsItem* cur = hit; cur; cur = cur->parentItem()) {
      // Stricter than the id lookup: rr, fib and arrow items are passed over here too, and such a
      // drawing counts through a child item or through proximity.
      if (const auto r = roots.constFind(cur); r != roots.cend() && !is_handle_child_kind_passed_over(*r) &&
                                               *r != QLatin1String("rr") && *r != QLatin1String("fib") &&
                                               *r != QLatin1String("arrow")) {
        return true;
      }
      if (QGraphicsItem* parent = cur->parentItem(); parent && roots.contains(parent)) return true;
    }
  }
  return by_proximity();
}

// ---- focus UI --------------------------------------------------------------------

bool ChartDrawingTools::_scene_hits_focus_ui(QPointF scene_pos) const {
  const std::optional<QPoint> local = _view._panel_local_pos_for_scene_point(scene_pos);
  if (!local) return false;
  // QWidget::geometry() is relative to the widget's parent, so `local` has to be in that parent's
  // coordinates. A null or invisible widget is never hit.
  auto hits = [&](const QWidget* w) { return w && w->isVisible() && w->geometry().contains(*local); };
  return hits(_view._drawing_properties_panel) || hits(_view._drawing_lock_badge);
}

}  // namespace orvanta
