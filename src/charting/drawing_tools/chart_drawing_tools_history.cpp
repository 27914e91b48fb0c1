// Undo and redo of a chart's drawings, the lock and delete commands of the
// selected drawing, and the parts of the Ctrl-drag duplicate session that
// commits and deletes rely on.

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawings/drawings_history.h"
#include "charting/view/chart_trading_layer.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {
// Gives an empty string for a non-object, a missing key or a value that is not a string, so a
// numeric id 7 reads as empty. Trimming lets " a1 " match "a1".
QString text_member(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
}
}  // namespace

// An entry holds the whole drawings payload with the selection, so a step is restored by replacing
// everything and not by reversing an edit.
Json ChartDrawingTools::_make_drawings_history_entry() const {
  return make_drawings_history_entry(_view._drawings_payload(), _view._selected_drawing_id);
}

void ChartDrawingTools::_record_drawings_action(const QString& op, const std::optional<Json>& before_entry,
                                                const std::optional<Json>& after_entry, const QString& meta) {
  // Restoring an entry sets both flags, so changes made while it is rendered do not land in the
  // history as new actions.
  if (_view._drawings_muted || _view._drawings_history_applying) return;
  record_drawings_action(_view._drawings_history_undo, _view._drawings_history_redo, _view._drawings_history_limit, op,
                         before_entry, after_entry, meta);
}

// Redo is the same call with the two stacks exchanged and the last argument false.
bool ChartDrawingTools::_undo_drawings_history() {
  const auto entry = take_drawings_history_step(_view._drawings_history_undo, _view._drawings_history_redo,
                                                _view._drawings_history_limit, true);
  return entry && _apply_drawings_history_entry(*entry);
}

bool ChartDrawingTools::_redo_drawings_history() {
  const auto entry = take_drawings_history_step(_view._drawings_history_redo, _view._drawings_history_undo,
                                                _view._drawings_history_limit, false);
  return entry && _apply_drawings_history_entry(*entry);
}

// An entry without an object payload is refused before anything changes. Past that check the
// result is true even if rendering throws.
bool ChartDrawingTools::_apply_drawings_history_entry(const Json& entry) {
  if (!entry.is_object()) return false;
  const auto payload = entry.find("payload");
  if (payload == entry.end() || !payload->is_object()) return false;
  // Both flags are cleared after the catch-all, so an exception in between cannot leave recording
  // switched off.
  _view._drawings_history_applying = true;
  _view._drawings_muted = true;
  try {
    _view._edit_drawings_payload() = *payload;
    const QString selected = text_member(entry, "selected_id");
    if (selected.isEmpty()) {
      _view._selected_drawing_id.reset();
    } else {
      _view._selected_drawing_id = selected;
    }
    _render_drawings();
  } catch (...) {
  }
  _view._drawings_history_applying = false;
  _view._drawings_muted = false;
  // Sent once the flags are down, so listeners are not told of the new state while the drawings
  // are still muted.
  _emit_drawings_state();
  return true;
}

bool ChartDrawingTools::_values_equivalent(const Json& left, const Json& right) const {
  // The tolerance comes from the chart's price step and bar step, so what counts as equal depends
  // on the chart.
  return values_equivalent(left, right, values_equivalence_tolerance(_view._price_min_move, _view._plot_bar_step));
}

std::string ChartDrawingTools::_drawings_payload_compare_key(const Json& payload) {
  return drawings_payload_compare_key(payload);
}

void ChartDrawingTools::_toggle_selected_shape_lock() {
  if (!_view._selected_drawing_id) return;
  Json* shape = _shape_by_id(*_view._selected_drawing_id);
  if (!shape) return;
  // Has to be taken before the flag is written: shape points into the live payload, and a later
  // entry would already hold the new value.
  const Json before = _make_drawings_history_entry();
  const auto locked = shape->find("locked");
  const bool was_locked = locked == shape->end() || !locked->is_boolean() ? false : locked->get<bool>();
  // A value that is no flag reads as unlocked, so the toggle locks it.
  (*shape)["locked"] = !was_locked;
  _record_drawings_action(QStringLiteral("lock"), before, _make_drawings_history_entry());
  _render_drawings();
  _emit_drawings_state();
}

// Deletes the selected drawing as one undoable step. Automatic risk/reward drawings are left in
// place.
void ChartDrawingTools::_delete_selected_shape() {
  if (!_view._selected_drawing_id) return;
  QString target = _view._selected_drawing_id->trimmed();
  // The selection may be the source or its unfinished copy. Cancelling discards the copy, and the
  // delete then goes on with the source, so both disappear.
  if (const auto session = _ctrl_drag_duplicate_session(target)) {
    const QString source = text_member(*session, "shape_id");
    _cancel_ctrl_drag_duplicate_session();
    target = source;
  }
  const Json* shape = _shape_by_id(target);
  if (shape && _is_auto_rr_shape(*shape)) return;
  // Taken after the cancel, so undo brings back the source without the discarded copy.
  const Json before = _make_drawings_history_entry();
  Json kept = Json::array();
  for (const Json& s : _view._edit_drawings_payload()["shapes"]) {
    if (!(s.is_object() && text_member(s, "id") == target)) kept.push_back(s);
  }
  _view._edit_drawings_payload()["shapes"] = std::move(kept);
  // Selection, move and template choice are cleared before the second entry is made, so redo does
  // not select a drawing that is gone.
  _view._selected_drawing_id.reset();
  _view._moving_drawing_id.reset();
  _view._drawing_template_selection_by_shape_id.remove(target);
  _prune_shape_side_state(false);
  _record_drawings_action(QStringLiteral("delete"), before, _make_drawings_history_entry());
  _render_drawings();
  _emit_drawings_state();
}

// ---- Ctrl-drag duplicate session ----------------------------------------------------

std::optional<Json> ChartDrawingTools::_ctrl_drag_duplicate_session(const std::optional<QString>& shape_id) const {
  // Callers receive a copy of the state, so they can go on reading it after the session is reset.
  const auto& session = _view._ctrl_drag_duplicate_state;
  if (!session || !session->is_object()) return std::nullopt;
  if (!shape_id) return session;
  const QString id = shape_id->trimmed();
  // Before the clone exists its id reads as empty, so a blank argument would match every armed
  // session in the test below.
  if (id.isEmpty()) return std::nullopt;
  if (text_member(*session, "shape_id") == id || text_member(*session, "clone_id") == id) return session;
  return std::nullopt;
}

// Redirects the source id to the copy once there is one. With source "a1" and clone "b2", "a1"
// becomes "b2", while "b2" and an unrelated "c3" come back unchanged.
QString ChartDrawingTools::_ctrl_drag_duplicate_effective_shape_id(const QString& shape_id) const {
  const auto session = _ctrl_drag_duplicate_session();
  if (!session) return shape_id;
  const QString clone = text_member(*session, "clone_id");
  return !clone.isEmpty() && text_member(*session, "shape_id") == shape_id.trimmed() ? clone : shape_id;
}

// Cancel and finalize: chart_drawing_tools_duplicate.cpp.

}  // namespace orvanta
