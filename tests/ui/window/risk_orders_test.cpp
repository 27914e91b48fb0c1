/*
 * Checks how a stop line on a chart becomes a sized order: the side, the volume, the refusals, the
 * status texts and the records left behind. Tests that let an order through run it against the
 * in-process demo broker and read its positions and book afterwards. Where a certain reply is
 * needed, _risk_order_calls_factory or a hand-filled RiskOrderCalls stands in for the broker.
 * Window orders finish over later event loop turns, so record_status() has to be connected before
 * the order and wait_status() turns the loop until the text shows up.
 */
#include <cmath>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QRegularExpression>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "trading/position_management.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/risk_order_worker.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

// Names the same account 77 that SetUp stores and select() picks, so the direct demo calls see
// what the window's orders did.
constexpr char SESSION[] = "demo:77";

// For literals in this file only: value() relies on the text being valid JSON.
Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

// Rounds to five decimals, so that 1.0980000001 becomes 1.098 and sums of prices carry no
// floating-point residue into the order.
double round5(double v) { return std::round(v * 1e5) / 1e5; }

// Magic and Parallel orders of the window against the demo broker; fake
// trading calls where a case needs a reply the broker never gives.
class RiskOrdersTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The demo repository is shared by the whole process, so it is reset before the account is
    // stored and again in TearDown; otherwise positions of one test would show up in the next.
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}, {QStringLiteral("XAUUSD"), 1}});
    // The 10000 of this account is the money that the percent risk test counts from.
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
    set_risk(R"({"risk_mode": "fixed", "risk": {"fixed": {"value": 50, "boost": 0}}})");
    push(1.10000);
  }
  void TearDown() override {
    // The window is destroyed while the panels still exist, because its workspace keeps raw
    // pointers to them.
    destroy_window();
    panels_host_.reset();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }

  WindowChartTrading& trading() { return window().chart_trading(); }
  void select() { window().trade_accounts()._select_trade_account_demo(QStringLiteral("77")); }
  // Stores the whole settings text under one key. Tests also call it after selecting the account,
  // since the risk is read when an order is made.
  void set_risk(const char* settings) {
    store_->set_state(QStringLiteral("money_management.settings.v1"), QString::fromUtf8(settings));
  }
  // Every call moves on by one minute, so each close lands in a new M1 bar instead of changing the
  // last one.
  void push(double close) {
    bar_time_ += 60;
    demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"),
                             Json{{"time", bar_time_}, {"close", close}});
  }
  // Chart panels in the window's slots; chart ids follow the slots.
  QList<ChartPanel*> open_panels(const QStringList& symbols) {
    // The host owns the panels, so a second call would delete those of the first.
    panels_host_ = std::make_unique<QWidget>();
    QList<ChartPanel*> panels;
    for (int i = 0; i < symbols.size(); ++i) {
      auto* panel = new ChartPanel(symbols, {}, panels_host_.get(), true);
      panel->set_selection(symbols.at(i), QStringLiteral("M1"));
      // Slots count from 0 and chart ids from 1: the panel in slot 1 has chart id 2. Handlers are
      // given the slot, while order records carry the id.
      panel->chart_id = i + 1;
      panels.append(panel);
    }
    window().workspace()._panels = panels;
    return panels;
  }
  Json tick() { return demo::demo_symbol_tick_call(QString::fromLatin1(SESSION), QStringLiteral("EURUSD")).result; }
  Json demo_positions() {
    const ProxyCallResult r = demo::demo_positions_list_call(QString::fromLatin1(SESSION));
    // A failed call gives an empty list, so a test that expects one row fails on its size check.
    return r.ok ? r.result : Json::array();
  }
  Json demo_book() {
    const ProxyCallResult r = demo::demo_pending_orders_list_call(QString::fromLatin1(SESSION));
    return r.ok ? r.result : Json::array();
  }
  // Holds just the text on show at this moment, which suits calls that report before they return.
  // Orders that finish later need wait_status().
  QString status() { return window().statusBar()->currentMessage(); }
  // Status texts pass on to the charts' toasts at once, so the test keeps
  // every one it saw.
  void record_status() {
    QObject::connect(window().statusBar(), &QStatusBar::messageChanged, window().statusBar(),
                     [this](const QString& m) {
                       // The signal also fires with an empty text when the bar is cleared; those
                       // are left out.
                       if (!m.isEmpty()) messages_ << m;
                     });
  }
  // Searches everything recorded so far and returns the earliest match, so a test with two orders
  // needs a different prefix for each. Without the processEvents() call the deferred steps would
  // not run and the wait could only time out. An empty string means that the time ran out.
  QString wait_status(const QString& prefix, int ms = 30000) {
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + ms;
    while (true) {
      for (const QString& m : messages_) {
        if (m.startsWith(prefix)) return m;
      }
      if (QDateTime::currentMSecsSinceEpoch() >= end) return QString();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }

  QStringList messages_;
  std::unique_ptr<QWidget> panels_host_;
  // Start of the current minute less ten minutes: at 12:34:56 this is 12:24:00, and the first push
  // gives the bar of 12:25:00. Ten pushes fit before the bars would run ahead of the clock.
  std::int64_t bar_time_ = QDateTime::currentSecsSinceEpoch() / 60 * 60 - 600;
};

