// Drawing templates in the view: listing the selected kind's templates for
// the style bar, binding drawings to them, applying, saving, deleting and
// resetting, and writing every applied restyle back to the bound template or
// to the kind's last settings. Store failures are silent by design: the
// drawing keeps the style the user gave it.

#include <algorithm>
#include <climits>
#include <cmath>

#include <QSet>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_shape_fields.h"
#include "charting/drawings/drawing_properties.h"
#include "charting/view/native_chart_view.h"
#include "core/prompt.h"
#include "storage/drawing_template_store.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

namespace {

using shape_fields::text_of;

QString settings_text(const Json& settings) { return QString::fromStdString(json_ordinary(settings, false)); }

// The kind's templates of a mode; empty on any failure or unreadable answer.
Json list_templates(ToolThemeBridge* store, const QString& kind, const QString& mode) {
  Json out = Json::array();
  if (!store || kind.isEmpty()) return out;
  try {
    const QString answer = store->listTemplates(kind, mode);
    if (answer.trimmed().isEmpty()) return out;
    const std::optional<Json> parsed = json_parse(answer);
    if (!parsed || !parsed->is_array()) return out;
    for (const Json& entry : *parsed) {
      // Entries that are not objects are dropped, so callers can call find() on each one
      // unchecked.
      if (entry.is_object()) out.push_back(entry);
    }
  } catch (...) {
    // A throw part way through gives an empty list, not the entries read so far.
    return Json::array();
  }
  return out;
}

// None when the member is absent, not a number or not finite. A fraction is cut toward zero, so
// 7.9 gives 7.
std::optional<qint64> whole_number(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return static_cast<qint64>(v);
}

}  // namespace

// Anything but "light", in any case and with outer spaces ignored, counts as dark. An empty theme
// is therefore dark too, and the store is always asked for one of two modes.
QString ChartDrawingTools::_drawing_template_mode() const {
  return _view._theme.trimmed().toLower() == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
}

Json ChartDrawingTools::_list_shape_templates(const Json* shape) const {
  return list_templates(_view.tool_theme_bridge(), _shape_tool_kind(shape), _drawing_template_mode());
}

// With no shape given, the selected drawing is looked up. The answer 0 means "no template bound"
// and also covers a missing shape, an empty id and a stored negative number.
int ChartDrawingTools::_selected_shape_template_id(const Json* shape) const {
  if (!shape && _view._selected_drawing_id) shape = _shape_by_id(*_view._selected_drawing_id);
  if (!shape) return 0;
  const QString id = text_of(*shape, "id");
  if (id.isEmpty()) return 0;
  return std::max(0, _view._drawing_template_selection_by_shape_id.value(id, 0));
}

// The store is given a JSON object in every case: a shape whose style is not an object yields an
// empty one.
Json ChartDrawingTools::_shape_template_settings_payload(const Json& shape) {
  const Json& style = shape_fields::style_of(shape);
  return style.is_object() ? style : Json::object();
}

void ChartDrawingTools::_persist_shape_last_settings(const Json& shape) {
  const QString kind = _shape_tool_kind(&shape);
  ToolThemeBridge* store = _view.tool_theme_bridge();
  if (kind.isEmpty() || !store) return;
  try {
    store->setLastSettings(kind, _drawing_template_mode(), settings_text(_shape_template_settings_payload(shape)));
  } catch (...) {
  }
}

// An explicit template_id wins over the drawing's binding, and only none looks the binding up.
// Negative ids are clamped, so -3 becomes 0, and 0 sends the style to the kind's last settings for
// the current theme instead of to a template.
void ChartDrawingTools::_persist_shape_template_settings(const Json* shape, std::optional<int> template_id) {
  if (!shape) return;
  const int id = template_id ? std::max(0, *template_id) : _selected_shape_template_id(shape);
  if (id == 0) {
    _persist_shape_last_settings(*shape);
    return;
  }
  ToolThemeBridge* store = _view.tool_theme_bridge();
  if (!store) return;
  // By id alone: a binding made in the other theme still receives its restyles.
  try {
    store->updateTemplate(static_cast<qint64>(id), settings_text(_shape_template_settings_payload(*shape)));
  } catch (...) {
  }
}

// If the default style throws, `style` is still a null Json, which is not an object, so the caller
// gets an empty object.
Json ChartDrawingTools::_default_template_settings(const QString& kind) const {
  Json style;
  try {
    style = _default_shape_style(kind);
  } catch (...) {
  }
  return style.is_object() ? style : Json::object();
}

// Finds the lowest free number. Names are compared trimmed and case-folded: with "X Template 1"
// and "x template 3" taken, the suggestion is "X Template 2". A failed listing leaves `taken`
// empty and gives number 1.
QString ChartDrawingTools::_suggest_new_template_name(const QString& kind) const {
  const QString base = tool_title(kind) + QStringLiteral(" Template");
  QSet<QString> taken;
  for (const Json& entry :
       list_templates(_view.tool_theme_bridge(), kind.trimmed().toLower(), _drawing_template_mode())) {
    const auto name = entry.find("name");
    if (name != entry.end() && name->is_string()) {
      taken.insert(QString::fromStdString(name->get<std::string>()).trimmed().toCaseFolded());
    }
  }
  // The loop has no upper bound because `taken` is finite, so some number is always free.
  for (int n = 1;; ++n) {
    const QString candidate = base + QLatin1Char(' ') + QString::number(n);
    if (!taken.contains(candidate.toCaseFolded())) return candidate;
  }
}

