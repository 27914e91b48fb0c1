// The Pendings dock's Edit and Delete buttons, clicked in a shown window:
// on a remote account of orvanta-sim's trading proxy and on a demo account,
// Edit opens the edit dialog with the row's order and Delete asks, then
// cancels. The buttons' texts fit them.

#include <cmath>

#include <QCoreApplication>
#include <QDateTime>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "ui/trading/pending_edit_dialog.h"
#include "ui/trading/pending_orders_panel.h"
#include "ui/window/chart_actions_fixture.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"
#include "widgets/modal_runner.h"

namespace orvanta::test {
namespace {

// Takes out binary rounding noise, so that a computed price has five decimals: 1.1 - 0.002 gives
// 109800 after scaling and rounding, which is 1.098.
double round5(double v) { return std::round(v * 1e5) / 1e5; }

// What the edit dialog showed when a click opened it.
struct SeenDialog {
  // Goes up before the dialog's type is checked, so a wrong dialog counts as a run but leaves the
  // texts empty.
  int runs = 0;
  QString title;
  QString entry;
  QString sl;
};

// Drives the Pendings dock of a shown window.
class PendingsDock {
 public:
  explicit PendingsDock(MainWindow& window) : w_(window) {}

  // Looked up on each call and null until the dock window exists, so nothing here holds a pointer
  // to an old panel.
  PendingOrdersPanel* panel() {
    QDockWidget* dock = w_.chart_trading()._pending_orders_window;
    return dock ? qobject_cast<PendingOrdersPanel*>(dock->widget()) : nullptr;
  }
  // The refresh fills the table from what the window knows at that moment, so a test sets the live
  // orders first.
  void open() {
    w_.chart_trading()._open_pending_orders_window();
    w_.chart_trading()._refresh_pending_orders_window();
  }
  // The row's button, scrolled into view; null when the dock shows no row
  // of that ticket.
  QPushButton* button(std::int64_t ticket, const char* name) {
    // The row is found by the ticket's text in column 0, and its buttons by object name. Callers
    // ask again after each redraw, because a refresh may replace the cell and leave an old pointer
    // dangling.
    QTableWidget* t = panel() ? panel()->table() : nullptr;
    if (t == nullptr) return nullptr;
    for (int r = 0; r < t->rowCount(); ++r) {
      const QTableWidgetItem* id = t->item(r, 0);
      if (id == nullptr || id->text() != QString::number(ticket)) continue;
      QWidget* cell = t->cellWidget(r, PendingOrdersPanel::ACTION_COLUMN);
      if (cell == nullptr) return nullptr;
      // A row outside the visible part of the table could not take a click at the button's centre.
      t->scrollTo(t->model()->index(r, PendingOrdersPanel::ACTION_COLUMN));
      return cell->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    return nullptr;
  }
  // A real click; false when the button is not there to be clicked.
  bool click(std::int64_t ticket, const char* name) {
    QPushButton* b = button(ticket, name);
    // A button in a window that was never shown is not visible, so the tests call shown_window()
    // before clicking.
    if (b == nullptr || !b->isVisible()) return false;
    // Press and release are sent right here, and a dialog or question opened by the click runs
    // before this returns. Its answer must be prepared beforehand.
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    return true;
  }

 private:
  MainWindow& w_;
};

// Answers the edit dialog: records what it showed, then cancels or saves
// with a new take-profit.
ScopedModalRunner edit_dialog_runner(SeenDialog& seen, std::optional<QString> new_tp = std::nullopt) {
  // The caller's SeenDialog is captured by reference and must outlive the runner; the new target
  // is copied. The runner is returned as a temporary, so it is built directly in the caller's
  // variable and takes effect there until the end of that scope.
  return ScopedModalRunner([&seen, new_tp](QDialog& dialog) {
    ++seen.runs;
    auto* d = qobject_cast<PendingEditDialog*>(&dialog);
    if (d == nullptr) return static_cast<int>(QDialog::Rejected);
    seen.title = d->windowTitle();
    seen.entry = d->entry_edit()->text();
    seen.sl = d->sl_edit()->text();
    // Without a new target the dialog is only read and then cancelled, which lets a test check
    // that opening it sends nothing.
    if (!new_tp) return static_cast<int>(QDialog::Rejected);
    d->tp_edit()->setText(*new_tp);
    return static_cast<int>(QDialog::Accepted);
  });
}

QString price_text(double v) { return QString::number(v, 'f', 5); }

// ---- Remote account ----------------------------------------------------------

class PendingsDockRemoteTest : public ChartActionsTest {};

TEST_F(PendingsDockRemoteTest, EditOpensTheDialogAndSavesOneModify) {
  const std::int64_t ticket = place_order("buy_limit", 0.1, 0.0020, 0.0030, std::nullopt);
  ASSERT_GT(ticket, 0);
  const Json placed = order(ticket);
  // The list is put in by hand, so the dock has its row without waiting for a poll.
  monitor()._live_pending_orders = orders();
  shown_window(1600, 900);
  PendingsDock dock(window());
  dock.open();

  SeenDialog seen;
  {
    // The braces end this runner's life before the next one is made, so each click meets the one
    // answer meant for it.
    const ScopedModalRunner cancel = edit_dialog_runner(seen);
    ASSERT_TRUE(dock.click(ticket, "pendingEditBtn"));
  }
  // Checked before the texts, because with no dialog they would be empty and the failures below
  // would mislead.
  ASSERT_EQ(seen.runs, 1) << "Edit opened no dialog";
  EXPECT_EQ(seen.title, QStringLiteral("Edit Pending #%1").arg(ticket));
  EXPECT_NEAR(seen.entry.toDouble(), placed["price_open"].get<double>(), 1e-9);
  EXPECT_NEAR(seen.sl.toDouble(), placed["sl"].get<double>(), 1e-9);
  EXPECT_TRUE(requests("order.modify").empty()) << "a cancelled dialog sends nothing";

  // An entry of 1.098 gives a target of 1.102. It is rounded first because the dialog receives it
  // as text with five decimals, and the order is later compared with this number.
  const double tp = round5(placed["price_open"].get<double>() + 0.0040);
  {
    const ScopedModalRunner save = edit_dialog_runner(seen, price_text(tp));
    ASSERT_TRUE(dock.click(ticket, "pendingEditBtn"));
  }
  // Exactly one request after two dialogs: the cancelled one sent none and the saved one must not
  // send twice.
  ASSERT_EQ(requests("order.modify").size(), 1u);
  EXPECT_EQ(requests("order.modify").back()["order"], ticket);
  EXPECT_NEAR(order(ticket)["tp"].get<double>(), tp, 1e-9);
  EXPECT_TRUE(saw_status_starting(QStringLiteral("Pending order updated (ticket=%1).").arg(ticket)));
}

TEST_F(PendingsDockRemoteTest, DeleteAsksAndCancelsOnlyOnYes) {
  const std::int64_t ticket = place_order("sell_limit", 0.1, 0.0020, std::nullopt, std::nullopt);
  ASSERT_GT(ticket, 0);
  monitor()._live_pending_orders = orders();
  shown_window(1600, 900);
  PendingsDock dock(window());
  dock.open();

  // The No comes first, so the order must still be in the proxy's book and no cancel may have been
  // sent before the Yes below.
  prompt_.answer_next(PromptButton::No);
  ASSERT_TRUE(dock.click(ticket, "pendingDeleteBtn"));
  ASSERT_EQ(prompt_.count(), 1u) << "Delete asked nothing";
  EXPECT_EQ(prompt_.last().title, QStringLiteral("Delete Pending Order"));
  EXPECT_EQ(prompt_.last().text, QStringLiteral("Delete pending order #%1 on EURUSD?").arg(ticket));
  EXPECT_FALSE(order(ticket).is_null());
  EXPECT_TRUE(requests("order.cancel").empty());

  prompt_.answer_next(PromptButton::Yes);
  ASSERT_TRUE(dock.click(ticket, "pendingDeleteBtn"));
  // The cancel finishes some time after the click, so the book is read only once its status has
  // appeared.
  ASSERT_TRUE(wait_status(QStringLiteral("Pending order canceled (ticket=%1).").arg(ticket)));
  EXPECT_TRUE(order(ticket).is_null());
  ASSERT_EQ(requests("order.cancel").size(), 1u);
  EXPECT_EQ(requests("order.cancel").back()["order"], ticket);
}

TEST_F(PendingsDockRemoteTest, TheButtonTextsFitInBothThemes) {
  const std::int64_t ticket = place_order("buy_limit", 0.1, 0.0020, std::nullopt, std::nullopt);
  ASSERT_GT(ticket, 0);
  monitor()._live_pending_orders = orders();
  shown_window(1600, 900);
  PendingsDock dock(window());
  dock.open();
  // The theme changes the buttons' style, and with it the room their texts need, so both are
  // measured. The refresh follows the switch, and the buttons are looked up again after it.
  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "light" : "dark");
    dock.panel()->_apply_pending_orders_theme(light);
    window().chart_trading()._refresh_pending_orders_window();
    QTableWidget* t = dock.panel()->table();
    for (const char* name : {"pendingEditBtn", "pendingDeleteBtn"}) {
      SCOPED_TRACE(name);
      QPushButton* b = dock.button(ticket, name);
      ASSERT_NE(b, nullptr);
      // What the style needs for the text, its padding and its border.
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    }
    // The cell holds both buttons, so the column must also have room for its margins and the gap
    // between them; two buttons that fit one by one do not prove that.
    QWidget* cell = dock.button(ticket, "pendingEditBtn")->parentWidget();
    EXPECT_GE(t->columnWidth(PendingOrdersPanel::ACTION_COLUMN), cell->sizeHint().width());
  }
}

// ---- Demo account ------------------------------------------------------------

class PendingsDockDemoTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // Done before the base SetUp makes its window, so nothing reads orders left by an earlier
    // test.
    demo::_reset_repo_for_testing();
    MainWindowTest::SetUp();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}});
    // Account 77 is the one that the session "demo:77" and the later selection refer to. Without
    // it in the cache there would be nothing to select.
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
    // Integer division cuts the time down to a full minute, then nine minutes are taken off:
    // 1000000030 becomes 1000000020 and then 999999480. The bar therefore lies in the recent past
    // and starts on a minute.
    const std::int64_t bar_time = QDateTime::currentSecsSinceEpoch() / 60 * 60 - 540;
    // Gives the demo account a price for EURUSD, which place_buy_limit() needs to read a bid.
    demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"),
                             Json{{"time", bar_time}, {"close", 1.10000}});
    // Messages are collected as they come, because the bar shows only the latest and a later one
    // could hide the text a test waits for. Empty texts, sent when the bar is cleared, are left
    // out.
    QObject::connect(window().statusBar(), &QStatusBar::messageChanged, window().statusBar(),
                     [this](const QString& m) {
                       if (!m.isEmpty()) messages_ << m;
                     });
  }
  void TearDown() override {
    // The order matters: background work ends first, then the window goes, and only then is the
    // demo repository reset, so no worker or timer of the window meets a repository that is being
    // emptied.
    window().workers()._wait_for_known_background_threads(5000);
    destroy_window();
    MainWindowTest::TearDown();
    demo::_reset_repo_for_testing();
  }
  // A failed call gives an empty array, so it looks the same as an account without orders.
  Json orders() {
    const ProxyCallResult r = demo::demo_pending_orders_list_call(QStringLiteral("demo:77"));
    return r.ok ? r.result : Json::array();
  }
  // A buy limit 20 points under the bid; its ticket.
  std::int64_t place_buy_limit() {
    // With a bid of 1.10000 the entry is 1.09800 and the stop 1.09500. A buy limit must lie below
    // the market, so it stays pending and does not fill at once.
    const double bid = demo::demo_symbol_tick_call("demo:77", "EURUSD").result["bid"].get<double>();
    const ProxyCallResult r = demo::demo_order_create_call(QStringLiteral("demo:77"), QStringLiteral("EURUSD"),
                                                           QStringLiteral("buy_limit"), 0.1, round5(bid - 0.0020),
                                                           round5(bid - 0.0050));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    const Json rows = orders();
    // Returns 0 when the book is empty, which the caller turns into a failure with ASSERT_GT. The
    // last row is taken as the new order, which holds here because the test places just one.
    return rows.empty() ? 0 : rows.back()["ticket"].get<std::int64_t>();
  }
  bool saw(const QString& text) const { return messages_.contains(text); }

  QStringList messages_;
};

