// Quick properties of the selected drawing: what the style bar offers per
// kind, the setters it reaches, the one update path they share (undo step,
// template write-back, in-place restyle or render, emit), the bar's saved
// positions and the icons of the bar and the lock badge.

#include <algorithm>
#include <cmath>

#include <QHash>
#include <QLabel>
#include <QMap>
#include <QSet>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_properties_panel.h"
#include "charting/drawing_tools/drawing_shape_fields.h"
#include "charting/drawings/drawing_properties.h"
#include "charting/view/chart_tables.h"
#include "charting/view/chart_trading_layer.h"
#include "charting/view/drawing_render_info.h"
#include "charting/view/native_chart_view.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

using shape_fields::text_of;

// Pen and marker drawings share one remembered bar position under this key; other kinds are
// remembered one by one under their shape id.
const QString MARKER_PEN_FAMILY = QStringLiteral("marker_pen");

// These two kinds have a fill as well as a border. That split decides the colour and opacity keys,
// the secondary colour, the border switch and whether an update may restyle the item in place.
bool is_area_kind(const QString& kind) { return kind == QLatin1String("box") || kind == QLatin1String("circle"); }

// Any text other than "light", an empty theme included, takes the dark branch with the gold icons.
bool is_light(const QString& theme) { return theme.trimmed().toLower() == QLatin1String("light"); }

// The bar's icon setter comes with the bar's controls; until it is there the
// view has nothing to hand over.
template <class Panel>
void give_panel_icons(Panel* panel, const QMap<QString, QIcon>& icons) {
  // The test is made at compile time, and it has to sit in a template: a requires-expression on a
  // fixed type would be a hard error when the member does not exist. A setter taking a QMap is
  // tried first, then one taking a QHash, and with neither the call compiles to nothing.
  if constexpr (requires { panel->set_icons(icons); }) {
    panel->set_icons(icons);
  } else if constexpr (requires { panel->set_icons(QHash<QString, QIcon>()); }) {
    QHash<QString, QIcon> hash;
    // The setter wants a hash here, so the map is copied entry by entry; the keys are unique
    // already and nothing is overwritten.
    for (auto it = icons.cbegin(); it != icons.cend(); ++it) hash.insert(it.key(), it.value());
    panel->set_icons(hash);
  }
}

// A missing key, a non-number and a non-finite number give 0. Fractions are cut towards zero, so
// 12.9 becomes 12.
qint64 integer_of(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  return std::isfinite(v) ? static_cast<qint64>(v) : 0;
}

}  // namespace

// ---- the capability map ----------------------------------------------------------

Json* ChartDrawingTools::_selected_shape() {
  // The pointer leads into the live payload: writing through it changes the stored drawing. Take a
  // copy before calling anything that may edit the payload, as _apply_selected_shape_updates does
  // with `applied`.
  if (!_view._selected_drawing_id) return nullptr;
  return _shape_by_id(*_view._selected_drawing_id);
}

// Lower-cased here so that the comparisons and set look-ups below can use plain lower-case
// literals. A null shape gives an empty kind, which matches none of them.
QString ChartDrawingTools::_shape_tool_kind(const Json* shape) {
  return shape ? text_of(*shape, "type").toLower() : QString();
}

// Names the style key that the main colour button edits. An empty result for "rr" means there is
// no single main colour, and _set_selected_drawing_quick_color then does nothing. Kinds not named
// here, an empty one included, fall through to strokeColor.
QString ChartDrawingTools::_shape_primary_color_key(const Json& shape) {
  const QString kind = _shape_tool_kind(&shape);
  if (is_area_kind(kind)) return QStringLiteral("fillColor");
  if (kind == QLatin1String("marker")) return QStringLiteral("markerColor");
  if (kind == QLatin1String("pen")) return QStringLiteral("penColor");
  if (kind == QLatin1String("text")) return QStringLiteral("textColor");
  if (kind == QLatin1String("rr")) return QString();
  return QStringLiteral("strokeColor");
}

