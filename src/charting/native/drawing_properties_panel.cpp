#include "charting/native/drawing_properties_panel.h"

namespace orvanta {

DrawingPropertiesPanel::DrawingPropertiesPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("drawingPropertiesPanel"));
  setAttribute(Qt::WA_StyledBackground, true);
  setFrameShape(QFrame::StyledPanel);
}

}  // namespace orvanta
