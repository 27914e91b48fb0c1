// Moving drawings: the start and end of an item move, the body drag of fib
// and rr drawings, the Shift edit of a trend's end and geometry signatures.

#include <cmath>

#include <QGraphicsScene>
#include <QSignalBlocker>

#include "charting/canvas/plot_canvas.h"
#include "charting/canvas/roi_item.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_shape_fields.h"
#include "charting/drawing_tools/editable_path_roi.h"
#include "charting/drawing_tools/freehand_stroke_item.h"
#include "charting/view/chart_tables.h"
#include "charting/view/chart_trading_layer.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/guide_line_item.h"
#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

using shape_fields::text_of;

// A shape with no "locked" key counts as unlocked. When the key exists, its JSON truthiness
// decides.
bool locked_of(const Json& shape) {
  const auto it = shape.find("locked");
  return it != shape.end() && json_truthy(*it);
}

// A missing key goes on as a null pointer and reads as 0, so callers can't tell an absent field
// from a stored zero.
double num(const Json& shape, const char* key) {
  const auto it = shape.find(key);
  return json_number_or_zero(it != shape.end() ? &*it : nullptr);
}

double round10(double v) { return std::round(v * 1e10) / 1e10; }

// Accepts an array of exactly two numbers: [12.5, 3] gives the point (12.5, 3), while ["12", 3] or
// a three-element array gives nullopt, which callers have to handle.
std::optional<QPointF> point_of(const Json& v) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return std::nullopt;
  return QPointF(v[0].get<double>(), v[1].get<double>());
}

}  // namespace

// ---- starting and ending a move -------------------------------------------------------

void ChartDrawingTools::_begin_drawing_move(const QString& raw_id) {
  const QString id = raw_id.trimmed();
  if (id.isEmpty()) return;
  const bool ctrl = _keyboard_modifiers() & Qt::ControlModifier;
  // A duplicate is armed here if Ctrl is held on the drawing that is already selected and no
  // duplicate state exists yet. A footprint drag may have armed one just before calling, and that
  // one must not be replaced.
  if (ctrl && _view._selected_drawing_id.value_or(QString()).trimmed() == id && !_view._ctrl_drag_duplicate_state) {
    const Json* shape = _shape_by_id(id);
    const std::optional<QPointF> cursor = _view._current_scene_cursor_pos();
    // The cursor position is the origin of the duplicate drag, so without one nothing is armed and
    // the move goes on as a plain move. Locked and non-copyable shapes are passed over in the same
    // way.
    if (shape && _is_copyable_shape(*shape) && !locked_of(*shape) && cursor) {
      _arm_ctrl_drag_duplicate(id, *cursor);
      _mark_chart_interaction_active();
    }
  } else if (!ctrl) {
    // A plain move follows a session that made no copy.
    if (const auto session = _ctrl_drag_duplicate_session(id);
        session && text_of(*session, "shape_id") == id && text_of(*session, "clone_id").isEmpty()) {
      _view._ctrl_drag_duplicate_state.reset();
    }
  }
  // The clone has to exist before the effective id is looked up, because from here on the move may
  // belong to the clone instead of the drawing that was pressed.
  if (_ctrl_drag_duplicate_session(id)) _ensure_ctrl_drag_duplicate_clone(id);
  const QString target = _ctrl_drag_duplicate_effective_shape_id(id).trimmed();
  // Move notifications can repeat during one drag; once the target is marked as moving, further
  // calls stop here.
  if (target.isEmpty() || _view._moving_drawing_id.value_or(QString()).trimmed() == target) return;
  _view._moving_drawing_id = target;
  const Json* shape = _shape_by_id(target);
  const auto it = _view._drawing_items.find(target);
  if (shape && it != _view._drawing_items.end()) {
    // The copy keeps the shape passed on independent of the stored drawing while the item is
    // updated. The moving id is set first, so the state is applied to a drawing already marked as
    // moving.
    const Json copy = *shape;
    _apply_drawing_item_state(target, copy, *it);
  }
}

void ChartDrawingTools::_finalize_active_drawing_move(const QString& shape_id) {
  const QString id = shape_id.trimmed();
  // Commits just the drawing that is marked as moving, so a late or repeated finish for another id
  // changes nothing.
  if (id.isEmpty() || _view._moving_drawing_id.value_or(QString()).trimmed() != id) return;
  _on_drawing_changed(id);
}

