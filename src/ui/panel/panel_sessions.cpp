/*
 * Finds the session hours a chart panel draws with, and reads, merges and stores the settings
 * around them. ensure_session_times ties the parts together: with auto on it takes a cache entry
 * still in date, else a server reply reduced to the known keys, else an expired cache entry, else
 * the built-in hours. Freshly fetched hours also go to the cache file, the settings file and the
 * caller's settings. Clock and HTTP are reached through session_hours_deps, which a
 * ScopedSessionHoursDeps can replace for a while. Failures on this path end in a fallback value,
 * not in an exception for the caller.
 */
#include "ui/panel/panel_sessions.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/app_config.h"
#include "core/settings_file.h"

namespace orvanta {
namespace {

constexpr std::array<const char*, 6> SESSION_TIME_KEYS = {"AsiaStart",   "AsiaEnd", "LondonStart",
                                                          "LondonEnd",   "NyStart", "NyEnd"};

struct ReplyAlias {
  const char* reply_key;
  const char* times_key;
};
// The reply keys must be lower case, because they are compared with a key that has already been
// lowered. New York has two spellings for each end, and both lead to the same times key.
constexpr std::array<ReplyAlias, 8> REPLY_ALIASES = {{
    {"asia_start_time", "AsiaStart"},
    {"asia_end_time", "AsiaEnd"},
    {"london_start_time", "LondonStart"},
    {"london_end_time", "LondonEnd"},
    {"ny_start_time", "NyStart"},
    {"newyork_start_time", "NyStart"},
    {"ny_end_time", "NyEnd"},
    {"newyork_end_time", "NyEnd"},
}};

// `absent` answers both for a missing member and for an `obj` that is no object, so callers need
// not check the type first.
bool member_truthy(const Json& obj, const char* name, bool absent) {
  if (!obj.is_object()) return absent;
  const auto it = obj.find(name);
  return it == obj.end() ? absent : json_truthy(*it);
}

QString text_of(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(json_ordinary(v));
}

}  // namespace

// The exact spelling is tried first and is case-sensitive; only the reply names are matched after
// trimming and lowering. So " Asia_Start_Time " gives "AsiaStart", while "asiastart" matches
// neither list and gives nullptr. The result points to a string literal, so it stays valid and
// must not be freed.
const char* session_times_key_for(const std::string& key) {
  for (const char* k : SESSION_TIME_KEYS) {
    if (key == k) return k;
  }
  const std::string folded = QString::fromStdString(key).trimmed().toLower().toStdString();
  for (const ReplyAlias& a : REPLY_ALIASES) {
    if (folded == a.reply_key) return a.times_key;
  }
  return nullptr;
}

namespace {

QString sessions_settings_path() {
  return QDir(config::data_dir()).filePath(QString::fromLatin1(SESSIONS_SETTINGS_FILE_NAME));
}

// The settings file's object; anything else (missing, unreadable, not an
// object) is an empty object.
Json read_sessions_settings_file() {
  QFile file(sessions_settings_path());
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return Json::object();
  const QByteArray bytes = file.readAll();
  std::optional<Json> parsed = json_parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (parsed && parsed->is_object()) return std::move(*parsed);
  return Json::object();
}

bool write_sessions_settings_file(const Json& data) {
  return write_json_file_atomically(sessions_settings_path(), data);
}

// Whole-number reading of a value given as integer, real, boolean or text.
std::optional<long long> whole_number(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value.toDouble();
      if (!std::isfinite(d)) return std::nullopt;
      const double t = std::trunc(d);
      // The range is checked before the cast, because converting a double that the integer type
      // cannot hold is undefined behaviour. Fractions are cut towards zero: 12.9 gives 12 and -0.5
      // gives 0.
      if (t < static_cast<double>(std::numeric_limits<int>::min()) ||
          t > static_cast<double>(std::numeric_limits<int>::max()))
        return std::nullopt;
      return static_cast<long long>(t);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      bool ok = false;
      // Text must be a whole decimal number once trimmed: " 12 " gives 12, but "12.9" gives
      // nullopt, unlike the real number 12.9.
      const long long n = value.toString().trimmed().toLongLong(&ok, 10);
      if (!ok) return std::nullopt;
      return n;
    }
    default: {
      bool ok = false;
      const long long n = value.toLongLong(&ok);
      if (!ok) return std::nullopt;
      return n;
    }
  }
}

