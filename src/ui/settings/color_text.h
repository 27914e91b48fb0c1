#pragma once

// Reading CSS-like colour texts of the appearance settings and writing the
// grid colour back as "rgba(R,G,B,A)".

#include <utility>

#include <QString>

namespace orvanta {

// Base colour "#RRGGBB" (upper case) and an alpha 0..1. Empty text is black;
// rgb()/rgba() with three whole numbers of up to three digits and an optional
// fourth; "#abc"; "#aabbcc"; else what the toolkit's colour parser accepts
// (its own alpha dropped); anything else black. Alpha 1.0 but for rgb(a).
std::pair<QString, double> _parse_css_color_and_alpha(const QString& text);

// "rgba(R,G,B,A)" without blanks; A clamped to 0..1 in its shortest text with
// a digit after the point.
QString _to_rgba(const QString& base, double alpha);

}  // namespace orvanta
