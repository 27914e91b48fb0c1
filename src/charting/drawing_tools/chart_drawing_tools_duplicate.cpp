// The Ctrl-drag duplicate: the dragged item becomes the copy while a frozen
// preview stays where the source was; the copy is recorded on release.

#include <cmath>

#include <QGraphicsItem>

#include "charting/canvas/canvas_scene.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_shape_fields.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

using shape_fields::text_of;

// A missing key is passed on as nullptr, so callers need not check for the field first.
double num(const Json& shape, const char* key) {
  const auto it = shape.find(key);
  return json_number_or_zero(it != shape.end() ? &*it : nullptr);
}

// Rebuilds the shapes array without the given id. Entries that are not objects are kept, and the
// order of the rest does not change. If several shapes carry the id, they all go.
void remove_from_payload(Json& payload, const QString& id) {
  Json kept = Json::array();
  for (const Json& s : payload["shapes"]) {
    if (!(s.is_object() && text_of(s, "id") == id)) kept.push_back(s);
  }
  payload["shapes"] = std::move(kept);
}

}  // namespace

// Arming only stores the source id and a copy of its shape; no copy is drawn or added to the
// payload until _ensure_ctrl_drag_duplicate_clone runs. An id that is blank, unknown or not
// copyable also drops whatever session was armed before.
void ChartDrawingTools::_arm_ctrl_drag_duplicate(const QString& raw_id, QPointF) {
  const QString id = raw_id.trimmed();
  const Json* shape = id.isEmpty() ? nullptr : _shape_by_id(id);
  if (!shape || !_is_copyable_shape(*shape)) {
    _view._ctrl_drag_duplicate_state.reset();
    return;
  }
  _view._ctrl_drag_duplicate_state = Json{{"shape_id", id.toStdString()}, {"snapshot", *shape}};
}

// Builds a second set of render items from the session's snapshot, to stand in for the source
// while its own items are dragged away. The caller has to store the returned info, since nothing
// here enters it in the item table.
std::optional<DrawingRenderInfo> ChartDrawingTools::_create_ctrl_drag_source_preview(const Json& session) {
  Json preview = _normalize_shape(session.value("snapshot", Json::object()));
  // The preview shape gets an id of its own, so source "a1" is drawn as "ctrl-drag-preview-a1".
  // The caller still files the result under the plain source id.
  const QString id = QStringLiteral("ctrl-drag-preview-") + text_of(session, "shape_id");
  preview["id"] = id.toStdString();
  std::optional<DrawingRenderInfo> info = _create_drawing_item(preview, false);
  if (!info) return std::nullopt;
  guarded([&] { _apply_drawing_item_state(id, preview, *info); });
  QList<QGraphicsItem*> all = _iter_render_items_from_info(&*info);
  for (QGraphicsItem* item : all) {
    // The frozen source takes no mouse: the press belongs to the copy.
    item->setAcceptedMouseButtons(Qt::NoButton);
    item->setFlag(QGraphicsItem::ItemIsSelectable, false);
    item->setFlag(QGraphicsItem::ItemIsMovable, false);
    // Qt keeps accepted mouse buttons per item and does not pass them down, so direct children are
    // switched off one by one.
    for (QGraphicsItem* child : item->childItems()) child->setAcceptedMouseButtons(Qt::NoButton);
  }
  return info;
}

