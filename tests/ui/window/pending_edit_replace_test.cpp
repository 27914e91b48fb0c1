// The Pendings dock's edit when a new stop changes the volume the risk calls
// for: the order is replaced (a new order of the re-sized volume, then the
// old one cancelled), and a failed cancel of the old order takes the new one
// back.

#include <QDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "trading/pending_order_state.h"
#include "ui/trading/pending_edit_dialog.h"
#include "ui/trading/pending_orders_panel.h"
#include "ui/window/chart_actions_fixture.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "widgets/modal_runner.h"

namespace orvanta::test {
namespace {

// Drives an edit the way a user does: place_tracked puts an order in the book and a matching
// record in the window, book_row finds its dock row, and edit_stop answers the dialog. The tests
// then compare the requests, the book and the stored record.
class PendingEditReplaceTest : public ChartActionsTest {
 protected:
  void SetUp() override {
    ChartActionsTest::SetUp();
    // 50 is what the tracked order already risks: 30 pips x 10 x 0.1 lots is 30, so a new size
    // reflects this setting and not the old volume.
    store_->set_state(QStringLiteral("money_management.settings.v1"),
                      QStringLiteral(R"({"risk_mode": "fixed", "risk": {"fixed": {"value": 50, "boost": 0}}})"));
  }
  // Gives an empty key when no account is known, so callers get a plain string in either case.
  QString account_key() { return accounts()._get_trade_monitor_account_key().value_or(QString()); }
  // A tracked Magic buy limit of 0.1 lots, 30 pips of stop.
  std::int64_t place_tracked(const char* tag) {
    // The order's comment carries the client tag, which ties the broker's order to the record
    // stored under the same tag.
    const QString comment = QStringLiteral("Orvanta-magic orvanta-nexo:%1").arg(QString::fromLatin1(tag));
    const std::int64_t ticket = place_order("buy_limit", 0.1, 0.0020, 0.0030, std::nullopt, comment);
    // The price and stop of the record are read back from the book rather than worked out again,
    // so both sides start with identical figures.
    const Json placed = order(ticket);
    trading()._pending_order_states[tag] =
        Json{{"client_tag", tag},      {"chart_id", 1},         {"symbol", "EURUSD"},
             {"side", "buy"},          {"volume", 0.1},         {"order_kind", "buy_limit"},
             {"trade_type", "limit"},  {"price", placed["price_open"]},
             {"sl", placed["sl"]},     {"tp", nullptr},         {"state", "placed"},
             {"order_ticket", ticket}, {"account_key", account_key().toStdString()},
             {"comment", comment.toStdString()}};
    // The dock's rows are built from the monitor's list of live orders. It is filled by hand here
    // so that the new order can be found without waiting for a poll.
    monitor()._live_pending_orders = orders();
    return ticket;
  }
  Json book_row(std::int64_t ticket) {
    // The rows merge the book with the tracked records, so the edit starts from the same data the
    // dock would show. A ticket that is not found gives null.
    const Json rows =
        _pending_order_book_rows(monitor()._live_pending_orders, trading()._pending_order_states, account_key());
    for (const Json& row : rows) {
      if (_pending_order_row_ticket(row) == ticket) return row;
    }
    return Json();
  }
  // Saves the dialog with a new stop.
  void edit_stop(const Json& row, double sl) {
    // The runner answers the modal dialog in place of a user and has to stay in scope until the
    // call below returns. A dialog of another kind is rejected, so an unexpected prompt does not
    // count as a confirmation.
    ScopedModalRunner runner([sl](QDialog& dialog) {
      auto* d = qobject_cast<PendingEditDialog*>(&dialog);
      if (d == nullptr) return static_cast<int>(QDialog::Rejected);
      // Five decimals keep the whole price; the default precision of QString::number would cut it
      // to six significant digits.
      d->sl_edit()->setText(QString::number(sl, 'f', 5));
      return static_cast<int>(QDialog::Accepted);
    });
    window()._safe_call(QStringLiteral("_request_pending_order_edit_from_panel"), {pending_row_variant(row)});
  }
};

TEST_F(PendingEditReplaceTest, ANewStopThatResizesTheOrderReplacesIt) {
  const std::int64_t old_ticket = place_tracked("tag-r");
  const double price = order(old_ticket)["price_open"].get<double>();
  // The placement has already sent one order.create, so the count is taken before the edit.
  const size_t created = requests("order.create").size();
  // Half the stop distance: twice the risk per lot, so about 0.33 lots for 50.
  edit_stop(book_row(old_ticket), price - 0.0015);

  const std::vector<Json> creates = requests("order.create");
  ASSERT_EQ(creates.size(), created + 1);
  const Json& create = creates.back();
  EXPECT_EQ(create["order_type"], "buy_limit");
  // 50 / (15 pips x 10) = 0.333. The tolerance of 0.015 leaves room for the volume step and small
  // costs.
  EXPECT_NEAR(create["volume"].get<double>(), 0.33, 0.015);
  EXPECT_NEAR(create["sl"].get<double>(), price - 0.0015, 1e-9);
  EXPECT_NEAR(create["price"].get<double>(), price, 1e-9);
  // back() on an empty list is undefined, so an absent cancel has to stop the test first.
  ASSERT_FALSE(requests("order.cancel").empty());
  EXPECT_EQ(requests("order.cancel").back()["order"], old_ticket);
  EXPECT_TRUE(requests("order.modify").empty()) << "a replacement, not a modify";

  EXPECT_TRUE(order(old_ticket).is_null());
  const Json book = orders();
  ASSERT_EQ(book.size(), 1u);
  const std::int64_t new_ticket = book[0]["ticket"].get<std::int64_t>();
  EXPECT_NE(new_ticket, old_ticket);
  // The stored record must carry the new ticket, volume and stop together; with the old ticket,
  // the next edit would go to a cancelled order.
  const Json& stored = trading()._pending_order_states["tag-r"];
  EXPECT_EQ(stored["order_ticket"], new_ticket);
  EXPECT_NEAR(stored["broker_volume"].get<double>(), create["volume"].get<double>(), 1e-9);
  EXPECT_NEAR(stored["sl"].get<double>(), price - 0.0015, 1e-9);
  ASSERT_TRUE(last_status());
  EXPECT_EQ(last_status()->text, QStringLiteral("Pending order updated (ticket=%1).").arg(new_ticket));
  // The edit also asks for a poll at once, so the dock does not keep showing the cancelled ticket
  // until the next regular one.
  EXPECT_TRUE(forced_poll_asked());
}

TEST_F(PendingEditReplaceTest, AFailedCancelOfTheOldOrderTakesTheNewOneBack) {
  const std::int64_t old_ticket = place_tracked("tag-f");
  // A copy, not a reference: it has to keep the state from before the edit for the comparison at
  // the end.
  const Json before = trading()._pending_order_states["tag-f"];
  const double price = order(old_ticket)["price_open"].get<double>();
  // The old order's cancel fails once; the new order's cancel goes through.
  knob("command_fail", Json{{"order.cancel", Json::array({"trade context busy"})}});
  // The stop is the same as in the successful case, so the edit again needs a replacement and
  // reaches the cancel step.
  edit_stop(book_row(old_ticket), price - 0.0015);

  const std::vector<Json> cancels = requests("order.cancel");
  // One attempt uses up the single scripted failure on the old order, so the second cancel, aimed
  // at the new order, succeeds.
  ASSERT_EQ(cancels.size(), 2u);
  EXPECT_EQ(cancels[0]["order"], old_ticket);
  EXPECT_NE(cancels[1]["order"], old_ticket) << "the new order is cancelled again";
  const Json book = orders();
  ASSERT_EQ(book.size(), 1u);
  // The surviving order is the one the record still names. Had the new order been left as well,
  // the risk would be carried twice.
  EXPECT_EQ(book[0]["ticket"], old_ticket);
  ASSERT_TRUE(last_status());
  EXPECT_EQ(last_status()->text,
            QStringLiteral("Pending order modify failed (ticket=%1): old pending order cancel failed after replacement "
                           "create: trade context busy")
                .arg(old_ticket));
  EXPECT_EQ(last_status()->timeout_ms, 12000);
  // The record is written only after the whole replacement has succeeded, so the wanted stop and
  // the new ticket leave no trace in it.
  EXPECT_EQ(trading()._pending_order_states["tag-f"], before) << "nothing stored";
}

}  // namespace
}  // namespace orvanta::test
