// Drafting new drawings: the one open draft of a view, its preview, and the
// commit that turns it into a drawing.
//
// A draft is a JSON object: {"type", "t1", "p1", "t2", "p2"} for two-point
// kinds (bar times, snapped), {"type", "points": [[t, p], ...]} for pen and
// marker, plus "preview_point": [t, p] for a path (fractional mouse times).

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QGraphicsItem>
#include <QPen>

#include "charting/canvas/curve_item.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/polygon_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/freehand_points.h"
#include "charting/drawing_tools/freehand_stroke_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

// Each gesture turns a scene position into time and price, writes it into the JSON draft held in
// the view's _draft_shape, and rebuilds the preview from that draft. _begin_draft creates the
// draft, while _update_draft and _append_path_draft_point change it in place and report false if
// none is open. _commit_draft copies it into a shape and closes it; _finish_path_draft either
// commits a path or drops it. The draft keeps times, not plot positions, and these become plot x
// only for drawing and for measuring distances. The preview items are throwaway graphics listed in
// _draft_preview_items, so they can be removed before the next redraw.
const QStringList& two_point_kinds() {
  static const QStringList kinds{QStringLiteral("trend"), QStringLiteral("arrow"), QStringLiteral("ruler"),
                                 QStringLiteral("box"),   QStringLiteral("circle"), QStringLiteral("fib"),
                                 QStringLiteral("rr")};
  return kinds;
}

bool is_freehand(const QString& kind) { return kind == QLatin1String("pen") || kind == QLatin1String("marker"); }

// A missing or non-string type gives an empty string, which matches none of the kinds compared in
// this code. Case and outer spaces are ignored, so " Path " reads as "path".
QString draft_kind(const Json& draft) {
  const auto it = draft.find("type");
  if (it == draft.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>()).trimmed().toLower();
}

// Malformed pairs are skipped, so the result can be shorter than the stored array. Size checks on
// it therefore count usable points only.
QList<QPointF> draft_points(const Json& draft) {
  QList<QPointF> out;
  const auto it = draft.find("points");
  if (it == draft.end() || !it->is_array()) return out;
  for (const Json& pair : *it) {
    if (pair.is_array() && pair.size() >= 2 && pair[0].is_number() && pair[1].is_number()) {
      out.append(QPointF(pair[0].get<double>(), pair[1].get<double>()));
    }
  }
  return out;
}

// The inverse of draft_points. An empty list gives an empty array rather than null, so the result
// still passes the is_array test there.
Json point_pairs(const QList<QPointF>& points) {
  Json out = Json::array();
  for (const QPointF& p : points) out.push_back(Json::array({p.x(), p.y()}));
  return out;
}

double number_at(const Json& draft, const char* key) {
  const auto it = draft.find(key);
  return it != draft.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Integers are read directly, without a detour through double. Fractions round half away from
// zero: 1700.5 becomes 1701 and -2.5 becomes -3.
qint64 whole_at(const Json& draft, const char* key) {
  const auto it = draft.find(key);
  if (it == draft.end() || !it->is_number()) return 0;
  return it->is_number_integer() ? it->get<qint64>() : static_cast<qint64>(std::llround(it->get<double>()));
}

}  // namespace

// ---- mouse lock ------------------------------------------------------------------------

void ChartDrawingTools::_set_draft_mouse_lock(bool /*active*/) {
  // The vertical-pan rule already keeps the view box still while a draft is
  // open and frees it again by the mode and the pan lock once it is gone.
  _view._set_vertical_pan_enabled(_view._vertical_pan_unlocked);
}

// ---- gestures --------------------------------------------------------------------------

bool ChartDrawingTools::_begin_draft(const QString& kind_in, QPointF scene_pos) {
  const auto point = _view._scene_to_point(scene_pos);
  if (!point) return false;
  const QString kind = kind_in.trimmed().toLower();
  const double x = point->x();
  const double price = point->y();
  Json draft = Json::object();
  draft["type"] = kind.toStdString();
  if (kind == QLatin1String("path") || is_freehand(kind)) {
    // Path and freehand points skip _magnet_snap_point and keep the time under the mouse.
    const double t = _view._time_value_for_plot_x(x, false);
    draft["points"] = Json::array({Json::array({t, price})});
    if (kind == QLatin1String("path")) draft["preview_point"] = Json::array({t, price});
  } else if (two_point_kinds().contains(kind)) {
    // Both ends start on the same snapped point, so the draft has all four numbers from the
    // outset. _update_draft later moves only t2 and p2.
    const auto [t0, p0] = _magnet_snap_point(kind, x, price);
    draft["t1"] = t0;
    draft["p1"] = p0;
    draft["t2"] = t0;
    draft["p2"] = p0;
  } else {
    // Nothing in the view has changed up to here, so an unknown kind leaves an already open draft
    // as it was.
    return false;
  }
  _mark_chart_interaction_active();
  // Stored before the two calls below: the preview is built from the view's draft, not from this
  // local. Any earlier draft is replaced.
  _view._draft_shape = std::move(draft);
  _set_draft_mouse_lock(true);
  _render_draft_preview();
  return true;
}

