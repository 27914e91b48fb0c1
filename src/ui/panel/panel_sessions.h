#pragma once

// The chart panel's sessions configuration and the session hours behind it:
// the record the panel hands to its view, the settings merge, the identity
// setters' rules, the session-hours request to the data server, its cache
// file (valid until 01:00 of the next local day) and the write of fetched
// hours into the sessions settings file. The panel's own operations call
// these; everything runs on the GUI thread.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "core/http_client.h"
#include "core/json_text.h"

namespace orvanta {

inline constexpr char SESSIONS_SETTINGS_FILE_NAME[] = "sessions_settings.json";
inline constexpr char DEFAULT_SESSIONS_BASE_TZ[] = "fixed:+03:30";
inline constexpr double SESSION_HOURS_TIMEOUT_S = 6.0;

struct SessionSeparators {
  bool day = false;
  bool week = false;
  bool month = false;

  bool operator==(const SessionSeparators&) const = default;
};

// One per panel, handed whole to the view. The last four fields are the time
// context the window fills in; absent until it does.
struct SessionsConfig {
  bool enabled = false;            // S toggle
  SessionSeparators separators;    // D, W, M toggles
  Json times = Json::object();     // SessionTimes, kept as received
  Json colors = Json::object();    // asia, london, ny, day_sep, week_sep, month_sep -> {color, opacity}
  bool show_times = true;
  QString base_tz = QString::fromLatin1(DEFAULT_SESSIONS_BASE_TZ);
  std::optional<QString> sessions_tz;
  std::optional<QString> calendar_tz;
  std::optional<QString> display_tz;
  std::optional<qint64> broker_offset_sec;

  // enabled, separators {day, week, month}, times, colors, show_times,
  // base_tz, then the time-context members that are set.
  Json to_json() const;
  // Reads what to_json writes; members missing or of the wrong type keep
  // their initial values.
  static SessionsConfig from_json(const Json& value);

  bool operator==(const SessionsConfig&) const = default;
};

// The hours drawn when neither the cache nor the server gives any.
Json builtin_session_times();

// Takes show_times, base_tz, colors and (only when a non-empty object) times
// of the window's settings into cfg; enabled and separators are left alone.
// False, with cfg untouched, when settings is not an object: the caller then
// neither keeps the settings nor pushes.
bool apply_sessions_settings_to(SessionsConfig& cfg, const Json& settings);
// The same on the configuration's JSON form (SessionsConfig::to_json), for a
// panel that keeps it as JSON: members other than the four are kept as they
// are (the window's time context included); a cfg that is not an object
// starts from the initial configuration.
bool apply_sessions_settings_to(Json& cfg, const Json& settings);

// Toggle effects on the configuration (the panel mirrors its buttons and
// pushes). Switching the session boxes on takes the hours of `hours` (called
// only then) unless they are empty; switching off never clears the hours.
void set_sessions_enabled(SessionsConfig& cfg, bool on, const std::function<Json()>& hours);
enum class SessionSeparator { Day, Week, Month };
void set_session_separator(SessionsConfig& cfg, SessionSeparator which, bool on);

// set_chart_id: not an integer -> 1, below 1 -> 1, no upper bound.
int chart_id_from(const QVariant& value);
// set_panel_id: not an integer -> 0, no bound.
int panel_id_from(const QVariant& value);
// set_api_base_url: blanks and every trailing "/" removed.
QString normalized_api_base_url(const QString& url);

// The SessionTimes key ("AsiaStart" ... "NyEnd") that a reply key names:
// the exact key, else the trimmed, lower-cased key through the reply aliases;
// nullptr for any other key.
const char* session_times_key_for(const std::string& key);

// The hours of a session-hours reply body; an empty object for none (not a
// JSON object, an empty hours object, or no key recognised).
Json session_times_from_reply(const QByteArray& body);

// GET {base}/session-settings (the configured API base when base is empty),
// 6 s bound, no credentials. Empty object on any failure.
Json fetch_session_times_from_server(const QString& api_base_url);

// session_times_cache.json in the data folder.
struct SessionTimesCacheEntry {
  Json times = Json::object();         // empty when none
  std::optional<QDateTime> expires_at;
};
SessionTimesCacheEntry load_session_times_cache();
// Writes times with the expiry after the current local time (the clock seam).
void save_session_times_cache(const Json& times);

// Writes times into sessions_settings.json unless its auto is boolean false.
void update_sessions_settings_json(const Json& times);
// The unused variant: also adds auto true when absent and copies show_times,
// time_zone and utc_diff_min (as an integer) from the panel's settings.
void update_sessions_settings_json_times(const Json& times, const Json& panel_settings);

// The hours to draw with. sessions_settings is the window's shared settings
// object as the panel holds it; fetched hours are cached, written to the
// settings file, stored as its `times` and passed to announce (the panel
// emits session_times_updated from it) before they are returned.
Json ensure_session_times(Json& sessions_settings, const QString& api_base_url,
                          const std::function<void(const Json&)>& announce);

// Seams for tests: the local clock and the HTTP transport. Defaults are the
// current local date-time and http_request.
struct SessionHoursDeps {
  std::function<QDateTime()> now;
  std::function<HttpResponse(const HttpRequest&)> http;
};
SessionHoursDeps& session_hours_deps();

// Replaces the seams for its lifetime (an empty function keeps the default).
class ScopedSessionHoursDeps {
 public:
  explicit ScopedSessionHoursDeps(SessionHoursDeps deps);
  ~ScopedSessionHoursDeps();
  ScopedSessionHoursDeps(const ScopedSessionHoursDeps&) = delete;
  ScopedSessionHoursDeps& operator=(const ScopedSessionHoursDeps&) = delete;

 private:
  SessionHoursDeps saved_;
};

}  // namespace orvanta
