#pragma once

// The shared vocabulary of drawing properties: tool kinds and titles, the
// line-style presets and the conversions of a style's `dash` value, the ids
// and kinds of template picker rows, and the process-wide font family
// caches. Widget-free; the one combo-filling function lives beside the style
// bar in charting/drawing_tools. GUI thread only (the caches have no lock).

#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/json_text.h"

namespace orvanta {

// A dash pattern: positive dash and gap lengths in pen widths.
using DashPattern = std::vector<double>;

struct ToolTitle {
  const char* kind;
  const char* title;
  bool has_properties;
};

// In display order.
extern const std::vector<ToolTitle> TOOL_TITLES;

struct LineStylePreset {
  QString id;
  QString label;
  std::optional<DashPattern> dash;  // none: solid
};

extern const QString LINE_STYLE_SOLID_ID;
extern const std::vector<LineStylePreset> LINE_STYLE_PRESETS;
extern const QMap<QString, LineStylePreset> LINE_STYLE_PRESETS_BY_ID;
extern const std::vector<std::pair<DashPattern, QString>> LINE_STYLE_IDS_BY_PATTERN;

// Template picker rows: the row id sits under Qt::UserRole, the row kind
// under the next role.
inline constexpr int TEMPLATE_ROW_KIND_ROLE = 0x0100 + 1;  // Qt::UserRole + 1
extern const QString TEMPLATE_ROW_KIND_ACTION_SAVE;
extern const QString TEMPLATE_ROW_KIND_ACTION_RESET;
extern const QString TEMPLATE_ROW_KIND_DEFAULT;
extern const QString TEMPLATE_ROW_KIND_CUSTOM;
inline constexpr int TEMPLATE_ACTION_SAVE_ID = -101;
inline constexpr int TEMPLATE_ACTION_RESET_ID = -102;
inline constexpr int TEMPLATE_DEFAULT_ID = 0;

QString tool_title(const QString& kind);
bool tool_has_specific_properties(const QString& kind);

std::optional<DashPattern> normalize_dash_pattern(const Json& value);
QString line_style_id_for_dash(const Json& value);
std::optional<DashPattern> dash_pattern_for_line_style_id(const QString& style_id);
// A pattern as a JSON list of reals, or null for none.
Json dash_pattern_json(const std::optional<DashPattern>& pattern);

// ---- font family caches ----
extern QStringList _FONT_FAMILY_CACHE_ALL;
extern bool _FONT_FAMILY_CACHE_READY;
extern QHash<QString, QStringList> _FONT_FAMILY_FILTER_CACHE;
extern QHash<std::pair<QString, uint>, bool> _FONT_CHAR_SUPPORT_CACHE;

QString _font_filter_cache_key(const QString& sample_text);
QStringList _cached_font_families();
// The family-list rule on a given list of names (sorted by lower-cased text,
// trimmed, at-sign names and repeats dropped).
QStringList _clean_font_family_list(const QStringList& families);

}  // namespace orvanta
