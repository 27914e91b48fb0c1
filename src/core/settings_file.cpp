/*
 * Keeps the settings as one JSON object in the data folder, and caches session data in the state
 * store and in a second JSON file. Setters load the whole object, change one member and save it,
 * so the other members survive. Both files are replaced through the same atomic writer, and saving
 * settings also reports its result to the write-failure monitor. Missing or unparsable content
 * reads as defaults or as an empty result. The theme getter adds a mutex-guarded memo keyed by the
 * file's stamp, so that a repeated call normally costs one stat.
 */
#include "core/settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include "core/app_config.h"
#include "core/state_store.h"
#include "core/write_failure_monitor.h"

namespace orvanta {
namespace {

void ensure_data_dir() {
  const QString dir = config::data_dir();
  // Asked on every settings read (the theme with every live bar): a folder
  // that is there needs no mkpath.
  struct stat st {};
  // stat follows links, so a data folder that is a symbolic link to a directory passes here.
  if (::stat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  if (!QDir().mkpath(dir)) throw SettingsFileError("cannot create the data folder " + dir.toStdString());
}

// A missing or null member reads as empty text. A string comes back as it is and other values as
// their JSON text, so the number 5 gives "5" and true gives "true".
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
    // The object is returned as it stands, without merging in defaults: a member the file lacks
    // stays absent, and readers must cope with that as member_text does.
    if (parsed && parsed->is_object()) return *parsed;
  }
  // Also reached when the file cannot be opened or holds something other than an object. The
  // defaults exist in memory only; nothing is written here.
  return default_settings();
}

bool write_json_file_atomically(const QString& path, const Json& data) {
  // QSaveFile writes to a temporary file and renames it over the target in commit(), so until then
  // a reader sees the old content, and an early return leaves that content in place.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const std::string text = json_indented(data);
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

namespace {

// Only on a failure path: a probe file, removed at once, tells a read-only
// folder from a failing file.
QString settings_write_failure_reason(const QString& path) {
  // Placed beside the settings file because replacing that file also needs a new entry in its
  // folder. The X's become a unique name, so probes of two instances do not collide.
  QTemporaryFile probe(QFileInfo(path).absolutePath() + QStringLiteral("/.write-probe-XXXXXX"));
  if (!probe.open()) return QStringLiteral("the data folder is read-only");
  return QStringLiteral("the file cannot be replaced");
}

}  // namespace

// Failure shows in two ways: a data folder that cannot be created is reported and thrown on as
// SettingsFileError, while a failed write is only reported to the monitor and the call returns
// normally.
void save_settings(const Json& data) {
  WriteFailureMonitor& monitor = WriteFailureMonitor::instance();
  const QString kind = QString::fromLatin1(SETTINGS_FILE_WRITE_KIND);
  try {
    ensure_data_dir();
  } catch (const SettingsFileError&) {
    monitor.failed(kind, QStringLiteral("the data folder cannot be created"));
    throw;
  }
  const QString path = settings_file_path();
  if (write_json_file_atomically(path, data)) {
    monitor.succeeded(kind);
  } else {
    monitor.failed(kind, settings_write_failure_reason(path));
  }
}

namespace {

// Only "light" selects the light theme, ignoring case and surrounding blanks: " LIGHT " gives
// "light", while "blue", a number or no member at all gives "dark".
QString theme_from(const Json& data) {
  QString theme = member_text(data, "theme");
  if (theme.isEmpty()) theme = QStringLiteral("dark");
  return theme.trimmed().toLower() == u"light" ? QStringLiteral("light") : QStringLiteral("dark");
}

// What identifies one content of the file without reading it.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  // Setting a file's mtime back still moves its ctime on, so a restored older time does not pass
  // for unchanged content.
  timespec ctime{};
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// Sets missing only when the path does not exist. Another stat error, or something that is not a
// regular file, gives nullopt with missing false, and the caller then still tries to load.
std::optional<FileStamp> file_stamp(const QString& path, bool* missing) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  const int rc = ::stat(native.constData(), &st);
  *missing = rc != 0 && errno == ENOENT;
  if (rc != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The theme is asked for with every live bar, and another instance may write
// the file at any time: the last answer is kept with the file's stamp. A file
// changed within the last seconds is read again every time, since a second
// write of the same size inside the file system's time step would leave the
// stamp as it was.
struct ThemeMemo {
  std::mutex mutex;
  // Part of the key: if the data folder changes, the theme of the old file is not returned for the
  // new one.
  QString path;
  FileStamp stamp;
  QString theme;
  bool valid = false;
};

ThemeMemo& theme_memo() {
  static ThemeMemo memo;
  return memo;
}

constexpr std::chrono::seconds THEME_STAMP_SETTLED{2};

}  // namespace

QString get_theme_mode() {
  const QString path = settings_file_path();
  bool missing = false;
  // The stamp must be taken before the file is read. If the file is replaced in between, the memo
  // holds the old stamp with the new theme, and the next call sees a mismatch and reads again. In
  // the other order an old theme could stay under the new stamp.
  std::optional<FileStamp> stamp = file_stamp(path, &missing);
  ThemeMemo& memo = theme_memo();
  if (stamp) {
    // A file that is there lies in a folder that is there: no second stat.
    std::lock_guard<std::mutex> lock(memo.mutex);
    if (memo.valid && memo.path == path && memo.stamp == *stamp) return memo.theme;
  } else {
    // Creates the folder when needed, which may throw, then looks again, since another instance
    // may have written the file meanwhile.
    ensure_data_dir();
    stamp = file_stamp(path, &missing);
  }
  // No file reads as the defaults, whose theme is dark.
  if (missing) return QStringLiteral("dark");
  // Taken before the load, so time spent reading does not count towards the settling time.
  const auto read_at = std::chrono::system_clock::now();
  const QString theme = theme_from(load_settings());
  if (stamp) {
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(stamp->mtime.tv_sec) + std::chrono::nanoseconds(stamp->mtime.tv_nsec)));
    // The lock covers the memo and not the file read, so threads may read at the same time; each
    // stores its theme with the stamp it took itself.
    std::lock_guard<std::mutex> lock(memo.mutex);
    // A file modified at second 10 and read at 11.5 is not kept, since 12 is not before 11.5; read
    // at 12.5 it is. A modification time in the future also keeps the memo invalid.
    memo.valid = modified + THEME_STAMP_SETTLED < read_at;
    memo.path = path;
    memo.stamp = *stamp;
    memo.theme = theme;
  }
  return theme;
}

// An unknown mode is stored as dark. The memo is not touched here: the saved file's new stamp
// makes the next get_theme_mode read it again.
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
  // Without a base the result stays empty instead of becoming a bare "/data-servers".
  if (base.isEmpty()) return QString();
  return base + QStringLiteral("/data-servers");
}

