#include "core/settings_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "core/app_config.h"
#include "core/state_store.h"

namespace orvanta {
namespace {

void ensure_data_dir() {
  const QString dir = config::data_dir();
  if (!QDir().mkpath(dir)) throw SettingsFileError("cannot create the data folder " + dir.toStdString());
}

QString member_text(const Json& data, const char* name) {
  const auto it = data.find(name);
  if (it == data.end() || it->is_null()) return QString();
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(json_ordinary(*it));
}

}  // namespace

QString settings_file_path() { return QDir(config::data_dir()).filePath(QString::fromLatin1(SETTINGS_FILE_NAME)); }

Json default_settings() {
  Json d = Json::object();
  d["update_manifest_url"] = get_update_manifest_url().toStdString();
  d["update_force_https"] = false;
  d["theme"] = "dark";
  d["server_list_url"] = get_server_list_url().toStdString();
  d["last_notified_update_version"] = "";
  return d;
}

Json load_settings() {
  ensure_data_dir();
  QFile file(settings_file_path());
  if (file.exists() && file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    std::optional<Json> parsed = json_parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (parsed && parsed->is_object()) return *parsed;
  }
  return default_settings();
}

void save_settings(const Json& data) {
  ensure_data_dir();
  QSaveFile file(settings_file_path());
  if (!file.open(QIODevice::WriteOnly)) return;
  const std::string text = json_indented(data);
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    file.cancelWriting();
    return;
  }
  file.commit();
}

QString get_theme_mode() {
  QString theme = member_text(load_settings(), "theme");
  if (theme.isEmpty()) theme = QStringLiteral("dark");
  return theme.trimmed().toLower() == u"light" ? QStringLiteral("light") : QStringLiteral("dark");
}

void set_theme_mode(const QString& mode) {
  const QString theme = mode.trimmed().toLower() == u"light" ? QStringLiteral("light") : QStringLiteral("dark");
  Json data = load_settings();
  data["theme"] = theme.toStdString();
  save_settings(data);
}

QString get_last_notified_update_version() {
  return member_text(load_settings(), "last_notified_update_version").trimmed();
}

void set_last_notified_update_version(const QString& version) {
  Json data = load_settings();
  data["last_notified_update_version"] = version.trimmed().toStdString();
  save_settings(data);
}

QString get_update_manifest_url() { return config::get_update_manifest_url(); }

QString get_server_list_url() {
  const QString base = config::get_api_base_url();
  if (base.isEmpty()) return QString();
  return base + QStringLiteral("/data-servers");
}

std::optional<Json> get_cached_session_payload(StateStore& store) {
  try {
    const QString text = store.get_state(QString::fromLatin1(STATE_KEY_SESSIONS_PAYLOAD_CACHE), QString());
    if (text.isEmpty()) return std::nullopt;
    std::optional<Json> parsed = json_parse(text);
    if (parsed && parsed->is_object()) return parsed;
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

void set_cached_session_payload(StateStore& store, const Json& payload, qint64 expiry_epoch) {
  try {
    store.set_state(QString::fromLatin1(STATE_KEY_SESSIONS_PAYLOAD_CACHE),
                    QString::fromStdString(json_ordinary(payload)));
  } catch (...) {
  }
  try {
    store.set_state(QString::fromLatin1(STATE_KEY_SESSIONS_PAYLOAD_EXP), QString::number(expiry_epoch));
  } catch (...) {
  }
}

}  // namespace orvanta
