/*
 * Checks how session settings are merged over defaults and written back as JSON, and how icon
 * names resolve to files. The settings tests put raw text or a folder at one path under a
 * temporary data folder, then go through load and save and compare the result with the defaults.
 * The icon tests plant small files under the user's data folder and two packaged roots, which a
 * process-wide override installs in a fixed order. That override is cleared after each test.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/runtime_assets.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"
#include "ui/window/window_sessions.h"

namespace orvanta::test {
namespace {

class SessionsFileTest : public TempHomeTest {
 protected:
  QString file() const { return QDir(temp_home_.data_dir()).filePath(QStringLiteral("sessions_settings.json")); }
  // Text that does not parse becomes a null Json, so callers find out through their own checks,
  // such as is_object().
  Json file_json() const {
    const QByteArray bytes = read_test_file(file());
    return json_parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))).value_or(Json());
  }
};

TEST_F(SessionsFileTest, DefaultsInTheirOrder) {
  const Json d = WindowSessions::_default_sessions_settings();
  const Json expected = Json::parse(R"({
    "auto": true, "show_times": true, "base_tz": "fixed:+03:30", "times": {},
    "colors": {
      "asia": {"color": "#FACC15", "opacity": 0.1}, "london": {"color": "#22C55E", "opacity": 0.1},
      "ny": {"color": "#EF4444", "opacity": 0.1}, "day_sep": {"color": "#FFB6C1", "opacity": 0.35},
      "week_sep": {"color": "#A855F7", "opacity": 0.45}, "month_sep": {"color": "#800080", "opacity": 0.45}}})");
  EXPECT_EQ(d, expected);
  EXPECT_EQ(json_compact(d), json_compact(expected));  // member order too
  // A fresh copy each time.
  Json changed = WindowSessions::_default_sessions_settings();
  // The edit goes three levels deep, so defaults that shared an inner object between calls would
  // come back changed.
  changed["colors"]["asia"]["color"] = "#000000";
  EXPECT_EQ(WindowSessions::_default_sessions_settings(), expected);
}

TEST_F(SessionsFileTest, LoadingMergesTheFileOverTheDefaults) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    // Changes to the defaults that the loaded object shows.
    std::function<void(Json&)> expect;
  };
  // The merge goes one level into "colors": an entry from the file replaces the default entry
  // whole, so asia given only a colour loses its 0.1 opacity while london and the others stay. A
  // "times" or "colors" that is not an object is ignored, and the other keys still count.
  const Case cases[] = {
      {"no file", nullptr, [](Json&) {}},
      {"not json", "{\"auto\": fal", [](Json&) {}},
      {"a list", "[1, 2]", [](Json&) {}},
      {"only asia's colour", R"({"colors": {"asia": {"color": "#000000"}}})",
       [](Json& d) { d["colors"]["asia"] = Json{{"color", "#000000"}}; }},
      {"times a list", R"({"times": ["01:00"], "auto": false})", [](Json& d) { d["auto"] = false; }},
      {"colours a text", R"({"colors": "red"})", [](Json&) {}},
      {"values unchecked", R"({"auto": "no", "show_times": 0, "base_tz": null, "times": {"AsiaStart": "02:00"}})",
       [](Json& d) {
         // Values of known keys are taken as they come, with no type check: a text for a flag
         // stays a text, and a null replaces the default instead of falling back to it.
         d["auto"] = "no";
         d["show_times"] = 0;
         d["base_tz"] = nullptr;
         d["times"] = Json{{"AsiaStart", "02:00"}};
       }},
      {"unknown keys left out", R"({"tz_name": "Asia/Tehran", "offset": 3.5, "colors": {"extra": {"color": "#111111"}}})",
       [](Json& d) { d["colors"]["extra"] = Json{{"color", "#111111"}}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's file must go first, or a case without a file would read it.
    QFile::remove(file());
    if (c.file != nullptr) write_test_file(file(), QByteArray(c.file));
    Json expected = WindowSessions::_default_sessions_settings();
    c.expect(expected);
    const Json loaded = WindowSessions::load_sessions_settings();
    // Comparing the compact text also checks member order: a new colour such as "extra" has to
    // follow the six default ones.
    EXPECT_EQ(json_compact(loaded), json_compact(expected));
  }
}

TEST_F(SessionsFileTest, SavingTheLoadedObjectDropsForeignKeys) {
  write_test_file(file(), R"({"tz_name": "Asia/Tehran", "auto": false, "base_tz": "تهران", "times": {"NyEnd": "23:00"}})");
  // Loading copies just the known top-level keys, so the round trip is what removes "tz_name";
  // saving does no filtering that this test relies on.
  WindowSessions::save_sessions_settings(WindowSessions::load_sessions_settings());
  const Json saved = file_json();
  ASSERT_TRUE(saved.is_object());
  EXPECT_FALSE(saved.contains("tz_name"));
  EXPECT_EQ(saved["auto"], false);
  EXPECT_EQ(saved["times"], Json({{"NyEnd", "23:00"}}));
  const QByteArray bytes = read_test_file(file());
  EXPECT_TRUE(bytes.startsWith("{\n  \"auto\": false,\n  \"show_times\": true,\n"));
  EXPECT_TRUE(bytes.contains("\"base_tz\": \"تهران\""));  // non-ASCII kept
}

TEST_F(SessionsFileTest, SavingCreatesTheDataFolderAndNeverFails) {
  // Without this check the test could pass on a folder that already existed and prove nothing
  // about its creation.
  ASSERT_FALSE(QFileInfo::exists(temp_home_.data_dir()));
  WindowSessions::save_sessions_settings(Json());
  // A null object is stored as {}, so the file still parses as an object.
  EXPECT_EQ(file_json(), Json::object());

  // A folder where the file should be: the save reports nothing, the folder stays.
  QFile::remove(file());
  // The child folder makes the obstacle non-empty, so it cannot simply be removed or replaced by a
  // file of the same name.
  ASSERT_TRUE(QDir().mkpath(QDir(file()).filePath(QStringLiteral("inner"))));
  WindowSessions::save_sessions_settings(WindowSessions::_default_sessions_settings());
  EXPECT_TRUE(QFileInfo(file()).isDir());
  EXPECT_EQ(WindowSessions::load_sessions_settings(), WindowSessions::_default_sessions_settings());
}

// ---- icon lookup --------------------------------------------------------------

class IconLookupTest : public TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(packaged_a_.isValid() && packaged_b_.isValid());
    // The order of the list is the search order: the first root is asked before the second.
    set_packaged_asset_roots_for_tests(QStringList{packaged_a_.path(), packaged_b_.path()});
  }
  // The override is not part of the fixture and would outlive it, pointing at temporary folders
  // that are deleted with the test.
  void TearDown() override { set_packaged_asset_roots_for_tests(std::nullopt); }
  QString user(const char* name) const {
    return QDir(temp_home_.data_dir()).filePath(QStringLiteral("icons/") + QString::fromLatin1(name));
  }
  static QString in(const QTemporaryDir& root, const char* name) {
    return QDir(root.path()).filePath(QStringLiteral("icons/") + QString::fromLatin1(name));
  }
  // Returns an optional so that it compares directly with the resolver's result.
  static std::optional<QString> abs(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

  QTemporaryDir packaged_a_;
  QTemporaryDir packaged_b_;
};

TEST_F(IconLookupTest, RootsAreTheOuterLoop) {
  const QStringList names = {QStringLiteral("nexo.svg"), QStringLiteral("nexo_gold.svg")};
  write_test_file(in(packaged_a_, "nexo.svg"), "a");
  write_test_file(in(packaged_a_, "nexo_gold.svg"), "a");
  write_test_file(in(packaged_b_, "nexo.svg"), "b");
  EXPECT_EQ(WindowSessions::_resolve_bundled_icon_path(names), abs(in(packaged_a_, "nexo.svg")));

  write_test_file(user("nexo_gold.svg"), "user");
  // The user root holds only the second name, yet it beats the packaged file with the first name:
  // every name is tried in one root before the next root is looked at.
  EXPECT_EQ(WindowSessions::_resolve_bundled_icon_path(names), abs(user("nexo_gold.svg")));

  // An empty user file is passed over.
  write_test_file(user("nexo_gold.svg"), "");
  EXPECT_EQ(WindowSessions::_resolve_bundled_icon_path(names), abs(in(packaged_a_, "nexo.svg")));

  // A later packaged root is searched when the earlier ones lack every name.
  EXPECT_EQ(WindowSessions::_resolve_bundled_icon_path({QStringLiteral(" nexo.svg ")}), abs(in(packaged_a_, "nexo.svg")));
  // The first packaged root still holds nexo_gold.svg, but that name is not asked for, so the
  // search moves on to the second root.
  QFile::remove(in(packaged_a_, "nexo.svg"));
  EXPECT_EQ(WindowSessions::_resolve_bundled_icon_path({QStringLiteral("nexo.svg")}), abs(in(packaged_b_, "nexo.svg")));
}

TEST_F(IconLookupTest, NothingWithoutNamesOrFiles) {
  // A usable icon exists, so each empty result below comes from the names asked for and not from
  // empty roots.
  write_test_file(in(packaged_a_, "nexo.svg"), "a");
  // A folder with an icon's name must not count as a file.
  ASSERT_TRUE(QDir().mkpath(user("folder.svg")));
  EXPECT_EQ(WindowSessions::_resolve_bundled_icon_path({}), std::nullopt);
  EXPECT_EQ(WindowSessions::_resolve_bundled_icon_path({QStringLiteral("  "), QString()}), std::nullopt);
  EXPECT_EQ(WindowSessions::_resolve_bundled_icon_path({QStringLiteral("missing.svg")}), std::nullopt);
  EXPECT_EQ(WindowSessions::_resolve_bundled_icon_path({QStringLiteral("folder.svg")}), std::nullopt);
}

}  // namespace
}  // namespace orvanta::test