// Builds the answer from the kind alone; the shape's current style plays no part. A circle, for
// example, gets fillColor as main colour, strokeColor as secondary, fillOpacity as opacity key,
// and width, dash and border switches, but no extend side. A text gets textColor and opacity,
// without width or dash.
Json ChartDrawingTools::_shape_quick_capabilities(const Json& shape) {
  const QString kind = _shape_tool_kind(&shape);
  static const QSet<QString> width_kinds{"hline",  "vline", "trend", "ray",    "arrow", "box",
                                         "circle", "fib",   "ruler", "marker", "pen",   "path"};
  // The same kinds as for the width, less marker and pen, whose strokes take a width but no dash
  // pattern.
  static const QSet<QString> dash_kinds{"hline", "vline",  "trend", "ray",   "arrow",
                                        "box",   "circle", "fib",   "ruler", "path"};
  // The width kinds plus text and rr, which have an opacity though neither a width nor a dash. A
  // new kind has to be added to each set whose control it should offer.
  static const QSet<QString> opacity_kinds{"hline", "vline", "trend", "ray",   "arrow",  "box", "circle",
                                           "text",  "fib",   "rr",    "ruler", "marker", "pen", "path"};
  const bool area = is_area_kind(kind);
  return Json{
      {"color_key", _shape_primary_color_key(shape).toStdString()},
      {"secondary_color_key", area ? "strokeColor" : ""},
      {"line_width", width_kinds.contains(kind)},
      {"dash", dash_kinds.contains(kind)},
      {"opacity", opacity_kinds.contains(kind)},
      {"opacity_key", area ? "fillOpacity" : "opacity"},
      {"extend_side", kind == QLatin1String("box")},
      {"border_visibility", area},
      {"properties", !kind.isEmpty() && tool_has_specific_properties(kind)},
      {"template", true},
  };
}

Json ChartDrawingTools::_drawing_focus_capabilities(const Json& shape) const {
  return _shape_quick_capabilities(shape);
}

Json ChartDrawingTools::_drawing_focus_templates(const Json& shape) const { return _list_shape_templates(&shape); }

// ---- the bar's saved positions -----------------------------------------------------

QString ChartDrawingTools::_drawing_panel_offset_family_key(const Json& shape) {
  // An empty key means the drawing belongs to no family and its position is kept under its own id.
  // _marker_pen_shapes_present uses the same test, so both agree on which drawings share.
  const QString kind = _shape_tool_kind(&shape);
  return kind == QLatin1String("pen") || kind == QLatin1String("marker") ? MARKER_PEN_FAMILY : QString();
}

// An offset goes into exactly one of the two maps. With a null shape the family cannot be told, so
// the offset is kept under the id.
void ChartDrawingTools::_store_drawing_panel_offset(const QString& shape_id, const Json* shape, QPoint offset) {
  const QString id = shape_id.trimmed();
  if (id.isEmpty()) return;
  const QString family = shape ? _drawing_panel_offset_family_key(*shape) : QString();
  if (!family.isEmpty()) {
    _view._drawing_properties_panel_offsets_by_family.insert(family, offset);
  } else {
    _view._drawing_properties_panel_offsets_by_shape_id.insert(id, offset);
  }
}

// Scans the payload and stops at the first pen or marker. A missing or non-array shape list counts
// as holding none.
bool ChartDrawingTools::_marker_pen_shapes_present() const {
  try {
    const auto shapes = _view._drawings_payload().find("shapes");
    if (shapes == _view._drawings_payload().end() || !shapes->is_array()) return false;
    for (const Json& shape : *shapes) {
      if (shape.is_object() && !_drawing_panel_offset_family_key(shape).isEmpty()) return true;
    }
  } catch (...) {
  }
  return false;
}

// The shared position outlives single strokes and is dropped once no pen or marker is left in the
// payload.
void ChartDrawingTools::_prune_shared_drawing_panel_offsets() {
  if (!_marker_pen_shapes_present()) _view._drawing_properties_panel_offsets_by_family.remove(MARKER_PEN_FAMILY);
}

