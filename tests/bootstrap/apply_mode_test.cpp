/*
 * Runs --apply-update with too few folders, once as a separate process and once through
 * run_startup in this process, and expects exit code 2 with no data directory left behind. Each
 * test has a TempHome of its own, so whatever the program creates would show up there.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "bootstrap/startup.h"
#include "core/app_config.h"
#include "support/temp_home.h"

namespace orvanta::bootstrap {
namespace {

// The program itself: the switch is read before assets, store or
// application object exist.
TEST(ApplyMode, OneFolderExitsWithTwoBeforeAnythingIsCreated) {
  test::TempHome home;
  const QString stage = QDir(home.home()).filePath("stage");
  test::write_test_file(stage + "/orvanta", "new");
  struct Case {
    const char* name;
    QStringList args;
  };
  const Case cases[] = {{"switch alone", {"--apply-update"}}, {"only one folder", {"--apply-update", stage}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.home());
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORVANTA_BINARY), c.args);
    ASSERT_TRUE(program.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash is told apart from a
    // deliberate 2.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_FALSE(QFileInfo::exists(config::db_file()));
    EXPECT_FALSE(QFileInfo::exists(home.data_dir()));
    EXPECT_TRUE(QFileInfo::exists(stage + "/orvanta"));
  }
}

TEST(ApplyMode, InProcessTheSwitchEndsTheSequenceAtOnce) {
  test::TempHome home;
  // The byte arrays own the writable characters argv points at, so they must outlive run_startup;
  // argc 3 leaves out the closing nullptr.
  QByteArray a0 = "orvanta", a1 = "--apply-update", a2 = "only-one";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  EXPECT_EQ(run_startup(3, argv), 2);
  EXPECT_FALSE(QFileInfo::exists(home.data_dir()));
}

}  // namespace
}  // namespace orvanta::bootstrap
