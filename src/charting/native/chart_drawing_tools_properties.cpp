// Opening the properties dialog for the selected drawing and applying what
// it hands back as one undoable change.

#include <QPointer>

#include "charting/drawings/drawing_properties.h"
#include "charting/native/chart_drawing_tools.h"
#include "charting/native/chart_trading_tools.h"
#include "charting/native/drawing_properties_dialog.h"
#include "charting/native/native_chart_view.h"
#include "widgets/modal_runner.h"

namespace orvanta {

void ChartDrawingTools::_open_selected_drawing_properties_dialog() {
  try {
    const Json* shape = _selected_shape();
    if (!shape || ChartTradingTools::_is_auto_rr_shape(*shape)) return;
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

}  // namespace orvanta
