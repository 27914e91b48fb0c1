/*
 * Keeps the tables of tool titles and line styles, and converts dash settings between JSON, style
 * ids and number patterns. normalize_dash_pattern() takes loosely typed JSON, and
 * line_style_id_for_dash() runs its input through it before searching for a matching preset. The
 * lookup tables are built from LINE_STYLE_PRESETS during static initialisation, so they must stay
 * below it. The last part builds a cleaned list of font families once and keeps it in globals.
 */
#include "charting/drawings/drawing_properties.h"

#include <algorithm>
#include <set>

#include <QFontDatabase>
#include <QGuiApplication>

namespace orvanta {

// Kinds must be lower case here, because both lookups lower their argument before comparing.
const std::vector<ToolTitle> TOOL_TITLES = {
    {"hline", "Horizontal Line", true}, {"vline", "Vertical Line", true}, {"trend", "Trend Line", true},
    {"ray", "Ray", true},               {"arrow", "Arrow", false},        {"box", "Rectangle", true},
    {"circle", "Circle", true},         {"text", "Text", true},           {"fib", "Fibonacci", true},
    {"rr", "Risk / Reward", true},      {"ruler", "Ruler", false},        {"marker", "Marker", false},
    {"pen", "Pen", false},              {"path", "Path", false},
};

const QString LINE_STYLE_SOLID_ID = QStringLiteral("solid");

// A preset without a dash is solid. Ids must be lower case for the lookups, and patterns must
// differ, since the search by pattern returns the first match.
const std::vector<LineStylePreset> LINE_STYLE_PRESETS = {
    {QStringLiteral("solid"), QStringLiteral("Solid"), std::nullopt},
    {QStringLiteral("short_dash"), QStringLiteral("Short Dash"), DashPattern{3.0, 2.0}},
    {QStringLiteral("dash"), QStringLiteral("Dash"), DashPattern{4.0, 4.0}},
    {QStringLiteral("medium_dash"), QStringLiteral("Medium Dash"), DashPattern{6.0, 3.0}},
    {QStringLiteral("long_dash"), QStringLiteral("Long Dash"), DashPattern{10.0, 4.0}},
    {QStringLiteral("dotted"), QStringLiteral("Dotted"), DashPattern{1.0, 3.0}},
    {QStringLiteral("dense_dots"), QStringLiteral("Dense Dots"), DashPattern{1.0, 2.0}},
    {QStringLiteral("sparse_dots"), QStringLiteral("Sparse Dots"), DashPattern{1.0, 5.0}},
    {QStringLiteral("dash_dot"), QStringLiteral("Dash Dot"), DashPattern{6.0, 3.0, 1.0, 3.0}},
    {QStringLiteral("dash_dot_dot"), QStringLiteral("Dash Dot Dot"), DashPattern{6.0, 3.0, 1.0, 3.0, 1.0, 3.0}},
};

const QMap<QString, LineStylePreset> LINE_STYLE_PRESETS_BY_ID = [] {
  QMap<QString, LineStylePreset> out;
  for (const auto& preset : LINE_STYLE_PRESETS) out.insert(preset.id, preset);
  return out;
}();

// Solid is left out because it has no pattern to match; line_style_id_for_dash() handles it before
// searching.
const std::vector<std::pair<DashPattern, QString>> LINE_STYLE_IDS_BY_PATTERN = [] {
  std::vector<std::pair<DashPattern, QString>> out;
  for (const auto& preset : LINE_STYLE_PRESETS) {
    if (preset.dash) out.emplace_back(*preset.dash, preset.id);
  }
  return out;
}();

const QString TEMPLATE_ROW_KIND_ACTION_SAVE = QStringLiteral("action_save");
const QString TEMPLATE_ROW_KIND_ACTION_RESET = QStringLiteral("action_reset");
const QString TEMPLATE_ROW_KIND_DEFAULT = QStringLiteral("template_default");
const QString TEMPLATE_ROW_KIND_CUSTOM = QStringLiteral("template_custom");

// Known kinds match regardless of case and outer blanks, so " HLine " gives "Horizontal Line". A
// blank kind gives "Drawing".
QString tool_title(const QString& kind) {
  const QString key = kind.trimmed().toLower();
  if (key.isEmpty()) return QStringLiteral("Drawing");
  for (const auto& entry : TOOL_TITLES) {
    if (key == QLatin1String(entry.kind)) return QString::fromLatin1(entry.title);
  }
  // Title case of the kind as passed: a letter after a letter goes lower.
  QString out = kind;
  // Any non-letter starts a new word: "my_tool2x" becomes "My_Tool2X".
  bool after_letter = false;
  for (QChar& ch : out) {
    if (ch.isLetter()) {
      ch = after_letter ? ch.toLower() : ch.toUpper();
      after_letter = true;
    } else {
      after_letter = false;
    }
  }
  return out;
}

bool tool_has_specific_properties(const QString& kind) {
  const QString key = kind.trimmed().toLower();
  return std::any_of(TOOL_TITLES.begin(), TOOL_TITLES.end(),
                     [&](const ToolTitle& t) { return t.has_properties && key == QLatin1String(t.kind); });
}

namespace {

std::optional<double> element_as_real(const Json& element) {
  if (element.is_number() && !element.is_boolean()) return element.get<double>();
  if (element.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(element.get<std::string>()).trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return std::nullopt;
}

}  // namespace

// Accepts null, a boolean, a style id or an array of lengths. true means the "dash" preset, {4,
// 4}. No value is returned for solid and equally for input that can't be read, so callers can't
// tell the two apart.
std::optional<DashPattern> normalize_dash_pattern(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_boolean()) {
    if (!value.get<bool>()) return std::nullopt;
    return LINE_STYLE_PRESETS_BY_ID.value(QStringLiteral("dash")).dash;
  }
  if (value.is_string()) {
    const QString id = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
    const auto it = LINE_STYLE_PRESETS_BY_ID.constFind(id);
    if (it == LINE_STYLE_PRESETS_BY_ID.constEnd()) return std::nullopt;
    return it->dash;
  }
  if (!value.is_array()) return std::nullopt;
  DashPattern out;
  for (const Json& element : value) {
    const auto d = element_as_real(element);
    // Bad elements are dropped rather than failing the whole pattern: [4, 0, "2"] gives {4, 2}. If
    // none is left, the result is no pattern.
    if (d && std::isfinite(*d) && *d > 0.0) out.push_back(*d);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Patterns are compared exactly: [6, 3] gives "medium_dash", while a custom [5, 5] matches no
// preset and is reported as "dash", so its numbers can't be recovered from the id.
QString line_style_id_for_dash(const Json& value) {
  const auto pattern = normalize_dash_pattern(value);
  if (!pattern) return LINE_STYLE_SOLID_ID;
  for (const auto& [preset_pattern, id] : LINE_STYLE_IDS_BY_PATTERN) {
    if (preset_pattern == *pattern) return id;
  }
  return QStringLiteral("dash");
}

// No value means either solid or an unknown id.
std::optional<DashPattern> dash_pattern_for_line_style_id(const QString& style_id) {
  const auto it = LINE_STYLE_PRESETS_BY_ID.constFind(style_id.trimmed().toLower());
  if (it == LINE_STYLE_PRESETS_BY_ID.constEnd()) return std::nullopt;
  return it->dash;
}

// Solid becomes JSON null, which normalize_dash_pattern() reads back as no pattern.
Json dash_pattern_json(const std::optional<DashPattern>& pattern) {
  if (!pattern) return nullptr;
  Json out = Json::array();
  for (double d : *pattern) out.push_back(d);
  return out;
}

// ---- font family caches ----

QStringList _FONT_FAMILY_CACHE_ALL;
// A separate flag is needed because an empty list is also a valid cached result.
bool _FONT_FAMILY_CACHE_READY = false;
QHash<QString, QStringList> _FONT_FAMILY_FILTER_CACHE;
QHash<std::pair<QString, uint>, bool> _FONT_CHAR_SUPPORT_CACHE;

QString _font_filter_cache_key(const QString& sample_text) {
  // The ordered set removes repeats and fixes the order, so "abba" and "b a" share the key "ab".
  // Working in code points keeps surrogate pairs whole.
  std::set<char32_t> chars;
  for (char32_t cp : sample_text.trimmed().toUcs4()) {
    if (!QChar::isSpace(cp)) chars.insert(cp);
  }
  // An empty sample never collides with a real key: those hold no blank.
  if (chars.empty()) return QStringLiteral(" empty");
  QString key;
  for (char32_t cp : chars) key += QString::fromUcs4(&cp, 1);
  return key;
}

QStringList _clean_font_family_list(const QStringList& families) {
  QStringList sorted = families;
  // The stable sort keeps names that differ only in case in input order, so the first spelling
  // given survives the duplicate test below.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
  QStringList out;
  QSet<QString> seen;
  for (const QString& raw : sorted) {
    const QString name = raw.trimmed();
    // A leading '@' marks the vertical-writing variant of a font on Windows.
    if (name.isEmpty() || name.startsWith(QLatin1Char('@'))) continue;
    const QString lowered = name.toLower();
    if (seen.contains(lowered)) continue;
    seen.insert(lowered);
    out.append(name);
  }
  return out;
}

QStringList _cached_font_families() {
  if (_FONT_FAMILY_CACHE_READY) return _FONT_FAMILY_CACHE_ALL;
  QStringList families;
  // QFontDatabase needs a GUI application; without one the list stays empty.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) families = QFontDatabase::families();
  _FONT_FAMILY_CACHE_ALL = _clean_font_family_list(families);
  _FONT_FAMILY_CACHE_READY = true;
  return _FONT_FAMILY_CACHE_ALL;
}

}  // namespace orvanta
