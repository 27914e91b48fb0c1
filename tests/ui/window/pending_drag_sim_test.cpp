// Drags of a placed order's stop and target against orvanta-sim's trading
// proxy: the token discipline of the delayed send, re-sizing, modify or
// replacement, scripted failures and the revert, on a hand-driven clock.

#include <cmath>

#include <QStatusBar>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "sim/trading_proxy.h"
#include "support/qt_printers.h"
#include "trading/proxy/proxy_client.h"
#include "ui/window/pending_drag_fixture.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/sim_login_fixture.h"

namespace orvanta::test {
namespace {

constexpr char KEY[] = "trade-account:orvanta:remote:7";
const QString TAG = QStringLiteral("magic_00000000aa");

// Rounds to five decimals, the digits of the test records: 1.084237 becomes 1.08424. The book and
// the record then start from the same price.
double round5(double v) { return std::round(v * 1e5) / 1e5; }

// Runs the window against a simulated proxy on its own thread. Each test places a buy limit with
// place, moves its lines with drag, lets the delayed send run with fire_shots, and then compares
// three views: the requests the proxy got, its book, and the window's record. The server's state
// is reached only inside sim_->run.
class PendingDragSimTest : public PendingDragTest {
 protected:
  void SetUp() override {
    PendingDragTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    const SimLogin login = sim_remote_login(*sim_);
    ASSERT_TRUE(login.error.isEmpty()) << login.error.toStdString();
    port_ = login.port;
    session_ = login.session;
    connect_window();
    // The entry lies 0.01, or 100 pips, under the current ask, which is where a buy limit belongs.
    // The drags here move the stop and target by at most 50 pips, so they stay below the market.
    const ProxyCallResult q = _proxy_symbol_tick_blocking_static("127.0.0.1", port_, session_, "EURUSD");
    ASSERT_TRUE(q.ok) << q.error.toStdString();
    entry_ = round5(q.result["ask"].get<double>() - 0.01);
  }
  void TearDown() override {
    // The window is dropped while the server it is connected to still runs. The base TearDown
    // calls destroy_window again, so that call has to bear being repeated.
    destroy_window();
    sim_.reset();
    PendingDragTest::TearDown();
  }

  void connect_window() {
    WindowTradeAccounts& a = window().trade_accounts();
    a._mt5_proxy_host = QStringLiteral("127.0.0.1");
    a._mt5_proxy_port = port_;
    a._mt5_proxy_session = session_;
  }
  // Sets one entry of the proxy's scripted behaviour and replaces its old value whole, so an empty
  // object for command_fail ends all scripted failures. Under a command's name it takes one error
  // text or a list that is used up attempt by attempt.
  void knob(const char* name, const Json& value) {
    sim_->run([&](sim::SimServer& s) { s.state()["trading_proxy"][name] = value; });
  }
  // The requests of one command the proxy received, oldest first.
  std::vector<Json> sent(const char* cmd) {
    std::vector<Json> out;
    sim_->run([&](sim::SimServer& s) {
      // The log is never emptied here, so it also holds the requests of place. Tests therefore
      // count from a number taken beforehand or allow for the one order.create of the placement.
      // Lines that do not parse are skipped.
      for (const Json& l : s.state()["trading_proxy"]["lines"]) {
        const std::optional<Json> req = json_parse(QString::fromStdString(l.get<std::string>()));
        if (req && req->value("cmd", std::string()) == cmd) out.push_back(*req);
      }
    });
    return out;
  }
  Json book() { return _proxy_pending_orders_list_blocking_static("127.0.0.1", port_, session_).result; }
  // A buy limit in the book and its Magic record.
  std::int64_t place(double sl, double volume) {
    // The order goes through the real command, so the ticket is the proxy's own. A second call
    // overwrites the record under the same tag, but the earlier order stays in the book. Failures
    // use EXPECT because ASSERT cannot be used in a function that returns a value.
    const ProxyCallResult r = _proxy_order_create_blocking_static("127.0.0.1", port_, session_, "EURUSD", "buy_limit",
                                                                  volume, entry_, sl, std::nullopt, "Orvanta-magic");
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    const std::int64_t ticket = r.result.value("order", std::int64_t{0});
    trading()._pending_order_states[TAG.toStdString()] =
        magic_record(TAG, ticket, entry_, sl, volume, QString::fromLatin1(KEY));
    return ticket;
  }
  // A live reference, so tests can change the record in place. An unknown tag would create a null
  // entry.
  Json& rec() { return trading()._pending_order_states[TAG.toStdString()]; }
  void drag(std::optional<double> sl, std::optional<double> tp) {
    // The order line always sits at entry_, so the price never changes through a drag. A level
    // that is not given has no line in the payload at all.
    std::vector<Json> shapes{line(TAG, "order", entry_)};
    if (sl) shapes.push_back(line(TAG, "sl", *sl));
    if (tp) shapes.push_back(line(TAG, "tp", *tp));
    trading()._process_pending_order_drawings_payload(1, QStringLiteral("EURUSD"), payload(shapes),
                                                      QString::fromLatin1(KEY));
  }

