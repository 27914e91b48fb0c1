/*
 * Refills a combo with the line-style presets in table order, and leaves a null combo alone.
 */
#include "charting/drawing_tools/line_style_combo.h"

#include <QComboBox>

#include "charting/drawings/drawing_properties.h"

namespace orvanta {

void populate_line_style_combo(QComboBox* combo) {
  if (!combo) return;
  combo->clear();
  for (const LineStylePreset& preset : LINE_STYLE_PRESETS) combo->addItem(preset.label, preset.id);
}

}  // namespace orvanta
