#pragma once

// The text colour that reads on a colour swatch. The drawing tools' colour
// buttons and the chart appearance dialog's colour buttons paint by the same
// rule, so both write their text alike on any colour.

#include <QColor>

namespace orvanta {

// Luminance on the plain channel fractions (no gamma), alpha ignored.
double swatch_luminance(const QColor& color);
// #111827 above a luminance of 0.65, #ffffff at and below it.
QColor text_color_for_luminance(double luminance);
QColor swatch_text_color(const QColor& swatch);

}  // namespace orvanta
