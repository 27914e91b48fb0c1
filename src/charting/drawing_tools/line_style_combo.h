#pragma once

// The line-style combo of the style bar and the properties dialog.

class QComboBox;

namespace orvanta {

// Clears the combo and adds the ten presets in order: label as text, id as
// item data, no icons.
void populate_line_style_combo(QComboBox* combo);

}  // namespace orvanta
