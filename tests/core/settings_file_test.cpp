/*
 * Checks the settings file, the theme answer kept between reads, and the session payload in the
 * state store. Getters fall back to defaults on a missing or damaged file and do not write it;
 * setters read the file, change one member and write the result back. Expected results are
 * therefore compared both through the getters and as raw bytes on disk. The fixture supplies a
 * temporary home and store_, a state store whose reads and writes can be made to fail.
 */
#include "core/settings_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include "core/app_config.h"
#include "core/state_store_fixture.h"

namespace orvanta {
namespace {

class SettingsFileTest : public test::SettingsTest {
 protected:
  QString path() const { return QDir(temp_home_.data_dir()).filePath("settings.json"); }
  void write_raw(const QByteArray& bytes) { test::write_test_file(path(), bytes); }
  QByteArray read_raw() const { return test::read_test_file(path()); }
  // Gives the names in the order they stand in the file, and an empty list if the text is not a
  // JSON object.
  std::vector<std::string> member_names() const {
    std::vector<std::string> names;
    // The view points into temporaries that live until the end of this statement, which covers the
    // parse but nothing after it.
    const auto parsed = json_parse(std::string_view(read_raw().constData(), read_raw().size()));
    if (parsed && parsed->is_object())
      for (const auto& [k, v] : parsed->items()) names.push_back(k);
    return names;
  }
};

// The order matters: it is the order in which a newly created file lists its members.
const std::vector<std::string> FIVE_MEMBERS = {"update_manifest_url", "update_force_https", "theme",
                                               "server_list_url", "last_notified_update_version"};

TEST_F(SettingsFileTest, ReadingCreatesNoFile) {
  EXPECT_EQ(get_theme_mode(), "dark");
  EXPECT_EQ(get_last_notified_update_version(), "");
  const Json defaults = load_settings();
  EXPECT_EQ(defaults["theme"], "dark");
  EXPECT_EQ(defaults["update_force_https"], false);
  EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(SettingsFileTest, SetterOnNewFileWritesFiveMembersInOrderIndentedByTwo) {
  // The name is trimmed and put in lower case before it is stored, so " Light " becomes light.
  set_theme_mode(" Light ");
  const Json expected = {{"update_manifest_url", config::get_update_manifest_url().toStdString()},
                         {"update_force_https", false},
                         {"theme", "light"},
                         {"server_list_url", get_server_list_url().toStdString()},
                         {"last_notified_update_version", ""}};
  // A setter on a missing file writes the defaults too, not just the member being set.
  EXPECT_EQ(read_raw().toStdString(), json_indented(expected));
  EXPECT_EQ(member_names(), FIVE_MEMBERS);
  EXPECT_TRUE(read_raw().startsWith("{\n  \"update_manifest_url\": "));
  EXPECT_EQ(get_theme_mode(), "light");
}

TEST_F(SettingsFileTest, SettersKeepTheOtherMembers) {
  write_raw(R"({"theme": "light", "custom": {"ü": [1, 2.5]}, "update_force_https": true})");
  set_last_notified_update_version("  1.2.3 ");
  // With a readable file the existing members keep their places and the new one goes to the end.
  // The defaults that are absent, such as server_list_url, are not filled in.
  EXPECT_EQ(member_names(),
            (std::vector<std::string>{"theme", "custom", "update_force_https", "last_notified_update_version"}));
  const auto parsed = json_parse(read_raw().toStdString());
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["custom"], Json::parse(R"({"ü": [1, 2.5]})"));
  EXPECT_EQ((*parsed)["update_force_https"], true);
  EXPECT_EQ(get_last_notified_update_version(), "1.2.3");
  EXPECT_TRUE(read_raw().contains("\"ü\""));  // non-ASCII kept

  // An unknown name does not leave the old choice standing: the theme was light and now reads as
  // dark.
  set_theme_mode("blue");
  EXPECT_EQ(get_theme_mode(), "dark");
  EXPECT_EQ(get_last_notified_update_version(), "1.2.3");
}

TEST_F(SettingsFileTest, StoredThemeTexts) {
  struct Case {
    const char* name;
    QByteArray file;
    const char* theme;
    const char* version;
  };
  // Each unusable file or member reads as its default. The members stand alone: a theme that is a
  // number does not stop the version beside it from being read and trimmed.
  const Case cases[] = {
      {"padded light", R"({"theme": " LIGHT "})", "light", ""},
      {"unknown theme", R"({"theme": "blue"})", "dark", ""},
      {"empty theme", R"({"theme": ""})", "dark", ""},
      {"theme not text", R"({"theme": 5, "last_notified_update_version": " 2.0 "})", "dark", "2.0"},
      {"JSON list", R"(["light"])", "dark", ""},
      {"broken JSON", R"({"theme": "light")", "dark", ""},
      {"empty file", "", "dark", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_raw(c.file);
    EXPECT_EQ(get_theme_mode(), c.theme);
    EXPECT_EQ(get_last_notified_update_version(), c.version);
    EXPECT_EQ(read_raw(), c.file);  // reading never repairs
  }
}

// The theme is kept between reads while the file stays as it was. Every
// change of the file, or of the folder it is read from, must give the new
// answer, including a rewrite in place of the same size; a settled file
// (modified long ago) is where the kept answer is used.
TEST_F(SettingsFileTest, ThemeFollowsEveryChangeOfTheFile) {
  // Moves the modification time into the past and leaves the content as it is. The file must be
  // open for writing for its time to be set.
  auto settle_file = [&](const QString& file_path, int seconds_ago) {
    QFile f(file_path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds_ago),
                              QFileDevice::FileModificationTime));
  };
  // Same size: the stamp may only differ in its times and content.
  const QByteArray light = R"({"theme": "light"})";
  // The second space makes up for the shorter word, so both texts have 18 bytes and the size
  // cannot give the change away.
  const QByteArray dark = R"({"theme":  "dark"})";
  ASSERT_EQ(light.size(), dark.size());