// Makes the copy on the first call of a session and returns the same clone id on later ones, so it
// can be called on each drag step. The result is empty when no session fits or the copy could not
// be set up.
std::optional<QString> ChartDrawingTools::_ensure_ctrl_drag_duplicate_clone(const QString& raw_id) {
  auto& state = _view._ctrl_drag_duplicate_state;
  if (!state || !state->is_object()) return std::nullopt;
  const QString existing = text_of(*state, "clone_id");
  if (!existing.isEmpty()) return existing;
  const QString source = text_of(*state, "shape_id");
  // A blank argument accepts whichever session is armed; any other id must be the source's.
  if (source.isEmpty() || (!raw_id.trimmed().isEmpty() && raw_id.trimmed() != source)) return std::nullopt;
  const Json snapshot = state->value("snapshot", Json());
  if (!_is_copyable_shape(snapshot)) return std::nullopt;
  (*state)["history_before_entry"] = _make_drawings_history_entry();
  // The history entry was taken just before this, while the payload still lacks the copy, so
  // undoing the duplicate removes it. With zero offsets the copy starts on top of the source, and
  // _finalize_ctrl_drag_duplicate can tell from the geometry whether it moved.
  const Json clone = _clone_shape_with_offsets(snapshot, 0, 0.0);
  const QString clone_id = text_of(clone, "id");
  _view._edit_drawings_payload()["shapes"].push_back(clone);
  (*state)["clone_id"] = clone_id.toStdString();
  const auto live = _view._drawing_items.constFind(source);
  std::optional<DrawingRenderInfo> preview;
  if (live != _view._drawing_items.cend()) preview = _create_ctrl_drag_source_preview(*state);
  // Rollback: clone_id is already in the state, so cancelling finds the new shape and takes it out
  // of the payload. source_preview_active is not set yet, so the item table is left as it was.
  if (live == _view._drawing_items.cend() || !preview) {
    if (preview) _remove_render_items_from_info(&*preview);
    _cancel_ctrl_drag_duplicate_session();
    return std::nullopt;
  }
  // The user keeps dragging the same item, now as the copy.
  const DrawingRenderInfo dragged = *live;
  // The two entries trade roles: the source id now leads to the frozen preview and the clone id to
  // the items under the mouse. The dragged info had to be copied out first, because this
  // assignment overwrites it.
  _view._drawing_items[source] = *preview;
  _view._drawing_items[clone_id] = dragged;
  (*state)["source_preview_active"] = true;
  // Selection and move both switch to the clone id, so what follows in the drag applies to the
  // copy and not to the source.
  _view._selected_drawing_id = clone_id;
  _view._moving_drawing_id = clone_id;
  guarded([&] { _apply_drawing_item_state(source, snapshot, _view._drawing_items[source]); });
  guarded([&] { _apply_drawing_item_state(clone_id, clone, _view._drawing_items[clone_id]); });
  _flush_drawing_duplicate_preview();
  return clone_id;
}

// Passing the session's own source id means the id check in the ensure step cannot reject it. A
// session without a clone gets one here.
void ChartDrawingTools::_sync_ctrl_drag_duplicate_preview() {
  if (!_ctrl_drag_duplicate_session()) return;
  const QString source = text_of(*_view._ctrl_drag_duplicate_state, "shape_id");
  if (!_ensure_ctrl_drag_duplicate_clone(source)) return;
  _flush_drawing_duplicate_preview();
}

// Both updates only schedule a repaint; Qt paints once control is back in the event loop.
void ChartDrawingTools::_flush_drawing_duplicate_preview() {
  if (canvas::PlotCanvas* plot = _view.plot_widget()) {
    canvas::note_direct_repaint(plot);
    plot->viewport()->update();
    if (plot->scene()) plot->scene()->update();
  }
}

// For an id of the session the snapshot serves as the base; for any other id the null base makes
// the reader fall back to the stored shape.
std::optional<Json> ChartDrawingTools::_ctrl_drag_duplicate_live_shape(const QString& shape_id) const {
  const auto session = _ctrl_drag_duplicate_session(shape_id);
  const Json base = session ? session->value("snapshot", Json()) : Json();
  return _extract_live_shape_from_item(shape_id, base.is_object() ? &base : nullptr);
}