int clamp_to_int(long long n) {
  if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (n < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(n);
}

// Tests only for a non-empty object; neither the keys nor the time values are looked at.
bool is_hours(const Json& times) { return times.is_object() && !times.empty(); }

}  // namespace

// --- SessionsConfig -------------------------------------------------------

Json SessionsConfig::to_json() const {
  // The optional members are written only when set, so that from_json reads a missing one back as
  // unset. A `times` or `colors` that is no object is written as an empty object.
  Json out = Json::object();
  out["enabled"] = enabled;
  out["separators"] = Json{{"day", separators.day}, {"week", separators.week}, {"month", separators.month}};
  out["times"] = times.is_object() ? times : Json::object();
  out["colors"] = colors.is_object() ? colors : Json::object();
  out["show_times"] = show_times;
  out["base_tz"] = base_tz.toStdString();
  if (sessions_tz) out["sessions_tz"] = sessions_tz->toStdString();
  if (calendar_tz) out["calendar_tz"] = calendar_tz->toStdString();
  if (display_tz) out["display_tz"] = display_tz->toStdString();
  if (broker_offset_sec) out["broker_offset_sec"] = *broker_offset_sec;
  return out;
}

// Starts from the defaults and takes over only members of the expected type, so a missing or
// mistyped member never fails the whole read. An "enabled" of 1 or "true", for instance, leaves
// the default, since it is not a JSON boolean.
SessionsConfig SessionsConfig::from_json(const Json& value) {
  SessionsConfig cfg;
  if (!value.is_object()) return cfg;
  const auto boolean = [&value](const char* name, bool& field) {
    const auto it = value.find(name);
    if (it != value.end() && it->is_boolean()) field = it->get<bool>();
  };
  const auto text = [&value](const char* name) -> std::optional<QString> {
    const auto it = value.find(name);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
  };
  boolean("enabled", cfg.enabled);
  boolean("show_times", cfg.show_times);
  if (const auto it = value.find("separators"); it != value.end() && it->is_object()) {
    const auto sep = [&it](const char* name, bool& field) {
      const auto s = it->find(name);
      if (s != it->end() && s->is_boolean()) field = s->get<bool>();
    };
    sep("day", cfg.separators.day);
    sep("week", cfg.separators.week);
    sep("month", cfg.separators.month);
  }
  // An empty object is accepted here and replaces the default hours, whereas
  // apply_sessions_settings_to ignores empty hours.
  if (const auto it = value.find("times"); it != value.end() && it->is_object()) cfg.times = *it;
  if (const auto it = value.find("colors"); it != value.end() && it->is_object()) cfg.colors = *it;
  if (auto tz = text("base_tz")) cfg.base_tz = *tz;
  cfg.sessions_tz = text("sessions_tz");
  cfg.calendar_tz = text("calendar_tz");
  cfg.display_tz = text("display_tz");
  // Only a JSON integer counts: 7200 is taken, 7200.0 leaves the offset unset.
  if (const auto it = value.find("broker_offset_sec"); it != value.end() && it->is_number_integer())
    cfg.broker_offset_sec = it->get<qint64>();
  return cfg;
}

Json builtin_session_times() {
  return Json{{"AsiaStart", "03:30"},   {"AsiaEnd", "09:30"}, {"LondonStart", "11:30"},
              {"LondonEnd", "18:00"},   {"NyStart", "18:00"}, {"NyEnd", "23:00"}};
}

