// Opening the properties dialog for the selected drawing and applying what
// it hands back as one undoable change.

#include <algorithm>

#include <QPointer>

#include "charting/drawing_tools/chart_drawing_tools.h"
#include "charting/drawing_tools/drawing_properties_dialog.h"
#include "charting/drawing_tools/drawing_properties_panel.h"
#include "charting/drawing_tools/editable_path_roi.h"
#include "charting/drawings/drawing_properties.h"
#include "charting/view/native_chart_view.h"
#include "widgets/modal_runner.h"

namespace orvanta {

void ChartDrawingTools::_open_selected_drawing_properties_dialog() {
  try {
    const Json* shape = _selected_shape();
    if (!shape || _is_auto_rr_shape(*shape)) return;
    const QString kind = _shape_tool_kind(shape);
    if (!tool_has_specific_properties(kind)) return;
    const std::optional<QString> selected_id = _view._selected_drawing_id;

    QPointer<NativeChartView> view(&_view);
    // On the heap: the view owns it as its child, and a view closed while the
    // dialog runs takes the dialog with it.
    QPointer<DrawingPropertiesDialog> dialog = new DrawingPropertiesDialog(kind, *shape, _view._theme, &_view);
    const int code = run_modal(*dialog);
    if (!view || !dialog) return;  // this companion went with the view
    const Json result = dialog->result_payload();
    delete dialog.data();
    if (code != QDialog::Accepted) return;
    // The dialog showed one drawing; its result never lands on another that
    // became selected meanwhile.
    if (_view._selected_drawing_id != selected_id) return;
    _apply_selected_drawing_properties_result(result);
  } catch (...) {
    // Reached from a button click: nothing may escape into the event loop.
  }
}

void ChartDrawingTools::_build_drawing_properties_panel(QWidget* viewport) {
  // Most views never select a drawing, and every hidden widget is re-polished
  // on each theme switch: only the panel's place is kept here.
  NativeChartView& view = _view;
  view._drawing_properties_panel_viewport = viewport;
  view._widgets_under_drawing_properties_panel.clear();
  if (!viewport) return;
  for (QObject* child : viewport->children()) {
    if (auto* w = qobject_cast<QWidget*>(child)) view._widgets_under_drawing_properties_panel.emplace_back(w);
  }
}

DrawingPropertiesPanel* ChartDrawingTools::_ensure_drawing_properties_panel() {
  NativeChartView& view = _view;
  if (view._drawing_properties_panel) return view._drawing_properties_panel;
  QWidget* viewport = view._drawing_properties_panel_viewport;
  if (!viewport) return nullptr;
  view._drawing_properties_panel = new DrawingPropertiesPanel(viewport);
  _update_drawing_properties_panel_icons();
  {
    DrawingPropertiesPanel* p = view._drawing_properties_panel;
    ChartDrawingTools* d = this;
    QObject::connect(p, &DrawingPropertiesPanel::template_selected, &view,
                     [d](int id) { d->_apply_selected_template_to_drawing(id); });
    QObject::connect(p, &DrawingPropertiesPanel::template_save_requested, &view,
                     [d] { d->_save_selected_drawing_template(); });
    QObject::connect(p, &DrawingPropertiesPanel::template_delete_requested, &view,
                     [d](int id) { d->_delete_selected_drawing_template(id); });
    QObject::connect(p, &DrawingPropertiesPanel::template_reset_requested, &view,
                     [d] { d->_reset_selected_shape_default_template(); });
    QObject::connect(p, &DrawingPropertiesPanel::color_requested, &view,
                     [d](const QString& c) { d->_set_selected_drawing_quick_color(c); });
    QObject::connect(p, &DrawingPropertiesPanel::secondary_color_requested, &view,
                     [d](const QString& c) { d->_set_selected_drawing_secondary_color(c); });
    QObject::connect(p, &DrawingPropertiesPanel::width_requested, &view,
                     [d](int w) { d->_set_selected_drawing_line_width(w); });
    QObject::connect(p, &DrawingPropertiesPanel::dash_requested, &view,
                     [d](const QString& s) { d->_set_selected_drawing_dash_style(s); });
    QObject::connect(p, &DrawingPropertiesPanel::opacity_requested, &view,
                     [d](double o) { d->_set_selected_drawing_opacity(o); });
    QObject::connect(p, &DrawingPropertiesPanel::extend_requested, &view,
                     [d](const QString& e) { d->_set_selected_drawing_extend_side(e); });
    QObject::connect(p, &DrawingPropertiesPanel::border_visibility_requested, &view,
                     [d](bool v) { d->_set_selected_drawing_border_visibility(v); });
    QObject::connect(p, &DrawingPropertiesPanel::lock_requested, &view, [d] { d->_toggle_selected_shape_lock(); });
    QObject::connect(p, &DrawingPropertiesPanel::delete_requested, &view, [d] { d->_delete_selected_shape(); });
    QObject::connect(p, &DrawingPropertiesPanel::properties_requested, &view,
                     [d] { d->_open_selected_drawing_properties_dialog(); });
    QObject::connect(p, &DrawingPropertiesPanel::position_changed, &view,
                     [d](int x, int y) { d->_on_drawing_properties_panel_position_changed(x, y); });
  }
  DrawingPropertiesPanel* panel = view._drawing_properties_panel;
  panel->hide();
  // Stacked as if made in its place: under the first widget made after it.
  const auto& earlier = view._widgets_under_drawing_properties_panel;
  for (QObject* child : viewport->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w == panel || std::find(earlier.begin(), earlier.end(), w) != earlier.end()) continue;
    panel->stackUnder(w);
    break;
  }
  panel->set_theme(view._theme);
  return panel;
}

void ChartDrawingTools::_set_drawing_properties_panel_theme(const QString& theme) {
  if (_view._drawing_properties_panel) _view._drawing_properties_panel->set_theme(theme);
}

namespace {
EditablePathROI* editable_path_of(const DrawingItemTable& items, const QString& shape_id) {
  const auto it = items.constFind(shape_id);
  return it != items.cend() ? dynamic_cast<EditablePathROI*>(it->item) : nullptr;
}
}  // namespace

bool ChartDrawingTools::_has_editable_path_item(const QString& shape_id) const {
  return editable_path_of(_view._drawing_items, shape_id) != nullptr;
}

bool ChartDrawingTools::_insert_path_point_from_scene_pos(const QString& shape_id, QPointF scene_pos) {
  EditablePathROI* path = editable_path_of(_view._drawing_items, shape_id);
  return path && path->_insert_point_from_scene_pos(scene_pos);
}

}  // namespace orvanta
