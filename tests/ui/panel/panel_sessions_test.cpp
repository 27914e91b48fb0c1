/*
 * Checks how trading session hours are parsed, merged into a panel's configuration, fetched,
 * cached and written to the settings file. The fixture puts a fake clock and a fake transport
 * behind ensure_session_times, so a test steers it through now_ and answers_ and then looks at
 * sent_, announced_ and the files in a temporary home. The table tests before it need neither and
 * call the parsing and merging functions directly. The last test swaps the fake transport for the
 * real client and talks to the simulator, to show that the served reply has the shape the parser
 * expects.
 */
#include "ui/panel/panel_sessions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/app_config.h"
#include "core/settings_file.h"
#include "sim/sim_server_thread.h"
#include "support/temp_home.h"

namespace orvanta {
namespace {

// Offset from UTC in seconds: 3 * 3600 + 30 * 60 = 12600.
constexpr int PLUS_0330 = 3 * 3600 + 30 * 60;

// Carries a fixed offset instead of the machine's own zone, so expiry times written with +03:30
// come out the same wherever the tests run.
QDateTime local_at(int y, int mo, int d, int h, int mi) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::OffsetFromUTC, PLUS_0330);
}

// Status 0 with an empty body plays the part of a request that got no connection.
HttpResponse reply(int status, const QByteArray& body) {
  HttpResponse r;
  r.status = status;
  r.body = body;
  return r;
}

// The parsed form of SERVER_REPLY below: same six times, but under the configuration's keys.
// Change both together, since the fetch tests compare one with the other.
const Json SERVER_HOURS = {{"AsiaStart", "02:00"}, {"AsiaEnd", "08:00"}, {"LondonStart", "10:00"},
                           {"LondonEnd", "17:00"}, {"NyStart", "16:30"}, {"NyEnd", "22:00"}};
const QByteArray SERVER_REPLY =
    R"({"ok": true, "session_setting": {"asia_start_time": "02:00", "asia_end_time": "08:00",
        "london_start_time": "10:00", "london_end_time": "17:00", "ny_start_time": "16:30", "ny_end_time": "22:00"}})";

// A fake clock and a fake transport that answers from a queue and logs
// every request.
class SessionHoursTest : public test::TempHomeTest {
 protected:
  // The hooks capture this and read now_ and answers_ when they are called, so a test can move the
  // clock or queue replies at any time after construction.
  SessionHoursTest()
      : deps_(SessionHoursDeps{[this] { return now_; },
                               [this](const HttpRequest& r) {
                                 sent_.push_back(r);
                                 // With nothing queued, the request is still logged and fails like
                                 // a lost connection; front() on an empty vector would be
                                 // undefined.
                                 if (answers_.empty()) return reply(0, {});
                                 HttpResponse a = answers_.front();
                                 answers_.erase(answers_.begin());
                                 return a;
                               }}) {}

  QString data_file(const char* name) const { return QDir(temp_home_.data_dir()).filePath(name); }
  void write_file(const char* name, const QByteArray& bytes) { test::write_test_file(data_file(name), bytes); }
  QByteArray read_file(const char* name) const { return test::read_test_file(data_file(name)); }
  Json read_json(const char* name) const {
    const QByteArray raw = read_file(name);
    // Text that does not parse becomes a null value, so a comparison with the expected object
    // fails instead of the helper throwing.
    return json_parse(std::string_view(raw.constData(), raw.size())).value_or(Json());
  }
  // Sets the expiry directly, where save_session_times_cache derives it from the clock. The ASSERT
  // leaves only this helper on failure; the calling test goes on.
  void write_cache(const Json& times, const QDateTime& expires) {
    QDir().mkpath(temp_home_.data_dir());
    ASSERT_TRUE(write_session_times_cache(times, expires));
  }
  // Takes the settings by reference because a successful fetch stores the hours in them. The
  // address is never contacted, as the fake transport answers in its place.
  Json ensure(Json& settings) {
    return ensure_session_times(settings, QStringLiteral("http://127.0.0.1:9/backend/api"),
                                [this](const Json& t) { announced_.push_back(t); });
  }