// ---- fib and rr body drag ---------------------------------------------------------------

bool ChartDrawingTools::_fib_rr_hits_edit_handle(const QString& shape_id, QPointF scene_pos) const {
  const auto it = _view._drawing_items.constFind(shape_id.trimmed());
  if (it == _view._drawing_items.cend()) return false;
  const auto* roi = dynamic_cast<const canvas::RoiItem*>(it->item);
  if (!roi) return false;
  // Handles get a wider catch area than the body, with a floor for small margins: a hit margin of
  // 4 gives a pad of 8, a margin of 2 gives 6.
  const double pad = std::max(2.0 * _drawing_hit_margin_px(), 6.0);
  for (const canvas::RoiHandle* handle : roi->handles()) {
    if (handle && handle->sceneBoundingRect().adjusted(-pad, -pad, pad, pad).contains(scene_pos)) return true;
  }
  return false;
}

bool ChartDrawingTools::_should_begin_fib_rr_footprint_drag(const QString& raw_id, QPointF scene_pos) const {
  const QString id = raw_id.trimmed();
  const Json* shape = _shape_by_id(id);
  // Locked shapes and auto rr shapes can't be dragged by their body.
  if (!shape || locked_of(*shape) || _is_auto_rr_shape(*shape)) return false;
  const QString kind = shape_kind(*shape);
  if (kind != QLatin1String("fib") && kind != QLatin1String("rr")) return false;
  const QRectF rect = _drawing_scene_rect(id);
  const double margin = _drawing_hit_margin_px();
  if (rect.isEmpty() || !rect.adjusted(-margin, -margin, margin, margin).contains(scene_pos)) return false;
  // Edit handles win over the body: a press near one must resize the drawing, not move it.
  if (_fib_rr_hits_edit_handle(id, scene_pos)) return false;
  const auto [x1, p1, x2, p2] = _shape_plot_points(*shape);
  const auto a = _view._scene_pos_for_plot_point(x1, p1);
  const auto b = _view._scene_pos_for_plot_point(x2, p2);
  // The guide line keeps its own drag.
  const double guide = std::max(1.5 * margin, 4.0);
  // With a hit margin of 4 the guide line claims presses within 6 scene units. If either end has
  // no scene position, this test is skipped and the body drag may begin.
  return !(a && b && _scene_distance_to_segment(scene_pos, *a, *b) <= guide);
}

bool ChartDrawingTools::_begin_fib_rr_footprint_drag(const QString& raw_id, QPointF scene_pos) {
  const QString id = raw_id.trimmed();
  const Json* shape = _shape_by_id(id);
  if (!shape) return false;
  // Nothing moves on the press. The record keeps the shape as it was, the press point, the Ctrl
  // state and the history entry from before the drag; the updates and the finish work from these,
  // so they must be captured before any geometry is written.
  _view._fib_rr_footprint_drag_state = Json{{"shape_id", id.toStdString()},
                                            {"snapshot", *shape},
                                            {"press_scene_pos", Json::array({scene_pos.x(), scene_pos.y()})},
                                            {"ctrl_duplicate", bool(_keyboard_modifiers() & Qt::ControlModifier)},
                                            {"move_initialized", false},
                                            {"history_before", _make_drawings_history_entry()}};
  _mark_chart_interaction_active();
  return true;
}

bool ChartDrawingTools::_active_fib_rr_footprint_drag() const {
  return _view._fib_rr_footprint_drag_state && _view._fib_rr_footprint_drag_state->is_object();
}