// The position is kept relative to the anchor, so it stays meaningful when the anchor moves. With
// the anchor at (200, 100), a bar dragged to (230, 90) stores (30, -10).
void ChartDrawingTools::_on_drawing_properties_panel_position_changed(int x, int y) {
  const QString id = _view._selected_drawing_id.value_or(QString()).trimmed();
  if (id.isEmpty()) return;
  const QPoint offset(x - _view._drawing_properties_panel_anchor.x(), y - _view._drawing_properties_panel_anchor.y());
  _view._drawing_properties_panel_offset = offset;
  // The current offset is stored together with the id it was made for, so that it can be told
  // apart from an offset left by another drawing.
  _view._drawing_properties_panel_offset_shape_id = id;
  _store_drawing_panel_offset(id, _shape_by_id(id), offset);
}

// ---- icons of the bar and the badge ------------------------------------------------

void ChartDrawingTools::_update_drawing_properties_panel_icons() {
  // The theme is read at the moment of the call, so this has to run again after a theme change for
  // the icons to follow it.
  DrawingPropertiesPanel* panel = _view._drawing_properties_panel;
  if (!panel) return;
  const bool light = is_light(_view._theme);
  QMap<QString, QIcon> icons;
  icons.insert(QStringLiteral("lock"), _load_tool_icon(light ? "lock.svg" : "lock_gold.svg"));
  icons.insert(QStringLiteral("delete"), _load_tool_icon(light ? "delete.svg" : "delete_gold.svg"));
  icons.insert(QStringLiteral("properties"), _load_tool_icon(light ? "properties.svg" : "properties_gold.svg"));
  give_panel_icons(panel, icons);
}

void ChartDrawingTools::_apply_drawing_lock_badge_style() {
  // The badge may not exist yet, in which case there is nothing to style.
  QLabel* badge = _view._drawing_lock_badge.made();
  if (!badge) return;
  const bool light = is_light(_view._theme);
  const QIcon icon = _load_tool_icon(light ? QStringLiteral("lock.svg") : QStringLiteral("lock_gold.svg"));
  // A null icon clears the pixmap, so an icon that fails to load does not leave the previous
  // theme's picture on the badge.
  badge->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(14, 14));
  badge->setStyleSheet(light ? QStringLiteral("QLabel{background:rgba(255,255,255,238);"
                                              "border:1px solid rgba(0,0,0,30);border-radius:12px;}")
                             : QStringLiteral("QLabel{background:rgba(16,19,22,234);"
                                              "border:1px solid rgba(255,255,255,28);border-radius:12px;}"));
}

// ---- the update path -----------------------------------------------------------------

