// Position actions of the window against orvanta-sim's trading proxy:
// removing a stop or target, the full close on its worker, the local hints,
// the partial-close limits, and a dragged stop reaching the broker.

#include <algorithm>
#include <functional>

#include <QDateTime>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "ui/history/trade_level_trace_recorder.h"
#include "ui/window/window_trade_history.h"
#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "sim/trading_proxy.h"
#include "trading/demo/demo_facade.h"
#include "trading/proxy/proxy_client.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"
#include "widgets/safe_dispatch.h"
#include "ui/window/sim_login_fixture.h"

namespace orvanta::test {
namespace {

// Connects a main window to a simulated trading proxy and gives the tests three views of one
// action: the broker's rows through positions() and row_of(), the commands received through
// requests(), and the window's own state through monitor() and status(). The window's own rows in
// _live_trades_positions are filled by hand where a test needs them.
class PositionActionsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    // The login supplies the port and session that connect_window() later hands to the window and
    // that the helpers use for their own calls.
    const SimLogin login = sim_remote_login(*sim_);
    ASSERT_TRUE(login.error.isEmpty()) << login.error.toStdString();
    port_ = login.port;
    session_ = login.session;
    accounts()._set_selected_trade_account_state(QStringLiteral("orvanta:remote:7"));
    connect_window();
    // The monitor's follow-up polls are kept, not run; the probe tells
    // whether one of them also refreshes the history.
    window().trade_monitor()._single_shot = [this](int ms, std::function<void()> fn) {
      // Each delay is stored with its callback, so a test can check which follow-up was armed and
      // run it without waiting.
      shots.emplace_back(ms, std::move(fn));
    };
    window().trade_monitor()._live_trades_probe = [this](const QString& event) { events.push_back(event); };
  }
  // Workers may still be talking to the simulator, so they get up to 5 seconds to finish before it
  // is destroyed; the base teardown comes last.
  void TearDown() override {
    window().workers()._wait_for_known_background_threads(5000);
    sim_.reset();
    MainWindowTest::TearDown();
  }

  // Host, port and session are written straight into the account object, which skips the window's
  // own connect steps. Clearing the session alone is enough to count as disconnected, as a later
  // test shows.
  void connect_window() {
    accounts()._mt5_proxy_host = QStringLiteral("127.0.0.1");
    accounts()._mt5_proxy_port = port_;
    accounts()._mt5_proxy_session = session_;
  }
  WindowTradeAccounts& accounts() { return window().trade_accounts(); }
  WindowTradeMonitor& monitor() { return window().trade_monitor(); }
  QString status() { return window().statusBar()->currentMessage(); }