bool ChartDrawingTools::_update_fib_rr_footprint_drag(QPointF scene_pos) {
  if (!_active_fib_rr_footprint_drag()) return false;
  Json& record = *_view._fib_rr_footprint_drag_state;
  const QString id = text_of(record, "shape_id");
  // A record without an id, a snapshot object or a valid press point can't be continued, so the
  // drag is dropped as a whole.
  const auto press = point_of(record.value("press_scene_pos", Json()));
  if (id.isEmpty() || !record.contains("snapshot") || !record["snapshot"].is_object() || !press) {
    _view._fib_rr_footprint_drag_state.reset();
    return false;
  }
  const auto from = _view._scene_to_point(*press);
  const auto to = _view._scene_to_point(scene_pos);
  // A position that can't be mapped skips this update but keeps the record, so a later cursor
  // position can carry the drag on.
  if (!from || !to) return false;
  const Json snapshot = record["snapshot"];
  if (!json_truthy(record.value("move_initialized", Json(false)))) {
    // Ctrl counts as it was at the press. The duplicate is armed at the press point and before
    // _begin_drawing_move, which creates the clone for an existing session, or drops a session
    // without a clone if Ctrl has been released by then.
    if (json_truthy(record.value("ctrl_duplicate", Json(false))) && _is_copyable_shape(snapshot)) {
      _arm_ctrl_drag_duplicate(id, *press);
    }
    // Set before the call so that the move is started once per drag; the finish also reads it to
    // tell a click from a drag.
    record["move_initialized"] = true;
    _begin_drawing_move(id);
  }
  // With a duplicate in progress this is the id that receives the new geometry, which may differ
  // from the pressed drawing.
  const QString target = _ctrl_drag_duplicate_effective_shape_id(id);
  Json* shape = _shape_by_id(target);
  const auto it = _view._drawing_items.find(target);
  if (!shape || it == _view._drawing_items.end()) return false;
  // Offsets run from the press point and are added to the snapshot, not to the last position, so
  // rounding can't build up. With p1 at 50 and a press at price 100, a cursor at 103 gives 53, and
  // moving back to 101 gives 51, not 54.
  const double dx = to->x() - from->x();
  const double dy = to->y() - from->y();
  // The shift is made in plot x and then turned back into a time, so both ends move by the same
  // distance on the chart axis.
  const auto [x1, p1, x2, p2] = _shape_plot_points(snapshot);
  (*shape)["t1"] = _view._time_for_plot_x(x1 + dx, false);
  (*shape)["p1"] = p1 + dy;
  (*shape)["t2"] = _view._time_for_plot_x(x2 + dx, false);
  (*shape)["p2"] = p2 + dy;
  const Json moved = *shape;
  _apply_shape_geometry_to_item(target, &moved, &*it);
  guarded([&] { _sync_ctrl_drag_duplicate_preview(); });
  return true;
}

bool ChartDrawingTools::_finish_fib_rr_footprint_drag(bool) {
  if (!_active_fib_rr_footprint_drag()) {
    _view._fib_rr_footprint_drag_state.reset();
    return false;
  }
  // The record is taken out of the view before the commit, so code that runs during the commit no
  // longer sees an active drag.
  const Json record = *std::exchange(_view._fib_rr_footprint_drag_state, std::nullopt);
  const QString id = text_of(record, "shape_id");
  // A press without a move writes no geometry and no history. It just drops a duplicate session
  // that has no clone, and still returns true because there was a drag to end.
  if (!json_truthy(record.value("move_initialized", Json(false)))) {
    if (const auto session = _ctrl_drag_duplicate_session(id);
        session && text_of(*session, "clone_id").isEmpty()) {
      _view._ctrl_drag_duplicate_state.reset();
    }
    _clear_chart_interaction_if_idle();
    return true;
  }
  const QString target = _ctrl_drag_duplicate_effective_shape_id(id);
  const bool duplicate = _ctrl_drag_duplicate_session(target).has_value();
  // Read before the commit: a size that is the same afterwards is taken to mean that the commit
  // recorded no step.
  const qsizetype recorded = _view._drawings_history_undo.size();
  _finalize_active_drawing_move(target);
  // The drag wrote its geometry as it went, so the commit sees no change of
  // its own: the step runs from the drag's start.
  const Json* shape = _shape_by_id(target);
  // A step is added here for a plain move that differs from the snapshot. Duplicates are left out,
  // and a drag that returns to its start leaves no undo step.
  if (!duplicate && shape && _view._drawings_history_undo.size() == recorded && record.contains("snapshot") &&
      !_values_equivalent(*shape, record["snapshot"])) {
    _record_drawings_action(QStringLiteral("update"), record.value("history_before", Json()),
                            _make_drawings_history_entry());
  }
  return true;
}

// ---- geometry signature -------------------------------------------------------------------