  std::unique_ptr<sim::SimServerThread> sim_;
  int port_ = 0;
  QString session_;
  double entry_ = 0;
};

TEST_F(PendingDragSimTest, TwoStopDragsSendOnceWithTheLaterValueAndAFailureRestoresTheFirstDragsStart) {
  const std::int64_t ticket = place(entry_ - 0.002, 0.2);  // 20 pips: 0.2 lots for 40
  drag(entry_ - 0.004, std::nullopt);                      // 40 pips: 0.1 lots
  ASSERT_EQ(shots_.size(), 1u);
  // The send is delayed by 280 ms, which lets a following drag overtake it. Until then the record
  // only shows the wanted values under a hold of 7000 ms.
  EXPECT_EQ(shots_[0].first, 280);
  EXPECT_NEAR(rec()["volume"].get<double>(), 0.1, 1e-9);
  EXPECT_EQ(rec()["drag_token"], 1);
  EXPECT_EQ(rec()["drag_hold_until_ms"], now_ + 7000);
  now_ += 100;
  drag(entry_ - 0.005, std::nullopt);  // 50 pips: 0.08 lots
  // The first timer is not cancelled; both stay armed. The token in the record has moved on to 2,
  // so the flush armed with token 1 finds itself outdated and sends nothing.
  ASSERT_EQ(shots_.size(), 2u);
  EXPECT_EQ(rec()["drag_token"], 2);
  EXPECT_NEAR(rec()["volume"].get<double>(), 0.08, 1e-9);
  EXPECT_NEAR(rec()["drag_prev_sl"].get<double>(), entry_ - 0.002, 1e-12) << "the first drag's start";
  EXPECT_NEAR(rec()["drag_prev_volume"].get<double>(), 0.1, 1e-9) << "the first drag's sized volume";

  // 0.08 lots is far more than a quarter step from the 0.2 in the book, so this drag has to
  // replace the order. A replacement begins with order.create, and that is the request made to
  // fail.
  knob("command_fail", Json{{"order.create", "market closed"}});
  const std::size_t creates = sent("order.create").size();
  fire_shots();
  const std::vector<Json> out = sent("order.create");
  ASSERT_EQ(out.size(), creates + 1) << "one send for both drags";
  EXPECT_TRUE(sent("order.modify").empty());
  // The old order is cancelled only after the new one exists. A failed create therefore leaves the
  // old order in the book with its first stop and ticket.
  EXPECT_TRUE(sent("order.cancel").empty());
  EXPECT_NEAR(out.back()["sl"].get<double>(), entry_ - 0.005, 1e-12);
  EXPECT_NEAR(out.back()["volume"].get<double>(), 0.08, 1e-9);
  EXPECT_NEAR(out.back()["price"].get<double>(), entry_, 1e-12);

  EXPECT_NEAR(rec()["sl"].get<double>(), entry_ - 0.002, 1e-12);
  EXPECT_NEAR(rec()["price"].get<double>(), entry_, 1e-12);
  EXPECT_NEAR(rec()["volume"].get<double>(), 0.1, 1e-9);
  EXPECT_EQ(rec()["order_ticket"], ticket);
  EXPECT_FALSE(rec().contains("drag_token"));
  EXPECT_FALSE(rec().contains("drag_change_sl"));
  // For 800 ms after the failure, payloads of this order are ignored, so lines still drawn at the
  // refused level do not queue the same change again.
  EXPECT_EQ(rec()["ignore_until_ms"], now_ + 800);
  EXPECT_TRUE(messages_.contains("Pending order modify failed: market closed")) << messages_.join(" | ").toStdString();
  const Json b = book();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(b[0]["sl"].get<double>(), entry_ - 0.002, 1e-9);
}

TEST_F(PendingDragSimTest, TargetOnlyDragModifiesWithANullStopAndNoResize) {
  const std::int64_t ticket = place(entry_ - 0.002, 0.2);
  // The stop line is sent at the level it already has, so only the target differs from the record
  // and only the target is marked as changed.
  drag(entry_ - 0.002, entry_ + 0.004);
  EXPECT_NEAR(rec()["volume"].get<double>(), 0.2, 1e-9);
  EXPECT_EQ(rec()["drag_change_sl"], false);
  fire_shots();
  // Re-sizing would ask the proxy for the symbol's costs. A target has no part in the risk, so no
  // such request may appear.
  EXPECT_TRUE(sent("symbol.costs").empty()) << "no re-size";
  EXPECT_TRUE(sent("order.cancel").empty());
  const std::vector<Json> mods = sent("order.modify");
  ASSERT_EQ(mods.size(), 1u);
  EXPECT_EQ(mods[0]["order"], ticket);
  // Null stands for a level the drag did not touch. The book check at the end shows that the proxy
  // keeps its stop in that case.
  EXPECT_TRUE(mods[0]["sl"].is_null());
  EXPECT_NEAR(mods[0]["tp"].get<double>(), entry_ + 0.004, 1e-12);
  EXPECT_NEAR(mods[0]["price"].get<double>(), entry_, 1e-12);

  EXPECT_EQ(rec()["drag_dirty"], false);
  EXPECT_EQ(rec()["drag_inflight"], false);
  // The drag state outlives a successful send: the hold is renewed for 5000 ms so that an older
  // poll of the book cannot pull the line back. Payloads are ignored for a shorter 300 ms.
  EXPECT_EQ(rec()["drag_hold_until_ms"], now_ + 5000);
  EXPECT_EQ(rec()["ignore_until_ms"], now_ + 300);
  EXPECT_NEAR(rec()["tp"].get<double>(), entry_ + 0.004, 1e-12);
  EXPECT_NEAR(rec()["sl"].get<double>(), entry_ - 0.002, 1e-12);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
  const Json b = book();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(b[0]["tp"].get<double>(), entry_ + 0.004, 1e-9);
  EXPECT_NEAR(b[0]["sl"].get<double>(), entry_ - 0.002, 1e-9) << "a null stop is left as it is";
}

TEST_F(PendingDragSimTest, AStopAboveABuysEntryKeepsTheVolumeAndIsStillSent) {
  place(entry_ - 0.002, 0.2);
  // With the stop 10 pips above a buy's entry there is no loss to size for. The volume stays 0.2,
  // equal to broker_volume, and so the change goes out as a modify.
  drag(entry_ + 0.001, std::nullopt);
  EXPECT_NEAR(rec()["volume"].get<double>(), 0.2, 1e-9);
  fire_shots();
  const std::vector<Json> mods = sent("order.modify");
  ASSERT_EQ(mods.size(), 1u);
  EXPECT_NEAR(mods[0]["sl"].get<double>(), entry_ + 0.001, 1e-12);
  EXPECT_EQ(sent("order.create").size(), 1u) << "only the placement";
}

TEST_F(PendingDragSimTest, AStopChangeReplacesOnlyWhenTheVolumeMovesMoreThanAQuarterStep) {
  // The book reports 0.102 lots; the new stop sizes 0.1: within a quarter
  // step, so the order is modified and keeps the book's volume on record.
  const std::int64_t ticket = place(entry_ - 0.002, 0.2);
  // The choice between modify and replace compares the new size with broker_volume, not with the
  // record's earlier volume. Here |0.1 - 0.102| = 0.002 is below 0.0025, while a comparison with
  // 0.2 would have replaced the order.
  rec()["broker_volume"] = 0.102;
  drag(entry_ - 0.002, std::nullopt);
  EXPECT_TRUE(shots_.empty()) << "an unchanged stop queues nothing";
  drag(entry_ - 0.004, std::nullopt);
  fire_shots();
  ASSERT_EQ(sent("order.modify").size(), 1u);
  EXPECT_NEAR(sent("order.modify")[0]["sl"].get<double>(), entry_ - 0.004, 1e-12);
  EXPECT_TRUE(sent("order.modify")[0]["tp"].is_null());
  EXPECT_EQ(sent("order.create").size(), 1u) << "only the placement";
  EXPECT_NEAR(rec()["volume"].get<double>(), 0.1, 1e-9);
  EXPECT_NEAR(rec()["broker_volume"].get<double>(), 0.102, 1e-12);
  EXPECT_EQ(rec()["order_ticket"], ticket);

  // A farther stop sizes 0.08 lots: the order is replaced.
  now_ += 1000;
  // The clock had to move first: the modify set an ignore time of 300 ms, and a payload within it
  // would queue nothing. 50 pips size 40 / 500 = 0.08, which is 0.022 from the book's 0.102.
  drag(entry_ - 0.005, std::nullopt);
  fire_shots();
  const std::vector<Json> creates = sent("order.create");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates.back()["order_type"], "buy_limit");
  EXPECT_EQ(creates.back()["comment"], "Orvanta-magic");
  EXPECT_NEAR(creates.back()["volume"].get<double>(), 0.08, 1e-9);
  EXPECT_NEAR(creates.back()["sl"].get<double>(), entry_ - 0.005, 1e-12);
  const std::vector<Json> cancels = sent("order.cancel");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0]["order"], ticket);
  const Json b = book();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NE(b[0]["ticket"], ticket);
  // The record must follow the new ticket, or the next drag would address an order that no longer
  // exists.
  EXPECT_EQ(rec()["order_ticket"], b[0]["ticket"]);
  EXPECT_NEAR(rec()["broker_volume"].get<double>(), 0.08, 1e-9);
  EXPECT_NEAR(b[0]["volume_current"].get<double>(), 0.08, 1e-9);
}