// ---- the bar's template actions ------------------------------------------------------

void ChartDrawingTools::_apply_selected_template_to_drawing(int template_id) {
  const Json* shape = _selected_shape();
  const QString kind = _shape_tool_kind(shape);
  // This test also stands for "nothing selected": the code relies on a null shape having an empty
  // kind.
  if (kind.isEmpty()) return;
  // Zero or a negative id picks the kind's default style and passes on 0 as the selected template.
  if (template_id <= 0) {
    _apply_selected_shape_updates({.style_patch = _default_template_settings(kind),
                                   .replace_style = true,
                                   .op = QStringLiteral("template"),
                                   .selected_template_id = 0});
    return;
  }
  // The list is read again from the store for the current theme mode. An id no longer in it, or
  // one listed only under the other mode, matches nothing and the drawing keeps its style.
  for (const Json& entry : _list_shape_templates(shape)) {
    // An entry without a usable id yields none, which never equals a real id, so it is skipped.
    if (whole_number(entry, "id") != static_cast<qint64>(template_id)) continue;
    const auto settings = entry.find("settings");
    // The template was found but holds no settings object, so the search ends without touching the
    // drawing.
    if (settings == entry.end() || !settings->is_object()) return;
    _apply_selected_shape_updates({.style_patch = *settings,
                                   .replace_style = true,
                                   .op = QStringLiteral("template"),
                                   .selected_template_id = template_id});
    return;
  }
}

void ChartDrawingTools::_save_selected_drawing_template() {
  const Json* shape = _selected_shape();
  const QString kind = _shape_tool_kind(shape);
  if (kind.isEmpty()) return;
  // The id and the style are copied before the prompt, and `shape` is not read after it. What gets
  // saved is the style as it was when the prompt opened.
  const QString shape_id = text_of(*shape, "id");
  const Json settings = _shape_template_settings_payload(*shape);
  const std::optional<QString> typed = prompt().text(
      &_view, QStringLiteral("Save Template"),
      QStringLiteral("Template name for ") + tool_title(kind) + QLatin1Char(':'), _suggest_new_template_name(kind));
  // No answer and a blank one end the same way, with nothing saved.
  const QString name = typed.value_or(QString()).trimmed();
  if (name.isEmpty()) return;
  ToolThemeBridge* store = _view.tool_theme_bridge();
  if (!store) return;
  try {
    const std::optional<Json> answer =
        json_parse(store->saveTemplate(kind, _drawing_template_mode(), name, settings_text(settings)));
    const std::optional<qint64> id = answer ? whole_number(*answer, "id") : std::nullopt;
    // The selection map holds int, so the 64-bit id has to fit before it is narrowed. Without a
    // usable id in the answer the drawing keeps its earlier binding.
    if (id && *id > 0 && *id <= INT_MAX && !shape_id.isEmpty()) {
      _view._drawing_template_selection_by_shape_id.insert(shape_id, static_cast<int>(*id));
    }
  } catch (...) {
  }
  _refresh_drawing_focus_ui();
}

void ChartDrawingTools::_delete_selected_drawing_template(int template_id) {
  if (template_id <= 0) return;
  if (ToolThemeBridge* store = _view.tool_theme_bridge()) {
    try {
      store->deleteTemplate(static_cast<qint64>(template_id));
    } catch (...) {
    }
  }
  if (const Json* shape = _selected_shape()) {
    const QString id = text_of(*shape, "id");
    // The binding is cleared only if it points at the deleted template; deleting another one from
    // the list leaves it alone. The drawing's style is not changed either way.
    if (!id.isEmpty() && _selected_shape_template_id(shape) == template_id) {
      // A stored 0 reads back as unbound, so later restyles of this drawing go to the kind's last
      // settings.
      _view._drawing_template_selection_by_shape_id.insert(id, 0);
    }
  }
  _refresh_drawing_focus_ui();
}

// Clears the stored last settings for the current theme mode only, then applies the kind's default
// style with template id 0. The style is applied even when there is no store or the clearing
// throws.
void ChartDrawingTools::_reset_selected_shape_default_template() {
  const QString kind = _shape_tool_kind(_selected_shape());
  if (kind.isEmpty()) return;
  if (ToolThemeBridge* store = _view.tool_theme_bridge()) {
    try {
      store->clearLastSettings(kind, _drawing_template_mode());
    } catch (...) {
    }
  }
  _apply_selected_shape_updates({.style_patch = _default_template_settings(kind),
                                 .replace_style = true,
                                 .op = QStringLiteral("template_reset"),
                                 .selected_template_id = 0});
}

}  // namespace orvanta
