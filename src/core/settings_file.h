#pragma once

#include <optional>
#include <stdexcept>

#include <QDateTime>
#include <QString>

#include "core/json_text.h"

namespace orvanta {

// Writes data as 2-space-indented JSON to path through a temporary file, so
// a failed write leaves the old file whole. False when anything failed.
bool write_json_file_atomically(const QString& path, const Json& data);

class StateStore;

inline constexpr const char* SETTINGS_FILE_NAME = "settings.json";
// How a failing write of the file is named to the user (core/write_failure_monitor.h).
inline constexpr const char* SETTINGS_FILE_WRITE_KIND = "the settings file";
inline constexpr const char* STATE_KEY_SESSIONS_PAYLOAD_CACHE = "sessions_payload_cache";
inline constexpr const char* STATE_KEY_SESSIONS_PAYLOAD_EXP = "sessions_payload_exp";
inline constexpr const char* SESSION_TIMES_CACHE_FILE_NAME = "session_times_cache.json";

// The data folder could not be created; every file accessor lets it reach
// its caller, which guards the call.
class SettingsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// SETTINGS_FILE: settings.json in the data folder (follows HOME at call time).
QString settings_file_path();

// The file's object as read, or the five members of a new file in order when
// there is no file or it holds anything but a JSON object. Never writes.
Json load_settings();
// Writes the object as the whole file, 2-space indented, non-ASCII kept; a
// failed write leaves the old file and is told to the write-failure monitor.
void save_settings(const Json& data);

// The members a new file starts with, in their order.
Json default_settings();

QString get_theme_mode();
void set_theme_mode(const QString& mode);
QString get_last_notified_update_version();
void set_last_notified_update_version(const QString& version);

// Taken from the configuration's current site set; the file is not consulted.
QString get_update_manifest_url();
QString get_server_list_url();

// The cached session-hours object of app state, or nothing.
std::optional<Json> get_cached_session_payload(StateStore& store);
// Stores the payload (", "/": " separators, non-ASCII kept) and its expiry in
// epoch seconds; failures are ignored.
void set_cached_session_payload(StateStore& store, const Json& payload, qint64 expiry_epoch);

// 01:00:00 of the calendar day after now, in the UTC offset now has.
QDateTime next_session_times_expiry(const QDateTime& now);

// The session-hours cache file, session_times_cache.json in the data folder:
// {"times": {...}, "expires_at": "2026-12-18T01:00:00+03:30"}.
QString session_times_cache_path();
struct SessionTimesCacheFile {
  Json times = Json::object();          // empty unless the file holds an object there
  std::optional<QDateTime> expires_at;  // absent when missing, empty or unreadable
};
// A missing or unreadable file gives no hours and no expiry. Never throws.
SessionTimesCacheFile read_session_times_cache();
// Writes times with expires_at, 2-space indented, non-ASCII kept. Does not
// create the data folder; false when the file could not be written.
bool write_session_times_cache(const Json& times, const QDateTime& expires_at);

}  // namespace orvanta