TEST_F(RiskOrdersTest, MagicMarketDragOpensASizedPositionAndSetsItsStop) {
  open_panels({"EURUSD"});
  select();
  record_status();
  const double bid = tick()["bid"].get<double>();
  const double stop = round5(bid - 0.00200);
  // The blanks and capitals in the type are on purpose, as the handler has to accept them. An
  // entry of 0.0 goes with a market order, whose side follows from the stop alone: below the price
  // is a BUY.
  window()._safe_call(QStringLiteral("_on_magic_trade_requested"), {0, 0.0, stop, QStringLiteral(" Market ")});
  EXPECT_TRUE(messages_.isEmpty());  // deferred to the next turn
  const QString done = wait_status("Magic BUY executed: ");
  ASSERT_FALSE(done.isEmpty()) << messages_.join(" | ").toStdString();
  EXPECT_TRUE(messages_.contains("Calculating magic trade size for EURUSD ...")) << messages_.join(" | ").toStdString();
  // The pattern ends right after the ticket, so a trailing "SL apply failed" note would break the
  // match. The planned risk may differ from the target of 50.00 because the volume comes in steps,
  // hence the open digits before the slash.
  EXPECT_TRUE(QRegularExpression(R"(^Magic BUY executed: [0-9.]+ EURUSD \| risk \d+\.\d\d/50\.00 \| )"
                                 R"(retcode=10009 \| ticket=\d+$)")
                  .match(done)
                  .hasMatch())
      << done.toStdString();
  const Json rows = demo_positions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["comment"], "Orvanta-magic");
  EXPECT_EQ(rows[0]["type"], 0);
  EXPECT_NEAR(rows[0]["sl"].get<double>(), stop, 1e-9);
  const double volume = rows[0]["volume"].get<double>();
  EXPECT_GT(volume, 0.0);
  EXPECT_TRUE(done.contains(QStringLiteral("executed: %1 EURUSD").arg(QString::number(volume))))
      << done.toStdString();
  // The stop is on the position, so money management registers it.
  for (int i = 0; i < 3; ++i) run_deferred_steps();
  EXPECT_EQ(trading().position_management().states().size(), 1u);
}