// --- settings merge and toggles ------------------------------------------

bool apply_sessions_settings_to(SessionsConfig& cfg, const Json& settings) {
  // False means only that `settings` was no object and `cfg` is untouched. Each member below has
  // its own try block, so one that throws does not keep the others from being applied, and the
  // result is still true.
  if (!settings.is_object()) return false;
  try {
    // A missing show_times turns the times on; it does not keep the value `cfg` had.
    cfg.show_times = member_truthy(settings, "show_times", true);
  } catch (...) {
  }
  try {
    QString tz;
    // The zone comes from the settings, else from `cfg`, else from the default, so that base_tz
    // does not end up empty just because the settings leave it out.
    if (const auto it = settings.find("base_tz"); it != settings.end() && json_truthy(*it)) tz = text_of(*it);
    if (tz.isEmpty()) tz = cfg.base_tz;
    if (tz.isEmpty()) tz = QString::fromLatin1(DEFAULT_SESSIONS_BASE_TZ);
    cfg.base_tz = tz;
  } catch (...) {
  }
  try {
    const auto it = settings.find("colors");
    // Colors are replaced as a whole, not merged: settings without a colors object clear the
    // earlier ones. The hours below behave differently and stay when the settings bring none.
    cfg.colors = (it != settings.end() && it->is_object()) ? *it : Json::object();
  } catch (...) {
  }
  try {
    const auto it = settings.find("times");
    if (it != settings.end() && is_hours(*it)) cfg.times = *it;
  } catch (...) {
  }
  return true;
}

bool apply_sessions_settings_to(Json& cfg, const Json& settings) {
  if (!settings.is_object()) return false;
  // The merge runs on a temporary SessionsConfig, and only the four members it handles are copied
  // back. Everything else in `cfg`, such as "enabled" and "separators", stays as it was.
  if (!cfg.is_object()) cfg = SessionsConfig().to_json();
  SessionsConfig typed;
  // Emptied so that hours found in `typed` after the merge can only have come from `settings`.
  // Otherwise the defaults of SessionsConfig could overwrite the hours in `cfg`.
  typed.times = Json::object();
  if (const auto it = cfg.find("base_tz"); it != cfg.end() && it->is_string())
    typed.base_tz = QString::fromStdString(it->get<std::string>());
  else
    typed.base_tz.clear();
  apply_sessions_settings_to(typed, settings);
  cfg["show_times"] = typed.show_times;
  cfg["base_tz"] = typed.base_tz.toStdString();
  cfg["colors"] = typed.colors;
  if (is_hours(typed.times)) cfg["times"] = typed.times;
  return true;
}

void set_sessions_enabled(SessionsConfig& cfg, bool on, const std::function<Json()>& hours) {
  // The switch is set before `hours` is asked, so it holds even if that call throws or returns
  // nothing usable; the old hours then stay. Switching off does not call `hours` at all.
  cfg.enabled = on;
  if (!on || !hours) return;
  try {
    Json h = hours();
    if (is_hours(h)) cfg.times = std::move(h);
  } catch (...) {
  }
}

void set_session_separator(SessionsConfig& cfg, SessionSeparator which, bool on) {
  switch (which) {
    case SessionSeparator::Day:
      cfg.separators.day = on;
      break;
    case SessionSeparator::Week:
      cfg.separators.week = on;
      break;
    case SessionSeparator::Month:
      cfg.separators.month = on;
      break;
  }
}

// --- identity setters ------------------------------------------------------

int chart_id_from(const QVariant& value) {
  const std::optional<long long> n = whole_number(value);
  // Chart ids start at 1, and anything unreadable or lower becomes 1: "7" gives 7, while 0, -5 and
  // "abc" give 1.
  if (!n || *n < 1) return 1;
  return clamp_to_int(*n);
}

