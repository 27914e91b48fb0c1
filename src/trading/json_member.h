#pragma once

// Member lookups of the maps every live trades poll reads (broker rows,
// line records, pending-order states, level traces), a score of members
// each. nlohmann's own find measures a C-string key again at every member;
// these compare lengths first, so most members cost one integer compare.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "core/json_text.h"

namespace orvanta {

// The first member under `key`, or nullptr (also for anything but a map).
inline const Json* json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  for (const auto& entry : object.get_ref<const Json::object_t&>()) {
    const std::string& k = entry.first;
    if (k.size() == key.size() && std::memcmp(k.data(), key.data(), key.size()) == 0) return &entry.second;
  }
  return nullptr;
}

inline Json* json_member(Json& object, std::string_view key) {
  return const_cast<Json*>(json_member(static_cast<const Json&>(object), key));
}

// The same, first trying the place the member has in a layout the program
// writes itself. A map holds each key once, so a right guess is the member
// the scan would find; a wrong one costs one comparison more.
inline const Json* json_member(const Json& object, std::string_view key, std::size_t place) {
  if (!object.is_object()) return nullptr;
  const auto& entries = object.get_ref<const Json::object_t&>();
  if (place < entries.size()) {
    const auto& entry = *(entries.begin() + static_cast<std::ptrdiff_t>(place));
    const std::string& k = entry.first;
    if (k.size() == key.size() && std::memcmp(k.data(), key.data(), key.size()) == 0) return &entry.second;
  }
  return json_member(object, key);
}

inline Json* json_member(Json& object, std::string_view key, std::size_t place) {
  return const_cast<Json*>(json_member(static_cast<const Json&>(object), key, place));
}

// The member or a null value that lives for the program.
inline const Json& json_member_or_null(const Json& object, std::string_view key) {
  static const Json none;
  const Json* v = json_member(object, key);
  return v != nullptr ? *v : none;
}

// `object[key]`: the member when the map has it, else what operator[] makes
// (a new last member; a null becomes a map; anything else throws).
inline Json& json_slot(Json& object, std::string_view key) {
  if (Json* v = json_member(object, key)) return *v;
  return object[std::string(key)];
}

inline Json& json_slot(Json& object, std::string_view key, std::size_t place) {
  if (Json* v = json_member(object, key, place)) return *v;
  return object[std::string(key)];
}

}  // namespace orvanta