bool ChartDrawingTools::_apply_selected_shape_updates(const SelectedShapeUpdate& update) {
  // The setters below end here. False means that nothing was done: no selection, an automatic rr
  // shape, or patches that leave the drawing as it was with no template chosen. True means that at
  // least the bar was refreshed.
  Json* shape = _selected_shape();
  if (!shape || _is_auto_rr_shape(*shape)) return false;
  const QString id = text_of(*shape, "id");
  const QString kind = _shape_tool_kind(shape);
  // A chosen template id below zero counts as 0; without a choice the drawing keeps the template
  // it has.
  const int template_id =
      update.selected_template_id ? std::max(0, *update.selected_template_id) : _selected_shape_template_id(shape);

  // Both copies must be taken before the patches, because `shape` points into the payload and the
  // edits below change it directly. `before` feeds the undo step, `original` the test for a real
  // change.
  const Json before = _make_drawings_history_entry();
  const Json original = *shape;

  if (update.style_patch && update.style_patch->is_object()) {
    // With replace_style the patch starts from an empty style, so old keys it does not name are
    // lost; otherwise it is laid over the current style.
    Json style = Json::object();
    if (!update.replace_style) {
      const auto current = shape->find("style");
      if (current != shape->end() && current->is_object()) style = *current;
    }
    for (auto it = update.style_patch->begin(); it != update.style_patch->end(); ++it) style[it.key()] = it.value();
    // Null in a style patch means "remove this key", so nulls are erased after the merge. A style
    // of {lineWidth: 2, dash: [4, 2]} patched with {dash: null} ends as {lineWidth: 2}. The loop
    // steps on from the iterator that erase returns, as the erased one is no longer valid.
    for (auto it = style.begin(); it != style.end();) it = it->is_null() ? style.erase(it) : std::next(it);
    (*shape)["style"] = std::move(style);
  }
  if (update.shape_patch && update.shape_patch->is_object()) {
    // Unlike in the style, nulls are stored here as they are. The box base times rely on that:
    // their reader treats null as absent.
    for (auto it = update.shape_patch->begin(); it != update.shape_patch->end(); ++it) (*shape)[it.key()] = it.value();
  }

  auto& bindings = _view._drawing_template_selection_by_shape_id;
  if (_values_equivalent(*shape, original)) {
    // A template chosen again still binds and shows in the bar, with no
    // undo step or emit.
    if (!id.isEmpty() && bindings.value(id, 0) != template_id) {
      bindings.insert(id, template_id);
      _refresh_drawing_focus_ui();
      return true;
    }
    if (update.selected_template_id) {
      _refresh_drawing_focus_ui();
      return true;
    }
    return false;
  }

  const Json details{{"shape_id", id.isEmpty() ? Json() : Json(id.toStdString())}, {"shape_type", kind.toStdString()}};
  // Recorded after the patches, so that the second snapshot holds the new state; together with
  // `before` it makes one undo step for style and shape fields alike.
  _record_drawings_action(update.op, before, _make_drawings_history_entry(), _json_dumps(details));
  if (!id.isEmpty()) bindings.insert(id, template_id);
  const Json applied = *shape;  // the store writes and item syncs may run code that edits the payload
  guarded([&] { _persist_shape_template_settings(&applied, template_id); });

  bool in_place = false;
  // Restyling in place keeps the existing scene items and spares a full render. It is tried for
  // boxes and circles, and not while a drawing is being moved.
  if (is_area_kind(kind) && !_view._moving_drawing_id) {
    try {
      const auto it = _view._drawing_items.find(id);
      if (it != _view._drawing_items.end()) {
        const bool done = kind == QLatin1String("box") ? _apply_box_item_in_place(id, applied, *it)
                                                       : _apply_circle_item_in_place(id, applied, *it);
        // When the item cannot be restyled as it stands, its geometry is applied instead, and that
        // still counts as an in-place update.
        if (!done) _apply_shape_geometry_to_item(id, &applied, &*it);
        in_place = true;
      }
    } catch (...) {
      // After an exception the item may be half updated, so the full render below rebuilds it.
      in_place = false;
    }
  }
  if (!in_place) _render_drawings();
  if (in_place) {
    // The in-place path defers the emit, while the path through a full render emits at once.
    _schedule_deferred_drawings_emit();
  } else {
    _emit_drawings_state();
  }
  _refresh_drawing_focus_ui();
  return true;
}

// Splits the dialog's flat result: the "style" object becomes the style patch, and the other keys
// become shape fields. A "style" that is not an object is dropped, so it can never overwrite the
// stored style with a plain value.
bool ChartDrawingTools::_apply_selected_drawing_properties_result(const Json& result) {
  if (!result.is_object()) return false;
  SelectedShapeUpdate update;
  update.op = QStringLiteral("properties");
  Json shape_patch = Json::object();
  for (auto it = result.begin(); it != result.end(); ++it) {
    if (it.key() == "style") {
      if (it->is_object()) update.style_patch = *it;
    } else {
      shape_patch[it.key()] = it.value();
    }
  }
  update.shape_patch = std::move(shape_patch);
  return _apply_selected_shape_updates(update);
}

// ---- the setters ----------------------------------------------------------------------

namespace {
// Blank text becomes white; other text is passed on trimmed, without a check that it names a
// colour.
QString color_or_white(const QString& color) {
  const QString c = color.trimmed();
  return c.isEmpty() ? QStringLiteral("#ffffff") : c;
}
}  // namespace

void ChartDrawingTools::_set_selected_drawing_quick_color(const QString& color) {
  const Json* shape = _selected_shape();
  if (!shape) return;
  const QString key = _shape_primary_color_key(*shape);
  // An empty key is how a kind says that it has no main colour, as rr does.
  if (key.isEmpty()) return;
  _apply_selected_shape_updates({.style_patch = Json{{key.toStdString(), color_or_white(color).toStdString()}}});
}

void ChartDrawingTools::_set_selected_drawing_secondary_color(const QString& color) {
  const Json* shape = _selected_shape();
  // The secondary colour is the border of a box or circle. For line kinds strokeColor is already
  // the main colour, so they are refused here.
  if (!shape || !is_area_kind(_shape_tool_kind(shape))) return;
  _apply_selected_shape_updates({.style_patch = Json{{"strokeColor", color_or_white(color).toStdString()}}});
}