TEST_F(PendingDragSimTest, ReplacementOutcomesOfTheOldOrdersCancel) {
  struct Case {
    const char* name;
    // The first entry meets the cancel of the old order, the second the cancel of the new one.
    // When the list is used up, cancels succeed.
    Json cancel_fail;  // the scripted failures of order.cancel, in order
    bool ok;
    const char* error;  // %1: the new ticket
    // "Not found" leaves two orders because only the reply is scripted: the old order was in fact
    // still in the simulated book.
    int orders_left;
  };
  const Case cases[] = {
      {"cancel done", Json::array(), true, "", 1},
      {"not found counts as done", Json::array({"Order NOT FOUND"}), true, "", 2},
      {"other error cancels the new order", Json::array({"trade context busy"}), false,
       "old pending order cancel failed after replacement create: trade context busy", 1},
      {"the new order's cancel fails too", Json::array({"trade context busy", "no connection"}), false,
       "old pending order cancel failed after replacement create: trade context busy (replacement order %1 is "
       "still open: no connection)",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases may leave one or two orders behind. They are cancelled before this case's
    // failures are set, since those would otherwise be spent here.
    for (const Json& o : book()) {
      _proxy_pending_order_cancel_blocking_static("127.0.0.1", port_, session_, o["ticket"].get<std::int64_t>());
    }
    const std::int64_t old_ticket = place(entry_ - 0.002, 0.2);
    Json record = rec();
    // The volume is changed on a copy to the 40-pip size. The call takes the new order's volume
    // from the record it is given.
    record["volume"] = 0.1;
    knob("command_fail", Json{{"order.cancel", c.cancel_fail}});
    const ProxyCallResult r = trading()._pending_order_replace_with_volume(
        "127.0.0.1", port_, session_, record, old_ticket, "EURUSD", entry_, Json(entry_ - 0.004), Json());
    knob("command_fail", Json::object());
    const std::int64_t new_ticket = r.result.value("_replacement_order", std::int64_t{0});
    EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
    const Json b = book();
    EXPECT_EQ(static_cast<int>(b.size()), c.orders_left) << b.dump();
    if (c.ok) {
      EXPECT_EQ(r.result["_replaced_order"], old_ticket);
      EXPECT_GT(new_ticket, old_ticket);
      EXPECT_EQ(r.result["order"], new_ticket);
    } else {
      std::int64_t newest = 0;
      // A failed result need not name the new order, so its ticket is read from the book: tickets
      // rise, which makes the replacement the highest one.
      for (const Json& o : b) newest = std::max(newest, o["ticket"].get<std::int64_t>());
      // Only the last text has a place for the ticket. Calling arg on a text without a marker
      // would make Qt print a warning.
      const QString expected = QString::fromLatin1(c.error).contains("%1") ? QString::fromLatin1(c.error).arg(newest)
                                                                           : QString::fromLatin1(c.error);
      EXPECT_EQ(r.error, expected);
      bool old_kept = false;
      for (const Json& o : b) old_kept = old_kept || o["ticket"] == old_ticket;
      EXPECT_TRUE(old_kept);
    }
  }

  // Nothing is sent for a record without a volume or a kind.
  const std::size_t creates = sent("order.create").size();
  // The record left by the last case is complete, so each broken copy below fails for its one
  // missing figure alone.
  Json broken = rec();
  broken["order_kind"] = "";
  EXPECT_EQ(
      trading()
          ._pending_order_replace_with_volume("127.0.0.1", port_, session_, broken, 1, "EURUSD", entry_, Json(), Json())
          .error,
      "replacement volume/type is invalid");
  broken = rec();
  broken["volume"] = 0;
  EXPECT_FALSE(
      trading()
          ._pending_order_replace_with_volume("127.0.0.1", port_, session_, broken, 1, "EURUSD", entry_, Json(), Json())
          .ok);
  EXPECT_EQ(sent("order.create").size(), creates);

  // A create without a ticket fails; the book keeps what the broker made.
  knob("next_reply", R"({"ok": true, "data": {"result": {"retcode": 10008}}})");
  // The scripted reply says ok but carries no order number. Without a ticket the new order could
  // not be tracked or cancelled, so the call has to report a failure even though the command
  // succeeded.
  const ProxyCallResult blind = trading()._pending_order_replace_with_volume("127.0.0.1", port_, session_, rec(), 1,
                                                                             "EURUSD", entry_, Json(), Json());
  EXPECT_FALSE(blind.ok);
  EXPECT_EQ(blind.error, "replacement order ticket was not returned");
}

TEST_F(PendingDragSimTest, WithoutAConnectionTheChangeStaysQueuedSilently) {
  place(entry_ - 0.002, 0.2);
  drag(entry_ - 0.003, std::nullopt);
  ASSERT_EQ(shots_.size(), 1u);
  // The session is dropped after the drag is queued but before its timer runs, so the flush itself
  // has to notice that there is no connection.
  window().trade_accounts()._mt5_proxy_session.reset();
  fire_shots();
  // The change stays marked as dirty and not in flight, which lets a later flush with the same
  // token still send it.
  EXPECT_EQ(rec()["drag_dirty"], true);
  EXPECT_EQ(rec()["drag_inflight"], false);
  EXPECT_EQ(sent("order.create").size(), 1u) << "only the placement";
  EXPECT_TRUE(messages_.isEmpty());

  // The registered flush is the one the timer calls by name.
  connect_window();
  // The arguments are the order's tag and the record's current token. An older token would be
  // treated as a flush that a newer drag has overtaken.
  window()._safe_call(QStringLiteral("_flush_pending_order_drag_modify"),
                      {TAG, QVariant::fromValue<qlonglong>(rec()["drag_token"].get<std::int64_t>())});
  // 40 / (30 x 10) = 0.133, brought down to the 0.01 step.
  EXPECT_EQ(sent("order.create").size(), 2u) << "30 pips size 0.13 lots: a replacement";
  EXPECT_EQ(rec()["drag_dirty"], false);
  EXPECT_NEAR(rec()["broker_volume"].get<double>(), 0.13, 1e-9);
}

TEST_F(PendingDragSimTest, PayloadsDuringTheIgnoreTimeQueueNothing) {
  place(entry_ - 0.002, 0.2);
  rec()["ignore_until_ms"] = now_ + 1200;
  drag(entry_ - 0.003, std::nullopt);
  EXPECT_TRUE(shots_.empty());
  EXPECT_NEAR(rec()["sl"].get<double>(), entry_ - 0.002, 1e-12);
  // One millisecond past the end of the ignore time, the same payload is taken up.
  now_ += 1201;
  drag(entry_ - 0.003, std::nullopt);
  EXPECT_EQ(shots_.size(), 1u);
}

TEST_F(PendingDragSimTest, PercentRiskFallsBackToTheRecordsTargetWhenTheAccountFails) {
  store_->set_state(QStringLiteral("money_management.settings.v1"),
                    QStringLiteral(R"({"risk_mode": "percent", "risk": {"percent": {"value": 1}}})"));
  Json record = magic_record(TAG, 5, 1.1, 1.098, 0.2, QString::fromLatin1(KEY));
  // Differs from the record's risk_value of 40 so that the result shows which was used: 0.1 lots
  // means 20, while 40 would give 0.2.
  record["risk_target"] = 20.0;
  knob("command_fail", Json{{"account.info", "account unavailable"}});
  Json sized = trading()._pending_order_recalculate_volume_for_sl(record, Json(1.098));
  EXPECT_NEAR(sized["volume"].get<double>(), 0.1, 1e-9);  // 20 / (20 pips x 10)
  EXPECT_EQ(sized["risk_mode"], "percent");
  // risk_value still says 40 here, yet the volume stays: in percent mode that field is not taken
  // as an amount of money.
  record.erase("risk_target");
  sized = trading()._pending_order_recalculate_volume_for_sl(record, Json(1.098));
  EXPECT_EQ(sized, record) << "no target: the volume stays";

  knob("command_fail", Json::object());
  const Json info = _proxy_account_info_blocking_static("127.0.0.1", port_, session_).result;
  const double equity = info.value("equity", 0.0);
  ASSERT_GT(equity, 0);
  // With the account readable, one percent of its equity becomes the new target, even though the
  // record has none of its own.
  sized = trading()._pending_order_recalculate_volume_for_sl(record, Json(1.098));
  EXPECT_NEAR(sized["risk_target"].get<double>(), equity / 100, 1e-6);
}

}  // namespace
}  // namespace orvanta::test
