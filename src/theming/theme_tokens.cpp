/*
 * Supplies the named values that fill the style sheet template for the dark or light look.
 * tokens_for sets the base colours and sizes, then the icon paths, and last lets
 * add_derived_tokens fill names that are still missing from those already present. ThemeTokens
 * keeps its entries in a vector in insertion order, and both placeholder filling and the
 * inspection file follow that order. Icon paths are looked up on disk at each call, so an icon
 * added to the data folder is found by the next tokens_for.
 */
#include "theming/theme_tokens.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "core/app_config.h"
#include "core/runtime_assets.h"

namespace orvanta {
namespace {

// Absolute, with links resolved where the file exists, forward slashes.
QString style_sheet_path(const QString& path) {
  // canonicalFilePath returns an empty string for a file that does not exist, which is what
  // selects the fallback below.
  const QFileInfo info(path);
  QString out = info.canonicalFilePath();
  if (out.isEmpty()) {
    // A file that does not exist: resolve its folder at least.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // With the folder resolved, the file name is appended unchecked; if the folder is missing as
    // well, the path is only made absolute and cleaned of "." and "..".
    out = folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : QDir(folder).filePath(info.fileName());
  }
  return out.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The packaged icons folder: the first packaged asset root that holds the
// file, else the first root, else assets/icons beside the executable.
QString packaged_icon_path(const QString& file_name) {
  // An icon found nowhere still gets a path, so the token is set even though the file is missing.
  // The order of the roots decides which copy wins.
  const QString rel = QStringLiteral("icons/") + file_name;
  const QStringList roots = candidate_packaged_asset_roots();
  for (const QString& root : roots) {
    const QString candidate = QDir(root).filePath(rel);
    if (QFileInfo::exists(candidate)) return candidate;
  }
  if (!roots.isEmpty()) return QDir(roots.first()).filePath(rel);
  QString exe_dir = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
  if (exe_dir.isEmpty()) exe_dir = QDir::currentPath();
  return QDir(exe_dir).filePath(QStringLiteral("assets/") + rel);
}

// One row of the base table: a token name with its value for each look. tokens_for picks one of
// the two columns for all rows, so a new token needs both values.
struct Base {
  const char* name;
  const char* dark;
  const char* light;
};

// Icon tokens carry the light file name; the dark look takes its "_gold"
// variant.
constexpr Base BASE_TOKENS[] = {
    {"mode", "dark", "light"},
    {"bg_window", "#0b0f14", "#ffffff"},
    {"bg_panel", "#0a0d12", "#e3e3e3"},
    {"bg_popup", "#000000", "#ffffff"},
    {"fg", "#FFD54A", "#111827"},
    {"fg_muted", "rgba(255,213,74,191)", "rgba(17,24,39,179)"},
    {"border", "rgba(255,255,255,31)", "rgba(0,0,0,46)"},
    {"border_hover", "rgba(255,213,74,140)", "rgba(0,0,0,77)"},
    {"accent", "#FFD54A", "#111827"},
    {"focus", "#87CEEB", "#87CEEB"},
    {"btn_bg", "rgba(255,255,255,15)", "rgba(0,0,0,15)"},
    {"btn_bg_hover", "rgba(255,255,255,26)", "rgba(0,0,0,26)"},
    {"btn_bg_pressed", "rgba(255,255,255,20)", "rgba(0,0,0,20)"},
    {"btn_bg_disabled", "rgba(255,255,255,10)", "rgba(0,0,0,8)"},
    {"btn_fg", "#FFD54A", "#111827"},
    {"btn_fg_disabled", "rgba(255,213,74,115)", "rgba(17,24,39,115)"},
    {"btn_border", "rgba(255,255,255,36)", "rgba(0,0,0,36)"},
    {"btn_border_hover", "rgba(255,213,74,140)", "rgba(0,0,0,77)"},
    {"btn_border_disabled", "rgba(255,255,255,26)", "rgba(0,0,0,26)"},
    {"input_bg", "#0a0d12", "#ffffff"},
    {"input_border", "rgba(255,255,255,31)", "rgba(0,0,0,46)"},
    {"input_border_hover", "rgba(255,213,74,140)", "rgba(0,0,0,77)"},
    {"input_placeholder", "rgba(255,213,74,115)", "rgba(17,24,39,115)"},
    {"menu_bg", "#0a0d12", "#ffffff"},
    {"menu_border", "rgba(255,255,255,31)", "rgba(0,0,0,46)"},
    {"menubar_bg", "#0a0d12", "#e3e3e3"},
    {"status_bg", "#0a0d12", "#e3e3e3"},
    {"radius_sm", "6", "6"},
    {"radius_md", "8", "8"},
    {"radius_lg", "10", "10"},
};

// The file is the light name without a folder; tokens_for passes it through themed_icon_name and
// theme_icon_path. Two tokens may share one file, as the combo and spin-down arrows do.
struct Icon {
  const char* name;
  const char* file;
};
constexpr Icon ICON_TOKENS[] = {
    {"icon_combo_arrow", "chevron_down.svg"},
    {"icon_spin_up", "chevron_up.svg"},
    {"icon_spin_down", "chevron_down.svg"},
};

// A derived token: the first present token of the chain, else the constant
// (nullptr: none).
struct Derived {
  const char* name;
  // Tried from left to right. An empty chain means that the constant is used unless the token is
  // already set.
  std::vector<const char*> chain;
  const char* constant;
};

// Row order matters, because add_derived_tokens walks the table once and a chain can only see
// tokens set before it. The chart_tool rows that read tool_ tokens must stay below them; they need
// no constant since those tool_ rows have one and so always leave a value. In the dark look btn_bg
// "rgba(255,255,255,15)" becomes tool_bg and then chart_tool_bg.
const std::vector<Derived>& derived_tokens() {
  static const std::vector<Derived> table = {
      {"selection_bg", {}, "rgba(135,206,235,80)"},
      {"selection_fg", {}, "#111827"},
      {"input_hover_border", {"input_border_hover", "border_hover", "border"}, "#888"},
      {"accent_border", {"focus", "accent"}, "#87CEEB"},
      {"fg_disabled", {"btn_fg_disabled", "fg_muted", "fg"}, "#777"},
      {"border_disabled", {"btn_border_disabled", "border"}, "#888"},
      {"input_disabled_bg", {"btn_bg_disabled", "bg_panel"}, "#e3e3e3"},
      {"popup_bg", {"bg_popup", "menu_bg"}, "#ffffff"},
      {"popup_sel_bg", {}, "rgba(135,206,235,60)"},
      {"btn_hover_bg", {"btn_bg_hover", "btn_bg"}, "transparent"},
      {"btn_hover_border", {"btn_border_hover", "btn_border", "border"}, "#888"},
      {"btn_pressed_bg", {"btn_bg_pressed", "btn_bg"}, "transparent"},
      {"btn_disabled_bg", {"btn_bg_disabled", "btn_bg"}, "transparent"},
      {"tab_bg", {"bg_panel", "menu_bg"}, "#ffffff"},
      {"dialog_bg", {"bg_window"}, "#ffffff"},
      {"danger", {}, "#EF4444"},
      {"danger_hover_bg", {}, "rgba(239,68,68,40)"},
      {"tool_bg", {"btn_bg"}, "transparent"},
      {"tool_fg", {"fg"}, "#000000"},
      {"tool_border", {"btn_border", "border"}, "#888"},
      {"tool_hover_bg", {"btn_bg_hover", "btn_bg"}, "transparent"},
      {"tool_hover_border", {"btn_border_hover", "btn_border", "border"}, "#888"},
      {"tool_pressed_bg", {"btn_bg_pressed", "btn_bg"}, "transparent"},
      {"tool_disabled_bg", {"btn_bg_disabled", "btn_bg"}, "transparent"},
      {"chart_tool_bg", {"tool_bg"}, nullptr},
      {"chart_tool_border", {"tool_border"}, nullptr},
      {"chart_tool_hover_bg", {"tool_hover_bg"}, nullptr},
      {"chart_tool_hover_border", {"tool_hover_border"}, nullptr},
      {"chart_tool_pressed_bg", {"tool_pressed_bg"}, nullptr},
      {"chart_tool_radius", {}, "0"},
      {"toggle_active_border", {"focus", "accent"}, "#87CEEB"},
      {"text_toggle_hover_bg", {"btn_bg_hover", "btn_bg"}, "transparent"},
      {"panel_bg", {"bg_panel", "bg_window"}, "#ffffff"},
      {"panel_border", {"border"}, "#888"},
      {"loading_bg", {"btn_bg", "bg_panel"}, "#e3e3e3"},
      {"loading_fg", {"fg"}, "#000000"},
      {"font_size_sm", {}, "12"},
  };
  return table;
}

}  // namespace

// Any text other than "light" counts as dark, so " Light " gives "light" while a misspelt mode
// gives "dark" and no error.
QString normalize_theme_mode(const QString& mode) {
  return mode.trimmed().toLower() == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
}

QString themed_icon_name(const QString& file_name, bool dark) {
  if (!dark) return file_name;
  const int dot = file_name.lastIndexOf(QLatin1Char('.'));
  // Without a dot, or with only a leading one, there is no stem to extend, so the suffix goes at
  // the end: "arrow" gives "arrow_gold" and ".svg" gives ".svg_gold". Otherwise the last dot
  // splits the name, and "a.b.svg" gives "a.b_gold.svg".
  if (dot <= 0) return file_name + QStringLiteral("_gold");
  return file_name.left(dot) + QStringLiteral("_gold") + file_name.mid(dot);
}

// A file in the data folder overrides the packaged icon only under the exact name asked for. Since
// tokens_for adds the suffix first, replacing the dark combo arrow takes a "chevron_down_gold.svg"
// there.
QString theme_icon_path(const QString& file_name) {
  const QString user = QDir(QDir(config::data_dir()).filePath(QStringLiteral("icons"))).filePath(file_name);
  if (QFileInfo::exists(user)) return style_sheet_path(user);
  return style_sheet_path(packaged_icon_path(file_name));
}

// Overwriting keeps the entry at its old place, so names stay unique and the order is that of
// first insertion. The search is linear, which suits a table of a few dozen tokens.
void ThemeTokens::set(const QString& name, const QString& value) {
  for (Entry& e : _entries) {
    if (e.first == name) {
      e.second = value;
      return;
    }
  }
  _entries.emplace_back(name, value);
}

bool ThemeTokens::set_if_absent(const QString& name, const QString& value) {
  if (contains(name)) return false;
  // Appending directly is correct here because contains has just ruled out an entry of that name.
  _entries.emplace_back(name, value);
  return true;
}

bool ThemeTokens::contains(const QString& name) const { return value(name).has_value(); }

// A token set to an empty string is still present and returns an empty value, not nullopt, so it
// also stops a derived chain.
std::optional<QString> ThemeTokens::value(const QString& name) const {
  for (const Entry& e : _entries) {
    if (e.first == name) return e.second;
  }
  return std::nullopt;
}

QStringList ThemeTokens::keys() const {
  QStringList out;
  for (const Entry& e : _entries) out << e.first;
  return out;
}

void add_derived_tokens(ThemeTokens& tokens) {
  for (const Derived& d : derived_tokens()) {
    const QString name = QString::fromLatin1(d.name);
    // A value set beforehand wins over the table, and calling this twice on the same set changes
    // nothing the second time.
    if (tokens.contains(name)) continue;
    std::optional<QString> picked;
    for (const char* source : d.chain) {
      // The first source held wins. With both base looks input_hover_border takes
      // input_border_hover; a set holding only "border" would take that, and an empty set "#888".
      picked = tokens.value(QString::fromLatin1(source));
      if (picked) break;
    }
    if (!picked && d.constant != nullptr) picked = QString::fromLatin1(d.constant);
    if (picked) tokens.set_if_absent(name, *picked);
  }
}

ThemeTokens tokens_for(const QString& mode) {
  const bool light = normalize_theme_mode(mode) == QLatin1String("light");
  ThemeTokens tokens;
  for (const Base& b : BASE_TOKENS) tokens.set(QString::fromLatin1(b.name), QString::fromLatin1(light ? b.light : b.dark));
  for (const Icon& i : ICON_TOKENS) {
    tokens.set(QString::fromLatin1(i.name), theme_icon_path(themed_icon_name(QString::fromLatin1(i.file), !light)));
  }
  // This has to come last: run before the base tokens, the chains would find nothing and settle on
  // their constants.
  add_derived_tokens(tokens);
  return tokens;
}

}  // namespace orvanta
