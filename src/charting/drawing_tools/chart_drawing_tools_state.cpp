// The drawings state of a chart view: accepting a payload from outside,
// reporting it, appending, clearing, committing an edited drawing and the
// deferred render and emit that follow an edit.

#include <cctype>
#include <cmath>
#include <string>

#include <QTimer>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/rendered_drawing_item_reader.h"
#include "charting/drawings/drawings_history.h"
#include "charting/view/chart_tables.h"
#include "charting/view/chart_trading_layer.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"

namespace orvanta {

namespace {

// `v` as a whole number: integers, integral reals and integral texts.
std::optional<qint64> whole_version(const Json& v) {
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 3.0 gives 3, while 2.5, infinity and NaN give nothing. The bound lies just under 2^53, up to
    // which a double holds every whole number exactly, so the cast loses nothing.
    if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15) return static_cast<qint64>(d);
    return std::nullopt;
  }
  if (v.is_string()) {
    bool ok = false;
    // Text must be a plain whole number once trimmed: " 4 " gives 4, but "2.0" fails to parse and
    // ends as no value.
    const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

bool is_freehand_kind(const QString& kind) {
  return kind == QLatin1String("pen") || kind == QLatin1String("marker");
}

QString shape_id_of(const Json& shape) {
  const auto it = shape.find("id");
  // A missing id and an id that is not text both give an empty string, so such shapes cannot be
  // told apart by id.
  return it != shape.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
}

}  // namespace

ChartDrawingTools::ChartDrawingTools(NativeChartView& view)
    : _view(view), _item_reader(std::make_unique<RenderedDrawingItemReader>(view)) {}

ChartDrawingTools::~ChartDrawingTools() = default;

void ChartDrawingTools::_set_drawing_item_reader(std::unique_ptr<DrawingItemReader> reader) {
  // A null reader brings back the default one. Together with the constructor this keeps
  // _item_reader set, which _on_drawing_changed relies on when it uses it unchecked.
  _item_reader = reader ? std::move(reader) : std::make_unique<RenderedDrawingItemReader>(_view);
}

// ---- lookup ----------------------------------------------------------------------

Json* ChartDrawingTools::_shape_by_id(const QString& shape_id) {
  // A shape found for writing counts as an edit of the payload.
  const Json* found = std::as_const(*this)._shape_by_id(shape_id);
  // A failed look-up returns before the payload is marked, so asking for an unknown id is no edit.
  if (!found) return nullptr;
  _view._edit_drawings_payload();
  // The pointer leads straight into the shapes array. Adding or removing shapes, or replacing the
  // payload, makes it invalid, so look the shape up again afterwards.
  return const_cast<Json*>(found);
}

const Json* ChartDrawingTools::_shape_by_id(const QString& shape_id) const {
  const QString wanted = shape_id.trimmed();
  if (wanted.isEmpty()) return nullptr;
  const auto shapes = _view._drawings_payload().find("shapes");
  if (shapes == _view._drawings_payload().end() || !shapes->is_array()) return nullptr;
  // Compared as stored first: the look-up runs per hit test over every
  // shape. Only an id whose ends may be blank needs the trimmed text.
  const std::string wanted_utf8 = wanted.toStdString();
  // Bytes from 0x80 up may belong to a non-ASCII blank, which trimmed() removes too, so they also
  // lead to the slow comparison. The parameter is unsigned because std::isspace is undefined for
  // negative values.
  auto may_trim = [](unsigned char c) { return c >= 0x80 || std::isspace(c); };
  for (const Json& shape : *shapes) {
    if (!shape.is_object()) continue;
    const auto it = shape.find("id");
    if (it == shape.end() || !it->is_string()) continue;
    const std::string& raw = it->get_ref<const std::string&>();
    if (raw == wanted_utf8) return &shape;
    // With a stored "a1 " and a wanted "a1" the raw comparison fails, the last byte is blank, and
    // the trimmed id then matches. If two shapes share an id, the first in the array wins.
    if (!raw.empty() && (may_trim(raw.front()) || may_trim(raw.back())) && shape_id_of(shape) == wanted) return &shape;
  }
  return nullptr;
}

// ---- accepting a payload ---------------------------------------------------------

std::optional<Json> ChartDrawingTools::_decode_drawings_payload(const Json& state) const {
  Json decoded = state;
  if (state.is_string()) {
    // Text that does not parse becomes null and then an empty payload on the next step. It is not
    // refused; only a bad version is.
    decoded = json_parse(QString::fromStdString(state.get<std::string>()).trimmed()).value_or(Json());
  }
  if (!decoded.is_object()) decoded = empty_drawings_payload();
  qint64 version = 2;
  if (const auto v = decoded.find("v"); v != decoded.end() && !v->is_null()) {
    const auto whole = whole_version(*v);
    if (!whole) return std::nullopt;
    // A missing, null or zero version counts as 2. Other whole numbers are kept as they are, so
    // "v": 3 stays 3.
    version = *whole == 0 ? 2 : *whole;
  }
  Json shapes = Json::array();
  if (const auto it = decoded.find("shapes"); it != decoded.end() && it->is_array()) {
    const DrawingContext ctx = _drawing_context();
    for (const Json& shape : *it) {
      // Entries that are not objects are dropped here, so the code that merges the incoming shapes
      // can treat each one as an object.
      if (shape.is_object()) shapes.push_back(normalize_shape(shape, ctx));
    }
  }
  // The result is built anew from three keys; any other top-level key of the incoming payload is
  // lost.
  return Json{{"v", version}, {"engine", "native"}, {"shapes", std::move(shapes)}};
}

void ChartDrawingTools::set_drawings_state(const QString& state_json, bool silent) {
  // The text is wrapped as a JSON string, not parsed here. _decode_drawings_payload does the
  // parsing, so both overloads take the same path.
  set_drawings_state(Json(state_json.toStdString()), silent);
}

void ChartDrawingTools::set_drawings_state(const Json& state, bool) {
  // 1. decode; a `v` that is no whole number refuses the payload outright.
  std::optional<Json> incoming;
  try {
    incoming = _decode_drawings_payload(state);
  } catch (...) {
    incoming.reset();
  }
  // A refusal, or an exception while decoding, leaves before anything is touched: payload,
  // selection, history and the one-time replace flag stay as they were.
  if (!incoming) return;

  Json& current = _view._edit_drawings_payload();
  // The current payload is brought into shape first, because the merge below iterates over its
  // shapes array.
  if (!current.is_object()) current = empty_drawings_payload();
  if (!current["shapes"].is_array()) current["shapes"] = Json::array();

  // 2. a pending stop or target line under the user's mouse keeps its place.
  std::optional<Json> dragged_pending_copy;
  if (_view._moving_drawing_id) {
    if (const Json* moving = _shape_by_id(*_view._moving_drawing_id)) {
      const QString role = shape_style_text(*moving, "role");
      if (shape_style_text(*moving, "tag") == QLatin1String("trade_pending_order") &&
          (role == QLatin1String("sl") || role == QLatin1String("tp")) &&
          shape_style_text(*moving, "state") != QLatin1String("draft")) {
        // This has to be a copy by value: the shape it comes from disappears when step 5 replaces
        // the payload.
        dragged_pending_copy = *moving;
      }
    }
  }

  // 3. managed merge.
  Json& shapes = (*incoming)["shapes"];
  bool incoming_has_managed = false;
  for (const Json& shape : shapes) incoming_has_managed = incoming_has_managed || is_managed_trade_shape(shape);
  // An incoming payload without managed shapes says nothing about them, so the current ones are
  // carried over: three plain shapes coming in and one managed line on the chart make four. If it
  // has any, it is taken as the whole managed set, and current ones it lacks go away. The one-time
  // flag lets a payload without managed shapes remove them too.
  if (!_view._replace_managed_trade_overlays_once && !incoming_has_managed) {
    for (const Json& shape : current["shapes"]) {
      if (shape.is_object() && is_managed_trade_shape(shape)) shapes.push_back(shape);
    }
  } else if (dragged_pending_copy) {
    const QString moving_id = shape_id_of(*dragged_pending_copy);
    bool replaced = false;
    for (Json& shape : shapes) {
      if (shape_id_of(shape) == moving_id) {
        shape = *dragged_pending_copy;
        replaced = true;
        break;
      }
    }
    // The payload may already lack the line being dragged. It is added back so that the drag does
    // not lose its shape halfway.
    if (!replaced) shapes.push_back(*dragged_pending_copy);
  }

  // 4. compare.
  const std::string incoming_key = drawings_payload_compare_key(*incoming);
  // An equal payload ends here, so a repeated report costs the user neither selection nor undo
  // history. An empty key proves nothing and does not count as equal. The one-time flag is used up
  // on this path as well.
  if (!incoming_key.empty() && incoming_key == drawings_payload_compare_key(current)) {
    _view._replace_managed_trade_overlays_once = false;
    return;
  }

  // 5. apply, muted.
  _view._drawings_muted = true;
  // While muted, _on_drawing_changed and _emit_drawings_state return at once, so rendering the new
  // shapes is neither taken for a user edit nor reported back to the sender. The catch swallows
  // failures so that the lines after it run and the view does not stay muted.
  try {
    _view._edit_drawings_payload() = std::move(*incoming);
    _view._selected_drawing_id.reset();
    // With a protected line the move goes on, so its id must survive; otherwise the move ends with
    // the old payload.
    if (!dragged_pending_copy) _view._moving_drawing_id.reset();
    // This must follow the replacement, since it compares the side state with the shapes now in
    // the payload.
    _prune_shape_side_state(true);
    // The recorded steps belong to the payload just replaced; undoing one would bring back shapes
    // the new payload does not hold.
    _view._drawings_history_undo.clear();
    _view._drawings_history_redo.clear();
    _render_drawings();
  } catch (...) {
  }
  _view._drawings_muted = false;
  _view._replace_managed_trade_overlays_once = false;
}

// Drops what the view remembers for shapes that no longer exist. An accepted payload passes true
// and loses all template bindings, even for ids that remain; clearing passes false, so the locked
// shapes that stay keep theirs.
void ChartDrawingTools::_prune_shape_side_state(bool drop_bindings) {
  QSet<QString> present;
  bool freehand_left = false;
  for (const Json& shape : _view._edit_drawings_payload()["shapes"]) {
    if (!shape.is_object()) continue;
    present.insert(shape_id_of(shape));
    freehand_left = freehand_left || is_freehand_kind(shape_kind(shape));
  }
  if (drop_bindings) {
    _view._drawing_template_selection_by_shape_id.clear();
  } else {
    for (auto it = _view._drawing_template_selection_by_shape_id.begin();
         it != _view._drawing_template_selection_by_shape_id.end();) {
      // erase() returns the following entry, so the loop header must not advance the iterator
      // itself.
      it = present.contains(it.key()) ? std::next(it) : _view._drawing_template_selection_by_shape_id.erase(it);
    }
  }
  for (auto it = _view._drawing_properties_panel_offsets_by_shape_id.begin();
       it != _view._drawing_properties_panel_offsets_by_shape_id.end();) {
    it = present.contains(it.key()) ? std::next(it) : _view._drawing_properties_panel_offsets_by_shape_id.erase(it);
  }
  // The current panel offset and the id it belongs to are dropped as a pair, so an offset cannot
  // end up applied to another shape.
  if (_view._drawing_properties_panel_offset_shape_id &&
      !present.contains(*_view._drawing_properties_panel_offset_shape_id)) {
    _view._drawing_properties_panel_offset_shape_id.reset();
    _view._drawing_properties_panel_offset.reset();
  }
  // The family map holds the one position that pens and markers share.
  if (!freehand_left) _view._drawing_properties_panel_offsets_by_family.clear();
}

// ---- reporting ---------------------------------------------------------------------

std::optional<QString> ChartDrawingTools::_write_drawings_payload(const Json& payload) const {
  try {
    return _json_dumps(payload);
  } catch (...) {
    return std::nullopt;
  }
}

QString ChartDrawingTools::export_drawings_state() const {
  // A caller here needs some valid text, so a payload that cannot be written is exported as an
  // empty one. _emit_drawings_state uses the bare writer to avoid just that.
  return _write_drawings_payload(_view._drawings_payload()).value_or(QStringLiteral(R"({"v":2,"engine":"native","shapes":[]})"));
}

void ChartDrawingTools::_emit_drawings_state() {
  if (_view._drawings_muted) return;
  try {
    // The tool actions are brought up to date first, so this happens even if the payload cannot be
    // written or no bridge is there to report to.
    _sync_tool_action_states();
    // The empty fallback of the export would make the window delete every
    // stored drawing of the chart: a payload that cannot be written is not
    // reported at all.
    const auto text = _write_drawings_payload(_view._drawings_payload());
    if (!text) return;
    if (NativeChartBridge* bridge = _view.chart_bridge()) {
      emit bridge->drawings_changed(_view._ctx_symbol, _view._ctx_tf, *text);
    }
  } catch (...) {
  }
}

// ---- the view's own changes ----------------------------------------------------------

void ChartDrawingTools::_append_shape(const Json& shape, bool select) {
  const Json normalised = _normalize_shape(shape);
  // The entry must be taken before the push, or undo would have no state without the new shape to
  // return to.
  const Json before = _make_drawings_history_entry();
  _view._edit_drawings_payload()["shapes"].push_back(normalised);
  // The id is read from the normalised shape, because that is the form stored and later looked up.
  if (select) _view._selected_drawing_id = shape_id_of(normalised);
  _record_drawings_action(QStringLiteral("create"), before, _make_drawings_history_entry());
  _render_drawings();
  _emit_drawings_state();
}

void ChartDrawingTools::clear_all_drawings() {
  const Json before = _make_drawings_history_entry();
  Json kept = Json::array();
  for (const Json& shape : _view._edit_drawings_payload()["shapes"]) {
    // Locked drawings survive a clear. They are collected in a separate array because the loop is
    // still reading the one about to be replaced.
    if (shape.is_object() && json_truthy(shape.value("locked", Json()))) kept.push_back(shape);
  }
  _view._edit_drawings_payload()["shapes"] = std::move(kept);
  _view._selected_drawing_id.reset();
  _view._moving_drawing_id.reset();
  _prune_shape_side_state(false);
  _record_drawings_action(QStringLiteral("clear"), before, _make_drawings_history_entry());
  _render_drawings();
  _emit_drawings_state();
}

void ChartDrawingTools::_on_drawing_changed(const QString& raw_id) {
  // Rendering and undo also move items; without this check their changes would be recorded as new
  // user edits.
  if (_view._drawings_muted || _view._drawings_history_applying) return;
  // During a ctrl-drag the item that moved may stand for another shape, so everything below works
  // with the mapped id and not the one passed in.
  const QString shape_id = _ctrl_drag_duplicate_effective_shape_id(raw_id.trimmed());
  // A running shift edit of this same shape keeps control of it; changes to other shapes pass
  // through.
  if (_view._trend_shift_edit_session && _view._trend_shift_edit_session->is_object() &&
      QString::fromStdString(_view._trend_shift_edit_session->value("shape_id", std::string())) == shape_id) {
    return;
  }
  _view._selected_drawing_id = shape_id;
  Json* shape = _shape_by_id(shape_id);
  if (!shape || !_item_reader->has_render_info(shape_id)) return;

  if (_ctrl_drag_duplicate_session(shape_id)) {
    // Finishing the duplicate may change the shapes array, so `shape` must not be used after this
    // call.
    const bool created = _finalize_ctrl_drag_duplicate(shape_id);
    _end_drawing_move();
    if (created) {
      // A new shape needs a render and a report; without one only the focus display has to follow.
      _schedule_deferred_drawings_refresh(true);
    } else {
      _refresh_drawing_focus_ui();
    }
    return;
  }

  const Json before = _make_drawings_history_entry();
  const Json original = *shape;
  const QString kind = shape_kind(*shape);
  // All edits go to this copy. If reading fails or a step throws, the stored shape is still as it
  // was.
  Json edited = *shape;
  try {
    const auto geometry = _item_reader->read_item_geometry(shape_id, kind);
    if (!geometry) return;
    const NativeChartView& v = _view;
    auto time_at = [&](double x) { return v._time_for_plot_x(x, false); };
    auto time_value_at = [&](double x) { return v._time_value_for_plot_x(x, false); };
    if (kind == QLatin1String("hline")) {
      // If the item gives no value, the stored price is kept.
      double price = geometry->value.value_or(json_number_or_zero(&edited["p"]));
      if (shape_style_text(edited, "tag") == QLatin1String("trade_pending_order")) {
        ChartTradingLayer* trading = _view.trading_layer();
        // The trading layer may limit the price of a pending order line. Without a layer the price
        // stands; if the layer gives no value, the price read from the item is stored.
        const std::optional<double> held = trading ? trading->_pending_constrain_level_price(edited, price) : price;
        if (held) {
          // The item is put back only if the limit really changed the price. Dropped at 1.1050 and
          // held at 1.1030, the line is moved to 1.1030 and that price is stored, so screen and
          // payload agree.
          if (std::abs(*held - price) > 1e-12) _item_reader->place_line_item(shape_id, *held);
          price = *held;
        }
        const QString role = shape_style_text(edited, "role");
        if (trading && (role == QLatin1String("sl") || role == QLatin1String("tp"))) {
          trading->_update_pending_level_live_style(edited, price);
        }
      }
      edited["p"] = price;
    } else if (kind == QLatin1String("vline")) {
      if (geometry->value) edited["t"] = time_at(*geometry->value);
    } else if (kind == QLatin1String("text")) {
      edited["t"] = time_at(geometry->pos.x());
      edited["p"] = geometry->pos.y();
    } else if (kind == QLatin1String("ray")) {
      const qint64 t1 = time_at(geometry->pos.x());
      // Read before t1 is overwritten, so it is still the end of the ray as stored.
      const qint64 old_t2 = shape_points(edited).t2;
      edited["t1"] = t1;
      edited["p1"] = geometry->pos.y();
      // The end stays at least one step after the start. With a step of 60, a start moved to 1000
      // and an old end of 900 give 1060, while an old end of 5000 stays.
      edited["t2"] = std::max(old_t2, t1 + timeframe_step_seconds(_view._timeframe_seconds));
      edited["p2"] = geometry->pos.y();
      _enforce_ray_geometry(edited);
    } else if (kind == QLatin1String("trend") || kind == QLatin1String("arrow") || kind == QLatin1String("ruler") ||
               kind == QLatin1String("fib") || kind == QLatin1String("rr")) {
      // Handles are offsets from the item position: position (10, 5) and handle (3, 1) give the
      // point (13, 6). With fewer than two handles the shape stays unchanged.
      if (geometry->handles.size() >= 2) {
        const QPointF a = geometry->pos + geometry->handles[0];
        const QPointF b = geometry->pos + geometry->handles[1];
        edited["t1"] = time_at(a.x());
        edited["p1"] = a.y();
        edited["t2"] = time_at(b.x());
        edited["p2"] = b.y();
      }
    } else if (kind == QLatin1String("box") || kind == QLatin1String("circle")) {
      edited["t1"] = time_at(geometry->pos.x());
      edited["p1"] = geometry->pos.y();
      // The second corner is position plus size: (100, 1.20) with size (20, 0.05) ends at (120,
      // 1.25).
      edited["t2"] = time_at(geometry->pos.x() + geometry->size.width());
      edited["p2"] = geometry->pos.y() + geometry->size.height();
      // Kept inside the view; an extended side keeps its stored time.
      if (kind == QLatin1String("box")) {
        const QString side = shape_style_text(edited, "extendSide");
        // The side "both" passes this test and the next, so both stored times come back. This is
        // done before the box is fitted to the view, which then works on the restored times.
        if (side == QLatin1String("left") || side == QLatin1String("both")) edited["t1"] = original["t1"];
        if (side == QLatin1String("right") || side == QLatin1String("both")) edited["t2"] = original["t2"];
        _constrain_box_shape_to_view(edited);
      } else {
        _constrain_circle_shape_to_view(edited);
      }
    } else if (kind == QLatin1String("path")) {
      Json points = Json::array();
      // The whole list is rebuilt from the handles, so their order becomes the order of the path.
      for (const QPointF& h : geometry->handles) {
        const QPointF p = geometry->pos + h;
        points.push_back(Json::array({time_value_at(p.x()), p.y()}));
      }
      edited["points"] = std::move(points);
    } else if (is_freehand_kind(kind)) {
      Json points = Json::array();
      // Freehand points are used as delivered, without adding the item position as path handles
      // need.
      for (const QPointF& p : geometry->points) points.push_back(Json::array({time_value_at(p.x()), p.y()}));
      edited["points"] = std::move(points);
    }
  } catch (...) {
    return;  // abandoned: nothing recorded or emitted
  }
  *shape = std::move(edited);
  // A click or a drag back to the start leaves no undo step, but the move still ends and the
  // refresh or report is still posted.
  if (!_values_equivalent(*shape, original)) {
    _record_drawings_action(QStringLiteral("update"), before, _make_drawings_history_entry());
  }
  // Done before scheduling: if the refresh were already marked as pending, ending the move would
  // post a second timer for it.
  _end_drawing_move();
  if (kind == QLatin1String("path") || kind == QLatin1String("box") || kind == QLatin1String("circle") ||
      is_freehand_kind(kind)) {
    // These keep their items; only the report follows.
    _schedule_deferred_drawings_emit();
  } else {
    _schedule_deferred_drawings_refresh(true);
  }
}

// ---- deferred refresh and emit -----------------------------------------------------------

void ChartDrawingTools::_schedule_deferred_drawings_refresh(bool emit_state) {
  // A wish to report is remembered until the flush: a later call with false does not cancel an
  // earlier true.
  _view._drawings_emit_pending = _view._drawings_emit_pending || emit_state;
  if (_view._drawings_refresh_pending) return;
  _view._drawings_refresh_pending = true;
  // A zero timer runs once control is back in the event loop, so several edits in one handler
  // share one render. The view is the timer's context, so destroying it cancels the call.
  QTimer::singleShot(0, &_view, [this] { _flush_deferred_drawings_refresh(); });
}

void ChartDrawingTools::_schedule_deferred_drawings_emit() {
  // This flag is separate from the refresh flags, so a report alone does not cause a render.
  if (_view._drawings_emit_only_pending) return;
  _view._drawings_emit_only_pending = true;
  QTimer::singleShot(0, &_view, [this] { _flush_deferred_drawings_emit(); });
}

void ChartDrawingTools::_flush_deferred_drawings_refresh() {
  try {
    if (!_view._drawings_refresh_pending) return;
    // The pending flag stays set on purpose: _end_drawing_move sees it and posts the flush again.
    if (_view._moving_drawing_id) return;  // the end of the move posts it again
    const bool emit_state = _view._drawings_emit_pending;
    // Both flags are cleared before rendering, so a request made during the render posts a new
    // flush instead of being swallowed.
    _view._drawings_refresh_pending = false;
    _view._drawings_emit_pending = false;
    _render_drawings();
    if (emit_state) _emit_drawings_state();
    // The duplicate session is dropped only once the render has run, as its marker asks.
    if (_view._ctrl_drag_duplicate_state && _view._ctrl_drag_duplicate_state->is_object() &&
        json_truthy(_view._ctrl_drag_duplicate_state->value("pending_cleanup_after_render", Json()))) {
      _view._ctrl_drag_duplicate_state.reset();
    }
    _clear_chart_interaction_if_idle();
  } catch (...) {
  }
}

void ChartDrawingTools::_flush_deferred_drawings_emit() {
  try {
    if (!_view._drawings_emit_only_pending) return;
    // Cleared before the report, so an edit made in response to it can schedule another one.
    _view._drawings_emit_only_pending = false;
    _emit_drawings_state();
    _clear_chart_interaction_if_idle();
  } catch (...) {
  }
}

void ChartDrawingTools::_end_drawing_move() {
  // The id must go first, because a flush that still finds it turns back without rendering.
  _view._moving_drawing_id.reset();
  // A render asked for during the move runs now, once.
  if (_view._drawings_render_deferred_while_moving) _render_drawings();
  if (_view._drawings_refresh_pending) {
    // The earlier flush may have turned back during the move. If its timer is still queued
    // instead, whichever runs second finds the flag cleared and does nothing.
    QTimer::singleShot(0, &_view, [this] { _flush_deferred_drawings_refresh(); });
  }
}

}  // namespace orvanta