  // Noon on the 17th, so a cache saved at the default time expires at 01:00 on the 18th.
  QDateTime now_ = local_at(2026, 12, 17, 12, 0);
  std::vector<HttpRequest> sent_;
  std::vector<HttpResponse> answers_;
  std::vector<Json> announced_;
  // Declared last on purpose: members are built in order and destroyed in reverse, so the hooks
  // are installed after the clock, log and queue exist and are gone before those are destroyed.
  ScopedSessionHoursDeps deps_;
};

TEST(SessionHoursReply, KeysAndShapesAsTable) {
  struct Case {
    const char* name;
    QByteArray body;
    Json expected;
  };
  // Two rules meet here. The hours object is session_setting if that is usable, else times, data
  // or the reply itself. Within it, a key counts if it matches a configuration key exactly, or a
  // reply key such as asia_start_time after trimming and ignoring case. So "ASIA_START_TIME " is
  // taken, while "AsiaStart " matches neither way. In the last row the literal is split after
  // \xff, because the compiler would otherwise read the following zeros as more hex digits.
  const Case cases[] = {
      {"session_setting with reply keys and exact keys",
       R"({"session_setting": {"asia_start_time": "02:00", "NyEnd": "22:00"}})",
       {{"AsiaStart", "02:00"}, {"NyEnd", "22:00"}}},
      {"session_setting null, times used", R"({"session_setting": null, "times": {"LondonStart": "11:00"}})",
       {{"LondonStart", "11:00"}}},
      {"data member", R"({"ok": true, "data": {"london_end_time": "18:30"}})", {{"LondonEnd", "18:30"}}},
      {"the reply itself", R"({"ny_start_time": "17:00", "status": "ok"})", {{"NyStart", "17:00"}}},
      {"upper case with a trailing blank", R"({"session_setting": {"ASIA_START_TIME ": "04:00"}})",
       {{"AsiaStart", "04:00"}}},
      {"newyork spellings", R"({"times": {"NewYork_Start_Time": "15:00", "newyork_end_time": "21:00"}})",
       {{"NyStart", "15:00"}, {"NyEnd", "21:00"}}},
      {"later key replaces earlier", R"({"times": {"ny_end_time": "21:00", "NyEnd": "23:30"}})", {{"NyEnd", "23:30"}}},
      {"values kept whatever their type", R"({"times": {"AsiaStart": 3, "AsiaEnd": null}})",
       {{"AsiaStart", 3}, {"AsiaEnd", nullptr}}},
      {"exact key with a blank is not exact", R"({"times": {"AsiaStart ": "01:00", "asiastart": "01:00"}})",
       Json::object()},
      {"session_setting wins over times", R"({"times": {"NyEnd": "20:00"}, "session_setting": {"NyEnd": "22:00"}})",
       {{"NyEnd", "22:00"}}},
      {"an array", R"([{"AsiaStart": "01:00"}])", Json::object()},
      {"an empty object", "{}", Json::object()},
      {"an empty hours object", R"({"session_setting": {}})", Json::object()},
      {"broken JSON", R"({"session_setting": )", Json::object()},
      {"a JSON text", R"("03:30")", Json::object()},
      {"no key recognised", R"({"session_setting": {"foo": "bar", "Asia": "03:30"}})", Json::object()},
      {"undecodable bytes dropped", "{\"times\": {\"NyStart\": \"18:\xff" "00\"}}", {{"NyStart", "18:00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Unusable input gives an empty object, not null and not an exception, so callers need test
    // only for emptiness.
    EXPECT_EQ(session_times_from_reply(c.body), c.expected);
  }
}

TEST(SessionsConfigRecord, InitialValuesAndJsonForm) {
  const SessionsConfig cfg;
  // The optional time context (sessions_tz, calendar_tz, display_tz, broker_offset_sec) does not
  // appear in the JSON until it has been set.
  EXPECT_EQ(cfg.to_json(), (Json{{"enabled", false},
                                 {"separators", {{"day", false}, {"week", false}, {"month", false}}},
                                 {"times", Json::object()},
                                 {"colors", Json::object()},
                                 {"show_times", true},
                                 {"base_tz", "fixed:+03:30"}}));

  // Values are moved away from their defaults, because a member lost on the way to JSON or back
  // would otherwise be hidden by an equal default.
  SessionsConfig full;
  full.enabled = true;
  full.separators.week = true;
  full.times = SERVER_HOURS;
  full.colors = {{"asia", {{"color", "#FACC15"}, {"opacity", 0.1}}}};
  full.show_times = false;
  full.base_tz = "UTC";
  full.sessions_tz = "UTC";
  full.calendar_tz = "fixed:+02:00";
  full.display_tz = "system";
  full.broker_offset_sec = 7200;
  EXPECT_EQ(SessionsConfig::from_json(full.to_json()), full);
  // A value that is not an object gives the defaults, and a member of the wrong type is ignored:
  // "yes" does not switch sessions on.
  EXPECT_EQ(SessionsConfig::from_json(Json::array()), SessionsConfig());
  EXPECT_EQ(SessionsConfig::from_json(Json{{"enabled", "yes"}, {"times", "x"}}), SessionsConfig());
}

TEST(SessionsSettingsMerge, SettingsTakenIntoTheConfiguration) {
  // Starts from hours, colours and a base zone that differ from the defaults, so that a kept value
  // can be told from a reset one.
  SessionsConfig start;
  start.enabled = true;
  start.separators.day = true;
  start.times = {{"AsiaStart", "01:00"}};
  start.colors = {{"ny", {{"color", "#000000"}, {"opacity", 1}}}};
  start.base_tz = "UTC";

  struct Case {
    const char* name;
    Json settings;
    bool show_times;
    QString base_tz;
    Json times;
    Json colors;
  };
  const Json colors = {{"asia", {{"color", "#FACC15"}, {"opacity", 0.1}}}};
  // Members are not treated alike. Missing or unusable times and base_tz keep what the
  // configuration had, but missing or unusable colors clear it to an empty object: the "#000000"
  // of the start never survives. For show_times the number 0 means false, while the text "no"
  // means true.
  const Case cases[] = {
      {"empty settings", Json::object(), true, "UTC", start.times, Json::object()},
      {"times empty keeps the hours", {{"times", Json::object()}, {"colors", colors}}, true, "UTC", start.times, colors},
      {"times not an object keeps the hours", {{"times", "03:30"}}, true, "UTC", start.times, Json::object()},
      {"times taken", {{"times", SERVER_HOURS}}, true, "UTC", SERVER_HOURS, Json::object()},
      {"colors not an object", {{"colors", Json::array()}}, true, "UTC", start.times, Json::object()},
      {"show_times false", {{"show_times", false}}, false, "UTC", start.times, Json::object()},
      {"show_times 0", {{"show_times", 0}}, false, "UTC", start.times, Json::object()},
      {"show_times text", {{"show_times", "no"}}, true, "UTC", start.times, Json::object()},
      {"base_tz given", {{"base_tz", "fixed:+02:00"}}, true, "fixed:+02:00", start.times, Json::object()},
      {"base_tz empty keeps", {{"base_tz", ""}}, true, "UTC", start.times, Json::object()},
      {"base_tz null keeps", {{"base_tz", nullptr}}, true, "UTC", start.times, Json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per row, so no row depends on what an earlier one merged.
    SessionsConfig cfg = start;
    EXPECT_TRUE(apply_sessions_settings_to(cfg, c.settings));
    EXPECT_EQ(cfg.show_times, c.show_times);
    EXPECT_EQ(cfg.base_tz, c.base_tz);
    EXPECT_EQ(cfg.times, c.times);
    EXPECT_EQ(cfg.colors, c.colors);
    // The toggles' state is never touched by settings.
    EXPECT_TRUE(cfg.enabled);
    EXPECT_EQ(cfg.separators, start.separators);

    // The JSON form gives the same and keeps the window's time context.
    Json as_json = start.to_json();
    as_json["sessions_tz"] = "UTC";
    as_json["broker_offset_sec"] = 7200;
    EXPECT_TRUE(apply_sessions_settings_to(as_json, c.settings));
    // Built from the record merged above, which ties the two overloads together: for the same
    // settings they must end in the same state.
    Json expected = cfg.to_json();
    expected["sessions_tz"] = "UTC";
    expected["broker_offset_sec"] = 7200;
    EXPECT_EQ(as_json, expected);
  }

  // Settings without a base_tz leave the default zone in place.
  SessionsConfig fresh;
  EXPECT_TRUE(apply_sessions_settings_to(fresh, Json{{"auto", true}}));
  EXPECT_EQ(fresh.base_tz, "fixed:+03:30");

  // A null target is treated as a configuration not made yet: it is filled with the defaults plus
  // the given hours, not with the hours alone.
  Json not_yet = Json();
  EXPECT_TRUE(apply_sessions_settings_to(not_yet, Json{{"times", SERVER_HOURS}}));
  SessionsConfig expected_fresh;
  expected_fresh.times = SERVER_HOURS;
  EXPECT_EQ(not_yet, expected_fresh.to_json());

  // The result tells whether the settings were an object, not whether something changed: an empty
  // object gave true in the table above, and these four give false and leave the target as it was.
  for (const Json& not_object : {Json(), Json::array(), Json("x"), Json(3)}) {
    SessionsConfig cfg = start;
    EXPECT_FALSE(apply_sessions_settings_to(cfg, not_object));
    EXPECT_EQ(cfg, start);
    Json as_json = start.to_json();
    EXPECT_FALSE(apply_sessions_settings_to(as_json, not_object));
    EXPECT_EQ(as_json, start.to_json());
  }
}

TEST(SessionsToggles, EnableTakesHoursOnlyWhenOnAndNotEmpty) {
  SessionsConfig cfg;
  cfg.times = {{"AsiaStart", "01:00"}};
  int calls = 0;
  // Makes a supplier that counts its calls. The counter is shared by reference, while the hours
  // are copied into the inner lambda because h ends when the outer one returns.
  const auto give = [&calls](Json h) {
    return [&calls, h] {
      ++calls;
      return h;
    };
  };

  // The supplier is asked but has no hours, so the switch goes on and the earlier 01:00 stays.
  set_sessions_enabled(cfg, true, give(Json::object()));
  EXPECT_TRUE(cfg.enabled);
  EXPECT_EQ(cfg.times, (Json{{"AsiaStart", "01:00"}}));

  set_sessions_enabled(cfg, true, give(SERVER_HOURS));
  EXPECT_EQ(cfg.times, SERVER_HOURS);

  // Switching off must not ask for hours at all: the count stays at the two calls made so far, and
  // the 20:00 offered here does not arrive.
  set_sessions_enabled(cfg, false, give(Json{{"NyEnd", "20:00"}}));
  EXPECT_FALSE(cfg.enabled);
  EXPECT_EQ(cfg.times, SERVER_HOURS);
  EXPECT_EQ(calls, 2);

  // A supplier that throws must not stop the switch: the exception is not passed on, sessions go
  // on, and the previous hours remain.
  set_sessions_enabled(cfg, true, [] () -> Json { throw std::runtime_error("boom"); });
  EXPECT_TRUE(cfg.enabled);
  EXPECT_EQ(cfg.times, SERVER_HOURS);

  // Day is set and then cleared while month stays set, which shows that each call changes its own
  // flag and leaves the others.
  set_session_separator(cfg, SessionSeparator::Day, true);
  set_session_separator(cfg, SessionSeparator::Month, true);
  set_session_separator(cfg, SessionSeparator::Day, false);
  EXPECT_EQ(cfg.separators, (SessionSeparators{false, false, true}));
  EXPECT_TRUE(cfg.enabled);  // a separator leaves the session boxes alone
}

TEST(PanelIdentity, ChartIdPanelIdAndApiBase) {
  struct IdCase {
    const char* name;
    QVariant value;
    int chart_id;
    int panel_id;
  };
  // Both functions read the same value but fall back differently. A chart id below 1 becomes 1,
  // while a panel id keeps any number, so -3 gives 1 and -3; unreadable values give 1 and 0. A
  // real number is cut to its whole part (2.9 gives 2), but the text "2.5" is not an integer and
  // counts as unreadable. There is no cap at eight.
  const IdCase cases[] = {
      {"integer", 5, 5, 5},
      {"zero", 0, 1, 0},
      {"negative", -3, 1, -3},
      {"above eight", 12, 12, 12},
      {"text number", QStringLiteral(" 3 "), 3, 3},
      {"text word", QStringLiteral("abc"), 1, 0},
      {"text real", QStringLiteral("2.5"), 1, 0},
      {"real truncated", 2.9, 2, 2},
      {"invalid", QVariant(), 1, 0},
      {"boolean", true, 1, 1},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chart_id_from(c.value), c.chart_id);
    EXPECT_EQ(panel_id_from(c.value), c.panel_id);
  }

  // Outer blanks have to go before the trailing slashes, otherwise the blanks after "api//" would
  // shield them. Slashes inside the address stay.
  EXPECT_EQ(normalized_api_base_url("  http://127.0.0.1:8000/backend/api//  "), "http://127.0.0.1:8000/backend/api");
  EXPECT_EQ(normalized_api_base_url("///"), "");
  EXPECT_EQ(normalized_api_base_url(""), "");
}

TEST_F(SessionHoursTest, CacheExpiryWithAFakeClock) {
  struct Case {
    const char* name;
    QDateTime saved;
    QDateTime checked;
    bool valid;
  };
  // The cache ends at 01:00 on the day after the date it was saved. Saved at 23:59 it lives about
  // an hour; saved at 00:30 on the 18th it lasts until 01:00 on the 19th, not until 01:00 the same
  // night. The end itself is already stale. The last row checks at 21:30 UTC, which is 21:30 +
  // 3:30 = 01:00 on the 18th, so instants are compared and not clock faces.
  const Case cases[] = {
      {"saved 23:59, checked 00:59", local_at(2026, 12, 17, 23, 59), local_at(2026, 12, 18, 0, 59), true},
      {"saved 23:59, stale at 01:00", local_at(2026, 12, 17, 23, 59), local_at(2026, 12, 18, 1, 0), false},
      {"saved 00:30, valid at 23:00", local_at(2026, 12, 18, 0, 30), local_at(2026, 12, 18, 23, 0), true},
      {"saved 00:30, valid at 00:59 next day", local_at(2026, 12, 18, 0, 30), local_at(2026, 12, 19, 0, 59), true},
      {"saved 00:30, stale at 01:00 next day", local_at(2026, 12, 18, 0, 30), local_at(2026, 12, 19, 1, 0), false},
      {"checked in another offset, same instant as 01:00", local_at(2026, 12, 17, 23, 59),
       QDateTime(QDate(2026, 12, 17), QTime(21, 30), Qt::UTC), false},
  };
  const Json cached = {{"AsiaStart", "05:00"}};
  QDir().mkpath(temp_home_.data_dir());  // saving does not create it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(data_file("session_times_cache.json"));
    sent_.clear();
    announced_.clear();
    now_ = c.saved;
    save_session_times_cache(cached);
    ASSERT_TRUE(QFileInfo::exists(data_file("session_times_cache.json")));

    now_ = c.checked;
    // The server has no hours to give, so a stale cache is still the answer and the returned hours
    // are equal in every row. Whether the cache counted as valid shows only in the number of
    // requests: none or one.
    answers_ = {reply(503, "{}")};
    Json settings = Json::object();
    EXPECT_EQ(ensure(settings), cached);
    EXPECT_EQ(sent_.size(), c.valid ? 0u : 1u);
    EXPECT_TRUE(announced_.empty());
  }
  // The file holds the offset in force when it was saved.
  now_ = local_at(2026, 12, 17, 9, 15);
  save_session_times_cache(cached);
  EXPECT_EQ(read_json("session_times_cache.json"),
            (Json{{"times", cached}, {"expires_at", "2026-12-18T01:00:00+03:30"}}));
}

TEST_F(SessionHoursTest, FetchedHoursAreCachedWrittenStoredAndAnnouncedOnce) {
  // Seeds members besides the hours, so the checks below can tell an update of the file from a
  // replacement.
  write_file("sessions_settings.json", R"({"auto": true, "show_times": false, "colors": {"asia": {"color": "#111111"}}})");
  answers_ = {reply(200, SERVER_REPLY)};
  Json settings = {{"auto", true}, {"base_tz", "UTC"}};

  EXPECT_EQ(ensure(settings), SERVER_HOURS);
  ASSERT_EQ(sent_.size(), 1u);
  ASSERT_EQ(announced_.size(), 1u);
  EXPECT_EQ(announced_[0], SERVER_HOURS);
  // The fetched hours also land in the caller's settings, next to members that stay as they were.
  EXPECT_EQ(settings, (Json{{"auto", true}, {"base_tz", "UTC"}, {"times", SERVER_HOURS}}));

  const Json cache = read_json("session_times_cache.json");
  EXPECT_EQ(cache["times"], SERVER_HOURS);
  EXPECT_EQ(cache["expires_at"], "2026-12-18T01:00:00+03:30");

  const Json file = read_json("sessions_settings.json");
  // Collects the keys in the order they are stored: a new times member goes to the end, and the
  // existing ones keep their places.
  std::vector<std::string> names;
  for (const auto& [k, v] : file.items()) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"auto", "show_times", "colors", "times"}));
  EXPECT_EQ(file["times"], SERVER_HOURS);
  EXPECT_EQ(file["colors"], (Json{{"asia", {{"color", "#111111"}}}}));
  EXPECT_TRUE(read_file("sessions_settings.json").startsWith("{\n  \"auto\": true,\n"));

  // A second switch-on the same day reads the cache: no request, no announcement.
  now_ = local_at(2026, 12, 17, 23, 0);
  // These settings stay without times: on a cache hit the hours reach the caller through the
  // return value alone.
  Json other_panel = {{"auto", true}};
  EXPECT_EQ(ensure(other_panel), SERVER_HOURS);
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_EQ(announced_.size(), 1u);
  EXPECT_EQ(other_panel, (Json{{"auto", true}}));
}

