/*
 * Follows a trade-bar order through the window, from the stored form state over refusals and
 * sending to the entry line and money management after a fill. Orders go to the demo broker, while
 * two tests put OrderCalls lambdas in its place to count sends or to script replies. A sent order
 * finishes later, so the tests look at status texts and at what the deferred steps leave behind.
 * Tests that open a real demo position push a price bar first.
 */
#include <QDateTime>
#include <QSignalSpy>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <atomic>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "trading/position_management.h"
#include "trading/trade_order_rules.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/order_worker.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "widgets/safe_dispatch.h"

namespace orvanta::test {
namespace {

// The demo session of account 77, the one stored in SetUp; the two numbers must change together.
constexpr char SESSION[] = "demo:77";

Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

// Trade-bar orders of the window against the demo broker; fake trading calls
// where a case needs a reply the broker never gives.
class TradeBarOrdersTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The broker's state lives outside the fixture, so positions would carry over from one test to
    // the next. It is reset on both sides of a test.
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}, {QStringLiteral("XAUUSD"), 1}});
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
  }
  void TearDown() override {
    // The window goes first, so that it no longer uses the broker when its state is reset.
    destroy_window();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }

  WindowChartTrading& trading() { return window().chart_trading(); }
  void select() { window().trade_accounts()._select_trade_account_demo(QStringLiteral("77")); }
  void push(double close) {
    // Each bar is a minute after the last, so M1 times keep rising however fast a test pushes.
    bar_time_ += 60;
    demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"), Json{{"time", bar_time_}, {"close", close}});
  }
  QString status() { return window().statusBar()->currentMessage(); }
  // Status texts pass on to the charts' toasts at once, so the test keeps
  // every one it saw.
  void record_status() {
    // The status bar is also the context object, so the connection ends with it. Empty texts come
    // from clearing the bar and are not kept.
    QObject::connect(window().statusBar(), &QStatusBar::messageChanged, window().statusBar(), [this](const QString& m) {
      if (!m.isEmpty()) messages_ << m;
    });
  }
  // Waits until a status text starting with `prefix` was shown.
  QString wait_status(const QString& prefix, int ms = 20000) {
    // Needs record_status() before the order is sent. The list is searched before the clock is
    // read, so a text already seen returns at once and one that arrives in the last round is still
    // found. Returns a null string on timeout.
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + ms;
    while (true) {
      // The list is never emptied, so with a repeated prefix the earliest text wins.
      for (const QString& m : messages_) {
        if (m.startsWith(prefix)) return m;
      }
      if (QDateTime::currentMSecsSinceEpoch() >= end) return QString();
      // Lets the order's result and the status signal arrive; without it the loop would hold up
      // the very texts it waits for.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }
  QStringList messages_;
  void buy(const Json& payload, int chart_id = 1) {
    // Called by name with QVariant arguments, so the Json payload has to be wrapped.
    window()._safe_call(QStringLiteral("_on_trade_action_requested"), {chart_id, QVariant::fromValue(payload)});
  }
  Json demo_positions() {
    const ProxyCallResult r = demo::demo_positions_list_call(QString::fromLatin1(SESSION));
    // A failed call reads as no positions, so the size check in the test reports it.
    return r.ok ? r.result : Json::array();
  }

  // Rounded down to the minute, then ten minutes back: 1000030 gives 1000020 and then 999420. The
  // first push is at 999480, and the tenth reaches the current minute.
  std::int64_t bar_time_ = QDateTime::currentSecsSinceEpoch() / 60 * 60 - 600;
};

TEST_F(TradeBarOrdersTest, StateIsStoredPerChartSlot) {
  // Slots are held to 1 to 8: chart 0 is stored as slot 1, and chart 9 below as slot 8. The type
  // is trimmed and put in lower case.
  trading()._on_trade_ui_changed(0, J(R"({"open": false, "trade_type": " STOP"})"));
  EXPECT_EQ(store_->get_state("trade_ui:1"), R"({"open": false, "trade_type": "stop"})");
  trading()._on_trade_ui_changed(9, J(R"({"trade_type": "limit"})"));
  // A missing "open" is stored as true.
  EXPECT_EQ(store_->get_state("trade_ui:8"), R"({"open": true, "trade_type": "limit"})");
  // A payload that is not an object stores nothing.
  trading()._on_trade_ui_changed(3, J("[1]"));
  EXPECT_EQ(store_->get_state("trade_ui:3"), "");
  EXPECT_EQ(trading()._load_trade_ui_state(1), J(R"({"open": false, "trade_type": "stop"})"));
  // Text that cannot be parsed loads as the defaults, open and market.
  store_->set_state("trade_ui:2", "not json");
  EXPECT_EQ(trading()._load_trade_ui_state(2), J(R"({"open": true, "trade_type": "market"})"));
}

TEST_F(TradeBarOrdersTest, RefusalsSendNothing) {
  // Atomic because an order's calls may run on a worker thread.
  std::atomic<int> sends{0};
  trading()._order_calls_factory = [&](const QString&, int, const QString&, std::int64_t) {
    OrderCalls calls;
    calls.create = [&](const QString&, const QString&, double, const QString&) {
      ++sends;
      return ProxyCallResult::failure("unexpected");
    };
    return calls;
  };
  struct Case {
    const char* name;
    const char* payload;
    bool drop_session;
    const char* message;  // nullptr: ignored without a message
  } cases[] = {
      {"volume 0", R"({"symbol": "EURUSD", "side": "buy", "volume": 0, "trade_type": "market"})", false,
       "Invalid lot size. Please enter a value > 0."},
      {"limit type", R"({"symbol": "EURUSD", "side": "buy", "volume": 0.1, "trade_type": "Limit"})", false,
       "Pending orders are now placed only with the Magic tool. Select Limit/Stop and use Magic on the chart."},
      {"unknown type", R"({"symbol": "EURUSD", "side": "buy", "volume": 0.1, "trade_type": "twap"})", false,
       "Unsupported trade type."},
      {"not connected", R"({"symbol": "EURUSD", "side": "sell", "volume": 0.1})", true,
       "Not connected to a Trade Account. Select an account and wait for '-> Connected'."},
      {"bad side", R"({"symbol": "EURUSD", "side": "hold", "volume": 0.1})", false, nullptr},
      {"no symbol", R"({"symbol": " ", "side": "buy", "volume": 0.1})", false, nullptr},
  };
  select();
  for (const Case& c : cases) {
    // Selected again in every round, since a case may have dropped the session.
    select();
    // Only the session goes; the account stays selected, so the refusal is about the connection.
    if (c.drop_session) window().trade_accounts()._mt5_proxy_session.reset();
    // Without this, a case that expects no message would read the one before it.
    window().statusBar()->clearMessage();
    buy(J(c.payload));
    EXPECT_EQ(status(), c.message ? QString::fromUtf8(c.message) : QString()) << c.name;
  }
  // A symbol the demo account does not trade.
  select();
  buy(J(R"({"symbol": "USDJPY", "side": "buy", "volume": 0.1})"));
  EXPECT_EQ(status(), window().trade_accounts()._selected_trade_account_symbol_unavailable_message("USDJPY"));
  // The expected text above comes from the window's own code, so two empty strings would match as
  // well.
  EXPECT_FALSE(status().isEmpty());
  EXPECT_EQ(sends.load(), 0);
}

TEST_F(TradeBarOrdersTest, DemoBuyOpensAndDrawsItsEntryLine) {
  push(1.10000);
  select();
  // Starts after the selection, so its texts are not in the list.
  record_status();
  // The lower-case symbol has to come out as EURUSD in the texts below.
  buy(J(R"({"symbol": "eurusd", "side": "buy", "volume": 0.1, "trade_type": "market"})"), 2);
  // Read before the event loop runs again, while the sending text is still the current one.
  EXPECT_EQ(status(), "Sending BUY 0.1 EURUSD ...");
  const QString sent = wait_status("Order sent (EURUSD) retcode=10009 order=");
  EXPECT_TRUE(sent.contains(" deal=")) << messages_.join(" | ").toStdString();
  const Json rows = demo_positions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["comment"], "Orvanta-classic");
  EXPECT_EQ(rows[0]["magic"], 2026);
  // No stop: the entry line is asked for on chart 2, money management keeps
  // nothing.
  run_deferred_steps();
  // A second pass, for work that the first one put off again.
  run_deferred_steps();
  ASSERT_NE(trading()._trade_rays, nullptr);
  const std::optional<QString> key = window().trade_accounts()._get_trade_monitor_account_key();
  const Json snapshot = trading()._trade_rays->get_position_snapshot(rows[0]["ticket"].get<std::int64_t>(), key);
  EXPECT_FALSE(snapshot.is_null() || snapshot.empty()) << snapshot.dump();
  EXPECT_TRUE(trading().position_management().states().empty());
}