  // Opens 0.1 lots of EURUSD at market and returns the ticket, or 0 when the broker lists no
  // position. Offsets are distances from the ask: at 1.1000 a buy with 0.0050 for both gets a stop
  // of 1.0950 and a target of 1.1050, and a sell gets them the other way round. A missing offset
  // leaves that level unset.
  std::int64_t open(const char* side, std::optional<double> sl_offset, std::optional<double> tp_offset) {
    const ProxyCallResult q = accounts()._proxy_symbol_tick_blocking("127.0.0.1", port_, session_, "EURUSD");
    EXPECT_TRUE(q.ok) << q.error.toStdString();
    // The fallback of 1.1 applies when the tick has no "ask" field.
    const double price = q.result.value("ask", 1.1);
    const bool buy = QLatin1String(side) == QLatin1String("buy");
    std::optional<double> sl, tp;
    if (sl_offset) sl = buy ? price - *sl_offset : price + *sl_offset;
    if (tp_offset) tp = buy ? price + *tp_offset : price - *tp_offset;
    const ProxyCallResult r = accounts()._proxy_order_create_blocking("127.0.0.1", port_, session_, "EURUSD",
                                                                      QString::fromLatin1(side), 0.1, std::nullopt, sl, tp);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    const Json rows = positions();
    // The new position is taken to be the last row, which matters because some tests leave earlier
    // positions open.
    return rows.empty() ? 0 : rows.back()["ticket"].get<std::int64_t>();
  }
  // A failed call gives an empty array, so callers cannot tell it from an account without
  // positions.
  Json positions() {
    const ProxyCallResult r = accounts()._proxy_positions_list_blocking("127.0.0.1", port_, session_);
    return r.ok ? r.result : Json::array();
  }
  // Asks the broker again on each call, so rows fetched before and after an action can be
  // compared. An unknown ticket gives a null Json.
  Json row_of(std::int64_t ticket) {
    for (const Json& row : positions()) {
      if (row["ticket"] == ticket) return row;
    }
    return Json();
  }
  // The sim's requests of one command, parsed.
  std::vector<Json> requests(const char* cmd) {
    // The log grows for the whole test: a count covers all earlier steps too, and the newest
    // request is at the back. Lines that do not parse or carry another command are skipped.
    std::vector<Json> out;
    sim_->run([&](sim::SimServer& s) {
      for (const Json& line : s.state()["trading_proxy"]["lines"]) {
        const std::optional<Json> req = json_parse(QString::fromStdString(line.get<std::string>()));
        if (req && req->value("cmd", std::string()) == cmd) out.push_back(*req);
      }
    });
    return out;
  }
  // Replaces the whole value under that name, so passing an empty object for "command_fail" clears
  // the failures set before.
  void knob(const char* name, const Json& value) {
    sim_->run([&](sim::SimServer& s) { s.state()["trading_proxy"][name] = value; });
  }
  // The wait keeps the event loop running, which lets the worker's result reach the window. It
  // returns false if the ticket is still in flight after 10 seconds.
  bool wait_close_done(std::int64_t ticket) {
    return QTest::qWaitFor([&] { return !monitor()._close_position_inflight.contains(ticket); }, 10000);
  }