// The stored expiry is not looked at here, so an expired payload is still returned. Empty text,
// JSON that is not an object and a throwing store all read as no cache.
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

// Payload and expiry are written in separately guarded steps: a failure of the first does not stop
// the second, and neither reaches the caller.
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

// Gives 01:00 on the next calendar day: both 00:10 and 23:50 on a Monday lead to Tuesday 01:00.
QDateTime next_session_times_expiry(const QDateTime& now) {
  // The offset in force now is the one written, even if a change of offset
  // falls before the expiry.
  return QDateTime(now.date().addDays(1), QTime(1, 0, 0, 0), Qt::OffsetFromUTC, now.offsetFromUtc());
}

namespace {

// The sign is written separately and the digits come from the absolute value: an offset of -12600
// seconds is 210 minutes, giving "-03:30". Milliseconds are dropped.
QString iso_with_offset(const QDateTime& at) {
  const int offset = at.offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
         QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString session_times_cache_path() {
  return QDir(config::data_dir()).filePath(QString::fromLatin1(SESSION_TIMES_CACHE_FILE_NAME));
}

// The two members are judged separately: an unusable expires_at leaves the times in place, and the
// other way round. An exception discards both.
SessionTimesCacheFile read_session_times_cache() {
  SessionTimesCacheFile out;
  try {
    QFile file(session_times_cache_path());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return out;
    const QByteArray bytes = file.readAll();
    const std::optional<Json> parsed = json_parse(config::decode_utf8_dropping_invalid(bytes));
    if (!parsed || !parsed->is_object()) return out;
    const auto times = parsed->find("times");
    if (times != parsed->end() && times->is_object()) out.times = *times;
    const auto expires = parsed->find("expires_at");
    if (expires != parsed->end() && expires->is_string()) {
      const QString text = QString::fromStdString(expires->get<std::string>()).trimmed();
      if (!text.isEmpty()) {
        // Text without an offset is read as local time.
        const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (at.isValid()) out.expires_at = at;
      }
    }
  } catch (...) {
    return SessionTimesCacheFile{};
  }
  return out;
}

// Does not create the data folder: when it is absent the file cannot be opened and the result is
// false.
bool write_session_times_cache(const Json& times, const QDateTime& expires_at) {
  try {
    Json data = Json::object();
    data["times"] = times;
    data["expires_at"] = iso_with_offset(expires_at).toStdString();
    return write_json_file_atomically(session_times_cache_path(), data);
  } catch (...) {
    return false;
  }
}

}  // namespace orvanta