TEST_F(SessionHoursTest, NoHoursFromTheServerFallsBackAndTouchesNothing) {
  struct Case {
    const char* name;
    HttpResponse answer;
  };
  // A reply needs both a good status and at least one recognised key. The second row sends a
  // perfectly readable body with status 500, so reading the body without looking at the status
  // would fail here.
  const Case cases[] = {
      {"no connection", reply(0, {})},
      {"error status with hours in the body", reply(500, SERVER_REPLY)},
      {"not found", reply(404, R"({"detail": "Not Found"})")},
      {"an array", reply(200, R"([{"AsiaStart": "01:00"}])")},
      {"an empty object", reply(200, "{}")},
      {"broken JSON", reply(200, "{\"session")},
      {"no key recognised", reply(200, R"({"session_setting": {"asia_open": "02:00", "foo": 1}})")},
  };
  const Json stale = {{"LondonStart", "12:00"}};
  const QByteArray user_file = R"({"auto": true, "times": {"AsiaStart": "07:00"}})";
  // Runs the whole table for both fallbacks: stale cached hours come first, and the built-in hours
  // serve only when there is no cache.
  for (bool with_stale_cache : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (with_stale_cache ? ", stale cache" : ", no cache"));
      QFile::remove(data_file("session_times_cache.json"));
      // Expired at 01:00 on the 17th, eleven hours before the fixture's noon.
      if (with_stale_cache) write_cache(stale, local_at(2026, 12, 17, 1, 0));
      write_file("sessions_settings.json", user_file);
      // Kept as bytes for the comparison at the end of the row: a failed fetch may neither create
      // a cache nor renew the stale one's expiry.
      const QByteArray cache_before = read_file("session_times_cache.json");
      announced_.clear();
      sent_.clear();
      answers_ = {c.answer};

      Json settings = {{"auto", true}};
      EXPECT_EQ(ensure(settings), with_stale_cache ? stale : builtin_session_times());
      EXPECT_EQ(sent_.size(), 1u);
      EXPECT_TRUE(announced_.empty());
      EXPECT_EQ(settings, (Json{{"auto", true}}));
      EXPECT_EQ(read_file("sessions_settings.json"), user_file);
      EXPECT_EQ(read_file("session_times_cache.json"), cache_before);
    }
  }
  EXPECT_EQ(builtin_session_times(),
            (Json{{"AsiaStart", "03:30"}, {"AsiaEnd", "09:30"}, {"LondonStart", "11:30"},
                  {"LondonEnd", "18:00"}, {"NyStart", "18:00"}, {"NyEnd", "23:00"}}));
}