TEST_F(PendingsDockDemoTest, EditOpensTheDialogAndDeleteAsksThenCancels) {
  shown_window(1600, 900);
  window().trade_accounts()._select_trade_account_demo(QStringLiteral("77"));  // the live poll runs from here
  // Placed straight in the demo repository, past the window, so the dock can only learn of the
  // order through the poll.
  const std::int64_t ticket = place_buy_limit();
  ASSERT_GT(ticket, 0);
  const Json placed = orders().back();
  PendingsDock dock(window());
  dock.open();
  // The running poll brings the order to the dock; then the dock is held
  // still, so that no redraw replaces a button between press and release.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dock.button(ticket, "pendingEditBtn") != nullptr; }, 10000));
  WindowTradeMonitor& monitor = window().trade_monitor();
  // Stopping the timer prevents new polls but does not end one already running. Hence the wait for
  // the inflight flag below, and after it processEvents() to deliver updates still in the queue.
  monitor._live_trades_poll_timer->stop();
  QTest::qWait(1500);  // the first poll's history follow-ups
  ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor._live_trades_poll_inflight; }, 10000));
  QCoreApplication::processEvents();

  SeenDialog seen;
  {
    const ScopedModalRunner cancel = edit_dialog_runner(seen);
    ASSERT_TRUE(dock.click(ticket, "pendingEditBtn"));
  }
  ASSERT_EQ(seen.runs, 1) << "Edit opened no dialog";
  EXPECT_EQ(seen.title, QStringLiteral("Edit Pending #%1").arg(ticket));
  EXPECT_NEAR(seen.entry.toDouble(), placed["price_open"].get<double>(), 1e-9);

  prompt_.answer_next(PromptButton::No);
  ASSERT_TRUE(dock.click(ticket, "pendingDeleteBtn"));
  ASSERT_EQ(prompt_.count(), 1u) << "Delete asked nothing";
  EXPECT_EQ(prompt_.last().text, QStringLiteral("Delete pending order #%1 on EURUSD?").arg(ticket));
  // After the No the order must still be in the demo book.
  EXPECT_EQ(orders().size(), 1u);

  prompt_.answer_next(PromptButton::Yes);
  ASSERT_TRUE(dock.click(ticket, "pendingDeleteBtn"));
  // The cancel's result arrives through the event loop, which qWaitFor keeps running. If it fails,
  // all the messages seen so far are printed, so the real outcome can be read from the log.
  ASSERT_TRUE(QTest::qWaitFor([&] { return saw(QStringLiteral("Pending order canceled (ticket=%1).").arg(ticket)); },
                              10000))
      << messages_.join(" | ").toStdString();
  EXPECT_TRUE(orders().empty());
}

}  // namespace
}  // namespace orvanta::test
