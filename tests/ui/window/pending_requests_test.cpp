// Requests about placed pending orders against orvanta-sim's trading proxy:
// the cancel from a chart line or the Pendings dock, the dock's edit and
// delete, and the chart's SET that places nothing.

#include <QDialog>
#include <QLineEdit>
#include <QTest>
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

// The tests call the window's request handlers directly and then compare what the user was told
// (statuses), what the proxy received (requests) and what the window kept (records and the cached
// live list). A request that ends in the wrong one of these is the usual way this code breaks.
class PendingRequestsTest : public ChartActionsTest {
 protected:
  // A missing key becomes an empty string, so record() and book_row() still agree on the account
  // when none is selected.
  QString account_key() { return accounts()._get_trade_monitor_account_key().value_or(QString()); }
  // Ticket 0 means a record that has no broker ticket yet. The function only builds the value; the
  // caller stores it under the same tag. The price is a fixed 1.05 and has no tie to the real
  // order of that ticket, so a test that compares prices must overwrite it.
  Json record(const char* tag, std::int64_t ticket, const char* symbol = "EURUSD") {
    return Json{{"client_tag", tag},       {"chart_id", 1},        {"symbol", symbol},
                {"side", "buy"},           {"volume", 0.1},        {"order_kind", "buy_limit"},
                {"price", 1.05},           {"state", "placed"},    {"order_ticket", ticket},
                {"account_key", account_key().toStdString()},      {"comment", "Orvanta-magic"}};
  }
  // A reference to the window's own map, so assigning an empty object through it wipes the records
  // the window works with.
  Json& states() { return trading()._pending_order_states; }
  bool has_state(const char* tag) { return states().contains(tag); }
  // The Pendings dock's row of a ticket.
  Json book_row(std::int64_t ticket) {
    // Rows are built from both the cached live list and the records, so a test fills
    // _live_pending_orders and states() before it asks for a row. A ticket in neither gives a null
    // Json, which callers should rule out before using the row.
    const Json rows = _pending_order_book_rows(monitor()._live_pending_orders, states(), account_key());
    for (const Json& row : rows) {
      if (_pending_order_row_ticket(row) == ticket) return row;
    }
    return Json();
  }
  // Reads the monitor's cached list and not the proxy's book. That shows whether the window itself
  // dropped the row, without a new poll having to bring a fresh list.
  bool live_order_listed(std::int64_t ticket) {
    for (const Json& row : monitor()._live_pending_orders) {
      if (_pending_order_row_ticket(row) == ticket) return true;
    }
    return false;
  }
};

// ---- Cancel ----------------------------------------------------------------

TEST_F(PendingRequestsTest, AnOrderWithoutATicketIsForgottenLocally) {
  states()["draft-1"] = record("draft-1", 0);
  // The tag has blanks around it and the symbol is in lower case, yet the record "draft-1" must be
  // found. Ticket 0 leaves the handler with the tag alone to go by.
  window()._safe_call(QStringLiteral("_on_pending_order_cancel_requested"),
                      {0, QStringLiteral(" draft-1 "), QVariant::fromValue<qint64>(0), QStringLiteral("eurusd")});
  ASSERT_TRUE(last_status());
  EXPECT_EQ(last_status()->text, QStringLiteral("Pending-order draft canceled. [chart]"));
  EXPECT_EQ(last_status()->timeout_ms, 6000);
  EXPECT_FALSE(has_state("draft-1"));
  // With no ticket, the book is searched for an order that carries the tag before the record is
  // given up. Nothing matches here, so the record is dropped and no order.cancel goes out.
  EXPECT_EQ(requests("orders.pending").size(), 1u) << "the book was asked once";
  EXPECT_TRUE(requests("order.cancel").empty());
}

