// The Accounts dock's "Manage ... accounts..." rows, clicked in a shown
// window: the dialog opens on the section of the row, and on the selected
// account only when that account belongs to the section.

#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "support/qt_printers.h"
#include "ui/trading/trade_accounts_dialog.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/modal_runner.h"

namespace orvanta::test {
namespace {

// Fills both account caches, the remote one from the simulator and the demo one with account 77,
// so that each section has an account to select.
class ManagerSectionTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Json remote;
    sim_.run([&](sim::SimServer& s) { remote = sim::sim_remote_accounts(s); });
    ASSERT_GT(store_->replace_remote_accounts_cache(remote), 0);
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
  }
  void TearDown() override {
    WindowTradeAccounts& a = window().trade_accounts();
    // Gives a running connect worker up to 20 s to end before the window is destroyed. The result
    // is dropped on purpose, so a timeout still goes on to the teardown.
    static_cast<void>(QTest::qWaitFor([&] { return !a._mt5_connect_worker; }, 20000));
    destroy_window();
    MainWindowTest::TearDown();
  }
  // The dock and its body are made on demand, so both are asked for before the refresh that lists
  // the accounts stored in SetUp.
  QTreeWidget* tree() {
    WindowTradeAccounts& a = window().trade_accounts();
    if (!a._trade_accounts_dock) a._build_trade_accounts_dock();
    a._make_trade_accounts_dock_body();
    a._refresh_trade_accounts_menu(false);
    return a._trade_accounts_dock_list;
  }
  static void click_row(QTreeWidget* t, const QString& text) {
    const QList<QTreeWidgetItem*> found = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    // A failed ASSERT leaves only this helper, not the calling test; there the count of dialog
    // runs then stops it.
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    t->scrollToItem(found.front());
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, t->visualItemRect(found.front()).center());
  }

  sim::SimServerThread sim_;
};

TEST_F(ManagerSectionTest, TheDialogOpensOnTheRowsSection) {
  struct Case {
    const char* name;
    const char* selected;
    const char* row;
    int tab;  // 0 demo, 1 remote
  };
  // The first two cases tell the rules apart: a dialog that followed the selected account would
  // open on tab 1 in the first, where 0 is wanted.
  const Case cases[] = {
      {"demo row, remote account selected", "orvanta:remote:1", "Manage demo accounts...", 0},
      {"remote row, demo account selected", "orvanta:demo:77", "Manage remote accounts...", 1},
      {"demo row, demo account selected", "orvanta:demo:77", "Manage demo accounts...", 0},
      {"remote row, remote account selected", "orvanta:remote:1", "Manage remote accounts...", 1},
  };
  MainWindow& win = shown_window(1400, 900);
  QTreeWidget* t = tree();
  ASSERT_NE(t, nullptr);
  win.docks()._show_dock(win.trade_accounts()._trade_accounts_dock);
  ASSERT_TRUE(t->isVisible());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win.trade_accounts()._select_trade_account_by_key(QString::fromLatin1(c.selected));
    // No tab has index -1, so a dialog that never ran cannot pass for the demo section.
    int opened_on = -1;
    int runs = 0;
    {
      // Has to be in place before the click, because the dialog runs while the click is handled.
      // The cast to a reference throws if another kind of dialog opens.
      const ScopedModalRunner runner([&](QDialog& dialog) {
        ++runs;
        auto& d = dynamic_cast<TradeAccountsDialog&>(dialog);
        opened_on = d.tabs->currentIndex();
        return static_cast<int>(QDialog::Rejected);
      });
      click_row(t, QString::fromLatin1(c.row));
    }
    // Exactly one dialog for each click.
    ASSERT_EQ(runs, 1);
    EXPECT_EQ(opened_on, c.tab);
    EXPECT_EQ(win.trade_accounts()._get_selected_trade_account_state(), QString::fromLatin1(c.selected))
        << "opening the manager selects nothing";
  }
}

}  // namespace
}  // namespace orvanta::test