Json ChartDrawingTools::_shape_geometry_signature(const Json* shape) const {
  // A missing shape gives an empty array, while a shape of a kind not listed below gives an array
  // holding just its kind.
  if (!shape || !shape->is_object()) return Json::array();
  const QString kind = shape_kind(*shape);
  Json out = Json::array({kind.toStdString()});
  // Times are cut to whole numbers and prices rounded to ten decimals, so tiny conversion
  // differences don't make two signatures differ. The kind comes first and the order of fields is
  // fixed per kind, since signatures compare by position.
  auto time = [&](const char* key) { out.push_back(static_cast<qint64>(num(*shape, key))); };
  auto price = [&](const char* key) { out.push_back(round10(num(*shape, key))); };
  if (kind == QLatin1String("hline")) {
    price("p");
  } else if (kind == QLatin1String("vline")) {
    time("t");
  } else if (kind == QLatin1String("ray")) {
    time("t1");
    price("p1");
  } else if (kind == QLatin1String("text")) {
    time("t");
    price("p");
  } else if (QStringList{"rr", "box", "fib", "arrow", "ruler", "trend", "circle"}.contains(kind)) {
    time("t1");
    price("p1");
    time("t2");
    price("p2");
  } else if (kind == QLatin1String("pen") || kind == QLatin1String("path") || kind == QLatin1String("marker")) {
    Json points = Json::array();
    // Both coordinates of a point are rounded here; unlike the times above, x is not cut to a
    // whole number.
    for (const QPointF& p : _shape_points_list(*shape)) points.push_back(Json::array({round10(p.x()), round10(p.y())}));
    out.push_back(points);
  }
  return out;
}

// ---- trend Shift edit ---------------------------------------------------------------------

bool ChartDrawingTools::_active_trend_shift_edit_session(const std::optional<QString>& shape_id) const {
  const auto& session = _view._trend_shift_edit_session;
  if (!session || !session->is_object()) return false;
  // Without an id, any running session matches; with one, the session must belong to that drawing.
  return !shape_id || text_of(*session, "shape_id") == shape_id->trimmed();
}

double ChartDrawingTools::_view_point_scene_distance(double x1, double y1, double x2, double y2) const {
  const auto a = _view._scene_pos_for_plot_point(x1, y1);
  const auto b = _view._scene_pos_for_plot_point(x2, y2);
  // Distances are in scene units when both points can be mapped. Otherwise they fall back to plot
  // units, where the caller's threshold means a different length on screen.
  if (a && b) return std::hypot(a->x() - b->x(), a->y() - b->y());
  return std::hypot(x1 - x2, y1 - y2);
}

bool ChartDrawingTools::_maybe_begin_trend_shift_edit_session(const QString& raw_id, double live_x1, double live_p1,
                                                              double live_x2, double live_p2) {
  const QString id = raw_id.trimmed();
  // A running session is left as it is, with its draft untouched.
  if (_active_trend_shift_edit_session(id)) return true;
  if (_view._selected_drawing_id.value_or(QString()).trimmed() != id ||
      _view._moving_drawing_id.value_or(QString()).trimmed() != id || !(_keyboard_modifiers() & Qt::ShiftModifier)) {
    return false;
  }
  const Json* shape = _shape_by_id(id);
  if (!shape || shape_kind(*shape) != QLatin1String("trend")) return false;
  // The stored shape still holds the ends from before the drag, so comparing them with the live
  // ends shows which one is being pulled.
  const auto [x1, p1, x2, p2] = _shape_plot_points(*shape);
  const double d1 = _view_point_scene_distance(x1, p1, live_x1, live_p1);
  const double d2 = _view_point_scene_distance(x2, p2, live_x2, live_p2);
  const double threshold = 3.0;
  // Neither end moved yet, or the whole line moves: a plain move.
  if ((d1 <= threshold) == (d2 <= threshold)) return false;
  // The end that moved further is the edited one. Distances of 0.5 and 12 pass the check above and
  // pick the second end; 8 and 8 count as a plain move.
  const bool second = d2 > d1;
  Json draft = Json::object();
  draft["type"] = "trend";
  // The draft puts the fixed end in t1/p1 and the moving end in t2/p2, whichever end is pulled.
  // When the first end moves, the draft's order is therefore the reverse of the shape's, and
  // moving_endpoint records that for the finish.
  draft["t1"] = second ? num(*shape, "t1") : num(*shape, "t2");
  draft["p1"] = second ? num(*shape, "p1") : num(*shape, "p2");
  draft["t2"] = _view._time_for_plot_x(second ? live_x2 : live_x1, false);
  draft["p2"] = second ? live_p2 : live_p1;
  for (const char* key : {"t1", "t2"}) draft[key] = static_cast<qint64>(draft[key].get<double>());
  _view._draft_shape = std::move(draft);
  _view._trend_shift_edit_session = Json{{"shape_id", id.toStdString()}, {"moving_endpoint", second ? "p2" : "p1"}};
  // The draft stands in for the drawing while the edit runs, so the real items are hidden to avoid
  // showing two lines.
  _set_drawing_items_visible(id, false);
  _set_draft_mouse_lock(true);
  _render_draft_preview();
  return true;
}

