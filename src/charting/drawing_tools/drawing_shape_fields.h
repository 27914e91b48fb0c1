#pragma once

// Field readers the drawing tools share for stored shapes: a trimmed text
// member (empty when absent or not text) and the shape's style object.

#include <QString>

#include "core/json_text.h"

namespace orvanta::shape_fields {

inline QString text_of(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
}

inline const Json& style_of(const Json& shape) {
  static const Json empty = Json::object();
  if (!shape.is_object()) return empty;
  const auto it = shape.find("style");
  return it != shape.end() && it->is_object() ? *it : empty;
}

}  // namespace orvanta::shape_fields