bool ChartDrawingTools::_update_draft(QPointF scene_pos) {
  if (!_view._draft_shape || !_view._draft_shape->is_object()) return false;
  const auto point = _view._scene_to_point(scene_pos);
  if (!point) return false;
  Json& draft = *_view._draft_shape;
  const QString kind = draft_kind(draft);
  const double x = point->x();
  const double price = point->y();
  if (kind == QLatin1String("path")) {
    // Moving the mouse changes only the loose end of a path. Fixed vertices are added by
    // _append_path_draft_point.
    draft["preview_point"] = Json::array({_view._time_value_for_plot_x(x, false), price});
  } else if (is_freehand(kind)) {
    const QPointF next(_view._time_value_for_plot_x(x, false), price);
    QList<QPointF> samples = draft_points(draft);
    // The second sample is appended without a distance test. Otherwise a tiny first move would
    // reach the replacing branch below and overwrite the start of the stroke.
    if (samples.size() < 2) {
      samples.append(next);
    } else {
      const auto [x_tol, y_tol] = _freehand_sample_thresholds();
      const QPointF last = samples.last();
      // The time gap is measured in plot x and the price gap in price, each against its own
      // tolerance, and one of them is enough. With tolerances 0.5 and 0.2, a move of 0.1 in x and
      // 0.3 in price appends a sample, while 0.1 and 0.1 replaces the last one.
      const double dx = std::abs(_view._plot_x_for_time(next.x(), false) - _view._plot_x_for_time(last.x(), false));
      if (dx >= x_tol || std::abs(next.y() - last.y()) >= y_tol) {
        samples.append(next);
      } else {
        samples.last() = next;  // the last sample always follows the mouse
      }
    }
    draft["points"] = point_pairs(samples);
  } else if (two_point_kinds().contains(kind)) {
    auto [t2, p2] = _magnet_snap_point(kind, x, price);
    // The 45 degree snap runs after the magnet and replaces its result. It is measured from the
    // stored t1 and p1, which stay fixed during the drag.
    if (kind == QLatin1String("trend") && (_keyboard_modifiers() & Qt::ShiftModifier)) {
      std::tie(t2, p2) = _snap_segment_to_45(kind, whole_at(draft, "t1"), number_at(draft, "p1"), t2, p2);
    }
    draft["t2"] = t2;
    draft["p2"] = p2;
  } else {
    return false;
  }
  _render_draft_preview();
  return true;
}

bool ChartDrawingTools::_append_path_draft_point(QPointF scene_pos) {
  if (!_view._draft_shape || draft_kind(*_view._draft_shape) != QLatin1String("path")) return false;
  const auto point = _view._scene_to_point(scene_pos);
  if (!point) return false;
  Json& draft = *_view._draft_shape;
  const QPointF next(_view._time_value_for_plot_x(point->x(), false), point->y());
  QList<QPointF> vertices = draft_points(draft);
  const double min_move = _view._price_min_move > 0.0 ? _view._price_min_move : 0.01;
  // A click on the last vertex adds nothing but still counts as handled. With a minimum move of
  // 0.01 the price tolerance is 0.0005, so at the same time 10.0004 repeats 10.0000 and 10.001 is
  // a new vertex.
  const bool repeats = !vertices.isEmpty() && std::abs(vertices.last().x() - next.x()) <= 1e-9 &&
                       std::abs(vertices.last().y() - next.y()) <= std::max(0.05 * min_move, 1e-9);
  if (!repeats) {
    vertices.append(next);
    draft["points"] = point_pairs(vertices);
  }
  // The loose end is put on the clicked point, so it no longer shows the previous mouse position.
  draft["preview_point"] = Json::array({next.x(), next.y()});
  _render_draft_preview();
  return true;
}

bool ChartDrawingTools::_finish_path_draft() {
  // With no draft open, finishing just returns to the pointer and reports success. A draft of
  // another kind is refused below and left open.
  if (!_view._draft_shape) {
    _set_tool_mode(QStringLiteral("pointer"));
    return true;
  }
  if (draft_kind(*_view._draft_shape) != QLatin1String("path")) return false;
  // preview_point is not counted: one placed vertex plus a moving mouse is still a single point,
  // and the draft is dropped.
  if (draft_points(*_view._draft_shape).size() >= 2) {
    _commit_draft();
  } else {
    // The draft must be gone before _set_draft_mouse_lock runs, because the vertical-pan rule it
    // applies depends on whether a draft is open.
    _view._draft_shape.reset();
    _clear_draft_preview();
    _set_draft_mouse_lock(false);
    _clear_chart_interaction_if_idle();
  }
  _set_tool_mode(QStringLiteral("pointer"));
  return true;
}