TEST_F(SessionHoursTest, ManualModeReadsNothingAndRequestsNothing) {
  // Both other sources are loaded, a valid cache with 05:00 and a good server reply, so manual
  // mode touching either one would show in the result or in the request log.
  write_cache({{"AsiaStart", "05:00"}}, local_at(2026, 12, 18, 1, 0));
  answers_ = {reply(200, SERVER_REPLY)};
  struct Case {
    const char* name;
    Json settings;
    Json expected;
  };
  // Manual mode answers with the settings' own times, or an empty object if they are missing or
  // unusable; it does not fall back to the built-in hours. The number 0 switches automatic mode
  // off just as false does.
  const Case cases[] = {
      {"manual hours", {{"auto", false}, {"times", {{"NyEnd", "21:00"}}}}, {{"NyEnd", "21:00"}}},
      {"manual without hours", {{"auto", false}}, Json::object()},
      {"manual, times not an object", {{"auto", 0}, {"times", "x"}}, Json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json settings = c.settings;
    EXPECT_EQ(ensure(settings), c.expected);
    EXPECT_EQ(settings, c.settings);
  }
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(announced_.empty());

  // A panel without settings counts as automatic: the valid cache answers.
  Json none = Json::object();
  EXPECT_EQ(ensure(none), (Json{{"AsiaStart", "05:00"}}));
  EXPECT_TRUE(sent_.empty());
}

TEST_F(SessionHoursTest, SettingsFileWriteRules) {
  struct Case {
    const char* name;
    QByteArray before;  // empty: no file
    bool rewritten;
    Json after;
  };
  const Json hours = {{"AsiaStart", "02:00"}};
  // Only a file whose auto is the boolean false is left alone here; the text "false" does not
  // protect it. A file that is broken or holds no object is replaced by one with just the hours.
  // Hours already present are replaced where they stand, so times stays ahead of auto in the
  // fourth row.
  const Case cases[] = {
      {"no file", "", true, {{"times", hours}}},
      {"auto false is left alone", R"({"auto": false, "times": {}})", false, Json()},
      {"auto as text false is rewritten", R"({"auto": "false"})", true, {{"auto", "false"}, {"times", hours}}},
      {"existing times replaced in place", R"({"times": {"NyEnd": "1"}, "auto": true})", true,
       {{"times", hours}, {"auto", true}}},
      {"not an object", "[1]", true, {{"times", hours}}},
      {"broken text", "{\"auto\": ", true, {{"times", hours}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(data_file("sessions_settings.json"));
    if (!c.before.isEmpty()) write_file("sessions_settings.json", c.before);
    update_sessions_settings_json(hours);
    if (c.rewritten) {
      EXPECT_EQ(read_json("sessions_settings.json"), c.after);
      // Compares the text as well, which also pins the indentation and the order of the members.
      EXPECT_EQ(read_file("sessions_settings.json").toStdString(), json_indented(c.after));
    } else {
      EXPECT_EQ(read_file("sessions_settings.json"), c.before);
    }
  }

  // Empty hours write nothing, and the folder is created for a real write.
  QDir(temp_home_.data_dir()).removeRecursively();
  update_sessions_settings_json(Json::object());
  EXPECT_FALSE(QFileInfo::exists(temp_home_.data_dir()));
  update_sessions_settings_json(hours);
  EXPECT_EQ(read_json("sessions_settings.json"), (Json{{"times", hours}}));
}

TEST_F(SessionHoursTest, TimesVariantAddsAutoAndCopiesPanelMembers) {
  write_file("sessions_settings.json", R"({"colors": {}})");
  // Members are picked by name: show_times, time_zone and utc_diff_min are copied, x is not. The
  // minutes are cut to a whole number, 210.7 to 210, and auto is added as true because the file
  // had none.
  update_sessions_settings_json_times({{"NyEnd", "22:00"}},
                                      {{"show_times", false}, {"time_zone", "UTC"}, {"utc_diff_min", 210.7}, {"x", 1}});
  EXPECT_EQ(read_json("sessions_settings.json"), (Json{{"colors", Json::object()},
                                                       {"times", {{"NyEnd", "22:00"}}},
                                                       {"auto", true},
                                                       {"show_times", false},
                                                       {"time_zone", "UTC"},
                                                       {"utc_diff_min", 210}}));
  // Manual mode in the file wins over the panel as well: no hours and no show_times are written,
  // and the bytes stay the same.
  write_file("sessions_settings.json", R"({"auto": false})");
  update_sessions_settings_json_times({{"NyEnd", "22:00"}}, {{"show_times", true}});
  EXPECT_EQ(read_file("sessions_settings.json"), R"({"auto": false})");
}

TEST_F(SessionHoursTest, RequestUsesTheDefaultApiBaseWhenThePanelHasNone) {
  // One reply per fetch: calling the fetch directly goes past the cache, so the second call sends
  // its own request.
  answers_ = {reply(200, SERVER_REPLY), reply(200, SERVER_REPLY)};
  EXPECT_EQ(fetch_session_times_from_server(""), SERVER_HOURS);
  EXPECT_EQ(fetch_session_times_from_server(" http://127.0.0.1:1/backend/api/ "), SERVER_HOURS);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].url, config::site_set_at_load().api_base_url + "/session-settings");
  EXPECT_EQ(sent_[1].url, "http://127.0.0.1:1/backend/api/session-settings");
}

// The real client against the simulator: the reply shape it serves, the
// bound, and no credentials on the wire.
TEST(SessionHoursRequest, AgainstTheSimulator) {
  test::TempHome home;
  sim::SimServerThread sim;
  std::vector<HttpRequest> sent;
  // Records the request and then hands it to the real client, so the test sees what was asked for
  // as well as what reached the server.
  ScopedSessionHoursDeps deps(SessionHoursDeps{nullptr, [&sent](const HttpRequest& r) {
                                                 sent.push_back(r);
                                                 return http_request(r);
                                               }});

  // Ends in a slash on purpose; the target checked below must still have a single slash before
  // session-settings.
  const QString api = sim.url("/backend/api/");
  EXPECT_EQ(fetch_session_times_from_server(api),
            (Json{{"AsiaStart", "03:30"}, {"AsiaEnd", "09:30"}, {"LondonStart", "11:30"},
                  {"LondonEnd", "18:00"}, {"NyStart", "18:00"}, {"NyEnd", "23:00"}}));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_DOUBLE_EQ(sent[0].timeout_s, 6.0);
  EXPECT_TRUE(sent[0].headers.isEmpty());
  EXPECT_TRUE(sent[0].body.isEmpty());

  // The log above holds the request before the client ran. The simulator's log holds what arrived,
  // so a credential header added by the client itself would be caught here.
  const std::vector<sim::SimRequest> seen = sim.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/backend/api/session-settings");
  for (const char* name : {"Authorization", "X-Desktop-Token", "Cookie", "X-Api-Key", "Proxy-Authorization"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(seen[0].header(name).isEmpty());
  }
  EXPECT_TRUE(seen[0].body.isEmpty());

  // The simulator's failure knobs give no hours.
  for (const char* mode : {"off", "empty"}) {
    SCOPED_TRACE(mode);
    sim.run([mode](sim::SimServer& s) { s.state()["options"]["session_settings"] = mode; });
    // Both failure modes give the same empty object as an unusable reply, the result that means no
    // hours were obtained.
    EXPECT_EQ(fetch_session_times_from_server(api), Json::object());
  }
}

}  // namespace
}  // namespace orvanta