  std::unique_ptr<sim::SimServerThread> sim_;
  int port_ = 0;
  QString session_;
  // Delay in milliseconds and callback of each follow-up the monitor has armed.
  std::vector<std::pair<int, std::function<void()>>> shots;
  std::vector<QString> events;
  // Runs the follow-ups armed with `ms`; false when there was none.
  bool run_followup(int ms) {
    bool found = false;
    for (auto& [delay, fn] : shots) {
      if (delay == ms && fn) {
        found = true;
        fn();
      }
    }
    return found;
  }
  bool saw(const QString& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

// A removed level is sent as 0.0, while the other is sent with its present price, or as null if
// the position has none. The broker then reports the removed level as null. The roles are given as
// "SL" and "tp" to show that case does not matter.
TEST_F(PositionActionsTest, RemovingALevelSendsZeroForItAndKeepsTheOther) {
  struct Case {
    const char* name;
    const char* role;
    bool has_tp;
    bool sl_zero;  // else tp is the zero
    bool other_null;
  } cases[] = {{"stop of a position without a target", "SL", false, true, true},
               {"target of a position with both", "tp", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The position of the first case stays open, so the second case works on another ticket.
    const std::int64_t ticket =
        open("buy", 0.0050, c.has_tp ? std::optional<double>(0.0050) : std::nullopt);
    ASSERT_GT(ticket, 0);
    const Json before = row_of(ticket);
    // No symbol is passed, so it has to be looked up from the position's row.
    monitor()._cancel_position_level(ticket, std::nullopt, QString::fromLatin1(c.role));
    const std::vector<Json> sent = requests("position.modify");
    ASSERT_FALSE(sent.empty());
    // The log also holds the request of the previous case, hence the last entry.
    const Json& req = sent.back();
    EXPECT_EQ(req["position"], ticket);
    EXPECT_EQ(req["symbol"], "EURUSD") << "the row's symbol";
    const char* zero = c.sl_zero ? "sl" : "tp";
    const char* other = c.sl_zero ? "tp" : "sl";
    EXPECT_EQ(req[zero], 0.0);
    if (c.other_null) EXPECT_TRUE(req[other].is_null());
    else EXPECT_EQ(req[other], before[other]);
    const Json after = row_of(ticket);
    EXPECT_TRUE(after[zero].is_null());
    EXPECT_EQ(after[other], before[other]);
    EXPECT_TRUE(status().startsWith(QStringLiteral("SL/TP updated (ticket=%1).").arg(ticket))) << status().toStdString();
  }
}

TEST_F(PositionActionsTest, ASuccessfulModifyIsRecordedInTheLevelTrace) {
  const std::int64_t ticket = open("buy", 0.0050, std::nullopt);
  ASSERT_GT(ticket, 0);
  // Gives the window the row it would otherwise get from a poll.
  monitor()._live_trades_positions = positions();
  // Moves the stop up by 0.0010, for example from 1.0950 to 1.0960, which stays below the entry of
  // a buy.
  const double sl = row_of(ticket)["sl"].get<double>() + 0.0010;
  // The missing target means "not part of this modify", and the trace must show no target event
  // for it.
  ASSERT_TRUE(monitor()._proxy_position_modify(ticket, QStringLiteral("EURUSD"), sl, std::nullopt));
  const QString account = accounts()._get_trade_monitor_account_key().value_or(QString());
  const Json* trace = window().trade_history().recorder().find_trace(account, ticket);
  ASSERT_NE(trace, nullptr);
  const Json events = trace->value("sl_events", Json::array());
  ASSERT_FALSE(events.empty()) << trace->dump();
  EXPECT_NEAR(events.back().value("value", 0.0), sl, 1e-9) << trace->dump();
  EXPECT_TRUE(trace->value("tp_events", Json::array()).empty()) << "the target was not part of the modify";
}

TEST_F(PositionActionsTest, RemovingALevelOfAMissingOrRefusedPosition) {
  // Ticket 999 was not opened, so the row lookup fails and no modify is sent. The follow-up after
  // 180 ms is armed even so, but it leaves the history alone.
  monitor()._cancel_position_level(999, std::nullopt, QStringLiteral("sl"));
  EXPECT_EQ(status(), QStringLiteral("Position not found (ticket=999). position not found"));
  EXPECT_TRUE(run_followup(180));
  EXPECT_FALSE(saw("history_refresh"));
  EXPECT_TRUE(requests("position.modify").empty());

  const std::int64_t ticket = open("buy", 0.0050, 0.0050);
  // Maps a command to the error text with which the simulator refuses it.
  knob("command_fail", Json{{"position.modify", "trade context busy"}});
  monitor()._cancel_position_level(ticket, QStringLiteral("eurusd"), QStringLiteral("tp"));
  // The level is named in capitals although the role was passed as "tp", and the broker's reason
  // is not part of this message.
  EXPECT_EQ(status(), QStringLiteral("Failed to cancel TP (ticket=%1).").arg(ticket));
  EXPECT_FALSE(row_of(ticket)["tp"].is_null());

  // Roles other than sl and tp, and bad tickets, do nothing.
  monitor()._cancel_position_level(ticket, std::nullopt, QStringLiteral("entry"));
  monitor()._cancel_position_level(0, std::nullopt, QStringLiteral("sl"));
  // The one request is the refused modify; the missing position, the "entry" role and ticket 0
  // added none.
  EXPECT_EQ(requests("position.modify").size(), 1u);
}

// Two requests for the same ticket must lead to one close at the broker. The test then follows
// what a successful close leaves behind: no row, no chart lines, a hold on the ticket and a
// follow-up that refreshes the history.
TEST_F(PositionActionsTest, TwoClicksStartOneClose) {
  const std::int64_t ticket = open("buy", std::nullopt, std::nullopt);
  monitor()._live_trades_positions = positions();
  const std::optional<QString> acct = accounts()._get_trade_monitor_account_key();
  TradeRaysManager* rays = window().chart_trading()._trade_rays;
  ASSERT_NE(rays, nullptr);
  // Draws the position's lines first, so that their removal after the close can be seen.
  rays->create_lines_for_position(1, QStringLiteral("EURUSD"), ticket, 1.1, std::nullopt, std::nullopt,
                                  QStringLiteral("buy"), 0.1, acct);
  // The 300 ms answer delay keeps the first close in flight while the second request comes in.
  knob("command_delay_ms", Json{{"position.close", 300}});

  monitor()._request_position_close(ticket, QStringLiteral("EURUSD"), QStringLiteral("live"));
  // The ticket is marked before the call returns, not when the worker starts; this mark is what
  // stops the second request.
  EXPECT_TRUE(monitor()._close_position_inflight.contains(ticket));
  EXPECT_EQ(status(), QStringLiteral("Closing position (ticket=%1)... [live]").arg(ticket));
  // The second click takes the call-by-name route with QVariant arguments, so that route must
  // respect the mark too.
  window()._safe_call(QStringLiteral("_request_position_close"), {QVariant::fromValue<qint64>(ticket), "EURUSD"});
  ASSERT_TRUE(wait_close_done(ticket));

  EXPECT_EQ(requests("position.close").size(), 1u);
  EXPECT_EQ(status(), QStringLiteral("Position closed (ticket=%1).").arg(ticket));
  EXPECT_TRUE(row_of(ticket).is_null());
  EXPECT_TRUE(monitor()._live_trades_positions.empty()) << "the closed hint";
  EXPECT_TRUE(rays->_meta.empty()) << "the lines are gone";
  EXPECT_TRUE(monitor()._position_close_hold_active(ticket));
  // The second argument is the time to judge by: the hold applies now and is over 7100 ms later,
  // without the test having to wait.
  EXPECT_FALSE(monitor()._position_close_hold_active(ticket, QDateTime::currentMSecsSinceEpoch() + 7100));
  // A finished close arms its follow-up at 260 ms, and this one refreshes the history, unlike the
  // 180 ms one for a missing position.
  EXPECT_TRUE(run_followup(260));
  EXPECT_TRUE(saw("history_refresh"));
}

// A position the broker does not know counts as closed, so its row goes and the ticket is held. A
// real refusal keeps the row, sets no hold and leaves the ticket free for another attempt.
TEST_F(PositionActionsTest, CloseOutcomes) {
  struct Case {
    const char* name;
    Json fail;  // the sim's failure of position.close, null for none
    bool unknown_ticket;
    QString want;  // %1 is the ticket
    bool gone;
  } cases[] = {
      {"broker no longer knows it", Json(), true, QStringLiteral("Position already closed (ticket=%1)."), true},
      {"\"not found\" in any case", Json("POSITION NOT FOUND on server"), false,
       QStringLiteral("Position already closed (ticket=%1)."), true},
      {"refused", Json("market closed"), false, QStringLiteral("Close failed (ticket=%1): market closed"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t ticket = c.unknown_ticket ? 999 : open("sell", std::nullopt, std::nullopt);
    // The row is made by hand so that even ticket 999, which the broker does not have, has a local
    // row to remove.
    monitor()._live_trades_positions = Json::array({Json{{"ticket", ticket}, {"symbol", "EURUSD"}}});
    // An empty object clears the failure of the previous case when this one needs none.
    knob("command_fail", c.fail.is_null() ? Json::object() : Json{{"position.close", c.fail}});
    monitor()._request_position_close(ticket, std::nullopt);
    ASSERT_TRUE(wait_close_done(ticket));
    EXPECT_EQ(status(), c.want.arg(ticket));
    EXPECT_EQ(monitor()._live_trades_positions.empty(), c.gone);
    EXPECT_EQ(monitor()._position_close_hold_active(ticket), c.gone);
    if (!c.gone) {
      // The ticket may be closed again.
      knob("command_fail", Json::object());
      // Succeeds only if the refused attempt took the ticket out of the in-flight set.
      monitor()._request_position_close(ticket, std::nullopt);
      ASSERT_TRUE(wait_close_done(ticket));
      EXPECT_EQ(status(), QStringLiteral("Position closed (ticket=%1).").arg(ticket));
    }
  }
}

TEST_F(PositionActionsTest, WithoutAConnectionNothingIsSent) {
  // Host and port stay set; the missing session alone must stop both actions.
  accounts()._mt5_proxy_session.reset();
  monitor()._request_position_close(5, std::nullopt);
  EXPECT_EQ(status(), QStringLiteral("Cannot close position: not connected to a Trade Account."));
  // No mark may stay behind, or a close after reconnecting would be ignored.
  EXPECT_TRUE(monitor()._close_position_inflight.isEmpty());
  EXPECT_FALSE(monitor()._proxy_position_modify(5, std::nullopt, 1.0, std::nullopt));
  EXPECT_EQ(status(), QStringLiteral("Cannot modify position: not connected to a Trade Account."));
  EXPECT_TRUE(requests("position.close").empty());
  EXPECT_TRUE(requests("position.modify").empty());
  // Without the broker's limits the grid's minimum 0.01 holds.
  EXPECT_EQ(monitor()._quantize_partial_close_volume(QStringLiteral("EURUSD"), 0.15, 0.1, std::nullopt), 0.1);
}

// The arguments are the position's volume and the volume to close. Closing 0.1 of 0.15 would leave
// 0.05, which is under the broker's minimum of 0.1, so the whole 0.15 is closed. With the minimum
// of 0.01 in the test above, the same request stays at 0.1.
TEST_F(PositionActionsTest, PartialCloseUsesTheBrokersMinimum) {
  // Must be set before the call below, which asks the broker for the symbol's limits.
  knob("next_reply", std::string(R"({"ok": true, "data": {"info": {"volume_min": 0.1, "volume_max": 50}}})"));
  EXPECT_EQ(monitor()._quantize_partial_close_volume(QStringLiteral(" eurusd "), 0.15, 0.1, std::nullopt), 0.15);
  EXPECT_EQ(requests("symbol.info").size(), 1u);
  // 0.125 lies between two steps of 0.01 and "round_high" takes the upper one, 0.13; the remaining
  // 0.87 is above the minimum.
  EXPECT_EQ(monitor()._quantize_partial_close_volume(QStringLiteral("EURUSD"), 1.0, 0.125, QStringLiteral("round_high")),
            0.13);
}

TEST_F(PositionActionsTest, LocalHints) {
  // Fixes the clock in milliseconds. Fields in seconds drop the last three digits:
  // 1'700'000'123'456 becomes 1'700'000'123.
  monitor()._position_actions_now_ms = [] { return std::int64_t{1'700'000'123'456}; };
  monitor()._live_trades_positions =
      Json::array({Json{{"ticket", 1}, {"symbol", "EURUSD"}, {"volume", 0.3}},
                   Json{{"ticket", 2}, {"symbol", "GBPUSD"}, {"volume", 0.2}, {"magic", 7}}});

  // Ticket 2 already has a row, so the hint takes over that place instead of being appended. The
  // symbol and comment are trimmed, and the symbol is also put in capitals.
  monitor()._apply_local_position_open_hint(Json{{"ticket", 2}, {"symbol", " gbpusd "}, {"type", 1},
                                                 {"volume", 0.5}, {"price_open", 1.25}, {"comment", " x "}});
  ASSERT_EQ(monitor()._live_trades_positions.size(), 2u);
  // This reference points into the array, so it is used only before the next hint appends a row,
  // which may move the others.
  const Json& replaced = monitor()._live_trades_positions[1];
  EXPECT_EQ(replaced["volume"], 0.5) << "replaced in its place";
  EXPECT_EQ(replaced["symbol"], "GBPUSD");
  // The hint has no current price, so the opening price of 1.25 is used.
  EXPECT_EQ(replaced["price_current"], 1.25);
  // The old row had 7 and the hint has no value, so the default shows that the row is rebuilt and
  // not merged with the old one.
  EXPECT_EQ(replaced["magic"], 2026);
  EXPECT_EQ(replaced["comment"], "x");
  EXPECT_EQ(replaced["time"], 1'700'000'123);
  EXPECT_EQ(replaced["time_msc"], 1'700'000'123'456);
  EXPECT_EQ(replaced["swap"], 0.0);

  // The ticket may also come under "position". It is unknown here, so a third row is added, and
  // the hint's own "magic" is kept.
  monitor()._apply_local_position_open_hint(Json{{"position", 3}, {"symbol", "XAUUSD"}, {"magic", 5}});
  ASSERT_EQ(monitor()._live_trades_positions.size(), 3u);
  EXPECT_EQ(monitor()._live_trades_positions[2]["ticket"], 3);
  EXPECT_EQ(monitor()._live_trades_positions[2]["magic"], 5);
  monitor()._apply_local_position_open_hint(Json{{"ticket", 4}});  // no symbol
  EXPECT_EQ(monitor()._live_trades_positions.size(), 3u);

  // A volume of 0 keeps the row; the position's lines take the new volume.
  const std::optional<QString> acct = accounts()._get_trade_monitor_account_key();
  // Two sets of lines for ticket 1 are created under different first arguments, so the volume and
  // closed hints have to reach both.
  TradeRaysManager* rays = window().chart_trading()._trade_rays;
  rays->create_lines_for_position(1, QStringLiteral("EURUSD"), 1, 1.1, std::nullopt, std::nullopt,
                                  QStringLiteral("buy"), 0.3, acct);
  rays->create_lines_for_position(2, QStringLiteral("EURUSD"), 1, 1.1, std::nullopt, std::nullopt,
                                  QStringLiteral("buy"), 0.3, acct);
  // Zero is stored as a volume and does not remove the row; the negative volume further down is
  // ignored, so the 0.0 stays.
  monitor()._apply_local_position_volume_hint(1, 0.0);
  EXPECT_EQ(monitor()._live_trades_positions[0]["volume"], 0.0);
  EXPECT_EQ(monitor()._live_trades_positions[0]["time_update"], 1'700'000'123);
  for (const auto& [key, rec] : rays->_meta) EXPECT_EQ(rec["volume"], 0.0);
  monitor()._apply_local_position_volume_hint(1, -1.0);
  EXPECT_EQ(monitor()._live_trades_positions[0]["volume"], 0.0);

  // Takes the row out, which brings the count from three to two, and removes both sets of lines.
  monitor()._apply_local_position_closed_hint(1);
  EXPECT_EQ(monitor()._live_trades_positions.size(), 2u);
  EXPECT_TRUE(rays->_meta.empty());
}

// Follows a dragged stop line from the chart's shape list to the broker. The modify is sent after
// a delay, so nothing may go out at once, and exactly one request with the dragged price must
// follow.
TEST_F(PositionActionsTest, ADraggedStopReachesTheBrokerAsOneModify) {
  const std::int64_t ticket = open("buy", 0.0050, 0.0050);
  const Json row = row_of(ticket);
  monitor()._live_trades_positions = positions();
  const std::optional<QString> acct = accounts()._get_trade_monitor_account_key();
  ASSERT_TRUE(acct.has_value());
  TradeRaysManager* rays = window().chart_trading()._trade_rays;
  const double entry = row["price_open"].get<double>();
  rays->create_lines_for_position(1, QStringLiteral("EURUSD"), ticket, entry, row["sl"].get<double>(),
                                  row["tp"].get<double>(), QStringLiteral("buy"), 0.1, acct);
  const double dragged = row["sl"].get<double>() + 0.0010;
  const QString uid = TradeRaysManager::_make_uid(acct, ticket);
  // Builds a horizontal line as the chart reports it; the ticket, uid and role in its style tie it
  // to the position.
  const auto shape = [&](const char* role, double p) {
    return Json{{"type", "hline"},
                {"p", p},
                {"style", {{"tag", "trade_sltp"}, {"ticket", ticket}, {"uid", uid.toStdString()}, {"role", role}}}};
  };
  Json payload = Json::object();
  // All three lines are listed, as after a real drag, but only the stop differs from the prices
  // the lines were created with.
  payload["shapes"] = Json::array({shape("entry", entry), shape("sl", dragged), shape("tp", row["tp"].get<double>())});
  rays->handle_trade_positions_changed(1, QStringLiteral("EURUSD"), QString::fromStdString(json_compact(payload)));
  EXPECT_TRUE(requests("position.modify").empty()) << "not before the delay";
  // The wait runs the event loop, without which the delayed modify could not be sent.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !requests("position.modify").empty(); }, 5000));
  const std::vector<Json> sent = requests("position.modify");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_DOUBLE_EQ(sent[0]["sl"].get<double>(), dragged);
  EXPECT_DOUBLE_EQ(row_of(ticket)["sl"].get<double>(), dragged);
  // The drag still counts as active although the broker already has the new stop.
  EXPECT_TRUE(rays->_position_drag_active(1, uid)) << "held after the broker's answer";
}

// The same actions against the local demo broker, whose calls answer in the
// proxy's shapes.
class DemoPositionActionsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The demo repository is shared beyond one window, so it is reset before the test as well as
    // after it.
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}});
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
    // The account number 77 appears as "demo:77" in the calls to the demo broker.
    window().trade_accounts()._select_trade_account_demo(QStringLiteral("77"));
    // Gives the demo broker a EURUSD price of 1.1 before any order. Integer division cuts the bar
    // time down to the full minute: 1'700'000'123 / 60 * 60 is 1'700'000'100.
    demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"),
                             Json{{"time", QDateTime::currentSecsSinceEpoch() / 60 * 60}, {"close", 1.1}});
  }
  // Workers finish first, then the window goes, and only then is the repository it works on reset.
  void TearDown() override {
    window().workers()._wait_for_known_background_threads(5000);
    destroy_window();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }
  // Asks the demo broker directly, so the result does not depend on the rows the window holds.
  Json positions() {
    const ProxyCallResult r = demo::demo_positions_list_call(QStringLiteral("demo:77"));
    return r.ok ? r.result : Json::array();
  }
};

TEST_F(DemoPositionActionsTest, StopRemovalAndCloseOnTheDemoBroker) {
  WindowTradeAccounts& accounts = window().trade_accounts();
  WindowTradeMonitor& monitor = window().trade_monitor();
  // The order passes through the same function as a proxy order, with "demo-local" and "demo:77"
  // as host and session. The stop of 1.09 and the target of 1.12 lie on either side of the 1.1
  // price, as a buy needs.
  const ProxyCallResult order =
      accounts._proxy_order_create_blocking(QStringLiteral("demo-local"), 1, QStringLiteral("demo:77"),
                                            QStringLiteral("EURUSD"), QStringLiteral("buy"), 0.1, std::nullopt,
                                            1.09, 1.12);
  ASSERT_TRUE(order.ok) << order.error.toStdString();
  ASSERT_EQ(positions().size(), 1u);
  const std::int64_t ticket = positions()[0]["ticket"].get<std::int64_t>();
  monitor._live_trades_positions = positions();

  monitor._cancel_position_level(ticket, std::nullopt, QStringLiteral("sl"));
  // A removed stop may be reported as null or as 0.0 here, while the simulated proxy's tests
  // expect null.
  EXPECT_TRUE(positions()[0]["sl"].is_null() || positions()[0]["sl"] == 0.0) << positions()[0]["sl"];
  EXPECT_DOUBLE_EQ(positions()[0]["tp"].get<double>(), 1.12);

  monitor._request_position_close(ticket, QStringLiteral("EURUSD"));
  // As with the proxy, the close is finished once its ticket has left the in-flight set; the
  // status text and the local rows are checked after that.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor._close_position_inflight.contains(ticket); }, 10000));
  EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("Position closed (ticket=%1).").arg(ticket));
  EXPECT_TRUE(positions().empty());
  EXPECT_TRUE(monitor._live_trades_positions.empty());
}

}  // namespace
}  // namespace orvanta::test