int panel_id_from(const QVariant& value) {
  const std::optional<long long> n = whole_number(value);
  // Here 0 stands for an unreadable value, and negative numbers pass through unchanged.
  return n ? clamp_to_int(*n) : 0;
}

QString normalized_api_base_url(const QString& url) {
  // Trailing slashes go so that a path starting with "/" can be appended: " /api// " becomes
  // "/api". Text made only of slashes becomes empty, which the fetch treats as no URL.
  QString out = url.trimmed();
  while (out.endsWith(u'/')) out.chop(1);
  return out;
}

// --- the session-hours request --------------------------------------------

Json session_times_from_reply(const QByteArray& body) {
  const std::optional<Json> parsed = json_parse(config::decode_utf8_dropping_invalid(body));
  if (!parsed || !parsed->is_object()) return Json::object();
  // Points into `parsed`, which must therefore outlive the loop over the hours. Without a wrapper
  // object the top level itself is searched.
  const Json* hours = &*parsed;
  // The first of these names that holds an object wins, even if it has no known key; the later
  // ones are then not tried.
  for (const char* name : {"session_setting", "times", "data"}) {
    const auto it = parsed->find(name);
    if (it != parsed->end() && it->is_object()) {
      hours = &*it;
      break;
    }
  }
  Json out = Json::object();
  for (auto it = hours->begin(); it != hours->end(); ++it) {
    // Values are copied without a check of their form. If two aliases of one key are present, the
    // one iterated last stays.
    if (const char* key = session_times_key_for(it.key())) out[key] = it.value();
  }
  // An object with no key we know carries no hours: taking it as hours would
  // replace the user's hours with nothing usable until the cache expires.
  return out;
}

Json fetch_session_times_from_server(const QString& api_base_url) {
  try {
    QString base = normalized_api_base_url(api_base_url);
    // The configured site is used only when the caller's URL is empty after trimming. If both are
    // empty, no request is made.
    if (base.isEmpty()) base = normalized_api_base_url(config::site_set_at_load().api_base_url);
    if (base.isEmpty()) return Json::object();
    HttpRequest request;
    request.method = "GET";
    request.url = base + QStringLiteral("/session-settings");
    request.timeout_s = SESSION_HOURS_TIMEOUT_S;
    const auto& http = session_hours_deps().http;
    const HttpResponse response = http ? http(request) : http_request(request);
    if (!response.transport_ok() || response.status < 200 || response.status >= 300) return Json::object();
    return session_times_from_reply(response.body);
  } catch (...) {
    return Json::object();
  }
}

// --- cache file and settings file -----------------------------------------

SessionTimesCacheEntry load_session_times_cache() {
  SessionTimesCacheFile file = read_session_times_cache();
  return SessionTimesCacheEntry{std::move(file.times), file.expires_at};
}

void save_session_times_cache(const Json& times) {
  try {
    // The expiry is counted from the same replaceable clock that ensure_session_times compares it
    // with.
    const auto& now = session_hours_deps().now;
    const QDateTime at = now ? now() : QDateTime::currentDateTime();
    write_session_times_cache(times, next_session_times_expiry(at));
  } catch (...) {
  }
}

void update_sessions_settings_json(const Json& times) {
  try {
    if (times.is_null() || times.empty()) return;
    if (!QDir().mkpath(config::data_dir())) return;
    // The whole object is read first so that the other settings survive the write; only "times" is
    // replaced.
    Json data = read_sessions_settings_file();
    const auto it = data.find("auto");
    // Only a boolean false blocks the write, which keeps hours the user has fixed; a missing
    // "auto" lets it through.
    if (it != data.end() && it->is_boolean() && !it->get<bool>()) return;
    data["times"] = times;
    write_sessions_settings_file(data);
  } catch (...) {
  }
}

