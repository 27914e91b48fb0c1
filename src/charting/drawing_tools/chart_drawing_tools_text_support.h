#pragma once

// Small readers the annotation, line-overlay and area-overlay code shares.

#include <cmath>
#include <optional>

#include <QString>

#include "charting/drawing_tools/drawing_shape_fields.h"
#include "core/json_text.h"

namespace orvanta::overlay_support {

// A finite number member; none when absent, not a number or not finite.
inline std::optional<double> number_of(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// A style key trimmed and lower-cased, `fallback` when empty.
inline QString key_or(const Json& style, const char* key, const char* fallback) {
  const QString v = shape_fields::text_of(style, key).toLower();
  return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

// While one lives, the font family of a label is resolved once per provider,
// requested family and text: a pan re-lays out every label, and nothing a
// resolution reads (installed families, glyph coverage, the application
// font) changes within one pass on the GUI thread. Passes nest.
class AnnotationFontPass {
 public:
  AnnotationFontPass();
  ~AnnotationFontPass();
  AnnotationFontPass(const AnnotationFontPass&) = delete;
  AnnotationFontPass& operator=(const AnnotationFontPass&) = delete;
};

}  // namespace orvanta::overlay_support
