/*
 * Sets up the panel's frame and keeps the state it was last given as one JSON object.
 */
#include "charting/native/drawing_properties_panel.h"

namespace orvanta {

DrawingPropertiesPanel::DrawingPropertiesPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("drawingPropertiesPanel"));
  setAttribute(Qt::WA_StyledBackground, true);
  setFrameShape(QFrame::StyledPanel);
}

void DrawingPropertiesPanel::set_state(const QString& kind, const Json& style, bool locked, const Json& capabilities,
                                       const Json& templates, int selected_template_id) {
  // The whole object is replaced on each call, so nothing from an earlier drawing stays; code
  // reading state() depends on these key names.
  _state = Json{{"kind", kind.toStdString()},         {"style", style},
                {"locked", locked},                   {"capabilities", capabilities},
                {"templates", templates},             {"selected_template_id", selected_template_id}};
}

}  // namespace orvanta