  write_raw(light);
  EXPECT_EQ(get_theme_mode(), "light");
  settle_file(path(), 600);
  EXPECT_EQ(get_theme_mode(), "light");
  // The file is settled and has just been read, so this read is one that may use the kept answer.
  EXPECT_EQ(get_theme_mode(), "light");

  struct Step {
    const char* name;
    std::function<void()> change;
    const char* theme;
  };
  // The steps build on each other and must stay in this order. Each settling uses a smaller age
  // than the one before, so no two settled states share a modification time.
  const Step steps[] = {
      {"rewritten in place, same size", [&] { write_raw(dark); }, "dark"},
      {"settled again", [&] { settle_file(path(), 500); }, "dark"},
      {"rewritten in place and set back to an old time",
       [&] {
         write_raw(light);
         // The content is new but the time is old, so age alone must not be taken as proof that
         // the file is unchanged.
         settle_file(path(), 400);
       },
       "light"},
      {"replaced by a setter", [] { set_theme_mode("dark"); }, "dark"},
      {"settled after the setter", [&] { settle_file(path(), 300); }, "dark"},
      {"replaced by another writer", [&] {
         const QString other = path() + ".new";
         test::write_test_file(other, light);
         settle_file(other, 200);
         // QFile::rename does not overwrite an existing file, so the old one has to go first.
         QFile::remove(path());
         ASSERT_TRUE(QFile::rename(other, path()));
       },
       "light"},
      {"removed", [&] { QFile::remove(path()); }, "dark"},
      {"written again", [&] { write_raw(light); }, "light"},
      {"data folder removed", [&] { ASSERT_TRUE(QDir(temp_home_.data_dir()).removeRecursively()); }, "dark"},
      {"written into the new folder", [&] { write_raw(light); }, "light"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(get_theme_mode(), step.theme);
    // The first read has to notice the change; the second may come from the answer kept by the
    // first and must agree with it.
    EXPECT_EQ(get_theme_mode(), step.theme);
    EXPECT_TRUE(QFileInfo(temp_home_.data_dir()).isDir());  // a read makes the folder again
  }

  // Another home: its own file, not the answer kept for the first one.
  settle_file(path(), 100);
  ASSERT_EQ(get_theme_mode(), "light");
  {
    // Building this object switches the process to a second home, and the end of the block
    // switches back.
    test::TempHome other_home;
    EXPECT_EQ(get_theme_mode(), "dark");
    test::write_test_file(QDir(other_home.data_dir()).filePath("settings.json"), dark);
    // This file has the same size and nearly the same time as the one in the first home, so those
    // two alone do not tell the files apart.
    settle_file(QDir(other_home.data_dir()).filePath("settings.json"), 100);
    EXPECT_EQ(get_theme_mode(), "dark");
  }
  // Back in the first home, the answer read for the other one must not be carried over.
  EXPECT_EQ(get_theme_mode(), "light");
}

TEST_F(SettingsFileTest, DamagedFileIsReplacedByDefaultsPlusTheSetMember) {
  // One text is valid JSON of the wrong type and the other does not parse. Neither has members to
  // keep, so the setter starts again from the defaults.
  for (const QByteArray& damaged : {QByteArray("[1, 2]"), QByteArray("{not json")}) {
    SCOPED_TRACE(damaged.toStdString());
    write_raw(damaged);
    set_theme_mode("light");
    EXPECT_EQ(member_names(), FIVE_MEMBERS);
    EXPECT_EQ(get_theme_mode(), "light");
  }
}

TEST_F(SettingsFileTest, ServerListUrlFollowsCurrentApiBase) {
  const QString api = config::get_api_base_url();
  // The address is derived from the API base, and an empty base gives an empty address instead of
  // a bare path.
  EXPECT_EQ(get_server_list_url(), api.isEmpty() ? QString() : api + "/data-servers");
  EXPECT_EQ(get_update_manifest_url(), config::get_update_manifest_url());
}

TEST_F(SettingsFileTest, CachedSessionPayload) {
  struct Case {
    const char* name;
    std::optional<const char*> stored;
    std::optional<const char*> payload;
  };
  // Only a JSON object counts as a payload. The store is cleared for each case and holds no expiry
  // entry, so reading the payload does not depend on one.
  const Case cases[] = {
      {"missing", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"object", R"({"session_setting": {"asia": "00:00-09:00"}})", R"({"session_setting": {"asia": "00:00-09:00"}})"},
      {"array", "[1, 2]", std::nullopt},
      {"broken", "{\"a\":", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_.values.clear();
    if (c.stored) store_.values.insert("sessions_payload_cache", QString::fromUtf8(*c.stored));
    const auto got = get_cached_session_payload(store_);
    // ASSERT stops here on a mismatch, so the expected payload is known to exist when it is read
    // below.
    ASSERT_EQ(got.has_value(), c.payload.has_value());
    if (got) {
      EXPECT_EQ(*got, Json::parse(*c.payload));
    }
  }
  const Json hours = Json::parse(R"({"session_setting": {"tehran": "Ü 08:00"}})");
  set_cached_session_payload(store_, hours, 1700000000);
  // The payload is stored in the ordinary form with non-ASCII characters kept, and the expiry as
  // decimal text.
  EXPECT_EQ(store_.values.value("sessions_payload_cache").toStdString(),
            R"({"session_setting": {"tehran": "Ü 08:00"}})");
  EXPECT_EQ(store_.values.value("sessions_payload_exp"), "1700000000");
  EXPECT_EQ(get_cached_session_payload(store_), hours);

  store_.fail_reads = true;
  store_.fail_writes = true;
  // A store that fails to read counts as having no payload, and a failed write is not reported by
  // an exception.
  EXPECT_FALSE(get_cached_session_payload(store_));
  set_cached_session_payload(store_, hours, 1);
}

// A file or stored value nested far too deep (a crash on every start once)
// reads as its fallback and stays as it was.
TEST_F(SettingsFileTest, DeepFilesReadAsTheirFallbackAndStayOnDisk) {
  const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
  // The outer object plus 200 arrays make 201 levels, past the bound of 128. The theme member is
  // fine on its own, but the text is refused as a whole, so light must not be returned.
  const QByteArray deep_member = "{\"theme\": \"light\", \"x\": " + QByteArray(200, '[') + QByteArray(200, ']') + "}";
  const QString sessions_path = QDir(temp_home_.data_dir()).filePath(SESSION_TIMES_CACHE_FILE_NAME);
  struct Case {
    const char* name;
    QString path;  // empty: a stored value, not a file
    QByteArray bytes;
    std::function<void()> check;
  };
  const auto settings_fallback = [] {
    EXPECT_EQ(load_settings(), default_settings());
    EXPECT_EQ(get_theme_mode(), "dark");
  };
  const auto no_session_times = [] {
    const SessionTimesCacheFile file = read_session_times_cache();
    EXPECT_EQ(file.times, Json::object());
    EXPECT_FALSE(file.expires_at.has_value());
  };
  // Each text holds something usable beside the deep part, such as a theme or a valid expiry.
  // Getting the fallback shows that nothing is taken from a refused text.
  const Case cases[] = {
      {"settings nested 100000 deep", path(), "{\"theme\": \"light\", \"x\": " + deep + "}", settings_fallback},
      {"settings with one member too deep", path(), deep_member, settings_fallback},
      {"session hours cache", sessions_path, "{\"times\": " + deep + ", \"expires_at\": \"2099-01-01T01:00:00+00:00\"}",
       no_session_times},
      {"stored session payload", QString(), "{\"x\": " + deep + "}", [this] { EXPECT_FALSE(get_cached_session_payload(store_).has_value()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path.isEmpty()) {
      store_.values.insert(STATE_KEY_SESSIONS_PAYLOAD_CACHE, QString::fromLatin1(c.bytes));
      store_.values.insert(STATE_KEY_SESSIONS_PAYLOAD_EXP, QStringLiteral("4102444800"));
    } else {
      test::write_test_file(c.path, c.bytes);
    }
    c.check();
    if (c.path.isEmpty()) {
      // The bytes must be the same after the read, so a fallback does not overwrite what the user
      // had stored.
      EXPECT_EQ(store_.values.value(STATE_KEY_SESSIONS_PAYLOAD_CACHE).toLatin1(), c.bytes);
    } else {
      EXPECT_EQ(test::read_test_file(c.path), c.bytes);
    }
  }
}

}  // namespace
}  // namespace orvanta