// Starts from a normalized copy of the base, then overwrites only the coordinates with what the
// rendered item shows now. Style and other fields thus come from the base, even its id: reading
// the clone with the source's snapshot yields a shape that still bears the source id.
std::optional<Json> ChartDrawingTools::_extract_live_shape_from_item(const QString& raw_id, const Json* base) const {
  try {
    const QString id = raw_id.trimmed();
    const Json* source = base ? base : _shape_by_id(id);
    if (!source || !_item_reader->has_render_info(id)) return std::nullopt;
    Json live = _normalize_shape(*source);
    const QString kind = shape_kind(live);
    const auto geometry = _item_reader->read_item_geometry(id, kind);
    if (!geometry) return std::nullopt;
    auto time_at = [this](double x) { return _view._time_for_plot_x(x, false); };
    auto time_value_at = [this](double x) { return _view._time_value_for_plot_x(x, false); };
    if (kind == QLatin1String("hline")) {
      if (!geometry->value) return std::nullopt;
      live["p"] = *geometry->value;
    } else if (kind == QLatin1String("vline")) {
      if (!geometry->value) return std::nullopt;
      live["t"] = time_at(*geometry->value);
    } else if (kind == QLatin1String("text")) {
      live["t"] = time_at(geometry->pos.x());
      live["p"] = geometry->pos.y();
    } else if (kind == QLatin1String("ray")) {
      if (!std::isfinite(geometry->pos.y())) return std::nullopt;
      const qint64 t1 = time_at(geometry->pos.x());
      live["t1"] = t1;
      live["p1"] = geometry->pos.y();
      // Keeps the second time after the first. With a stored t2 of 100, moving t1 to 250 gives
      // 251, while moving it to 40 leaves 100.
      live["t2"] = std::max(static_cast<qint64>(num(live, "t2")), t1 + 1);
      live["p2"] = geometry->pos.y();
      _enforce_ray_geometry(live);
    } else if (QStringList{"trend", "arrow", "ruler", "fib", "rr"}.contains(kind)) {
      if (geometry->handles.size() < 2) return std::nullopt;
      // Handles are offsets from the item's position: position (10, 5) and handle (3, -1) give the
      // point (13, 4).
      const QPointF a = geometry->pos + geometry->handles[0];
      const QPointF b = geometry->pos + geometry->handles[1];
      live["t1"] = time_at(a.x());
      live["p1"] = a.y();
      live["t2"] = time_at(b.x());
      live["p2"] = b.y();
    } else if (kind == QLatin1String("box") || kind == QLatin1String("circle")) {
      live["t1"] = time_at(geometry->pos.x());
      live["p1"] = geometry->pos.y();
      live["t2"] = time_at(geometry->pos.x() + geometry->size.width());
      // The size is added to the position, so y 100 with height 20 gives p1 = 100 and p2 = 120.
      live["p2"] = geometry->pos.y() + geometry->size.height();
    } else if (kind == QLatin1String("path")) {
      Json points = Json::array();
      for (const QPointF& h : geometry->handles) {
        const QPointF p = geometry->pos + h;
        points.push_back(Json::array({time_value_at(p.x()), p.y()}));
      }
      live["points"] = std::move(points);
    } else if (kind == QLatin1String("pen") || kind == QLatin1String("marker")) {
      Json points = Json::array();
      // Unlike path handles, these points are used as they are, without adding the item position.
      for (const QPointF& p : geometry->points) points.push_back(Json::array({time_value_at(p.x()), p.y()}));
      live["points"] = std::move(points);
    } else {
      return std::nullopt;
    }
    return live;
  } catch (...) {
    return std::nullopt;
  }
}

// Copies only the coordinates that the kind uses, so the target keeps its id, style and lock. A
// coordinate missing in the source is written as 0, and missing points become an empty array.
void ChartDrawingTools::_copy_shape_geometry_fields(Json& target, const Json& source) {
  const QString kind = shape_kind(target.is_object() ? target : source);
  auto copy = [&](const char* key) { target[key] = source.contains(key) ? source[key] : Json(0); };
  if (kind == QLatin1String("hline")) {
    copy("p");
  } else if (kind == QLatin1String("vline")) {
    copy("t");
  } else if (kind == QLatin1String("text")) {
    copy("t");
    copy("p");
  } else if (kind == QLatin1String("pen") || kind == QLatin1String("path") || kind == QLatin1String("marker")) {
    target["points"] = source.contains("points") ? source["points"] : Json::array();
  } else {
    for (const char* key : {"t1", "p1", "t2", "p2"}) copy(key);
  }
}