TEST_F(PendingRequestsTest, ATicketFoundByTheTagIsKeptAndCancelled) {
  // The tag at the end of the order's comment is the only link between this order and the record
  // below, whose ticket is 0. The cancel has to learn the ticket from the book through it.
  const std::int64_t ticket = place_order("buy_limit", 0.1, 0.0020, std::nullopt, std::nullopt,
                                          QStringLiteral("Orvanta-magic orvanta-nexo:tag-5"));
  states()["tag-5"] = record("tag-5", 0);
  trading()._request_pending_order_cancel(QStringLiteral("tag-5"), 0, QStringLiteral("EURUSD"));
  // These checks come before the wait because the finished cancel removes the record. At this
  // point the ticket found in the book is already written into it, and the status names that
  // ticket while the cancel is still under way.
  ASSERT_TRUE(has_state("tag-5"));
  EXPECT_EQ(states()["tag-5"]["order_ticket"], ticket);
  EXPECT_EQ(last_status()->text, QStringLiteral("Canceling pending order (ticket=%1)...").arg(ticket));
  EXPECT_EQ(last_status()->timeout_ms, 5000);
  ASSERT_TRUE(wait_status(QStringLiteral("Pending order canceled (ticket=%1).").arg(ticket)));
  EXPECT_TRUE(order(ticket).is_null());
  EXPECT_FALSE(has_state("tag-5"));
}

TEST_F(PendingRequestsTest, ADoneCancelDropsTheOrdersRecordsAndBookRow) {
  // Both cases run through the same expectations. In the second the proxy answers with an error,
  // but its text contains "not found" in some mix of cases, so the order is taken as gone and the
  // user sees the normal success status.
  struct Case {
    const char* name;
    Json fail;
  } cases[] = {{"cancelled", Json()}, {"\"Not Found\" counts as done", Json("Order Not Found on server")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t ticket = place_order("buy_limit", 0.1, 0.0020, std::nullopt, std::nullopt);
    // Records "d" and "e" survive a case by design, so the map is emptied before the next one.
    // Each pass also places an order of its own.
    states() = Json::object();
    states()["a"] = record("a", ticket);
    states()["b"] = record("b", ticket);         // another record of the same order
    states()["c"] = record("c", 0);              // ticketless, same symbol
    states()["d"] = record("d", 0, "GBPUSD");    // ticketless, another symbol
    states()["e"] = record("e", ticket + 1000);  // another order
    monitor()._live_pending_orders = orders();
    ASSERT_TRUE(live_order_listed(ticket));
    // The first case sets an empty object, so the cancel goes through; the second makes
    // order.cancel fail with the given text.
    knob("command_fail", c.fail.is_null() ? Json::object() : Json{{"order.cancel", c.fail}});
    // Forgets earlier follow-ups, so the sync burst checked below can only come from this cancel.
    clear_followups();
    // No symbol is passed, which forces the request to take it from record "a". The tag names only
    // "a"; that "b" goes too must come from the shared ticket.
    trading()._request_pending_order_cancel(QStringLiteral("a"), ticket, std::nullopt, QStringLiteral("panel"));
    const std::optional<Status> done = wait_status(QStringLiteral("Pending order canceled (ticket=%1).").arg(ticket));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->timeout_ms, 7000);
    EXPECT_EQ(requests("order.cancel").back()["order"], ticket);
    EXPECT_EQ(requests("order.cancel").back()["symbol"], "EURUSD") << "the record's symbol";
    // "a" and "b" go because they hold the cancelled ticket. "c" has no ticket but shares the
    // symbol EURUSD, so it goes as well, while "d" stays for its other symbol and "e" for its
    // other ticket.
    EXPECT_FALSE(has_state("a"));
    EXPECT_FALSE(has_state("b"));
    EXPECT_FALSE(has_state("c"));
    EXPECT_TRUE(has_state("d"));
    EXPECT_TRUE(has_state("e"));
    EXPECT_FALSE(live_order_listed(ticket));
    EXPECT_TRUE(forced_poll_asked());
    EXPECT_TRUE(has_followup(2200)) << "a sync burst";
    // Starts the next case with no statuses left from this one.
    statuses_->clear();
  }
}

