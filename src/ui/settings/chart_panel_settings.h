#pragma once

// The appearance record of every chart: {"light": {...}, "dark": {...},
// "shared": {...}}, its built-in defaults, the defaults file in the data
// folder and the three functions every user of the record goes through.

#include <optional>

#include <QString>

#include "core/json_text.h"

namespace orvanta {

inline constexpr char STATE_KEY_CHART_PANEL_SETTINGS[] = "chart_panel_settings";
inline constexpr char CHART_PANEL_DEFAULTS_DIR[] = "default-chart-panel";
inline constexpr char CHART_PANEL_DEFAULTS_FILE[] = "default.json";

inline constexpr int DEFAULT_GRID_LINE_WIDTH = 1;
inline constexpr int MIN_GRID_LINE_WIDTH = 1;
inline constexpr int MAX_GRID_LINE_WIDTH = 6;
inline constexpr int DEFAULT_ZOOM_BARS = 200;
inline constexpr int MIN_ZOOM_BARS = 2;
inline constexpr int MAX_ZOOM_BARS = 200;

// The built-in table, keys in their order.
Json builtin_chart_panel_settings();

// <data folder>/default-chart-panel/default.json
QString chart_panel_defaults_path();

// The defaults file's object when it exists and parses (a value that is not
// an object, or an empty text, counts as {}); else the built-in defaults.
Json load_defaults();

// A deep copy of base with the light, dark and shared parts of override laid
// over it key by key; other members of base stay.
Json merge_settings(const Json& base, const Json& override_settings);

// Exactly light, dark and shared, every key present with its fallback.
Json normalize_settings(const Json& s);

// The whole-number reading used for gridLineWidth and defaultZoom: a real is
// cut toward zero, a numeric text is read as a number; nothing for a value
// that counts as missing or is no number.
std::optional<long long> settings_whole_number(const Json& value);

}  // namespace orvanta
