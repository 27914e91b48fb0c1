/*
 * Tests how a staged update gets into the install folder: through the program's own apply mode,
 * run by run_from_cli, and through the command script and swap plan used for a Windows executable.
 * UpdateManager builds the arguments that the apply mode later parses, so one test feeds the first
 * into the second. Real files in a temporary home show what was copied, while FakeProcesses stands
 * in for process starts and pauses. Results are read from the exit code, the install and stage
 * folders, the installed-version file, the failure marker and the recorded starts.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "support/temp_home.h"
#include "update/exe_swapper.h"
#include "update/update_apply.h"
#include "update/update_manager.h"
#include "update/update_worker.h"

namespace orvanta::update {
namespace {

using test::read_test_file;
using test::write_test_file;

// Records process starts and pauses instead of making them.
struct FakeProcesses {
  QString exe;
  // What start_detached returns. The start is recorded before the answer, so a refused start still
  // appears in starts.
  bool start_ok = true;
  std::vector<ProcessStart> starts;
  int pauses = 0;
  std::function<void()> on_exe_lookup;

  // The hooks read this object through a pointer. Changes to exe, start_ok or on_exe_lookup
  // therefore take effect in hooks already handed out, and the object must outlive them.
  UpdateProcessHooks hooks() {
    UpdateProcessHooks h;
    h.executable_path = [this] {
      // The callback runs before the path is returned, which lets a test look at the install
      // folder at the moment of the lookup.
      if (on_exe_lookup) on_exe_lookup();
      return exe;
    };
    h.start_detached = [this](const ProcessStart& s) {
      starts.push_back(s);
      return start_ok;
    };
    h.sleep_ms = [this](int ms) {
      EXPECT_EQ(ms, APPLY_ATTEMPT_PAUSE_MS);
      ++pauses;
    };
    return h;
  }
};

class UpdateApplyTest : public test::TempHomeTest {
 protected:
  QString stage_root() const { return stage_dir_for("1.2.3"); }
  QString install_dir() const { return QDir(temp_home_.home()).filePath("install"); }
  QString in_install(const QString& rel) const { return QDir(install_dir()).filePath(rel); }
  QString in_stage(const QString& rel) const { return QDir(stage_root()).filePath(rel); }

  // Builds an old install in which the files meet different fates when an update carries orvanta
  // and assets: the program and shared.txt are replaced, old.txt disappears with its folder, and
  // notes.txt has no counterpart in the stage and stays.
  void SetUp() override {
    write_test_file(in_install("orvanta"), "old program");
    write_test_file(in_install("assets/old.txt"), "old asset");
    write_test_file(in_install("assets/shared.txt"), "old shared");
    write_test_file(in_install("notes.txt"), "kept");
    fake_.exe = in_install("orvanta");
  }

  // Keeps the order the apply mode expects: switch, stage, install folder, version. An empty
  // version drops the last argument instead of passing an empty string.
  QStringList cli(const QString& stage, const QString& version = QStringLiteral("1.2.3")) const {
    QStringList args{QString::fromLatin1(APPLY_UPDATE_SWITCH), stage, install_dir()};
    if (!version.isEmpty()) args << version;
    return args;
  }

  FakeProcesses fake_;
};

TEST_F(UpdateApplyTest, FewerThanTwoFoldersExitWithTwoAndTouchNothing) {
  write_test_file(in_stage("orvanta"), "new program");
  // After the switch, these lists hold no folder, no folder and one folder. Exit code 2 has to
  // come before any pause, copy or restart.
  for (const QStringList& argv : {QStringList{}, QStringList{APPLY_UPDATE_SWITCH},
                                  QStringList{APPLY_UPDATE_SWITCH, stage_root()}}) {
    SCOPED_TRACE(argv.join(' ').toStdString());
    EXPECT_EQ(run_from_cli(argv, fake_.hooks()), 2);
  }
  EXPECT_EQ(fake_.pauses, 0);
  EXPECT_TRUE(fake_.starts.empty());
  EXPECT_EQ(read_test_file(in_install("orvanta")), "old program");
  EXPECT_EQ(read_test_file(in_stage("orvanta")), "new program");
  EXPECT_FALSE(QFileInfo::exists(config::installed_version_file()));
}

TEST_F(UpdateApplyTest, TopLevelEntriesReplaceTheirNamesakesWhole) {
  write_test_file(in_stage("orvanta"), "new program");
  write_test_file(in_stage("assets/shared.txt"), "new shared");
  write_test_file(in_stage("assets/deep/new.txt"), "new deep");
  // A fixed time in the past makes the later comparison meaningful: a copy that did not carry the
  // time over would show the moment of the test run.
  const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1600000000);
  {
    QFile f(in_stage("orvanta"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
  }
  // Group may execute and others may not read, so the two permission checks after the run can tell
  // copied mode bits from default ones.
  ASSERT_TRUE(QFile::setPermissions(in_stage("orvanta"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                              QFile::ReadUser | QFile::WriteUser | QFile::ExeUser |
                                                              QFile::ReadGroup | QFile::ExeGroup));
  // The running program's path is taken before anything is copied over it.
  QByteArray program_at_lookup;
  fake_.on_exe_lookup = [&] { program_at_lookup = read_test_file(in_install("orvanta")); };

  EXPECT_EQ(run_from_cli(cli(stage_root()), fake_.hooks()), 0);

  EXPECT_EQ(program_at_lookup, "old program");
  EXPECT_EQ(read_test_file(in_install("orvanta")), "new program");
  EXPECT_EQ(QFileInfo(in_install("orvanta")).lastModified(), stamp);
  EXPECT_TRUE(QFileInfo(in_install("orvanta")).permission(QFile::ExeGroup));
  EXPECT_FALSE(QFileInfo(in_install("orvanta")).permission(QFile::ReadOther));
  EXPECT_EQ(read_test_file(in_install("assets/shared.txt")), "new shared");
  EXPECT_EQ(read_test_file(in_install("assets/deep/new.txt")), "new deep");
  EXPECT_FALSE(QFileInfo::exists(in_install("assets/old.txt")));  // the folder was replaced, not merged
  EXPECT_EQ(read_test_file(in_install("notes.txt")), "kept");

  EXPECT_EQ(read_test_file(config::installed_version_file()), "1.2.3");  // no line end
  EXPECT_FALSE(QFileInfo::exists(stage_root()));
  EXPECT_FALSE(QFileInfo::exists(failure_marker_path()));
  // There is a pause for each attempt, the first included, so success at the first try gives 1.
  // The failing test below counts APPLY_ATTEMPTS pauses in the same way.
  EXPECT_EQ(fake_.pauses, 1);
  ASSERT_EQ(fake_.starts.size(), 1u);
  EXPECT_EQ(fake_.starts[0].program, in_install("orvanta"));
  EXPECT_TRUE(fake_.starts[0].arguments.isEmpty());
}

TEST_F(UpdateApplyTest, MissingFoldersCopyNothingAndStillRestart) {
  const struct {
    const char* name;
    QString stage;
    QString install;
  } cases[] = {{"no stage", in_stage("none"), install_dir()},
               {"no install folder", stage_root(), QDir(temp_home_.home()).filePath("nowhere")}};
  // Written once, before the loop. The first case points at a missing folder below this stage and
  // the second at a missing install folder, so in both the old program must remain.
  write_test_file(in_stage("orvanta"), "new program");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.starts.clear();
    EXPECT_EQ(run_from_cli({APPLY_UPDATE_SWITCH, c.stage, c.install}, fake_.hooks()), 0);
    // The restart happens although nothing was copied; otherwise the user would be left without a
    // running program.
    EXPECT_EQ(fake_.starts.size(), 1u);
    EXPECT_EQ(read_test_file(in_install("orvanta")), "old program");
    // A missing install folder must not be created on the way. The first case uses the real
    // folder, so the check does not apply there.
    if (c.install != install_dir()) {
      EXPECT_FALSE(QFileInfo::exists(c.install));
    }
  }
}

// An install folder so deep that a stage entry's files cannot be written
// into it (the path grows past the system's limit), whoever runs the test.
QString deep_folder(const QString& root, int length) {
  QString path = root;
  // A path has to be built from several names because a single file name is limited too, commonly
  // to 255 bytes.
  const QString part(200, QLatin1Char('d'));
  while (path.size() + part.size() + 1 < length) path += QLatin1Char('/') + part;
  // Fills the rest with one shorter name to hit the length exactly. With a root of 50 characters
  // and a length of 3900, the loop adds 19 parts of 201 and reaches 3869; a slash and 30 letters
  // make 3900. A gap of one or two characters is left open, so the caller asserts the size.
  if (path.size() + 2 < length) path += QLatin1Char('/') + QString(length - path.size() - 1, QLatin1Char('e'));
  EXPECT_TRUE(QDir().mkpath(path));
  return path;
}

TEST_F(UpdateApplyTest, AFailedApplyKeepsTheStageAndLeavesWordOfIt) {
  // On Linux a path may take 4096 bytes. The install folder uses 3900, so "/orvanta" still fits
  // with 3908, but "/assets/" and a name of 240 letters come to 4148 and cannot be written. Unlike
  // a read-only folder, this also stops a test run as root.
  const QString install = deep_folder(QDir(temp_home_.home()).filePath("i"), 3900);
  write_test_file(install + "/orvanta", "old program");
  write_test_file(install + "/assets/old.txt", "old asset");
  write_test_file(in_stage("assets/" + QString(240, QLatin1Char('n'))), "cannot land");
  fake_.exe = install + "/orvanta";
  ASSERT_EQ(install.size(), 3900);

  // The exit code is 0 even though the apply failed; the failure is told through the marker and
  // the log instead.
  EXPECT_EQ(run_from_cli({APPLY_UPDATE_SWITCH, stage_root(), install, "1.2.3"}, fake_.hooks()), 0);

  EXPECT_EQ(fake_.pauses, APPLY_ATTEMPTS);
  // The old folder went before the copy failed: the stage is what can repair it.
  EXPECT_FALSE(QFileInfo::exists(install + "/assets/old.txt"));
  EXPECT_TRUE(QFileInfo::exists(in_stage("assets/" + QString(240, QLatin1Char('n')))));
  const QString log = apply_log_path("1.2.3");
  EXPECT_TRUE(log.endsWith("/updates/apply_update_1.2.3.log"));
  // The marker holds the path of the log and nothing else, so whoever reads it can open the
  // details directly.
  EXPECT_EQ(QString::fromUtf8(read_test_file(failure_marker_path())), log);
  const QString log_text = QString::fromUtf8(read_test_file(log));
  EXPECT_TRUE(log_text.contains("failed after 80 attempts: Cannot copy")) << log_text.toStdString();
  // The program is started again after a failure too, and once, not after each attempt.
  ASSERT_EQ(fake_.starts.size(), 1u);
  EXPECT_EQ(fake_.starts[0].program, install + "/orvanta");

  // A later successful run clears the word again.
  _safe_remove(in_stage("assets"));
  write_test_file(in_stage("orvanta"), "new program");
  EXPECT_EQ(run_from_cli({APPLY_UPDATE_SWITCH, stage_root(), install, "1.2.3"}, fake_.hooks()), 0);
  EXPECT_FALSE(QFileInfo::exists(failure_marker_path()));
  EXPECT_EQ(read_test_file(install + "/orvanta"), "new program");
}

TEST_F(UpdateApplyTest, TheApplyModeStartsWithItsArgumentsAndUnwrapsOneFolder) {
  struct Case {
    const char* name;
    QStringList stage_files;
    QString expected_stage;  // relative to the stage root
  };
  // A wrapper is removed when a single folder is all the stage holds. In the last case a file lies
  // beside the folder, so assets must not be mistaken for a wrapper.
  const Case cases[] = {
      {"flat", {"orvanta", "assets/a.txt"}, ""},
      {"one wrapper folder", {"Orvanta-1.2.3/orvanta", "Orvanta-1.2.3/assets/a.txt"}, "Orvanta-1.2.3"},
      {"folder beside a file", {"assets/a.txt", "readme.txt"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files left from the previous case would lie beside the next one's folder and change whether
    // it counts as a wrapper.
    _safe_remove(stage_root());
    for (const QString& f : c.stage_files) write_test_file(in_stage(f), "x");
    UpdateManager manager;
    fake_.starts.clear();
    manager.set_process_hooks(fake_.hooks());
    UpdateInfo info;
    info.latest_version = "1.2.3";
    info.kind = "zip";
    QString error;
    EXPECT_TRUE(manager.apply_update_and_restart(stage_root(), info, &error));
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(fake_.starts.size(), 1u);
    const QString expected = c.expected_stage.isEmpty() ? stage_root() : in_stage(c.expected_stage);
    EXPECT_EQ(fake_.starts[0].program, in_install("orvanta"));
    // This list has the same form as the one cli() builds, so the started program can parse it
    // without change.
    EXPECT_EQ(fake_.starts[0].arguments, (QStringList{"--apply-update", expected, install_dir(), "1.2.3"}));
    EXPECT_EQ(fake_.starts[0].working_dir, install_dir());
  }
  // The unwrapped stage's content lands in the install folder, not the wrapper.
  EXPECT_EQ(run_from_cli(fake_.starts[0].arguments, fake_.hooks()), 0);
  // The last case is still staged when the loop ends, which is why its readme.txt is the file to
  // look for.
  EXPECT_TRUE(QFileInfo::exists(in_install("readme.txt")));
}

TEST_F(UpdateApplyTest, TheWayDependsOnTheKindAndTheSystem) {
  write_test_file(in_stage("update.exe"), "MZ");
  UpdateManager manager;
  manager.set_process_hooks(fake_.hooks());
  UpdateInfo exe;
  exe.latest_version = "1.2.3";
  // The ending is in capitals, so recognising it must not depend on case.
  exe.package_url = "https://x.example/App.EXE";  // no kind: taken from the address
  QString error;
  const bool started = manager.apply_update_and_restart(stage_root(), exe, &error);
#ifdef Q_OS_WIN
  EXPECT_TRUE(started);
#else
  EXPECT_FALSE(started);
  EXPECT_EQ(error, EXE_UPDATE_WINDOWS_ONLY);
  EXPECT_TRUE(fake_.starts.empty());
#endif

  // A process that cannot be started is a plain false, without a text.
  fake_.start_ok = false;
  manager.set_process_hooks(fake_.hooks());
  UpdateInfo zip;
  zip.latest_version = "1.2.3";
  zip.kind = "zip";
  // Outside Windows the call above has filled the text, and the check below would otherwise see
  // that old value.
  error.clear();
  EXPECT_FALSE(manager.apply_update_and_restart(stage_root(), zip, &error));
  EXPECT_TRUE(error.isEmpty());
}

TEST(SwapScript, PathsAreDataNotCommands) {
  // Gathers characters that mean something to a command script: a blank, an exclamation mark,
  // percent signs, ampersands, quotes, a caret, brackets and a line break followed by a command.
  const QString nasty = QStringLiteral("C:\\Users\\A B\\x!y%PATH%&calc&\"q\"^(1)\r\necho pwned");
  SwapScriptValues v;
  v.src = nasty + "\\update.exe";
  v.app = nasty + "\\Orvanta.exe";
  v.stage = nasty + "\\stage";
  v.user_data = nasty;
  v.install_dir = nasty;
  v.exe_name = "Orvanta.exe";
  v.log = nasty + "\\apply_update_1.2.3.log";
  v.fail = nasty + "\\last_update_failed.txt";
  v.version = "1.2.3";
  v.ver_dir = nasty;
  v.ver_file = nasty + "\\installed_version.txt";
  v.self = nasty + "\\apply_update_1.2.3.cmd";
  const QString script = build_swap_script(v);
  const QStringList lines = script.split("\r\n");
  // The script has two halves. Up to this line, values are stored with delayed expansion off, so
  // an exclamation mark in a path survives; after it, they are read as !NAME!, which is replaced
  // after the line has been parsed, so an ampersand in a value does not split the command.
  const qsizetype delayed = lines.indexOf("setlocal EnableDelayedExpansion");
  ASSERT_GT(delayed, 0);
  EXPECT_EQ(lines.indexOf("setlocal EnableExtensions DisableDelayedExpansion"), 1);

  // The stored form doubles the percent signs, which a script reads back as single ones, and drops
  // quotes and line breaks. The tail "(1)", line break, "echo pwned" thus becomes "(1)echo pwned"
  // within the same line.
  const QString stored = QStringLiteral("C:\\Users\\A B\\x!y%%PATH%%&calc&q^(1)echo pwned");
  EXPECT_TRUE(lines.contains(QStringLiteral("set \"USERDATA=%1\"").arg(stored)));
  EXPECT_TRUE(lines.contains(QStringLiteral("set \"SRC=%1\\update.exe\"").arg(stored)));
  // No exe_dir was set in the values, and the script must still clear the variable so that one
  // inherited from the environment is not used.
  EXPECT_TRUE(lines.contains(QStringLiteral("set \"EXEDIR=\"")));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // "A B" occurs in the test path, so it marks the lines into which a path was written.
    const bool holds_path = lines[i].contains("A B");
    if (holds_path) {
      EXPECT_LT(i, delayed) << lines[i].toStdString();
      EXPECT_TRUE(lines[i].startsWith("set \"") && lines[i].endsWith('"')) << lines[i].toStdString();
      // Two quotes are the opening and closing ones of the set line; a third would come from the
      // value and end it early.
      EXPECT_EQ(lines[i].count('"'), 2) << lines[i].toStdString();
    }
  }
  // After the switch values are only read through delayed expansion.
  for (qsizetype i = delayed; i < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].contains('%')) << lines[i].toStdString();
  }
  EXPECT_TRUE(script.contains("robocopy \"!FROM!\" \"!TO!\" /E /COPY:DAT /R:3 /W:1 /NP /NFL /NDL /NJH /NJS"));
  EXPECT_TRUE(script.contains("xcopy \"!FROM!\\*\" \"!TO!\" /E /I /Y /H"));
  EXPECT_TRUE(script.contains("if !TRIES! geq 120 goto fail"));
  EXPECT_TRUE(script.contains("echo [apply_update] leaving stage and script for debugging"));
}

TEST_F(UpdateApplyTest, TheSwapPlanPicksTheProgramFile) {
  struct Case {
    const char* name;
    QStringList files;
    QString src;      // relative to the stage root; empty: none found
    QString exe_dir;  // relative to the stage root
  };
  // The cases also fix the order of choice: a program in exe_folder wins over update.exe, and the
  // target's own name wins over another executable. An exe_dir of "." means the stage root itself
  // is the program's folder, while an empty one means that just the single file is swapped.
  const Case cases[] = {
      {"update.exe", {"update.exe"}, "update.exe", ""},
      {"exe folder", {"exe_folder/Orvanta.exe", "update.exe"}, "exe_folder/Orvanta.exe", "exe_folder"},
      {"own name in the stage", {"Orvanta.exe", "other.exe"}, "Orvanta.exe", "."},
      {"any exe", {"setup.EXE"}, "setup.EXE", ""},
      {"wrapped", {"top/update.exe"}, "top/update.exe", ""},
      {"nothing", {"readme.txt"}, "", ""},
  };
  const QString target = in_install("Orvanta.exe");
  write_test_file(target, "old");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    _safe_remove(stage_root());
    for (const QString& f : c.files) write_test_file(in_stage(f), "MZ");
    QString error;
    const auto plan = plan_exe_swap(stage_root(), "1.2.3", target, &error);
    if (c.src.isEmpty()) {
      EXPECT_FALSE(plan);
      EXPECT_EQ(error, STAGED_EXE_NOT_FOUND);
      continue;
    }
    ASSERT_TRUE(plan) << error.toStdString();
    // The plan may hold the system's own separators, so they are turned back into slashes before
    // comparing.
    EXPECT_EQ(QDir::fromNativeSeparators(plan->src), in_stage(c.src));
    EXPECT_EQ(QDir::fromNativeSeparators(plan->exe_dir),
              c.exe_dir.isEmpty() ? QString() : QDir::cleanPath(in_stage(c.exe_dir)));
    // Even when the program lies in a wrapper folder such as top, the plan keeps the whole stage
    // root as its stage.
    EXPECT_EQ(QDir::fromNativeSeparators(plan->stage), stage_root());
    EXPECT_FALSE(QFileInfo::exists(in_install("__update_write_test.tmp")));
  }
}

}  // namespace
}  // namespace orvanta::update
