#pragma once

// Tables shared by every part of the chart view: timeframes, the two chart
// palettes and the drawing-tool tables, plus three small helpers.

#include <array>
#include <optional>

#include <QColor>
#include <QHash>
#include <QMap>
#include <QPen>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/json_text.h"

namespace orvanta {

namespace canvas {
class LinearRegionItem;
}

struct TimeframeEntry {
  const char* code;
  int seconds;
};

// The nine codes in selector order (there is no H12).
inline constexpr std::array<TimeframeEntry, 9> TF_TABLE{{{"M1", 60},
                                                         {"M5", 300},
                                                         {"M15", 900},
                                                         {"M30", 1800},
                                                         {"H1", 3600},
                                                         {"H2", 7200},
                                                         {"H4", 14400},
                                                         {"D1", 86400},
                                                         {"W1", 604800}}};

extern const QHash<QString, int> TF_TO_SECONDS;
extern const QHash<QString, int> TF_TO_MINUTES;  // seconds / 60, at least 1
extern const QSet<int> VALID_TIMEFRAME_MINUTES;

struct ChartPalette {
  QColor background, grid, text, bull, bear, line, accent, mask, selection, neutral;
};

// Keyed "dark" and "light".
extern const QMap<QString, ChartPalette> THEMES;
const ChartPalette& chart_palette(const QString& theme);  // "light", else dark

struct ToolSpec {
  const char* mode;
  const char* tooltip;
};

extern const std::array<ToolSpec, 16> TOOL_SPECS;
extern const std::array<ToolSpec, 1> TOOL_ACTION_SPECS;
extern const QStringList TOOL_PANEL_LAYOUT;  // modes, "divider" and the action "magnet"
extern const QSet<QString> MAGNET_ALLOWED_TOOLS;
extern const QSet<QString> VALID_MAGNET_MODES;
extern const QSet<QString> SINGLE_USE_TOOLS;
inline constexpr const char* DRAWING_CLIPBOARD_PREFIX = "kesto:drawing:";

// Icon file names of a tool or action: "pointer.svg" by day, "pointer_gold.svg" by night.
QString tool_day_icon(const QString& mode);
QString tool_night_icon(const QString& mode);
QString tool_tooltip(const QString& mode);  // empty for an unknown mode

// A colour text: "#rgb", "#rrggbb", "#aarrggbb", a colour name, or
// "rgba(r,g,b,a)" / "rgb(r,g,b)" with a fractional alpha (0..1, rounded to
// a x 255). nullopt for anything else.
std::optional<QColor> parse_chart_color(const QString& text);

// Upper-cases the code ("M1" when empty; not trimmed); unknown codes give 60.
int _safe_tf_to_seconds(const QString& tf);

// Compact JSON: no blanks after separators, non-ASCII written as is.
QString _json_dumps(const Json& payload);

// Gives both boundary lines of a region the pen as normal and hover pen.
void _set_region_item_pen(canvas::LinearRegionItem* region, const QPen& pen);

}  // namespace orvanta
