/*
 * Checks ToolThemeBridge, which keeps named drawing templates and last-used tool settings in a
 * SQLite file, through the JSON texts its methods return. The fixture makes a fresh file for each
 * test and opens it twice: once through the store and once through a raw connection that inspects,
 * ages or drops rows without the store knowing. Tests drive the store, parse its reply, and then
 * confirm the effect by listing or by direct SQL. The closing tests break the tables or the file
 * permissions and expect the same store object to work again once they are restored.
 */
#include "storage/drawing_template_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "core/store_error.h"
#include "core/write_failure_monitor.h"
#include "storage/sqlite_db.h"
#include "support/file_access_checks.h"

namespace orvanta {
namespace {

// Unreadable text marks the test as failed but does not stop it; the caller goes on with a default
// Json, so its own check usually fails too.
Json parsed(const QString& text) {
  auto j = json_parse(text);
  EXPECT_TRUE(j.has_value()) << text.toStdString();
  return j.value_or(Json());
}

// Members are destroyed in reverse order, so raw_ and store_ close the file before dir_ removes
// the folder that holds it.
class DrawingTemplateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The "data" folder does not exist yet: the store's constructor has to create it, which is why
    // the raw connection is opened only afterwards.
    path_ = QDir(dir_.path()).filePath("data/orvanta_cache.sqlite");
    store_ = std::make_unique<ToolThemeBridge>(path_);
    raw_.open(path_);
    // Two connections share one file, so a raw statement that meets a lock waits up to five
    // seconds instead of failing at once.
    raw_.set_busy_timeout(5000);
  }

  // Reads the first column of the first row. Meant for queries that yield a row, such as COUNT(*)
  // or a column of a table known to hold one.
  std::int64_t scalar(const char* sql) {
    sqlite::Statement st = raw_.prepare(sql);
    EXPECT_TRUE(st.step());
    return st.column_int64(0);
  }

  // Keeps the order in which listTemplates gives the rows, since the sorting test compares the
  // sequence and not just the set.
  std::vector<std::string> names(const QString& tool, const QString& mode) {
    std::vector<std::string> out;
    for (const auto& t : parsed(store_->listTemplates(tool, mode))) out.push_back(t["name"]);
    return out;
  }

  QTemporaryDir dir_;
  QString path_;
  std::unique_ptr<ToolThemeBridge> store_;
  sqlite::Database raw_;
};

TEST_F(DrawingTemplateStoreTest, CreatesFolderAndTablesOnAFreshFile) {
  EXPECT_TRUE(QFile::exists(path_));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name IN"
                   " ('tool_templates', 'tool_last_settings', 'idx_tool_templates_unique')"),
            3);
  // Opening the same file again changes nothing and sees the same rows.
  ASSERT_EQ(parsed(store_->saveTemplate("trend", "dark", "Bold", "{}"))["ok"], true);
  // The first store is still open here, so creating the schema has to accept tables and an index
  // that already exist.
  ToolThemeBridge second(path_);
  EXPECT_EQ(names("trend", "dark"), std::vector<std::string>{"Bold"});
  EXPECT_EQ(parsed(second.listTemplates("trend", "dark")).size(), 1u);
}

