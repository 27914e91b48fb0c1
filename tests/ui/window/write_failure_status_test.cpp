// The lasting write-failure notice on the window's status bar: one line that
// names every kind of write failing now, shown until the writes succeed.

#include <unistd.h>

#include <functional>
#include <thread>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/settings_file.h"
#include "core/write_failure_monitor.h"
#include "support/file_access_checks.h"
#include "support/qt_printers.h"
#include "storage/candle_store.h"
#include "support/temp_home.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_menus.h"
#include "widgets/theme_toggle.h"

namespace orvanta::test {
namespace {

class WriteFailureStatusTest : public MainWindowTest {
 protected:
  void SetUp() override {
    WriteFailureMonitor::instance().reset_for_tests();
    MainWindowTest::SetUp();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    WriteFailureMonitor::instance().reset_for_tests();
  }

  QLabel* notice(MainWindow& w) const {
    return w.statusBar()->findChild<QLabel*>(QStringLiteral("statusWriteFailure"));
  }
  // The notice's text while it is on show, else empty.
  QString shown_notice(MainWindow& w) const {
    QLabel* label = notice(w);
    return label != nullptr && label->isVisible() ? label->text() : QString();
  }
  // Waits for the queued refresh a writer thread's report asks for.
  bool wait_for_notice(MainWindow& w, const QString& text) const {
    return QTest::qWaitFor([&] { return shown_notice(w) == text; }, 5000);
  }
};

void set_folder_writable(const QString& folder, bool writable) {
  const auto mode = writable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                             : QFile::ReadOwner | QFile::ExeOwner;
  ASSERT_TRUE(QFile::setPermissions(folder, mode));
}

// A read-only data folder, met through the theme switch, which writes the
// settings file: the notice appears, outlasts every toast and status message
// (at most 10 s) while writes keep failing, and goes once a write succeeds.
TEST_F(WriteFailureStatusTest, AReadOnlyDataFolderLeavesOneNoticeUntilAWriteSucceeds) {
  // Root writes whatever the mode bits say: the checks are put back for this
  // thread, where the switch writes.
  ScopedFileAccessChecks checks;
  if (::geteuid() == 0 && !checks.active()) {
    GTEST_SKIP() << "running as root without the right to drop CAP_DAC_OVERRIDE: a read-only folder takes writes";
  }
  MainWindow& w = shown_window();
  ThemeToggle* toggle = w.menus()._theme_switch;
  ASSERT_NE(toggle, nullptr);
  ASSERT_NE(notice(w), nullptr);
  EXPECT_EQ(shown_notice(w), QString());

  const QString folder = home_.data_dir();
  set_folder_writable(folder, false);
  struct FolderBack {
    QString folder;
    ~FolderBack() { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
  } back{folder};

  const QString expected = QStringLiteral("Cannot write the settings file: the data folder is read-only");
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_EQ(w._theme, QStringLiteral("light"));
  ASSERT_TRUE(wait_for_notice(w, expected)) << shown_notice(w).toStdString();
  EXPECT_EQ(notice(w)->toolTip(), expected);

  // Failing again keeps the one notice as it is.
  QTest::mouseClick(toggle, Qt::LeftButton);
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_EQ(w._theme, QStringLiteral("light"));
  EXPECT_EQ(shown_notice(w), expected);

  // A passing status message (turned into a toast and cleared) leaves it.
  w.statusBar()->showMessage(QStringLiteral("Layout saved"), 2000);
  run_deferred_steps();
  EXPECT_EQ(shown_notice(w), expected);
  QTest::qWait(10'500);
  EXPECT_EQ(shown_notice(w), expected);

  set_folder_writable(folder, true);
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_EQ(w._theme, QStringLiteral("dark"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown_notice(w).isEmpty(); }, 5000)) << shown_notice(w).toStdString();
  EXPECT_EQ(get_theme_mode(), QStringLiteral("dark"));
  EXPECT_TRUE(WriteFailureMonitor::instance().failing_kinds().isEmpty());
}

// The writers report from their own threads; the one notice names every
// failing kind, those of one reason together, and drops each kind once its
// write succeeds.
TEST_F(WriteFailureStatusTest, TheNoticeNamesEveryFailingKindUntilEachSucceeds) {
  MainWindow& w = shown_window();
  WriteFailureMonitor& monitor = WriteFailureMonitor::instance();
  const QString store = QStringLiteral("the data store");
  const QString cache = QStringLiteral("the chart cache");
  const QString settings = QStringLiteral("the settings");
  const QString read_only = QStringLiteral("the data folder is read-only");
  auto on_writer_thread = [](const std::function<void()>& report) {
    std::thread writer(report);
    writer.join();
  };
  struct Step {
    const char* name;
    std::function<void()> report;
    const char* notice;
  };
  const Step steps[] = {
      {"the settings", [&] { monitor.failed(settings, read_only); },
       "Cannot write the settings: the data folder is read-only"},
      {"the store, for the same reason",
       [&] {
         monitor.failed(store, read_only);
         monitor.failed(store, read_only);
       },
       "Cannot write the settings and the data store: the data folder is read-only"},
      {"the cache, for another reason", [&] { monitor.failed(cache, QStringLiteral("disk full")); },
       "Cannot write the settings and the data store: the data folder is read-only; the chart cache: disk full"},
      {"the cache's reason changes", [&] { monitor.failed(cache, read_only); },
       "Cannot write the settings, the data store and the chart cache: the data folder is read-only"},
      {"the store succeeds", [&] { monitor.succeeded(store); },
       "Cannot write the settings and the chart cache: the data folder is read-only"},
      {"a kind that never failed succeeds", [&] { monitor.succeeded(QStringLiteral("the drawing templates")); },
       "Cannot write the settings and the chart cache: the data folder is read-only"},
      {"the settings succeed", [&] { monitor.succeeded(settings); },
       "Cannot write the chart cache: the data folder is read-only"},
      {"the cache succeeds", [&] { monitor.succeeded(cache); }, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    on_writer_thread(step.report);
    const QString expected = QString::fromLatin1(step.notice);
    EXPECT_TRUE(wait_for_notice(w, expected)) << shown_notice(w).toStdString();
    run_deferred_steps();
    EXPECT_EQ(shown_notice(w), expected);
    EXPECT_EQ(monitor.notice_text(), expected);
  }
}

// Start-up writes to the store before the window exists; a failure then
// reached stderr only. Here the store opens on a file that takes no writes,
// as after a copy from a read-only medium: the window names it once built.
TEST_F(WriteFailureStatusTest, AStoreFailingBeforeTheWindowIsNamedOnceTheWindowIsBuilt) {
  ScopedFileAccessChecks checks;
  if (::geteuid() == 0 && !checks.active()) {
    GTEST_SKIP() << "running as root without the right to drop CAP_DAC_OVERRIDE: a read-only file takes writes";
  }
  const QString path = QDir(home_.data_dir()).filePath(QStringLiteral("orvanta_cache.sqlite"));
  store_->close();
  store_.reset();
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
  struct FileBack {
    QString path;
    ~FileBack() { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); }
  } back{path};
  store_ = std::make_unique<CandleStore>(path);
  // A write of start-up's kind, as the boot guard makes it.
  try {
    store_->set_state(QStringLiteral("boot_guard"), QStringLiteral("1"));
  } catch (...) {
    // The monitor hears of it either way.
  }
  ASSERT_EQ(WriteFailureMonitor::instance().failing_kinds(), QStringList{"the settings"});

  // Named by the constructor itself, before any queued report is delivered.
  MainWindow& w = window();
  ASSERT_NE(notice(w), nullptr);
  EXPECT_FALSE(notice(w)->isHidden());
  EXPECT_TRUE(notice(w)->text().startsWith(QLatin1String("Cannot write the settings"))) << notice(w)->text().toStdString();
  shown_window();
  EXPECT_TRUE(shown_notice(w).startsWith(QLatin1String("Cannot write the settings"))) << shown_notice(w).toStdString();
  EXPECT_TRUE(shown_notice(w).endsWith(QLatin1String(": the file is read-only"))) << shown_notice(w).toStdString();
}

}  // namespace
}  // namespace orvanta::test