TEST_F(RiskOrdersTest, MagicBuyLimitLeavesAPlacedRecordAndABookOrder) {
  // Both charts show EURUSD, so only the slot can tell them apart; the record must then name chart
  // 2.
  open_panels({"EURUSD", "EURUSD"});
  select();
  record_status();
  const double ask = tick()["ask"].get<double>();
  // With an ask of 1.10010 the entry is 1.09910 and the stop 1.09710. The stop under the entry
  // makes it a buy, and the entry under the ask makes a buy limit valid.
  const double entry = round5(ask - 0.00100);
  const double stop = round5(entry - 0.00200);
  window()._safe_call(QStringLiteral("_on_magic_trade_requested"), {1, entry, stop, QStringLiteral("LIMIT")});
  const QString placed = wait_status("Magic BUY LIMIT placed: ");
  ASSERT_FALSE(placed.isEmpty()) << messages_.join(" | ").toStdString();
  const Json book = demo_book();
  ASSERT_EQ(book.size(), 1u);
  ASSERT_EQ(trading()._pending_order_states.size(), 1u);
  const Json state = trading()._pending_order_states.begin().value();
  // The key is a tag made up by the window, "magic_" and ten hex digits, and the record repeats it
  // as client_tag. The broker's ticket is a separate field.
  EXPECT_TRUE(QRegularExpression("^magic_[0-9a-f]{10}$")
                  .match(QString::fromStdString(trading()._pending_order_states.begin().key()))
                  .hasMatch());
  EXPECT_EQ(state["client_tag"], trading()._pending_order_states.begin().key());
  EXPECT_EQ(state["chart_id"], 2);
  EXPECT_EQ(state["order_kind"], "buy_limit");
  EXPECT_EQ(state["side"], "buy");
  EXPECT_EQ(state["state"], "placed");
  EXPECT_EQ(state["comment"], "Orvanta-magic");
  EXPECT_TRUE(state["tp"].is_null());
  EXPECT_EQ(state["book_authoritative"], true);
  EXPECT_NEAR(state["price"].get<double>(), entry, 1e-9);
  EXPECT_NEAR(state["sl"].get<double>(), stop, 1e-9);
  // The record notes a span of 1200 ms after placing, so an order placed at 5000 has 6200 here.
  EXPECT_EQ(state["ignore_until_ms"].get<std::int64_t>(), state["placed_ms"].get<std::int64_t>() + 1200);
  EXPECT_EQ(state["volume"], state["broker_volume"]);
  EXPECT_EQ(state["risk_target"], 50.0);
  EXPECT_EQ(state["digits"], 5);
  const std::int64_t ticket = state["order_ticket"].get<std::int64_t>();
  EXPECT_GT(ticket, 0);
  // A resting order reports 10008, where the market orders in these tests report 10009.
  EXPECT_TRUE(placed.endsWith(QStringLiteral(" | retcode=10008 | ticket=%1").arg(ticket))) << placed.toStdString();
  // The prices are printed without trailing zeros: an entry of 1.09910 reads 1.0991.
  EXPECT_TRUE(messages_.contains(QStringLiteral("Placing BUY LIMIT %1 EURUSD @ %2 with SL %3 ...")
                                     .arg(QString::number(state["volume"].get<double>()), QString::number(entry),
                                          QString::number(stop))))
      << messages_.join(" | ").toStdString();
  EXPECT_TRUE(demo_positions().empty());
}