TEST_F(DrawingTemplateStoreTest, OpeningAnUnusablePathFails) {
  // A regular file stands where a parent folder would be needed, so the open fails whatever rights
  // the user has.
  QFile blocker(QDir(dir_.path()).filePath("plain_file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THROW(ToolThemeBridge(QDir(dir_.path()).filePath("plain_file/x.sqlite")), StoreError);
}

TEST_F(DrawingTemplateStoreTest, SavingAgainKeepsIdAndCreatedAt) {
  // The tool is trimmed and lower-cased, but the name is only trimmed: " Trend " with "  Bold " is
  // stored as trend and Bold. The later save as "trend" and "Bold" therefore hits this same row.
  const Json first = parsed(store_->saveTemplate(" Trend ", "dark", "  Bold ", R"({"w": 1})"));
  ASSERT_EQ(first["ok"], true);
  const std::int64_t id = first["id"];
  EXPECT_GT(id, 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tool_templates WHERE tool = 'trend' AND name = 'Bold'"), 1);

  // Age the row so that a re-insert would show as a new created_at.
  raw_.exec("UPDATE tool_templates SET created_at = 1000");
  const Json again = parsed(store_->saveTemplate("trend", "dark", "Bold", R"({"w": 3})"));
  EXPECT_EQ(again["ok"], true);
  EXPECT_EQ(again["id"], id);
  EXPECT_EQ(scalar("SELECT created_at FROM tool_templates"), 1000);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tool_templates"), 1);
  const Json list = parsed(store_->listTemplates("TREND", "dark"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["settings"], Json({{"w", 3}}));

  // A new name gets a fresh id, never a reused one.
  store_->deleteTemplate(id);
  // The table is empty again after the delete. SQLite would by default give the next row id 1 once
  // more, so a greater id shows that used ids are remembered.
  const Json other = parsed(store_->saveTemplate("trend", "dark", "Thin", "{}"));
  EXPECT_GT(other["id"].get<std::int64_t>(), id);
}

TEST_F(DrawingTemplateStoreTest, NamesSortInByteOrderThenById) {
  // Saved out of order on purpose. Capitals come first in byte order (B is 0x42, Z 0x5A, a 0x61),
  // and "b" precedes "bold" as its prefix. "Bold" and "bold" both survive, so names differ by
  // case.
  for (const char* n : {"bold", "alpha", "Zeta", "Bold", "b"})
    ASSERT_EQ(parsed(store_->saveTemplate("fib", "dark", n, "{}"))["ok"], true);
  EXPECT_EQ(names("fib", "dark"), (std::vector<std::string>{"Bold", "Zeta", "alpha", "b", "bold"}));
}

TEST_F(DrawingTemplateStoreTest, ModeIsLightOrDark) {
  struct Case {
    const char* mode;
    const char* stored;
  };
  // Only "light", after trimming and ignoring case, gives light; everything else, the empty text
  // included, falls back to dark.
  const Case cases[] = {{"Light", "light"}, {" LIGHT ", "light"}, {"light", "light"},
                        {"", "dark"},       {"Dark", "dark"},     {"sepia", "dark"}};
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Tool and mode repeat between cases, so each needs its own name (t0 to t5); a shared one
    // would update the earlier row instead of adding one.
    const std::string name = "t" + std::to_string(i++);
    ASSERT_EQ(parsed(store_->saveTemplate("text", c.mode, QString::fromStdString(name), "{}"))["ok"],
              true);
    sqlite::Statement st = raw_.prepare("SELECT mode FROM tool_templates WHERE name = ?1");
    st.bind(1, std::string_view(name));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.column_utf8(0), c.stored);
    const char* other = std::string(c.stored) == "light" ? "dark" : "light";
    const auto listed = names("text", other);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 0);
  }
  // t0 to t2 were stored as light and t3 to t5 as dark. The mode is normalised on listing too, so
  // "whatever" lists the dark ones.
  EXPECT_EQ(names("text", "LIGHT").size(), 3u);
  EXPECT_EQ(names("text", "whatever").size(), 3u);
}

TEST_F(DrawingTemplateStoreTest, SettingsTextsAndHowTheyReadBack) {
  struct Case {
    const char* name;
    QString settings;
    const char* save_result;  // exact result text, id 1 for the first saved row
    Json listed;              // settings as listed, when saved
  };
  // Valid JSON that is no object is accepted but listed as {}. Empty text is accepted as well,
  // while three spaces count as bad JSON.
  const Case cases[] = {
      {"object", QString::fromUtf8(R"({"color": "#ff0000", "w": 2, "label": "ü"})"), "",
       Json({{"color", "#ff0000"}, {"w", 2}, {"label", "ü"}})},
      {"array", "[1, 2]", "", Json::object()},
      {"number", "7", "", Json::object()},
      {"empty", "", "", Json::object()},
      {"bad", "{bad", R"({"ok": false, "error": "bad_json"})", Json()},
      {"blank", "   ", R"({"ok": false, "error": "bad_json"})", Json()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString r = store_->saveTemplate("rect", "dark", c.name, c.settings);
    // An empty save_result means the save must succeed; otherwise the whole reply is compared and
    // there is no row to look up.
    if (*c.save_result) {
      EXPECT_EQ(r.toStdString(), c.save_result);
      continue;
    }
    const Json res = parsed(r);
    ASSERT_EQ(res["ok"], true);
    const Json list = parsed(store_->listTemplates("rect", "dark"));
    // Looked up by name because rows from earlier cases stay in the list, which is sorted by name
    // and not by time of saving.
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const Json& t) { return t["name"] == c.name; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ((*it)["id"], res["id"]);
    EXPECT_EQ((*it)["settings"], c.listed);
  }
  // The stored text is kept exactly as given.
  sqlite::Statement st = raw_.prepare("SELECT settings_json FROM tool_templates WHERE name = 'array'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.column_utf8(0), "[1, 2]");
}

TEST_F(DrawingTemplateStoreTest, ResultTextsUseOrdinarySeparatorsAndKeepNonAscii) {
  // The input has no spaces and puts z before a. The listing below adds the spaces but keeps that
  // key order, so keys are not sorted.
  EXPECT_EQ(store_->saveTemplate("trend", "dark", "A", QString::fromUtf8(R"({"z":1,"a":"ß"})")),
            R"({"ok": true, "id": 1})");
  EXPECT_EQ(store_->listTemplates("trend", "dark"),
            QString::fromUtf8(R"([{"id": 1, "name": "A", "settings": {"z": 1, "a": "ß"}}])"));
  EXPECT_EQ(store_->listTemplates("trend", "light"), "[]");
  EXPECT_EQ(store_->updateTemplate(1, "{}"), R"({"ok": true})");
  // A refused delete carries no "error" key, unlike a refused save or update.
  EXPECT_EQ(store_->deleteTemplate("x"), R"({"ok": false})");
  EXPECT_EQ(store_->getLastSettings("trend", "dark"), "{}");
}

TEST_F(DrawingTemplateStoreTest, CheckOrderDiffersBetweenSaveAndSetLast) {
  struct Case {
    const char* name;
    QString tool;
    QString settings;
    const char* save;
    const char* set_last;
  };
  // The first case tells the two orders apart: with both arguments bad, saveTemplate reports the
  // tool ("invalid") while setLastSettings reports the text ("bad_json"). A blank tool with good
  // text is "invalid" for both.
  const Case cases[] = {
      {"empty kind, bad text", "", "{bad", "invalid", "bad_json"},
      {"blank kind, good text", "   ", "{}", "invalid", "invalid"},
      {"good kind, bad text", "trend", "{bad", "bad_json", "bad_json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed(store_->saveTemplate(c.tool, "dark", "N", c.settings))["error"], c.save);
    EXPECT_EQ(parsed(store_->setLastSettings(c.tool, "dark", c.settings))["error"], c.set_last);
  }
  EXPECT_EQ(parsed(store_->saveTemplate("trend", "dark", "  ", "{}"))["error"], "invalid");
  // None of the refused calls above may have left a row in either table.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tool_templates") + scalar("SELECT COUNT(*) FROM tool_last_settings"),
            0);
}

TEST_F(DrawingTemplateStoreTest, UpdateAndDeleteById) {
  const std::int64_t id = parsed(store_->saveTemplate("trend", "dark", "Bold", R"({"w": 1})"))["id"];
  struct Case {
    const char* name;
    QString id;
    const char* update;  // "" for ok
  };
  const Case cases[] = {
      {"zero", "0", "invalid"},
      {"negative", "-3", "invalid"},
      {"letters", "abc", "invalid"},
      {"fraction", "1.5", "invalid"},
      {"empty", "", "invalid"},
      {"unknown id", "999", ""},
      {"id as text", QString(" %1 ").arg(id), ""},
  };
  EXPECT_EQ(parsed(store_->updateTemplate(0, "{}"))["error"], "invalid");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An id that matches no row still answers ok, so ok means the statement ran, not that a
    // template changed. Only the last case, the real id as text with spaces around it, reaches the
    // stored row.
    const Json r = parsed(store_->updateTemplate(c.id, R"({"w": 9})"));
    if (*c.update) {
      EXPECT_EQ(r, Json({{"ok", false}, {"error", c.update}}));
    } else {
      EXPECT_EQ(r, Json({{"ok", true}}));
    }
  }
  EXPECT_EQ(parsed(store_->listTemplates("trend", "dark"))[0]["settings"], Json({{"w", 9}}));
  EXPECT_EQ(parsed(store_->updateTemplate(id, "{oops"))["error"], "bad_json");
  EXPECT_EQ(parsed(store_->updateTemplate(999, R"({"w": 5})"))["ok"], true);
  // Still 9: the bad text was refused before anything was written, and the update of id 999
  // touched no other row.
  EXPECT_EQ(parsed(store_->listTemplates("trend", "dark"))[0]["settings"], Json({{"w", 9}}));

  // Deleting an unknown id succeeds just as updating one does; only an id that is no number is
  // refused.
  EXPECT_EQ(parsed(store_->deleteTemplate(12345)), Json({{"ok", true}}));
  EXPECT_EQ(parsed(store_->deleteTemplate(QString("abc"))), Json({{"ok", false}}));
  EXPECT_EQ(names("trend", "dark").size(), 1u);
  EXPECT_EQ(parsed(store_->deleteTemplate(id)), Json({{"ok", true}}));
  EXPECT_TRUE(names("trend", "dark").empty());
}

TEST_F(DrawingTemplateStoreTest, LastSettingsLifecycle) {
  EXPECT_EQ(parsed(store_->getLastSettings("trend", "dark")), Json::object());
  EXPECT_EQ(parsed(store_->setLastSettings(" Trend", "dark", R"({"w": 2})")), Json({{"ok", true}}));
  EXPECT_EQ(parsed(store_->getLastSettings("trend", "dark")), Json({{"w", 2}}));
  EXPECT_EQ(parsed(store_->getLastSettings("trend", "light")), Json::object());
  // Reading with an empty tool gives an empty object, whereas clearing with a blank one is an
  // error.
  EXPECT_EQ(parsed(store_->getLastSettings("", "dark")), Json::object());

  // Backdated so that the next save must visibly move updated_at; the row count of 1 then shows
  // that the row was replaced, not added.
  raw_.exec("UPDATE tool_last_settings SET updated_at = 1000");
  EXPECT_EQ(parsed(store_->setLastSettings("trend", "dark", R"({"w": 4})"))["ok"], true);
  EXPECT_EQ(parsed(store_->getLastSettings("trend", "dark")), Json({{"w", 4}}));
  EXPECT_GT(scalar("SELECT updated_at FROM tool_last_settings"), 1000);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tool_last_settings"), 1);

  // Stored text that is no object reads back as an empty object and stays.
  raw_.exec("UPDATE tool_last_settings SET settings_json = 'not json'");
  EXPECT_EQ(parsed(store_->getLastSettings("trend", "dark")), Json::object());
  EXPECT_EQ(parsed(store_->setLastSettings("trend", "dark", "")), Json({{"ok", true}}));
  EXPECT_EQ(parsed(store_->getLastSettings("trend", "dark")), Json::object());

  EXPECT_EQ(parsed(store_->clearLastSettings("trend", "dark")), Json({{"ok", true}}));
  EXPECT_EQ(parsed(store_->getLastSettings("trend", "dark")), Json::object());
  // Clearing is repeatable: with no row left it still answers ok.
  EXPECT_EQ(parsed(store_->clearLastSettings("trend", "dark")), Json({{"ok", true}}));
  EXPECT_EQ(parsed(store_->clearLastSettings(" ", "dark")), Json({{"ok", false}, {"error", "invalid"}}));
}

TEST_F(DrawingTemplateStoreTest, DatabaseFailuresBecomeResults) {
  // Stored first, so that the {} read after the drop cannot be taken for a tool that never had
  // settings.
  ASSERT_EQ(parsed(store_->setLastSettings("trend", "dark", R"({"w": 2})"))["ok"], true);
  raw_.exec("DROP TABLE tool_templates; DROP TABLE tool_last_settings;");
  // Listing is the one call here that throws. The writes answer ok false, and getLastSettings
  // falls back to {}, which looks the same as having nothing stored.
  EXPECT_THROW(store_->listTemplates("trend", "dark"), StoreError);
  EXPECT_EQ(parsed(store_->saveTemplate("trend", "dark", "Bold", "{}")),
            Json({{"ok", false}, {"error", "db"}}));
  EXPECT_EQ(parsed(store_->updateTemplate(1, "{}")), Json({{"ok", false}, {"error", "db"}}));
  EXPECT_EQ(parsed(store_->deleteTemplate(1)), Json({{"ok", false}}));
  EXPECT_EQ(parsed(store_->setLastSettings("trend", "dark", "{}")), Json({{"ok", false}, {"error", "db"}}));
  EXPECT_EQ(parsed(store_->getLastSettings("trend", "dark")), Json::object());
  EXPECT_EQ(parsed(store_->clearLastSettings("trend", "dark")), Json({{"ok", false}}));

  // Once the tables are back the same object works again.
  raw_.exec(ToolThemeBridge::schema_sql());
  // The tables came back through the raw connection; the store was neither reopened nor told, so
  // it has to recover by itself.
  EXPECT_EQ(parsed(store_->saveTemplate("trend", "dark", "Bold", "{}"))["ok"], true);
  EXPECT_EQ(names("trend", "dark"), std::vector<std::string>{"Bold"});
}

// A file that takes no writes (read-only folder, or the file alone
// read-only) is told once as "the drawing templates"; once it is writable
// again the same store writes again and the state clears.
TEST_F(DrawingTemplateStoreTest, WriteFailuresAreToldOnceAndTheStoreRecovers) {
  struct Case {
    const char* name;
    bool folder_read_only;
    const char* message;
  };
  const Case cases[] = {
      {"read-only folder", true, "Cannot write the drawing templates: the data folder is read-only"},
      {"read-only file", false, "Cannot write the drawing templates: the file is read-only"},
  };
  const QString folder = QFileInfo(path_).absolutePath();
  // A folder needs the execute bit to be entered, so it stays set even while the folder is
  // read-only.
  const auto rw_dir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  const auto rw_file = QFile::ReadOwner | QFile::WriteOwner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every connection closed: no journal files are left, as after an exit.
    store_.reset();
    raw_.close();
    QStringList heard;
    // The monitor is shared by the whole process, so failures recorded by earlier tests or by the
    // previous case must be cleared before counting messages.
    WriteFailureMonitor::instance().reset_for_tests();
    const auto id = WriteFailureMonitor::instance().set_listener([&](const QString& m) { heard << m; });
    {
      test::ScopedFileAccessChecks checks;
      ASSERT_TRUE(checks.active());
      // The file is read-only in both cases. When the folder is read-only too, the message
      // expected is the one about the folder, so that cause takes precedence.
      ASSERT_TRUE(QFile::setPermissions(path_, QFile::ReadOwner));
      if (c.folder_read_only) { ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner)); }
      // Opening must succeed on a file that takes no writes; the failure shows only at the first
      // save.
      ToolThemeBridge store(path_);
      EXPECT_EQ(parsed(store.saveTemplate("trendline", "dark", c.name, "{}")),
                (Json{{"ok", false}, {"error", "db"}}));
      EXPECT_EQ(parsed(store.setLastSettings("trendline", "dark", "{}")), (Json{{"ok", false}, {"error", "db"}}));
      // Two writes failed, but only the first is announced.
      EXPECT_EQ(heard, QStringList{c.message});
      EXPECT_EQ(WriteFailureMonitor::instance().failing_kinds(), QStringList{"the drawing templates"});

      ASSERT_TRUE(QFile::setPermissions(folder, rw_dir));
      ASSERT_TRUE(QFile::setPermissions(path_, rw_file));
      // Same store object as before, opened while the file was read-only: it must regain write
      // access without being rebuilt by the caller.
      EXPECT_EQ(parsed(store.saveTemplate("trendline", "dark", c.name, "{}"))["ok"], true);
      EXPECT_TRUE(WriteFailureMonitor::instance().failing_kinds().isEmpty());
      EXPECT_EQ(parsed(store.listTemplates("trendline", "dark")).size(), 1u);
      // Removes the row so that the next case, which saves under another name, again finds exactly
      // one template.
      EXPECT_EQ(parsed(store.deleteTemplate(parsed(store.listTemplates("trendline", "dark"))[0]["id"].get<qint64>())),
                (Json{{"ok", true}}));
    }
    // The listener holds a reference to heard, so it must go before heard leaves scope at the end
    // of this round.
    WriteFailureMonitor::instance().remove_listener(id);
    WriteFailureMonitor::instance().reset_for_tests();
    // Still one message after the recovery: becoming writable again is not announced to the
    // listener.
    EXPECT_EQ(heard.size(), 1);
    // Restores the fixture's connections, store first, so that the next round can close them
    // again.
    store_ = std::make_unique<ToolThemeBridge>(path_);
    raw_.open(path_);
  }
}

}  // namespace
}  // namespace orvanta