TEST_F(TradeBarOrdersTest, SearchOutcomesAsTheStatusShowsThem) {
  select();
  struct Case {
    const char* name;
    const char* order_result;
    const char* rows;  // every positions.list answer
    const char* status;
    // Expected positions.list calls: 10 when no answer has the order's row, 1 when the first one
    // has it.
    int lists;
  } cases[] = {
      {"retcode only, nothing found", R"({"retcode": 10009})", "[]", "Order sent (EURUSD) retcode=10009", 10},
      {"this order's row among a manual one", R"({"retcode": 10009, "order": 5, "deal": 6})",
       R"([{"ticket": 7, "symbol": "EURUSD", "type": 0, "magic": 0, "time": 99},
           {"ticket": 8, "symbol": "EURUSD", "type": 0, "magic": 2026, "comment": "Orvanta-classic", "time": 1}])",
       "Order sent (EURUSD) retcode=10009 order=5 deal=6", 1},
      {"a lone manual row is never taken", R"({"retcode": 10009})",
       R"([{"ticket": 7, "symbol": "EURUSD", "type": 0, "magic": 0}])", "Order sent (EURUSD) retcode=10009", 10},
  };
  for (const Case& c : cases) {
    std::atomic<int> lists{0};
    std::atomic<int> sleeps{0};
    const Json result = J(c.order_result);
    const Json rows = J(c.rows);
    OrderCalls calls;
    calls.create = [&](const QString& symbol, const QString& side, double volume, const QString& comment) {
      EXPECT_EQ(symbol, "EURUSD");
      EXPECT_EQ(side, "buy");
      EXPECT_DOUBLE_EQ(volume, 0.25);
      EXPECT_EQ(comment, "Orvanta-classic");
      return ProxyCallResult::success(result);
    };
    calls.list_positions = [&](const QString&) {
      // Every call gives the same rows, so a row missed at first never turns up later.
      ++lists;
      return ProxyCallResult::success(rows);
    };
    calls.sleep = [&](int ms) {
      EXPECT_EQ(ms, 150);
      ++sleeps;
    };
    // Returns the finished outcome, so the counters can be read straight after it.
    const auto [ok, done, error] = OrderWorker::run_now(calls, "EURUSD", "buy", 0.25, "Orvanta-classic");
    EXPECT_TRUE(ok) << c.name;
    EXPECT_EQ(lists.load(), c.lists) << c.name;
    // Every miss is followed by a 150 ms pause, the tenth included, which would be 1.5 s in all;
    // the fake only counts them. A hit on the first call pauses not at all.
    EXPECT_EQ(sleeps.load(), c.lists == 10 ? 10 : 0) << c.name;
    // run_now does not tell the window, so the outcome is handed over here to get its status text.
    trading()._apply_order_result(ok, done, error, 1, "EURUSD", "buy", 0.25, std::nullopt);
    EXPECT_EQ(status(), c.status) << c.name;
    if (c.lists == 1) {
      // Ticket 8 is taken for its magic and comment, although ticket 7 has the later time, 99
      // against 1.
      EXPECT_EQ(done["position"], 8) << c.name;
    }
    if (c.lists == 10) {
      EXPECT_FALSE(done.contains("position")) << c.name;
    }
  }
  // An empty error text is shown as the word "error".
  trading()._apply_order_result(false, Json::object(), "", 1, "EURUSD", "buy", 0.1, std::nullopt);
  EXPECT_EQ(status(), "Order failed: error");
}