TEST_F(RiskOrdersTest, RefusalsSendNothing) {
  // SetUp stores EURUSD and XAUUSD but not USDJPY, which gives the second panel a symbol the
  // account cannot trade.
  open_panels({"EURUSD", "USDJPY"});
  // Atomic because the order calls may run on a worker thread.
  std::atomic<int> sends{0};
  trading()._risk_order_calls_factory = [&](const QString&, int, const QString&, std::int64_t) {
    RiskOrderCalls calls;
    // Counts any order that slips past a check. The other calls stay unset, since a refusal must
    // come before all of them.
    calls.create = [&](const QString&, const QString&, double, const QString&) {
      ++sends;
      return ProxyCallResult::failure("unexpected");
    };
    return calls;
  };
  select();
  const double ask = tick()["ask"].get<double>();
  const double bid = tick()["bid"].get<double>();
  // Each row breaks one condition. The two pending rows sit on the wrong side of the quote: a buy
  // limit exactly at the ask is refused because it must be below it, and with a bid of 1.10000 the
  // sell stop has its entry at 1.10100 and its stop at 1.10400. The row "stop at the price" takes
  // the last price if there is one above zero, otherwise the middle of bid and ask.
  struct Case {
    const char* name;
    int place;
    double stop;
    std::optional<double> entry;
    const char* type;
    const char* risk;      // nullptr: the fixed 50
    bool drop_session;
    QString message;  // empty: ignored without a message
  } cases[] = {
      {"no stop", 0, 0.0, std::nullopt, "market", nullptr, false, ""},
      {"no panel at that place", 5, bid - 0.002, std::nullopt, "market", nullptr, false, ""},
      {"symbol the account cannot trade", 1, 100.0, std::nullopt, "market", nullptr, false,
       window().trade_accounts()._selected_trade_account_symbol_unavailable_message("USDJPY")},
      {"not connected", 0, bid - 0.002, std::nullopt, "market", nullptr, true,
       "Not connected to a Trade Account. Select an account and wait for '-> Connected'."},
      {"zero risk", 0, bid - 0.002, std::nullopt, "market", R"({"risk": {"fixed": {"value": 0}}})", false,
       "Money Management risk is zero. Set a valid risk value first."},
      {"stop at the price", 0, tick()["last"].is_number() && tick()["last"].get<double>() > 0
                                   ? tick()["last"].get<double>()
                                   : (bid + ask) / 2,
       std::nullopt, "market", nullptr, false,
       "Stop line is too close to current market price. Move it clearly above or below price."},
      {"buy limit at the ask", 0, round5(ask - 0.002), round5(ask), "limit", nullptr, false,
       QStringLiteral("BUY LIMIT entry must be below current Ask (%1).").arg(ask, 0, 'f', 5)},
      {"sell stop above the bid", 0, round5(bid + 0.004), round5(bid + 0.001), "stop", nullptr, false,
       QStringLiteral("SELL STOP entry must be below current Bid (%1).").arg(bid, 0, 'f', 5)},
  };
  for (const Case& c : cases) {
    // Selecting again restores the session that the "not connected" row drops, so the rows after
    // it start connected.
    select();
    set_risk(c.risk ? c.risk : R"({"risk": {"fixed": {"value": 50}}})");
    if (c.drop_session) window().trade_accounts()._mt5_proxy_session.reset();
    // Without this, a row that expects no message would still see the text of the row before.
    window().statusBar()->clearMessage();
    // Called directly, not through the deferred handler, so the refusal is on the status bar when
    // the call returns.
    trading()._execute_risk_trade_from_chart(c.place, "magic", c.stop, c.entry, c.type);
    EXPECT_EQ(status(), c.message) << c.name;
  }
  EXPECT_EQ(sends.load(), 0);
  EXPECT_TRUE(demo_positions().empty());
  EXPECT_TRUE(demo_book().empty());
  EXPECT_TRUE(trading()._pending_order_states.empty());
}

TEST_F(RiskOrdersTest, PercentRiskUsesTheAccountMoney) {
  open_panels({"EURUSD"});
  select();
  record_status();
  set_risk(R"({"risk_mode": "percent", "risk": {"percent": {"value": 0.5}}})");
  trading()._risk_order_calls_factory = [](const QString&, int, const QString&, std::int64_t) {
    RiskOrderCalls calls;
    // The order is refused on purpose: the size and the target risk are announced before sending,
    // and that announcement is what counts here.
    calls.create = [](const QString&, const QString&, double, const QString&) {
      return ProxyCallResult::failure("market closed");
    };
    return calls;
  };
  const double bid = tick()["bid"].get<double>();
  // A stop above the price makes a SELL. The entry of 1.0 and the type "limit" are passed along,
  // yet a parallel order goes out at the market.
  trading()._execute_risk_trade_from_chart(0, "parallel", round5(bid + 0.002), 1.0, "limit");
  // 0.5 % of the demo's 10000.
  EXPECT_TRUE(wait_status("Sending SELL ").contains("(target risk 50.00, "));
  EXPECT_EQ(wait_status("Parallel trade failed: "), "Parallel trade failed: market closed");
}

