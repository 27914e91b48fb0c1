#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace orvanta {

class ThemeTokens;

// A token colour, "#rrggbb" (or another "#" form) or rgba(r,g,b,a) with
// integers 0..255, alpha kept; opaque black when the text cannot be read.
QColor parse_theme_color(const QString& text);

// fore over back, opaque: alpha 255 gives fore, alpha 0 gives back, between
// them each channel is round((fore * a + back * (255 - a)) / 255).
QColor blend_over(const QColor& fore, const QColor& back);

// The application palette of a token set; missing tokens take fixed
// fallbacks, so any map gives a whole palette.
QPalette build_palette(const ThemeTokens& tokens);

}  // namespace orvanta