bool ChartDrawingTools::_commit_draft() {
  if (!_view._draft_shape || !_view._draft_shape->is_object()) return false;
  const Json draft = *_view._draft_shape;
  const QString kind = draft_kind(draft);
  Json shape = Json::object();
  shape["id"] = _generate_shape_id().toStdString();
  shape["type"] = kind.toStdString();
  shape["src"] = _view._panel_id;
  shape["locked"] = false;
  shape["style"] = _default_shape_style(kind);
  if (kind == QLatin1String("path")) {
    // Only placed vertices are stored; preview_point is left behind with the draft.
    shape["points"] = point_pairs(draft_points(draft));
  } else if (is_freehand(kind)) {
    // The tolerance is compared with the stored seconds as it stands.
    const auto [x_tol, y_tol] = _freehand_sample_thresholds();
    shape["points"] = point_pairs(simplify_freehand_points(draft_points(draft), x_tol, y_tol));
  } else {
    // Never reordered: a box drawn leftwards keeps t1 > t2.
    shape["t1"] = whole_at(draft, "t1");
    shape["p1"] = number_at(draft, "p1");
    shape["t2"] = whole_at(draft, "t2");
    shape["p2"] = number_at(draft, "p2");
  }
  // The draft and its preview are closed before the shape is appended, so code run by
  // _append_shape finds no open draft. From here on only the local copies are used.
  _view._draft_shape.reset();
  _clear_draft_preview();
  _set_draft_mouse_lock(false);
  _append_shape(shape);
  _clear_chart_interaction_if_idle();
  // Kinds outside SINGLE_USE_TOOLS leave the tool mode as it is.
  if (SINGLE_USE_TOOLS.contains(kind)) _set_tool_mode(QStringLiteral("pointer"));
  return true;
}

// ---- preview ---------------------------------------------------------------------------

void ChartDrawingTools::_clear_draft_preview() {
  // The list is emptied before any item is removed, so it never refers to an item already taken
  // off the plot. The try sits inside the loop so that one failed removal does not keep the rest
  // from being tried.
  const QList<QGraphicsItem*> items = std::exchange(_view._draft_preview_items, {});
  for (QGraphicsItem* item : items) {
    try {
      _remove_plot_item(item);
    } catch (...) {
    }
  }
}