TEST_F(TradeBarOrdersTest, OpenWithAStopRegistersMoneyManagement) {
  push(1.10000);
  select();
  // A real position, so the live poll keeps its money-management state.
  const ProxyCallResult order = window().trade_accounts()._proxy_order_create_blocking(
      QStringLiteral("demo-local"), 1, QString::fromLatin1(SESSION), QStringLiteral("EURUSD"), QStringLiteral("buy"),
      0.1, std::nullopt, 1.09500, std::nullopt, QStringLiteral("Orvanta-magic"));
  ASSERT_TRUE(order.ok) << order.error.toStdString();
  Json result = order.result;
  result["magic"] = 0;
  // Money management is kept per position, so the broker's reply has to lead to a ticket.
  const std::int64_t ticket = _order_result_position_ticket(result);
  ASSERT_GT(ticket, 0);
  const std::optional<QString> key = window().trade_accounts()._get_trade_monitor_account_key();
  trading()._setup_trade_rays_after_open(1, "EURUSD", "buy", 0.1, result, key, "magic");
  EXPECT_TRUE(trading().position_management().states().empty());  // on the next turn
  // Registration is put off by _setup_trade_rays_after_open, so the states fill only here.
  run_deferred_steps();
  EXPECT_EQ(trading().position_management().states().size(), 1u);

  // Without a stop, or without a position, nothing registers.
  trading()._setup_trade_rays_after_open(1, "EURUSD", "buy", 0.1, J(R"({"position": 42, "price": 1.1})"), key,
                                         "classic");
  // The call before this has position 42 but no stop; this one has a stop of 1.09 but no position.
  trading()._setup_trade_rays_after_open(1, "EURUSD", "buy", 0.1, J(R"({"price": 1.1, "sl": 1.09})"), key,
                                         "classic");
  run_deferred_steps();
  // Still the one state from the real position.
  EXPECT_EQ(trading().position_management().states().size(), 1u);
}

}  // namespace
}  // namespace orvanta::test
