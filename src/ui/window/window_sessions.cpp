#include "ui/window/window_sessions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/app_config.h"
#include "core/runtime_assets.h"
#include "core/settings_file.h"
#include "ui/panel/panel_sessions.h"
#include "ui/window/main_window.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {
namespace {

QString sessions_file_path() {
  return QDir(config::data_dir()).filePath(QString::fromLatin1(SESSIONS_SETTINGS_FILE_NAME));
}

Json colour(const char* color, double opacity) { return Json{{"color", color}, {"opacity", opacity}}; }

// The folder's identity for the once-only rule: its resolved path when it
// exists, else its absolute path, either without regard to letter case.
QString folder_identity(const QString& folder) {
  const QFileInfo info(folder);
  QString path = info.canonicalFilePath();
  if (path.isEmpty()) path = QDir::cleanPath(info.absoluteFilePath());
  return path.toCaseFolded();
}

}  // namespace

WindowSessions::WindowSessions(MainWindow& window) : WindowFeature(window) {}

Json WindowSessions::_default_sessions_settings() {
  Json colors = Json::object();
  colors["asia"] = colour("#FACC15", 0.1);
  colors["london"] = colour("#22C55E", 0.1);
  colors["ny"] = colour("#EF4444", 0.1);
  colors["day_sep"] = colour("#FFB6C1", 0.35);
  colors["week_sep"] = colour("#A855F7", 0.45);
  colors["month_sep"] = colour("#800080", 0.45);
  Json settings = Json::object();
  settings["auto"] = true;
  settings["show_times"] = true;
  settings["base_tz"] = DEFAULT_SESSIONS_BASE_TZ;
  settings["times"] = Json::object();
  settings["colors"] = std::move(colors);
  return settings;
}

Json WindowSessions::load_sessions_settings() {
  Json settings = _default_sessions_settings();
  try {
    QFile file(sessions_file_path());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return settings;
    const QByteArray bytes = file.readAll();
    const std::optional<Json> parsed = json_parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!parsed || !parsed->is_object()) return settings;
    const Json& data = *parsed;
    for (const char* key : {"auto", "show_times", "base_tz"}) {
      const auto it = data.find(key);
      if (it != data.end()) settings[key] = *it;
    }
    if (const auto it = data.find("times"); it != data.end() && it->is_object()) settings["times"] = *it;
    if (const auto it = data.find("colors"); it != data.end() && it->is_object()) {
      for (const auto& [name, entry] : it->items()) settings["colors"][name] = entry;
    }
    return settings;
  } catch (...) {
    return _default_sessions_settings();
  }
}

void WindowSessions::save_sessions_settings(const Json& settings) {
  try {
    if (!QDir().mkpath(config::data_dir())) return;
    write_json_file_atomically(sessions_file_path(), settings.is_null() ? Json::object() : settings);
  } catch (...) {
    // Saving reports nothing; the settings stay in memory.
  }
}

std::optional<QString> WindowSessions::_resolve_bundled_icon_path(const QStringList& names) {
  QStringList wanted;
  for (const QString& name : names) {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) wanted << trimmed;
  }
  if (wanted.isEmpty()) return std::nullopt;

  QStringList roots;
  guarded([&] { roots << QDir(config::data_dir()).filePath(QStringLiteral("icons")); });
  // A one-file package's unpacking folders do not exist in this build; the
  // packaged roots are the asset folders the program already uses.
  guarded([&] {
    for (const QString& root : candidate_packaged_asset_roots()) roots << QDir(root).filePath(QStringLiteral("icons"));
  });

  QSet<QString> tried;
  for (const QString& root : roots) {
    std::optional<QString> found;
    guarded([&] {
      const QString id = folder_identity(root);
      if (tried.contains(id)) return;
      tried.insert(id);
      for (const QString& name : wanted) {
        const QFileInfo info(QDir(root).filePath(name));
        if (info.isFile() && info.size() > 0) {
          found = info.absoluteFilePath();
          return;
        }
      }
    });
    if (found) return found;
  }
  return std::nullopt;
}

void WindowSessions::_open_sessions_settings() {}

void WindowSessions::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_open_sessions_settings"), [this] { _open_sessions_settings(); });
}

}  // namespace orvanta
