/*
 * Counts and cuts text by code points, taking a surrogate pair as one and a lone surrogate as one
 * too.
 */
#include "core/text_limits.h"

namespace orvanta {

qsizetype code_point_count(const QString& text) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    ++n;
  }
  return n;
}

QString truncate_code_points(const QString& text, qsizetype max_code_points) {
  if (max_code_points <= 0) return {};
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Tested before the next code point is consumed, so i is on a boundary here.
    if (n == max_code_points) return text.left(i);
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    ++n;
  }
  return text;
}

}  // namespace orvanta