// Rebuilds the preview from nothing on each call. With no draft open it only clears the old items.
void ChartDrawingTools::_render_draft_preview() {
  _clear_draft_preview();
  if (!_view._draft_shape || !_view._draft_shape->is_object()) return;
  canvas::PlotCanvas* plot = _view.plot_widget();
  if (!plot) return;
  try {
    const Json& draft = *_view._draft_shape;
    const QString kind = draft_kind(draft);
    QPen pen(chart_palette(_view._theme).selection);
    pen.setWidthF(2.0);
    pen.setStyle(Qt::DashLine);
    // A cosmetic pen keeps its width on screen whatever the zoom; otherwise 2.0 would be scaled
    // with the plot's axes.
    pen.setCosmetic(true);
    // During a trend shift edit session the preview takes the pen of the drawing being edited. If
    // that drawing or its pen can't be found, the dashed selection pen stays.
    if (kind == QLatin1String("trend") && _active_trend_shift_edit_session() && _view._trend_shift_edit_session &&
        _view._trend_shift_edit_session->is_object()) {
      const QString id = QString::fromStdString(_view._trend_shift_edit_session->value("shape_id", std::string()));
      if (const Json* edited = _shape_by_id(id)) {
        if (const auto own = _shape_pen(*edited, true)) pen = *own;
      }
    }
    // Items must be added through here, or be listed by hand as the bands below are, since
    // _clear_draft_preview removes only what is in the list.
    const auto add_item = [&](QGraphicsItem* item) {
      if (!item) return;
      plot->addItem(item, true);
      _view._draft_preview_items.append(item);
    };
    const auto add_curve = [&](const QVector<double>& xs, const QVector<double>& ys, const QPen& with) {
      auto* curve = new canvas::CurveItem();
      curve->setPen(with);
      curve->setData(xs, ys);
      add_item(curve);
    };
    // A minimal shape for the pen helpers, with the same default style that _commit_draft gives
    // the finished drawing.
    Json styled = Json::object({{"type", kind.toStdString()}, {"style", _default_shape_style(kind)}});

    if (kind == QLatin1String("path") || is_freehand(kind)) {
      QList<QPointF> samples = draft_points(draft);
      if (kind == QLatin1String("path")) {
        if (const auto it = draft.find("preview_point"); it != draft.end() && it->is_array() && it->size() >= 2) {
          // One vertex A and the mouse at M become A, A, M; with more vertices M is simply added
          // at the end.
          if (samples.size() == 1) samples.append(samples.first());
          samples.append(QPointF((*it)[0].get<double>(), (*it)[1].get<double>()));
        }
      }
      // A lone sample is doubled so that the item gets a start and an end even before the mouse
      // has moved.
      if (samples.size() == 1) samples.append(samples.first());
      QList<QPointF> plot_points;
      for (const QPointF& s : samples) plot_points.append(QPointF(_view._plot_x_for_time(s.x(), false), s.y()));
      if (kind == QLatin1String("path")) {
        QVector<double> xs, ys;
        for (const QPointF& p : plot_points) {
          xs << p.x();
          ys << p.y();
        }
        add_curve(xs, ys, _shape_pen(styled, false).value_or(pen));
      } else {
        add_item(new FreehandStrokeItem(QStringLiteral("__draft__"), plot_points, _make_freehand_pen(styled, false),
                                        std::nullopt, false));
      }
      return;
    }

    const double x1 = _view._plot_x_for_time(number_at(draft, "t1"), false);
    const double x2 = _view._plot_x_for_time(number_at(draft, "t2"), false);
    const double p1 = number_at(draft, "p1");
    const double p2 = number_at(draft, "p2");
    if (kind == QLatin1String("trend") || kind == QLatin1String("ruler")) {
      add_curve({x1, x2}, {p1, p2}, pen);
    } else if (kind == QLatin1String("arrow")) {
      add_curve({x1, x2}, {p1, p2}, pen);
      const double width = std::max(1.0, pen.widthF());
      if (QGraphicsItem* head = _build_arrow_head_item(chart_palette(_view._theme).selection, width)) {
        const auto [hx, hy] = _arrow_head_polygon(x1, p1, x2, p2, width);
        _set_arrow_head_item_points(head, hx, hy);
        add_item(head);
      }
    } else if (kind == QLatin1String("box") || kind == QLatin1String("circle")) {
      const double min_move = _view._price_min_move > 0.0 ? _view._price_min_move : 0.01;
      const double bar_step = _view._plot_bar_step > 0.0 ? _view._plot_bar_step : 1.0;
      const double left = std::min(x1, x2);
      const double bottom = std::min(p1, p2);
      // A fresh draft has equal ends, so width and height get a floor of one bar and one minimum
      // move. With both ends at x 10 and price 5, a bar step of 1 and a minimum move of 0.01, the
      // outline spans 10 to 11 and 5 to 5.01. This affects the preview only; the draft keeps its
      // real ends.
      const double w = std::max(std::abs(x2 - x1), bar_step);
      const double h = std::max(std::abs(p2 - p1), min_move);
      QVector<double> xs, ys;
      if (kind == QLatin1String("box")) {
        xs = {left, left + w, left + w, left, left};
        ys = {bottom, bottom, bottom + h, bottom + h, bottom};
      } else {
        // An ellipse inscribed in the same rectangle, drawn with 33 points. Step 32 comes back to
        // the angle of step 0 and closes the outline. With left 10 and w 4, step 0 is at x 14 and
        // step 16 at x 10.
        for (int i = 0; i <= 32; ++i) {
          const double a = 2.0 * std::numbers::pi * i / 32.0;
          xs << left + w / 2.0 + w / 2.0 * std::cos(a);
          ys << bottom + h / 2.0 + h / 2.0 * std::sin(a);
        }
      }
      add_curve(xs, ys, pen);
    } else if (kind == QLatin1String("fib") || kind == QLatin1String("rr")) {
      const bool fib = kind == QLatin1String("fib");
      // The guide pens and band builders take a shape, not a draft, so the ends are copied into
      // the styled shape under the keys a committed drawing uses.
      Json shape = styled;
      shape["t1"] = whole_at(draft, "t1");
      shape["p1"] = p1;
      shape["t2"] = whole_at(draft, "t2");
      shape["p2"] = p2;
      add_curve({x1, x2}, {p1, p2}, fib ? _fib_guide_pen(shape, true) : _rr_guide_pen(shape, true));
      const QList<QGraphicsItem*> bands = fib ? _build_fib_overlay_items(shape, true) : _build_rr_overlay_items(shape, true);
      // The band builders place their items themselves; listed here so the
      // next redraw removes them.
      for (QGraphicsItem* band : bands) {
        if (band) _view._draft_preview_items.append(band);
      }
    }
  } catch (...) {
    // No preview this time; the draft itself is untouched.
  }
}

}  // namespace orvanta