TEST_F(PendingRequestsTest, ARefusedCancelKeepsEverything) {
  const std::int64_t ticket = place_order("sell_limit", 0.1, 0.0020, std::nullopt, std::nullopt);
  states()["a"] = record("a", ticket);
  monitor()._live_pending_orders = orders();
  // This text does not say "not found", so it counts as a real refusal. The order still exists,
  // and the record and the cached row must stay so that it remains visible and can be cancelled
  // again.
  knob("command_fail", Json{{"order.cancel", "trade context busy"}});
  trading()._request_pending_order_cancel(QStringLiteral("a"), ticket, QStringLiteral("EURUSD"));
  // Only the start of the text is waited for; the ticket and the proxy's reason are compared in
  // full below.
  const std::optional<Status> failed = wait_status(QStringLiteral("Pending-order cancel failed"));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, QStringLiteral("Pending-order cancel failed (ticket=%1): trade context busy").arg(ticket));
  EXPECT_EQ(failed->timeout_ms, 9000);
  EXPECT_TRUE(has_state("a"));
  EXPECT_TRUE(live_order_listed(ticket));
  EXPECT_FALSE(order(ticket).is_null());

  // The second attempt must stop before anything is sent. The request count further down therefore
  // stays at 1, which is the refused cancel from above.
  disconnect_window();
  trading()._request_pending_order_cancel(QStringLiteral("a"), ticket, QStringLiteral("EURUSD"));
  EXPECT_EQ(last_status()->text, QStringLiteral("Cannot cancel pending order: not connected to a Trade Account."));
  EXPECT_EQ(last_status()->timeout_ms, 8000);
  EXPECT_EQ(requests("order.cancel").size(), 1u);
}

// ---- SET -------------------------------------------------------------------

TEST_F(PendingRequestsTest, SetFromAChartPlacesNothing) {
  // A price of 0 is ignored without a word. Only a positive price, as in the next call, earns the
  // message that the chart controls are disabled.
  window()._safe_call(QStringLiteral("_on_pending_order_set_requested"), {0, QStringLiteral("draft-1"), 0.0});
  EXPECT_TRUE(statuses().empty());
  window()._safe_call(QStringLiteral("_on_pending_order_set_requested"), {0, QStringLiteral("draft-1"), 1.1});
  ASSERT_TRUE(last_status());
  EXPECT_EQ(last_status()->text, QStringLiteral("Chart SET controls for pending orders are disabled. Use the Magic "
                                                "tool to place pending orders."));
  EXPECT_EQ(last_status()->timeout_ms, 12000);
  EXPECT_TRUE(requests("order.create").empty());
}

// ---- Edit ------------------------------------------------------------------

class PendingEditTest : public PendingRequestsTest {
 protected:
  // Answers the edit dialog with these texts (null: keep the field).
  void answer(std::optional<QString> entry, std::optional<QString> sl, std::optional<QString> tp, bool save = true) {
    // Assigning over the old runner without this reset would build the new one first. The old
    // one's destructor would then put back the earlier handler on top of it, and the new answer
    // would never be used.
    runner_.reset();  // the old one restores what it replaced
    // The texts are captured by copy because the runner outlives this call. The counter goes up
    // before the type check, so dialogs_ counts any modal dialog, and one that is not the edit
    // dialog is rejected.
    runner_ = std::make_unique<ScopedModalRunner>([=, this](QDialog& dialog) {
      ++dialogs_;
      auto* d = qobject_cast<PendingEditDialog*>(&dialog);
      if (d == nullptr) return static_cast<int>(QDialog::Rejected);
      // A null option leaves the field as the dialog filled it, while an empty or blank text is
      // really typed in. The tests rely on that difference to tell "unchanged" from "cleared".
      if (entry) d->entry_edit()->setText(*entry);
      if (sl) d->sl_edit()->setText(*sl);
      if (tp) d->tp_edit()->setText(*tp);
      return static_cast<int>(save ? QDialog::Accepted : QDialog::Rejected);
    });
  }
  // The dialog runs inside this call, so answer() has to be set up first. The tests read the
  // modify request and its status right after it returns, without a wait.
  void edit(const Json& row) {
    window()._safe_call(QStringLiteral("_request_pending_order_edit_from_panel"), {pending_row_variant(row)});
  }
  // Five decimals, so a price typed into the dialog parses back to the price the test expects.
  static QString text(double v) { return QString::number(v, 'f', 5); }

  std::unique_ptr<ScopedModalRunner> runner_;
  int dialogs_ = 0;
};

