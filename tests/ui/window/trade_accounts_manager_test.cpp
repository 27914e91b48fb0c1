/*
 * Opens the accounts manager and the tools report through the window's named operations, with a
 * simulated site behind them. In each test a modal runner takes the user's place: it presses the
 * dialog's buttons and waits for its workers. What the dialog leaves behind is then checked in the
 * store, the window title or the report file.
 */
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "core/general_settings.h"
#include "sim/sim_server_thread.h"
#include "sim/site_auth.h"
#include "support/fake_url_opener.h"
#include "support/qt_printers.h"
#include "ui/trading/trade_accounts_dialog.h"
#include "ui/trading/trade_tools_report.h"
#include "ui/trading/trade_tools_report_dialog.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/modal_runner.h"

namespace orvanta::test {
namespace {

// A window whose site and trading proxy are orvanta-sim, with the token stored.
class TradeAccountsManagerTest : public MainWindowTest {
 protected:
  TradeAccountsManagerTest() : override_(config::SITE_BASE_OVERRIDE_ENV, sim_.base_url().toUtf8()) {}
  void SetUp() override {
    MainWindowTest::SetUp();
    QString token;
    // The token comes from the simulator itself, so the site accepts it; it is stored before a
    // test body first uses the window.
    sim_.run([&](sim::SimServer& s) { token = sim::accepted_desktop_token(s); });
    set_desktop_token(*store_, token);
  }
  void TearDown() override {
    WindowTradeAccounts& a = window().trade_accounts();
    QTest::qWaitFor([&] { return !a._mt5_connect_worker; }, 20000);
    destroy_window();
    MainWindowTest::TearDown();
  }

  // Members are built in the order declared, so the server must stand before override_, which
  // needs its base URL. They go in reverse, the override before the server.
  sim::SimServerThread sim_;
  ScopedEnv override_;
  FakeUrlOpener urls_;
};

TEST_F(TradeAccountsManagerTest, RefreshTestAndSelectConnectsTheWindow) {
  bool ran = false;
  ScopedModalRunner runner([&](QDialog& dialog) {
    auto& d = dynamic_cast<TradeAccountsDialog&>(dialog);
    ran = true;
    // The spy is connected before the event loop runs again, so the refresh cannot signal unseen.
    // After 20 s without a signal the dialog is rejected and the checks on the store fail.
    QSignalSpy changed(&d, &TradeAccountsDialog::accounts_changed);
    if (!changed.wait(20000)) return static_cast<int>(QDialog::Rejected);
    // The refresh may still have workers after its signal; the account test starts once they are
    // done.
    QTest::qWaitFor([&] { return !d.has_running_workers(); }, 20000);
    d.remote_test_button->click();
    // click() does nothing on a disabled button, so the test waits for the account test to enable
    // it.
    QTest::qWaitFor([&] { return d.remote_select_button->isEnabled(); }, 20000);
    d.remote_select_button->click();
    return d.result();
  });
  window()._safe_call(QStringLiteral("_open_trade_accounts_manager"), {QStringLiteral("remote")});
  // Catches an operation that opened no dialog at all.
  ASSERT_TRUE(ran);
  EXPECT_EQ(store_->get_state(QStringLiteral("trade_accounts.selected"), QString()), QStringLiteral("orvanta:remote:1"));
  EXPECT_EQ(store_->list_remote_accounts_cache(50).size(), 2u);
  // Connecting goes on after the dialog has closed, so the title is polled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window().windowTitle().endsWith(QStringLiteral("-> Connected")); }, 20000))
      << window().windowTitle().toStdString();
  // The dialog is gone once its workers are done.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window().findChildren<TradeAccountsDialog*>().isEmpty(); }, 20000));
}

TEST_F(TradeAccountsManagerTest, TheReportOperationWritesTheContextGiven) {
  window();
  ScopedModalRunner runner([&](QDialog& dialog) {
    auto& d = dynamic_cast<TradeToolsReportDialog&>(dialog);
    QSignalSpy finished(&d, &QDialog::finished);
    d.collect_button->click();
    // Runs the event loop until the dialog ends itself. A timeout is not checked here; the missing
    // file shows it below.
    finished.wait(20000);
    return d.result();
  });
  window()._safe_call(QStringLiteral("_open_trade_tools_report"),
                      {QStringLiteral(R"({"selected_trade_account": {"key": "orvanta:remote:7", "account_no": ""}})")});
  // The file name ends in the account key with its colons turned into underscores. The empty
  // account_no does not matter to it.
  const QStringList files =
      QDir(TRADE_REPORT_DIR()).entryList({QStringLiteral("*_orvanta_remote_7.json")}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const Json report =
      json_parse(QString::fromUtf8(read_test_file(QDir(TRADE_REPORT_DIR()).filePath(files.at(0))))).value();
  EXPECT_EQ(report["db"]["path"], config::db_file().toStdString());
  EXPECT_EQ(report["db"]["exists"], true);
  EXPECT_EQ(report["context"]["selected_trade_account"]["key"], "orvanta:remote:7");
  EXPECT_EQ(urls_.opened().size(), 1);
}

}  // namespace
}  // namespace orvanta::test