bool ChartDrawingTools::_finish_trend_shift_edit_session(bool) {
  if (!_active_trend_shift_edit_session()) return false;
  const Json session = *_view._trend_shift_edit_session;
  const QString id = text_of(session, "shape_id");
  const bool first = text_of(session, "moving_endpoint") == QLatin1String("p1");
  bool changed = false;
  Json* shape = _shape_by_id(id);
  std::optional<Json> before;
  if (shape && _view._draft_shape && _view._draft_shape->is_object()) {
    // Must be taken before the shape is written below, or undo would restore the edited line.
    before = _make_drawings_history_entry();
    const Json original = *shape;
    const Json& draft = *_view._draft_shape;
    // The shape keeps its own point order: the fixed end stays where it was.
    const char* moved_t = first ? "t1" : "t2";
    const char* moved_p = first ? "p1" : "p2";
    const char* fixed_t = first ? "t2" : "t1";
    const char* fixed_p = first ? "p2" : "p1";
    (*shape)[moved_t] = static_cast<qint64>(num(draft, "t2"));
    (*shape)[moved_p] = num(draft, "p2");
    (*shape)[fixed_t] = static_cast<qint64>(num(draft, "t1"));
    (*shape)[fixed_p] = num(draft, "p1");
    changed = !_values_equivalent(*shape, original);
  }
  // The edit state is cleared before the drawings are rendered again, so that rendering sees
  // neither a draft nor a moving drawing. This runs even if the shape has gone meanwhile, so the
  // mouse lock can't outlast the session.
  _view._draft_shape.reset();
  _clear_draft_preview();
  _set_draft_mouse_lock(false);
  _view._trend_shift_edit_session.reset();
  _view._moving_drawing_id.reset();
  _view._drawings_render_deferred_while_moving = false;
  if (shape) _view._selected_drawing_id = id;
  if (changed && before) {
    _record_drawings_action(QStringLiteral("update"), before, _make_drawings_history_entry(),
                            _json_dumps(Json{{"shape_id", id.toStdString()}, {"shape_type", "trend"}}));
  }
  // Needed even when nothing changed, because the items were hidden when the session began.
  _render_drawings();
  if (changed) _emit_drawings_state();
  _clear_chart_interaction_if_idle();
  return true;
}

// ---- a drawing's scene items ----------------------------------------------------------------

QList<QGraphicsItem*> ChartDrawingTools::_iter_render_items_from_info(const DrawingRenderInfo* info) const {
  QList<QGraphicsItem*> out;
  if (!info) return out;
  auto add = [&out](QGraphicsItem* item) {
    // An item may be listed in items and also be held by one of the single pointers; each is
    // returned once, so removal doesn't handle it twice.
    if (item && !out.contains(item)) out.append(item);
  };
  for (QGraphicsItem* item : info->items) add(item);
  add(info->item);
  add(info->arrow_child);
  add(info->managed_trade_action_item);
  return out;
}

QList<QGraphicsItem*> ChartDrawingTools::_iter_drawing_render_items(const QString& shape_id) const {
  const auto it = _view._drawing_items.constFind(shape_id.trimmed());
  return it == _view._drawing_items.cend() ? QList<QGraphicsItem*>{} : _iter_render_items_from_info(&*it);
}

void ChartDrawingTools::_remove_render_items_from_info(const DrawingRenderInfo* info) {
  // The list is a separate copy of the pointers, so the loop doesn't depend on the info's own list
  // staying unchanged during removal.
  for (QGraphicsItem* item : _iter_render_items_from_info(info)) guarded([&] { _remove_plot_item(item); });
}