TEST_F(RiskOrdersTest, OnlyASuccessfulParallelOrderClearsTheDraft) {
  QList<ChartPanel*> panels = open_panels({"EURUSD"});
  select();
  record_status();
  QList<ChartPanel*> cleared;
  // Replaces the hook that clears the draft, so the test sees which panel it was called for.
  trading()._clear_parallel_trade_draft = [&](ChartPanel& p) { cleared << &p; };
  bool fail = true;
  trading()._risk_order_calls_factory = [&](const QString&, int, const QString&, std::int64_t) {
    RiskOrderCalls calls;
    // Reads fail through the reference at the time of the call, so the same factory refuses the
    // first order and fills the second.
    calls.create = [&fail](const QString&, const QString&, double, const QString&) {
      return fail ? ProxyCallResult::failure("market closed")
                  : ProxyCallResult::success(J(R"({"retcode": 10009, "position": 3, "price_open": 1.1})"));
    };
    // Position 3 from the reply is not in this list, so the search for it uses up its tries before
    // the stop is set.
    calls.list_positions = [](const QString&) { return ProxyCallResult::success(Json::array()); };
    // Makes the pauses between those tries cost no time.
    calls.sleep = [](int) {};
    calls.modify = [](std::int64_t, const QString&, double) { return ProxyCallResult::success(Json::object()); };
    return calls;
  };
  const double stop = round5(tick()["bid"].get<double>() - 0.002);
  window()._safe_call(QStringLiteral("_on_parallel_trade_requested"), {0, stop});
  ASSERT_EQ(wait_status("Parallel trade failed: "), "Parallel trade failed: market closed");
  // Gives a clearing that was put off to a later turn the chance to run, so that the empty list
  // below means something.
  for (int i = 0; i < 3; ++i) run_deferred_steps();
  EXPECT_TRUE(cleared.isEmpty());

  fail = false;
  window()._safe_call(QStringLiteral("_on_parallel_trade_requested"), {0, stop});
  ASSERT_FALSE(wait_status("Parallel BUY executed: ").isEmpty()) << messages_.join(" | ").toStdString();
  // The draft may be cleared some turns after the status text appears, so deferred steps are run
  // for up to ten seconds until it is.
  const qint64 end = QDateTime::currentMSecsSinceEpoch() + 10000;
  while (cleared.isEmpty() && QDateTime::currentMSecsSinceEpoch() < end) run_deferred_steps();
  ASSERT_EQ(cleared.size(), 1);
  EXPECT_EQ(cleared.front(), panels.front());
}