void ChartDrawingTools::_set_selected_drawing_line_width(int width) {
  if (!_selected_shape()) return;
  // Zero and negative widths become 1.
  _apply_selected_shape_updates({.style_patch = Json{{"lineWidth", std::max(1, width)}}});
}

void ChartDrawingTools::_set_selected_drawing_dash_style(const QString& line_style_id) {
  if (!_selected_shape()) return;
  // An unknown id and solid both give no pattern, which removes `dash`.
  _apply_selected_shape_updates(
      {.style_patch = Json{{"dash", dash_pattern_json(dash_pattern_for_line_style_id(line_style_id))}}});
}

void ChartDrawingTools::_set_selected_drawing_opacity(double opacity) {
  const Json* shape = _selected_shape();
  if (!shape) return;
  // A non-finite value is replaced before the clamp, since std::clamp would hand NaN straight
  // back.
  const double v = std::isfinite(opacity) ? opacity : 1.0;
  if (is_area_kind(_shape_tool_kind(shape))) {
    // A fill may fade out completely because the border can still show the shape. Other kinds stop
    // at 0.05 and so keep a trace: a request for 0.01 gives 0.01 on a box but 0.05 on a trend.
    _apply_selected_shape_updates({.style_patch = Json{{"fillOpacity", std::clamp(v, 0.0, 1.0)}}});
  } else {
    _apply_selected_shape_updates({.style_patch = Json{{"opacity", std::clamp(v, 0.05, 1.0)}}});
  }
}

void ChartDrawingTools::_set_selected_drawing_extend_side(const QString& extend_side) {
  const Json* shape = _selected_shape();
  if (!shape || _shape_tool_kind(shape) != QLatin1String("box")) return;
  static const QSet<QString> sides{"none", "left", "right", "both"};
  QString side = extend_side.trimmed().toLower();
  // An unknown side is treated as "none", so it also ends an extension that is in force.
  if (!sides.contains(side)) side = QStringLiteral("none");
  // A drawing that was never extended has no extendSide; that reads as "none", so the first
  // extension is recognised as one.
  QString previous = shape_fields::text_of(shape_fields::style_of(*shape), "extendSide").toLower();
  if (previous.isEmpty()) previous = QStringLiteral("none");
  Json patch = Json::object();
  // Null counts as absent, because ending an extension leaves the two base fields as null.
  auto present = [&](const char* key) {
    const auto it = shape->find(key);
    return it != shape->end() && !it->is_null();
  };
  const bool has_bases = present("_boxBaseT1") && present("_boxBaseT2");
  // The original times are saved on leaving "none" and at no other change. With t1=100 and t2=200,
  // going to "right" saves 100 and 200; going on to "left" leaves them alone; going back to "none"
  // restores t1=100 and t2=200 and sets the saved fields to null.
  if (previous == QLatin1String("none") && side != QLatin1String("none")) {
    patch["_boxBaseT1"] = integer_of(*shape, "t1");
    patch["_boxBaseT2"] = integer_of(*shape, "t2");
  } else if (previous != QLatin1String("none") && side == QLatin1String("none") && has_bases) {
    patch["t1"] = integer_of(*shape, "_boxBaseT1");
    patch["t2"] = integer_of(*shape, "_boxBaseT2");
    patch["_boxBaseT1"] = nullptr;
    patch["_boxBaseT2"] = nullptr;
  }
  // Side and times travel in one update, so a single undo step brings both back.
  _apply_selected_shape_updates({.style_patch = Json{{"extendSide", side.toStdString()}}, .shape_patch = patch});
}

void ChartDrawingTools::_set_selected_drawing_border_visibility(bool visible) {
  const Json* shape = _selected_shape();
  if (!shape || !is_area_kind(_shape_tool_kind(shape))) return;
  // Only the flag changes; strokeColor and lineWidth stay in the style, so the border returns with
  // its former look.
  _apply_selected_shape_updates({.style_patch = Json{{"showBorder", visible}}});
}

}  // namespace orvanta
