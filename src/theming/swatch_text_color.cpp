/*
 * Picks dark or white text for a swatch from a weighted sum of its colour channels.
 */
#include "theming/swatch_text_color.h"

namespace orvanta {

double swatch_luminance(const QColor& color) {
  const QColor c = color.toRgb();
  return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

// Pure green, at 0.7152, gets the dark text; pure red, at 0.2126, gets white.
QColor text_color_for_luminance(double luminance) {
  return luminance > 0.65 ? QColor(QStringLiteral("#111827")) : QColor(QStringLiteral("#ffffff"));
}

QColor swatch_text_color(const QColor& swatch) { return text_color_for_luminance(swatch_luminance(swatch)); }

}  // namespace orvanta