void update_sessions_settings_json_times(const Json& times, const Json& panel_settings) {
  try {
    if (times.is_null() || times.empty()) return;
    if (!QDir().mkpath(config::data_dir())) return;
    Json data = read_sessions_settings_file();
    const auto it = data.find("auto");
    if (it != data.end() && it->is_boolean() && !it->get<bool>()) return;
    data["times"] = times;
    // Added only when missing, so a stored value is kept.
    if (!data.contains("auto")) data["auto"] = true;
    if (panel_settings.is_object()) {
      for (const char* name : {"show_times", "time_zone"}) {
        if (const auto p = panel_settings.find(name); p != panel_settings.end()) data[name] = *p;
      }
      // The difference is stored as an integer whatever form it came in: 330.7 and "330" both give
      // 330, and true gives 1. Text that is no whole number leaves the stored value alone.
      if (const auto p = panel_settings.find("utc_diff_min"); p != panel_settings.end()) {
        std::optional<long long> minutes;
        if (p->is_number_integer()) minutes = p->get<long long>();
        else if (p->is_number_float() && std::isfinite(p->get<double>())) minutes = static_cast<long long>(p->get<double>());
        else if (p->is_string()) minutes = whole_number(QVariant(QString::fromStdString(p->get<std::string>())));
        else if (p->is_boolean()) minutes = p->get<bool>() ? 1 : 0;
        if (minutes) data["utc_diff_min"] = *minutes;
      }
    }
    write_sessions_settings_file(data);
  } catch (...) {
  }
}

// --- the hours to draw with -----------------------------------------------

Json ensure_session_times(Json& sessions_settings, const QString& api_base_url,
                          const std::function<void(const Json&)>& announce) {
  // A value that is no object counts as auto on, so past this test `sessions_settings` is surely
  // an object and the lookup is valid.
  if (!member_truthy(sessions_settings, "auto", true)) {
    const auto it = sessions_settings.find("times");
    return (it != sessions_settings.end() && it->is_object()) ? *it : Json::object();
  }

  SessionTimesCacheEntry cache;
  try {
    cache = load_session_times_cache();
  } catch (...) {
  }
  if (is_hours(cache.times) && cache.expires_at) {
    const auto& clock = session_hours_deps().now;
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    // The expiry moment itself already counts as expired.
    if (now < *cache.expires_at) return cache.times;
  }

  // The request runs within this call, so the caller waits for the reply or for the timeout.
  Json fetched = fetch_session_times_from_server(api_base_url);
  if (is_hours(fetched)) {
    save_session_times_cache(fetched);
    update_sessions_settings_json(fetched);
    try {
      if (sessions_settings.is_object()) sessions_settings["times"] = fetched;
    } catch (...) {
    }
    try {
      // The callback receives a temporary copy that ends with the call, so it must not keep a
      // reference to it. An exception it throws does not cost the caller the fetched hours.
      if (announce) announce(Json(fetched));
    } catch (...) {
    }
    return fetched;
  }
  // Expired hours are preferred to the built-in ones. A failed fetch does not renew the expiry, so
  // the next call tries the server again.
  return is_hours(cache.times) ? cache.times : builtin_session_times();
}

// --- seams -----------------------------------------------------------------

SessionHoursDeps& session_hours_deps() {
  // Built on the first call, and the one instance that all users share.
  static SessionHoursDeps deps{[] { return QDateTime::currentDateTime(); },
                               [](const HttpRequest& r) { return http_request(r); }};
  return deps;
}

// The old pair is saved before anything is replaced. An empty function in `deps` leaves the
// current one in use, so the clock can be replaced alone.
ScopedSessionHoursDeps::ScopedSessionHoursDeps(SessionHoursDeps deps) : saved_(session_hours_deps()) {
  if (deps.now) session_hours_deps().now = std::move(deps.now);
  if (deps.http) session_hours_deps().http = std::move(deps.http);
}

// Puts back the whole saved pair, so nested scopes must end in the reverse order of their
// creation.
ScopedSessionHoursDeps::~ScopedSessionHoursDeps() { session_hours_deps() = std::move(saved_); }

}  // namespace orvanta