// After an order is filled, its position must be found before the stop can be set. The table
// covers a position that cannot be told, one picked out of several, a ticket that is never listed
// and a refused stop; a refused order follows at the end.
TEST_F(RiskOrdersTest, OpenThenStopSearchOutcomes) {
  select();
  struct Case {
    const char* name;
    const char* order_result;
    // The list does not change between tries, so a row not accepted the first time is not accepted
    // later either.
    const char* rows;  // every positions.list answer
    bool modify_ok;
    // 1 means the position was in the first answer; 18 means that the search ran through all its
    // tries.
    int lists;
    std::int64_t modified;  // ticket the stop went onto; 0: none
    // The expected results show the rules of the search. A lone row with magic 0 is not taken,
    // even with the right symbol, side and volume, and no stop is set. Row 8 with magic 2026 wins
    // over row 7, although 7 has the later time. A ticket from the reply is kept when it is never
    // listed: the stop goes onto 31, not onto the similar row 8. An empty error from modify is
    // reported as "modify failed".
    const char* status_tail;
  } cases[] = {
      {"retcode only, a lone manual row", R"({"retcode": 10009})",
       R"([{"ticket": 7, "symbol": "EURUSD", "type": 0, "volume": 0.25, "magic": 0}])", true, 18, 0,
       "| retcode=10009"},
      {"own row among a manual one", R"({"retcode": 10009, "order": 5, "deal": 6})",
       R"([{"ticket": 7, "symbol": "EURUSD", "type": 0, "volume": 0.25, "magic": 0, "time": 99},
           {"ticket": 8, "symbol": "EURUSD", "type": 0, "volume": 0.25, "magic": 2026,
            "comment": "Orvanta-magic", "time": 1}])",
       true, 1, 8, "| retcode=10009 | ticket=8"},
      {"hinted ticket never listed", R"({"retcode": 10009, "ticket": 31})",
       R"([{"ticket": 8, "symbol": "EURUSD", "type": 0, "volume": 0.25, "magic": 2026}])", true, 18, 31,
       "| retcode=10009 | ticket=31"},
      {"stop refused", R"({"retcode": 10009, "position": 8})",
       R"([{"ticket": 8, "symbol": "EURUSD", "type": 0, "volume": 0.25}])", false, 1, 8,
       "| retcode=10009 | ticket=8 | SL apply failed: modify failed"},
  };
  for (const Case& c : cases) {
    std::atomic<int> lists{0};
    std::atomic<int> sleeps{0};
    std::atomic<std::int64_t> modified{0};
    const Json result = J(c.order_result);
    const Json rows = J(c.rows);
    RiskOrderCalls calls;
    calls.create = [&](const QString& symbol, const QString& side, double volume, const QString& comment) {
      EXPECT_EQ(symbol, "EURUSD");
      EXPECT_EQ(side, "buy");
      EXPECT_DOUBLE_EQ(volume, 0.25);
      EXPECT_EQ(comment, "Orvanta-magic");
      return ProxyCallResult::success(result);
    };
    calls.list_positions = [&](const QString&) {
      ++lists;
      return ProxyCallResult::success(rows);
    };
    calls.sleep = [&](int ms) {
      // The pause is checked here instead of waited for: 17 of them would take about three
      // seconds.
      EXPECT_EQ(ms, 180);
      ++sleeps;
    };
    calls.modify = [&](std::int64_t ticket, const QString&, double sl) {
      EXPECT_DOUBLE_EQ(sl, 1.098);
      modified = ticket;
      // The failure text is empty on purpose, to bring out the fallback wording.
      return c.modify_ok ? ProxyCallResult::success(J(R"({"sl": 1.098, "tp": null})")) : ProxyCallResult::failure("");
    };
    const auto [ok, done, error] =
        _open_market_position_and_apply_sl_static(calls, "EURUSD", "buy", 0.25, "Orvanta-magic", 1.098);
    EXPECT_TRUE(ok) << c.name;
    EXPECT_EQ(lists.load(), c.lists) << c.name;
    // A pause comes between two tries and not after the last: 18 lists have 17 pauses, and a
    // single list has none.
    EXPECT_EQ(sleeps.load(), c.lists - 1) << c.name;
    EXPECT_EQ(modified.load(), c.modified) << c.name;
    // Without a known ticket the result must not claim a position, which also keeps the ticket out
    // of the status.
    if (c.modified == 0) {
      EXPECT_FALSE(done.contains("position")) << c.name;
    }
    if (c.modified != 0 && c.modify_ok) {
      // The reply to modify is merged into the result, so the stop shown is the one the broker
      // confirmed.
      EXPECT_EQ(done["sl"], 1.098) << c.name;
    }
    EXPECT_EQ(done.contains("_sl_apply_failed"), !c.modify_ok) << c.name;
    // Formats the finished result without a panel (nullptr), using the given risk figures: 49.5
    // and 50 become "49.50/50.00".
    trading()._apply_risk_market_result(ok, done, error, "magic", 1, nullptr, "EURUSD", "buy", 0.25, 49.5, 50,
                                        std::nullopt);
    EXPECT_EQ(status(), QStringLiteral("Magic BUY executed: 0.25 EURUSD | risk 49.50/50.00 ") + c.status_tail)
        << c.name;
  }
  // A refused order reaches no search.
  RiskOrderCalls refused;
  std::atomic<int> lists{0};
  refused.create = [](const QString&, const QString&, double, const QString&) {
    return ProxyCallResult::failure("no money");
  };
  refused.list_positions = [&](const QString&) {
    ++lists;
    return ProxyCallResult::success(Json::array());
  };
  const auto [ok, done, error] = _open_market_position_and_apply_sl_static(refused, "EURUSD", "sell", 1, "x", 1.2);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "no money");
  EXPECT_EQ(lists.load(), 0);
  // Passes an empty error instead of "no money", to show that the status then falls back to the
  // word "error".
  trading()._apply_risk_market_result(ok, done, "", "parallel", 1, nullptr, "EURUSD", "sell", 1, 0, 0, std::nullopt);
  EXPECT_EQ(status(), "Parallel trade failed: error");
}

}  // namespace
}  // namespace orvanta::test
