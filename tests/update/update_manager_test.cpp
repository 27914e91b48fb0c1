/*
 * Tests the manager that runs checks and downloads on a worker thread and reports through signals.
 * Results reach the test through the Qt event loop, so the tests wait on a QSignalSpy instead of
 * reading a return value. The manager holds at most one worker; requests made while it is busy are
 * dropped, and shutdown makes it let go of the worker whether or not that has ended. Finished
 * workers are deleted later through the event loop, which is why most tests finish with
 * flush_deletions.
 */
#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "core/settings_file.h"
#include "support/tls_site.h"
#include "update/update_manager.h"
#include "update/update_thread.h"
#include "update/update_transport.h"
#include "update/update_worker.h"

namespace orvanta::update {
namespace {

using test::TlsSite;

// Deferred deletions of finished workers, so every test ends clean.
void flush_deletions() {
  // Asked for by event type, because processEvents alone does not promise to carry out deferred
  // deletions.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

TEST(UpdateManager, ChecksOnANamedWorkerAndReportsOnTheGuiThread) {
  TlsSite site;
  site.set_updates(Json{{"version", "9.0.0"}});
  UpdateManager manager;
  // The blanks around the address and the token must be trimmed; the server sees the token as
  // "tok".
  manager.set_manifest_url("  " + site.manifest_url() + " ");
  manager.set_user_token(" tok ");
  QStringList statuses;
  std::vector<QThread*> threads;
  // Connected without a receiver object, so the lambda runs directly on whichever thread emits the
  // signal. That is what makes the recorded thread meaningful: a signal emitted from the worker
  // would show up in the comparison below.
  QObject::connect(&manager, &UpdateManager::status, [&](const QString& s) {
    statuses << s;
    threads.push_back(QThread::currentThread());
  });
  QSignalSpy checked(&manager, &UpdateManager::checked);

  manager.check();
  ASSERT_NE(manager.worker(), nullptr);
  EXPECT_EQ(manager.worker()->objectName(), "UpdateThread-check");
  EXPECT_TRUE(manager.is_busy());
  ASSERT_TRUE(checked.wait(10000));
  EXPECT_FALSE(manager.is_busy());
  EXPECT_EQ(manager.worker(), nullptr);
  EXPECT_EQ(statuses, QStringList{"Checking for updates..."});
  EXPECT_EQ(threads, std::vector<QThread*>{QCoreApplication::instance()->thread()});
  const auto info = checked.at(0).at(0).value<UpdateInfo>();
  EXPECT_TRUE(info.available);
  EXPECT_EQ(info.latest_version, "9.0.0");
  EXPECT_EQ(site.sim().requests().at(0).header("X-User-Token"), "tok");
  flush_deletions();
}

TEST(UpdateManager, OneWorkerAtATime) {
  TlsSite site;
  site.set_updates(Json{{"version", "9.0.0"}, {"package_size", 700000}});
  QString error;
  // Run without the manager, so the checked spy below can stay at 0.
  const auto info = run_update_check(site.manifest_url(), QString(), {}, &error);
  ASSERT_TRUE(info) << error.toStdString();

  UpdateManager manager;
  manager.set_manifest_url(site.manifest_url());
  QSignalSpy staged(&manager, &UpdateManager::staged);
  QSignalSpy checked(&manager, &UpdateManager::checked);
  QSignalSpy progress(&manager, &UpdateManager::progress);
  manager.download_and_stage(info);
  UpdateThread* download = manager.worker();
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download->objectName(), "UpdateThread-download");
  manager.check();                    // ignored: the download runs
  manager.download_and_stage(info);   // ignored too
  EXPECT_EQ(manager.worker(), download);
  ASSERT_TRUE(staged.wait(10000));
  EXPECT_EQ(staged.at(0).at(0).toString(), QFileInfo(stage_dir_for("9.0.0")).absoluteFilePath());
  EXPECT_EQ(staged.at(0).at(1).toString(), "9.0.0");
  // 700000 bytes are two chunks of 262144 and a rest of 175712, hence three signals.
  ASSERT_EQ(progress.size(), 3);
  EXPECT_EQ(progress.last().at(0).toLongLong(), 700000);
  // The check requested during the download was dropped, not queued for later.
  EXPECT_EQ(checked.size(), 0);

  // Idle again: the next request starts at once, even from the handler of the last.
  manager.check();
  ASSERT_TRUE(checked.wait(10000));
  flush_deletions();
}

TEST(UpdateManager, AFailureIsOneSignalWithItsText) {
  test::TempHome home;
  UpdateManager manager;  // no address: the configured one, plain http in tests
  QSignalSpy failed(&manager, &UpdateManager::failed);
  QSignalSpy checked(&manager, &UpdateManager::checked);
  manager.check();
  ASSERT_NE(manager.worker(), nullptr);
  EXPECT_EQ(manager.worker()->manifest_url(), get_update_manifest_url());
  ASSERT_TRUE(failed.wait(10000));
  EXPECT_EQ(failed.at(0).at(0).toString(), HTTPS_REQUIRED);
  // Keeps the event loop running for a moment, so that a second, late signal would be counted.
  QTest::qWait(50);
  EXPECT_EQ(failed.size(), 1);
  EXPECT_EQ(checked.size(), 0);

  manager.download_and_stage(std::nullopt);
  ASSERT_TRUE(failed.wait(10000));
  // Index 1, because the spy still holds the first failure. That this one arrives also shows the
  // manager is usable again after a failure.
  EXPECT_EQ(failed.at(1).at(0).toString(), "Missing update info");
  flush_deletions();
}

TEST(UpdateManager, ShutdownLetsAStuckWorkerGoAndItFreesItself) {
  test::TempHome home;
  test::TestCa ca;
  test::ScopedTrustedCa trust(ca);
  // Accepts connections and never answers the TLS greeting.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  // Becomes null when the thread object is deleted, so the test can follow its life without owning
  // it.
  QPointer<UpdateThread> worker;
  {
    // The inner block destroys the manager while the worker is still running, ahead of the wait
    // below.
    UpdateManager manager;
    manager.set_manifest_url(QStringLiteral("https://127.0.0.1:%1/updates/latest.json").arg(silent.serverPort()));
    manager.check();
    worker = manager.worker();
    ASSERT_TRUE(worker);
    // Returns without waiting for the worker, which is still stuck in its connection and goes on
    // without the manager.
    manager.shutdown(-5);  // counts as 0
    EXPECT_FALSE(manager.is_busy());
    EXPECT_EQ(manager.worker(), nullptr);
    EXPECT_TRUE(worker && worker->isRunning());
    manager.shutdown();  // nothing left to stop
  }
  // The manager is gone; the worker ends at its time-out on its own objects.
  QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 15000);
}

TEST(UpdateManager, ShutdownWaitsForAWorkerThatEndsInTime) {
  TlsSite site;
  UpdateManager manager;
  manager.set_manifest_url(site.manifest_url());
  QSignalSpy checked(&manager, &UpdateManager::checked);
  manager.check();
  QPointer<UpdateThread> worker = manager.worker();
  manager.shutdown(6500);
  EXPECT_EQ(manager.worker(), nullptr);
  // The worker has ended, but its object still exists: the deletion is queued until
  // flush_deletions runs it.
  ASSERT_TRUE(worker);
  EXPECT_FALSE(worker->isRunning());
  flush_deletions();
  EXPECT_TRUE(worker.isNull());
  // Gives a result that was already queued the chance to arrive, so the zero below means
  // something.
  QTest::qWait(20);
  EXPECT_EQ(checked.size(), 0);  // a result after the shutdown is not published
}

}  // namespace
}  // namespace orvanta::update