// Undoes whatever the session has done so far, from merely armed to fully swapped. The session is
// copied before the state is reset, because the steps below still need its ids.
void ChartDrawingTools::_cancel_ctrl_drag_duplicate_session() {
  const auto session = _ctrl_drag_duplicate_session();
  _view._ctrl_drag_duplicate_state.reset();
  if (!session) return;
  const QString source = text_of(*session, "shape_id");
  const QString clone = text_of(*session, "clone_id");
  if (!clone.isEmpty()) {
    remove_from_payload(_view._edit_drawings_payload(), clone);
    // Set only after the item table was swapped; without it there is nothing to swap back.
    if (json_truthy(session->value("source_preview_active", Json(false)))) {
      // The dragged item goes back to the source; the frozen preview goes.
      const auto preview = _view._drawing_items.constFind(source);
      if (preview != _view._drawing_items.cend()) {
        const DrawingRenderInfo frozen = *preview;
        _remove_render_items_from_info(&frozen);
      }
      if (const auto live = _view._drawing_items.constFind(clone); live != _view._drawing_items.cend()) {
        _view._drawing_items[source] = *live;
        _view._drawing_items.remove(clone);
        // The returned item last carried the clone's state, so the stored source shape is applied
        // to it again.
        if (const Json* shape = _shape_by_id(source)) {
          const Json copy = *shape;
          guarded([&] { _apply_drawing_item_state(source, copy, _view._drawing_items[source]); });
        }
      } else {
        // With no dragged item to put back, the source entry would still point at the preview
        // items just removed, so it is dropped.
        _view._drawing_items.remove(source);
      }
    }
  }
  if (!source.isEmpty()) _view._selected_drawing_id = source;
}

// Turns the dragged copy into a recorded drawing and returns true only then. A missing or unmoved
// copy cancels the session, which also removes the clone from the payload.
bool ChartDrawingTools::_finalize_ctrl_drag_duplicate(const QString& raw_id) {
  const auto session = _ctrl_drag_duplicate_session(raw_id.trimmed());
  if (!session || !session->contains("snapshot")) return false;
  const Json snapshot = (*session)["snapshot"];
  const QString source = text_of(*session, "shape_id");
  const QString clone_id = text_of(*session, "clone_id");
  if (!_is_copyable_shape(snapshot)) return false;
  std::optional<Json> live;
  // A live shape stored in the session wins over reading the rendered item.
  if (session->contains("live_shape") && (*session)["live_shape"].is_object()) live = (*session)["live_shape"];
  if (!live && !clone_id.isEmpty()) live = _extract_live_shape_from_item(clone_id, &snapshot);
  Json* clone = clone_id.isEmpty() ? nullptr : _shape_by_id(clone_id);
  if (!clone || !live) {
    _cancel_ctrl_drag_duplicate_session();
    return false;
  }
  if (_shape_geometry_signature(&snapshot) == _shape_geometry_signature(&*live)) {
    // A Ctrl-click without a move creates nothing.
    _cancel_ctrl_drag_duplicate_session();
    _view._selected_drawing_id = source;
    return false;
  }
  // Only the geometry is taken over, since the live shape was built on the source's snapshot and
  // its id must not replace the clone's.
  _copy_shape_geometry_fields(*clone, *live);
  // The entry from before the copy existed is paired with the present state, so creating and
  // dragging form one undo step.
  _record_drawings_action(QStringLiteral("create"), session->value("history_before_entry", Json()),
                          _make_drawings_history_entry());
  (*_view._ctrl_drag_duplicate_state)["pending_cleanup_after_render"] = true;
  // The session is flagged and not reset here, because the frozen preview still stands under the
  // source id.
  _view._selected_drawing_id = clone_id;
  _refresh_drawing_focus_ui();
  return true;
}

}  // namespace orvanta