void ChartDrawingTools::_set_drawing_items_visible(const QString& shape_id, bool visible) {
  // An unknown id yields an empty list, so the call does nothing.
  for (QGraphicsItem* item : _iter_drawing_render_items(shape_id)) item->setVisible(visible);
}

// ---- moving items to a shape ---------------------------------------------------------------

void ChartDrawingTools::_apply_shape_geometry_to_item(const QString& raw_id, const Json* given,
                                                      DrawingRenderInfo* given_info) {
  const QString id = raw_id.trimmed();
  // Callers in the middle of a drag pass the shape and info they already hold; otherwise both are
  // looked up by id.
  const Json* stored = given ? given : _shape_by_id(id);
  DrawingRenderInfo* info = given_info;
  if (!info) {
    const auto it = _view._drawing_items.find(id);
    if (it != _view._drawing_items.end()) info = &*it;
  }
  if (!stored || !info || !info->item) return;
  const Json shape = *stored;
  QGraphicsItem* root = info->item;
  // The branch follows the type recorded with the item, not the shape's own kind, and each cast
  // skips an item of another class.
  const QString kind = info->type;
  auto plot_x = [this](double t) { return _view._plot_x_for_time(t, false); };
  _view._ctrl_drag_duplicate_syncing = true;
  try {
    // Gives null for an item that is not a QGraphicsObject; QSignalBlocker accepts null and then
    // blocks nothing.
    QObject* object = root->toGraphicsObject();
    // The view moves the item: its own change notifications would commit.
    const QSignalBlocker blocker(object);
    if (kind == QLatin1String("hline") || kind == QLatin1String("vline")) {
      if (auto* line = dynamic_cast<GuideLineItem*>(root)) {
        line->setValue(kind == QLatin1String("hline") ? num(shape, "p") : plot_x(num(shape, "t")));
      }
    } else if (kind == QLatin1String("ray")) {
      if (auto* ray = dynamic_cast<HorizontalRayItem*>(root)) ray->setAnchor(plot_x(num(shape, "t1")), num(shape, "p1"));
    } else if (kind == QLatin1String("text")) {
      root->setPos(plot_x(num(shape, "t")), num(shape, "p"));
    } else if (QStringList{"rr", "fib", "arrow", "ruler", "trend"}.contains(kind)) {
      if (auto* roi = dynamic_cast<canvas::RoiItem*>(root)) {
        const auto [x1, p1, x2, p2] = _shape_plot_points(shape);
        // Starting from the saved state keeps its other entries. Points are relative to pos: ends
        // (10, 100) and (14, 97) become pos (10, 100) with points (0, 0) and (4, -3).
        QVariantMap state = roi->saveState();
        state[QStringLiteral("pos")] = QVariantList{x1, p1};
        state[QStringLiteral("points")] = QVariantList{QVariant(QVariantList{0.0, 0.0}), QVariant(QVariantList{x2 - x1, p2 - p1})};
        roi->setState(state);
      }
    } else if (kind == QLatin1String("box") || kind == QLatin1String("circle")) {
      if (auto* roi = dynamic_cast<canvas::RoiItem*>(root)) {
        // These two are placed by their display rectangle instead of their two stored points, so
        // position and size must both be set.
        const QRectF r = kind == QLatin1String("box") ? _box_display_plot_rect(shape) : _circle_display_plot_rect(shape);
        roi->setPos(r.topLeft());
        roi->setRegionSize(r.size());
      }
    } else if (kind == QLatin1String("path")) {
      if (auto* path = dynamic_cast<EditablePathROI*>(root)) path->setPoints(_shape_plot_points_list(shape), false);
    } else if (kind == QLatin1String("pen") || kind == QLatin1String("marker")) {
      if (auto* stroke = dynamic_cast<FreehandStrokeItem*>(root)) stroke->set_points(_shape_plot_points_list(shape));
    }
  } catch (...) {
  }
  // Placed after the catch so the flag is cleared even when moving the item throws; left set, it
  // would mark later changes as part of a sync.
  _view._ctrl_drag_duplicate_syncing = false;
  // Overlays and item state follow once the main item has its new place and the sync flag is down.
  guarded([&] { _refresh_shape_overlay_items(id, &shape); });
  guarded([&] { _apply_drawing_item_state(id, shape, *info); });
}

}  // namespace orvanta