TEST_F(PendingEditTest, AnEditSendsOneModifyWithTheFieldsAsSaved) {
  // A move of 0 means the field is not touched at all. Each case changes one field, so the other
  // two show whether untouched values are carried over into the request.
  struct Case {
    const char* name;
    bool tracked;     // a record of this terminal stands behind the order
    double move_entry;
    bool clear_sl;
    double move_tp;
  } cases[] = {
      {"stop cleared", false, 0, true, 0},
      {"target only", false, 0, false, 0.0010},
      {"entry moved on a tracked order", true, -0.0005, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order is placed with both a stop and a target, because a modify that left one out could
    // not be noticed on an order that never had it.
    const std::int64_t ticket = place_order("buy_limit", 0.1, 0.0020, 0.0030, 0.0040);
    const Json placed = order(ticket);
    const double price = placed["price_open"].get<double>();
    const double sl = placed["sl"].get<double>();
    const double tp = placed["tp"].get<double>();
    states() = Json::object();
    if (c.tracked) {
      Json rec = record("tag-7", ticket);
      // Chart 2 differs from the 1 that record() sets and from the 0 expected for an untracked
      // order, so the check on chart_id below proves that the tracked record's own value was kept.
      // Price, stop and target are set to the order's real values.
      rec["chart_id"] = 2;
      rec["price"] = price;
      rec["sl"] = sl;
      rec["tp"] = tp;
      states()["tag-7"] = rec;
    }
    monitor()._live_pending_orders = orders();
    const Json row = book_row(ticket);
    ASSERT_FALSE(row.is_null());
    const double new_price = price + c.move_entry;
    const double new_tp = tp + c.move_tp;
    answer(c.move_entry != 0 ? std::optional<QString>(text(new_price)) : std::nullopt,
           c.clear_sl ? std::optional<QString>(QStringLiteral("  ")) : std::nullopt,
           c.move_tp != 0 ? std::optional<QString>(text(new_tp)) : std::nullopt);
    clear_followups();
    // Requests add up over the cases, so each case compares with the count taken just before its
    // own edit.
    const size_t sent_before = requests("order.modify").size();
    const size_t created_before = requests("order.create").size();
    edit(row);

    const std::vector<Json> sent = requests("order.modify");
    ASSERT_EQ(sent.size(), sent_before + 1);
    const Json& req = sent.back();
    EXPECT_EQ(req["order"], ticket);
    EXPECT_EQ(req["symbol"], "EURUSD");
    EXPECT_DOUBLE_EQ(req["price"].get<double>(), new_price);
    if (c.clear_sl) {
      // The type is checked first because get<double>() throws on a null, which would hide the
      // real reason for the failure.
      ASSERT_TRUE(req["sl"].is_number()) << req.dump();
      EXPECT_EQ(req["sl"].get<double>(), 0.0) << "a cleared stop goes as 0";
    } else {
      EXPECT_DOUBLE_EQ(req["sl"].get<double>(), sl);
    }
    EXPECT_DOUBLE_EQ(req["tp"].get<double>(), new_tp);
    EXPECT_EQ(requests("order.create").size(), created_before) << "no replacement";

    const char* tag = c.tracked ? "tag-7" : nullptr;
    // An order without a record is stored under a key made from its ticket: ticket 57 gives
    // "mt5-order-57". A tracked order must keep its tag as the key, or the same order would have
    // two records.
    const std::string key = tag ? tag : "mt5-order-" + std::to_string(ticket);
    ASSERT_TRUE(states().contains(key)) << states().dump();
    const Json& stored = states()[key];
    EXPECT_EQ(stored["order_ticket"], ticket);
    EXPECT_EQ(stored["state"], "placed");
    EXPECT_EQ(stored["book_authoritative"], true);
    EXPECT_DOUBLE_EQ(stored["price"].get<double>(), new_price);
    // The cleared stop has two forms: the request carries 0, while the record holds null for "no
    // stop".
    if (c.clear_sl) EXPECT_TRUE(stored["sl"].is_null());
    else EXPECT_DOUBLE_EQ(stored["sl"].get<double>(), sl);
    EXPECT_DOUBLE_EQ(stored["tp"].get<double>(), new_tp);
    EXPECT_EQ(stored["chart_id"], c.tracked ? 2 : 0);
    EXPECT_EQ(stored["comment"], c.tracked ? "Orvanta-magic" : "Orvanta-classic");
    EXPECT_EQ(stored["account_key"], account_key().toStdString());
    // Both stamps are set at the same moment, so their difference is exactly 1200 ms whatever the
    // clock says.
    const std::int64_t ignore = stored["ignore_until_ms"].get<std::int64_t>() - stored["last_seen_ms"].get<std::int64_t>();
    EXPECT_EQ(ignore, 1200);
    EXPECT_EQ(last_status()->text, QStringLiteral("Pending order updated (ticket=%1).").arg(ticket));
    EXPECT_EQ(last_status()->timeout_ms, 9000);
    EXPECT_TRUE(forced_poll_asked());
    EXPECT_TRUE(has_followup(2200));
  }
}

TEST_F(PendingEditTest, InvalidPricesWarnAndSendNothing) {
  const std::int64_t ticket = place_order("sell_limit", 0.1, 0.0020, 0.0030, std::nullopt);
  monitor()._live_pending_orders = orders();
  const Json row = book_row(ticket);
  // Null means the field is left alone, so each case has one bad value. The entry must be a finite
  // number above 0; "inf" is listed because Qt parses it as a valid double, so a check of the
  // parse alone would let it through. A negative stop is refused too.
  struct Case {
    const char* entry;
    const char* sl;
  } cases[] = {{"", nullptr}, {"0", nullptr}, {"-1", nullptr}, {"abc", nullptr}, {"inf", nullptr}, {nullptr, "-2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry ? c.entry : c.sl);
    const size_t warned = prompt_.count();
    answer(c.entry ? std::optional<QString>(QString::fromLatin1(c.entry)) : std::nullopt,
           c.sl ? std::optional<QString>(QString::fromLatin1(c.sl)) : std::nullopt, std::nullopt);
    edit(row);
    ASSERT_EQ(prompt_.count(), warned + 1);
    EXPECT_EQ(prompt_.last().title, "Pending Orders");
    EXPECT_EQ(prompt_.last().text, "Please enter valid numeric prices. Entry is required, SL/TP are optional.");
  }
  // Checked once after the loop, so a request, status or record from any of the cases would show
  // here.
  EXPECT_TRUE(requests("order.modify").empty());
  EXPECT_TRUE(statuses().empty());
  EXPECT_TRUE(states().empty());
}

TEST_F(PendingEditTest, CancelledRefusedOrUnconnectedEditsStoreNothing) {
  const std::int64_t ticket = place_order("buy_stop", 0.1, -0.0020, 0.0030, 0.0040);
  monitor()._live_pending_orders = orders();
  const Json row = book_row(ticket);
  const Json before = order(ticket);

  // A new entry is typed but the dialog is rejected. The typed text must be dropped: the dialog
  // ran once and no status appeared.
  answer(QStringLiteral("1.2"), std::nullopt, std::nullopt, /*save=*/false);
  edit(row);
  EXPECT_EQ(dialogs_, 1);
  EXPECT_TRUE(statuses().empty());

  // The request does reach the proxy this time and is refused. The record map must still be empty
  // afterwards, so the record may be written only once the modify has succeeded.
  knob("command_fail", Json{{"order.modify", "Invalid price"}});
  answer(text(before["price_open"].get<double>() + 0.0001), std::nullopt, std::nullopt);
  edit(row);
  ASSERT_TRUE(last_status());
  EXPECT_EQ(last_status()->text, QStringLiteral("Pending order modify failed (ticket=%1): Invalid price").arg(ticket));
  EXPECT_EQ(last_status()->timeout_ms, 12000);
  EXPECT_TRUE(states().empty());
  // Lifts the refusal, so the failure in the next step can only come from the lost connection.
  knob("command_fail", Json::object());

  // Without a connection the dialog still opens; Save tells why nothing went.
  disconnect_window();
  dialogs_ = 0;
  answer(text(before["price_open"].get<double>() + 0.0001), std::nullopt, std::nullopt);
  edit(row);
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(last_status()->text, QStringLiteral("Cannot modify pending order: not connected to a Trade Account."));
  EXPECT_EQ(last_status()->timeout_ms, 9000);
  EXPECT_EQ(requests("order.modify").size(), 1u) << "only the refused one";
  EXPECT_EQ(order(ticket)["price_open"], before["price_open"]);

  // Rows without a ticket or a symbol open nothing.
  dialogs_ = 0;
  // Both rows lack something a modify needs: the first has ticket 0, the second a symbol that is
  // empty once trimmed. The request must end before the dialog is built.
  edit(Json{{"ticket", 0}, {"symbol", "EURUSD"}});
  edit(Json{{"ticket", ticket}, {"symbol", " "}});
  EXPECT_EQ(dialogs_, 0);
}

// ---- Delete ----------------------------------------------------------------

TEST_F(PendingRequestsTest, DeleteAsksFirstAndCancelsOnlyOnYes) {
  const std::int64_t ticket = place_order("buy_limit", 0.1, 0.0020, std::nullopt, std::nullopt);
  monitor()._live_pending_orders = orders();
  const Json row = book_row(ticket);
  const auto remove = [&] {
    window()._safe_call(QStringLiteral("_request_pending_order_cancel_from_panel"), {pending_row_variant(row)});
  };
  // None is the answer when the question is closed without a button. It has to count as No, since
  // deleting on a closed prompt would cancel a live order.
  for (const PromptButton answer : {PromptButton::No, PromptButton::None}) {
    prompt_.answer_next(answer);
    remove();
  }
  ASSERT_EQ(prompt_.count(), 2u);
  const PromptRequest asked = prompt_.last();
  EXPECT_EQ(asked.kind, PromptKind::Question);
  EXPECT_EQ(asked.title, "Delete Pending Order");
  EXPECT_EQ(asked.text, QStringLiteral("Delete pending order #%1 on EURUSD?").arg(ticket));
  EXPECT_EQ(asked.buttons, PromptButton::Yes | PromptButton::No);
  // No is the default, so pressing Enter by reflex does not delete the order.
  EXPECT_EQ(asked.default_button, PromptButton::No);
  EXPECT_FALSE(asked.rich_text);
  EXPECT_TRUE(statuses().empty());
  EXPECT_FALSE(order(ticket).is_null());

  prompt_.answer_next(PromptButton::Yes);
  remove();
  EXPECT_EQ(last_status()->text, QStringLiteral("Canceling pending order (ticket=%1)...").arg(ticket));
  ASSERT_TRUE(wait_status(QStringLiteral("Pending order canceled (ticket=%1).").arg(ticket)));
  EXPECT_TRUE(order(ticket).is_null());
  EXPECT_EQ(requests("order.cancel").size(), 1u);

  // Without a ticket nothing is asked.
  window()._safe_call(QStringLiteral("_request_pending_order_cancel_from_panel"),
                      {pending_row_variant(Json{{"symbol", "EURUSD"}})});
  // The three prompts are the No, the None and the Yes from above; the row without a ticket added
  // none.
  EXPECT_EQ(prompt_.count(), 3u);
}

TEST_F(PendingRequestsTest, DeletingAnOrderTheBrokerNoLongerKnowsCompletesIt) {
  // The row names a ticket the book no longer knows and a tracked record
  // without one: the broker's "not found" completes it.
  states()["tag-3"] = record("tag-3", 0);
  prompt_.answer_next(PromptButton::Yes);
  // The ticket 4242 was never placed in this test, and the tag and symbol come untidied. The
  // record "tag-3" holds ticket 0, so matching by ticket alone would leave it behind after the
  // cancel is done.
  window()._safe_call(QStringLiteral("_request_pending_order_cancel_from_panel"),
                      {pending_row_variant(Json{{"ticket", 4242}, {"symbol", "eurusd"}, {"client_tag", " tag-3 "}})});
  ASSERT_TRUE(wait_status(QStringLiteral("Pending order canceled (ticket=4242).")));
  EXPECT_FALSE(has_state("tag-3"));
}

}  // namespace
}  // namespace orvanta::test
