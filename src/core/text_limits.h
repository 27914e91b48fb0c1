#pragma once

#include <QString>

namespace orvanta {

// Character limits count code points, not UTF-16 units, so a symbol outside
// the basic plane counts once.
qsizetype code_point_count(const QString& text);
// The first max_code_points code points of text (never splits a surrogate pair).
QString truncate_code_points(const QString& text, qsizetype max_code_points);

}  // namespace orvanta
