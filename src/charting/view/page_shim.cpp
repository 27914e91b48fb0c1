/*
 * Maps two known script texts to direct calls on the chart view and hands the result to the
 * callback.
 */
#include "charting/view/page_shim.h"

#include "charting/view/native_chart_view.h"

namespace orvanta {

void PageShim::runJavaScript(const QVariant& script, const std::function<void(const QVariant&)>& callback) const {
  QVariant answer;
  try {
    const QString text = script.canConvert<QString>() ? script.toString() : QString();
    if (text.contains(QLatin1String("exportState"))) {
      answer = _view->drawing_layer()->export_drawings_state();
    } else if (text.contains(QLatin1String("getViewState"))) {
      answer = _view->get_view_state_json();
    }
  } catch (...) {
    // A failed export looks like an unknown script to the caller, and the callback still runs.
    answer = QVariant();
  }
  if (!callback) return;
  try {
    callback(answer);
  } catch (...) {
    // A failing callback is the caller's business.
  }
}

}  // namespace orvanta
