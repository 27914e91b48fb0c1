/*
 * Runs the trade history of a remote account against a simulated trading proxy on its own server
 * thread. Connecting the account starts a poll, which fetches deals through a replaceable call;
 * the fixture uses that call to count fetches and to hold the first one until release(). With the
 * fetch held, tests can ask for more fetches or switch the account and then see what is kept.
 * Other tests call the proxy directly or trade a real position through it and read the resulting
 * table row. Hooks and scripted deals have to be in place before the account is selected.
 */
#include <atomic>
#include <future>
#include <memory>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <cmath>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "sim/sim_server.h"
#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "support/qt_printers.h"
#include "trading/proxy/proxy_client.h"
#include "ui/history/row_outline_table_widget.h"
#include "ui/history/trade_history_panel.h"
#include "ui/history/trade_history_table_model.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_trade_monitor.h"

namespace orvanta::test {
namespace {

// Looks the column up by its key, so the tests do not depend on the column order.
int col(const char* key) { return _trade_history_col_index(QString::fromLatin1(key)); }

// A buy of position 42 opened two minutes ago and closed one minute ago.
Json scripted_deals(std::int64_t now_s) {
  // The shared position_id 42 is what folds the two deals into one row. The commission is split
  // over both deals, while the fee stands on the closing deal alone.
  return Json::array(
      {Json{{"ticket", 501}, {"order", 501}, {"position_id", 42}, {"symbol", "EURUSD"}, {"type", 0}, {"entry", 0},
            {"reason", 0}, {"volume", 0.1}, {"price", 1.1}, {"profit", 0.0}, {"commission", -0.5}, {"swap", 0.0},
            {"time", now_s - 120}, {"time_msc", (now_s - 120) * 1000}},
       Json{{"ticket", 502}, {"order", 502}, {"position_id", 42}, {"symbol", "EURUSD"}, {"type", 1}, {"entry", 1},
            {"reason", 0}, {"volume", 0.1}, {"price", 1.103}, {"profit", 30.0}, {"commission", -0.5}, {"swap", 0.0},
            {"fee", -0.1}, {"time", now_s - 60}, {"time_msc", (now_s - 60) * 1000}}});
}

// The history of a remote account against orvanta-sim's trading proxy.
class TradeHistorySimTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    Json remote;
    // The accounts are read from the server inside run(), and remote is used right after it, so
    // run() has to finish the callback before it returns.
    sim_->run([&](sim::SimServer& s) { remote = sim::sim_remote_accounts(s); });
    ASSERT_GT(store_->replace_remote_accounts_cache(remote), 0);
  }
  void TearDown() override {
    // Comes first so that a fetch still held by a test that ended early can finish; otherwise its
    // thread would stay blocked on the gate.
    release();
    // Gives a connect worker up to 200 x 10 ms, two seconds, to end while events keep running.
    for (int i = 0; i < 200 && window().trade_accounts()._mt5_connect_worker; ++i) QTest::qWait(10);
    destroy_window();
    // The server outlives the window, so requests made during the window's shutdown still have a
    // peer.
    sim_.reset();
    MainWindowTest::TearDown();
  }

  void script_deals() {
    const Json deals = scripted_deals(script_s_);
    // The state is changed through run(), like the other access to the server here, and not
    // directly from the test.
    sim_->run([&](sim::SimServer& s) { s.state()["trading_proxy"]["history_deals"] = deals; });
  }
  // The first deals call waits for release(); every call is counted.
  void hold_first_fetch() {
    // The lambda shares ownership of the gate, so the promise lives as long as the hook does, even
    // past the fixture's own pointer.
    window().trade_history()._deals_call = [this, gate = gate_](const QString& host, int port, const QString& session,
                                                                const QString& mode, const Json& from,
                                                                const Json& to) {
      // A promise hands out its future once, and a second get_future() would throw; the count lets
      // the first call through here and sends later ones straight to the proxy.
      if (++calls_ == 1) gate->get_future().wait();
      return _proxy_history_get_blocking_static(host, port, session, mode, from, to);
    };
  }
  void release() {
    // The exchange makes a repeated release harmless: tests call it and TearDown calls it again,
    // and a second set_value() would throw.
    if (!released_.exchange(true)) gate_->set_value();
  }
  // The remote account connected with its first poll's history fetch held;
  // no follow-up runs and the poll timer is stopped.
  void connect_with_held_fetch() {
    // Installed before the account is selected, or the first fetch could slip past the gate.
    hold_first_fetch();
    WindowTradeMonitor& monitor = window().trade_monitor();
    monitor._single_shot = [](int, std::function<void()>) {};
    window().trade_accounts()._select_trade_account(1);
    // The count rises before the wait on the gate, so from here on the first fetch is under way
    // and held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls_ >= 1; }, 20000));
    // Another poll could add a fetch of its own and spoil the expected counts.
    monitor._live_trades_poll_timer->stop();
    ASSERT_TRUE(window().trade_history()._trade_history_inflight());
  }

  std::unique_ptr<sim::SimServerThread> sim_;
  std::shared_ptr<std::promise<void>> gate_ = std::make_shared<std::promise<void>>();
  // Set by the first release(), whichever caller that is.
  std::atomic<bool> released_{false};
  // Atomic because the deals call raises it off the test's thread while the test reads it.
  std::atomic<int> calls_{0};
  // Taken once per test, so the scripted deal times and the ranges asked for later share the same
  // second.
  std::int64_t script_s_ = QDateTime::currentSecsSinceEpoch();
};

TEST_F(TradeHistorySimTest, TenRequestsDuringAFetchGiveOneMore) {
  script_deals();
  connect_with_held_fetch();
  WindowTradeHistory& h = window().trade_history();
  // None of the ten can start while the first fetch is held; together they leave one request
  // pending.
  for (int i = 0; i < 10; ++i) h._trade_history_refresh(true);
  EXPECT_EQ(calls_, 1);
  release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls_ == 2 && !h._trade_history_inflight(); }, 20000));
  // Lets posted steps run before the count is read again, so a third fetch started that way would
  // show.
  run_deferred_steps();
  EXPECT_EQ(calls_, 2);
  EXPECT_FALSE(h._gate.pending());
  // The folded rows of the scripted deals, fee and both commissions included.
  ASSERT_EQ(h._trade_history_rows.size(), 1u);
  // The row's id is the position's 42, not one of the deal tickets 501 and 502.
  EXPECT_EQ(h._trade_history_rows[0].value("id", Json()), 42);
  EXPECT_EQ(h._trade_history_last_error, QString());
  EXPECT_GT(h._trade_history_last_update_ms, 0);
}

TEST_F(TradeHistorySimTest, AResultAfterAnAccountSwitchIsDropped) {
  script_deals();
  connect_with_held_fetch();
  WindowTradeHistory& h = window().trade_history();
  // The account changes while the fetch is held, so the deals come back to a window that has moved
  // on.
  window().trade_accounts()._select_trade_account_orvanta();
  release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h._trade_history_inflight(); }, 20000));
  run_deferred_steps();
  EXPECT_TRUE(h._trade_history_rows.empty());
  // A zero update time together with an empty error shows that the late result was dropped
  // silently, not applied and not reported as a failure.
  EXPECT_EQ(h._trade_history_last_update_ms, 0);
  EXPECT_EQ(h._trade_history_last_error, QString());
  EXPECT_EQ(calls_, 1);
}

TEST_F(TradeHistorySimTest, TheProxyAnswersDealsOfTheHalfOpenRange) {
  script_deals();
  WindowTradeAccounts& accounts = window().trade_accounts();
  accounts._select_trade_account(1);
  // The proxy calls below need the session, which arrives some time after the selection.
  ASSERT_TRUE(QTest::qWaitFor([&] { return accounts._mt5_proxy_session.has_value(); }, 20000));
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  const std::int64_t now = script_s_;
  struct Case {
    const char* name;
    std::int64_t from;
    std::int64_t to;
    std::vector<std::int64_t> tickets;
  };
  // The deals lie at now - 120 and now - 60. A range ending at now - 59 takes both, one ending at
  // now - 60 loses 502, and one starting at now - 60 still has it.
  const Case cases[] = {
      {"both", now - 120, now - 59, {501, 502}},
      {"to is excluded", now - 120, now - 60, {501}},
      {"from is included", now - 60, now, {502}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const ProxyCallResult r =
        _proxy_history_get_blocking_static(c.host, c.port, c.session, "deals", Json(k.from), Json(k.to));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    std::vector<std::int64_t> got;
    for (const Json& d : r.result) {
      got.push_back(d.value("ticket", std::int64_t{0}));
      // Deal 501 is scripted without a fee, so the key has to be filled in on the way to the
      // client.
      EXPECT_TRUE(d.contains("fee"));
    }
    // Compares the order too: the earlier deal comes first.
    EXPECT_EQ(got, k.tickets);
  }
}

TEST_F(TradeHistorySimTest, APositionOpenedPartlyClosedAndClosedShowsAsOneRow) {
  shown_window();
  WindowTradeAccounts& accounts = window().trade_accounts();
  WindowTradeMonitor& monitor = window().trade_monitor();
  accounts._select_trade_account(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor._live_trades_last_update_ms > 0; }, 20000));
  const WindowTradeAccounts::ProxyConnection c = accounts._get_proxy_chart_connection();
  const double bid = _proxy_symbol_tick_blocking_static(c.host, c.port, c.session, "EURUSD").result.value("bid", 0.0);
  ASSERT_GT(bid, 0.0);
  // Opens 0.1 with a stop 0.01 under the bid; polled_sl() later reads that stop back.
  const ProxyCallResult opened = accounts._proxy_order_create_blocking(
      c.host, c.port, c.session, QStringLiteral("EURUSD"), QStringLiteral("buy"), 0.1, std::nullopt, bid - 0.01);
  ASSERT_TRUE(opened.ok) << opened.error.toStdString();
  const std::int64_t ticket = opened.result.value("position", std::int64_t{0});
  // Gives 0 until a poll has brought this position with a numeric stop, so it can be waited on.
  auto polled_sl = [&]() -> double {
    for (const Json& p : monitor._live_trades_positions) {
      if (p.value("ticket", std::int64_t{0}) == ticket && p.value("sl", Json()).is_number()) return p["sl"];
    }
    return 0.0;
  };
  // The first stop has to be seen in a poll before it is raised, or the monitor could jump
  // straight to the second value and miss the move.
  ASSERT_TRUE(QTest::qWaitFor([&] { return polled_sl() > 0; }, 10000));
  const double raised = bid - 0.005;
  ASSERT_TRUE(accounts._proxy_position_modify_blocking(c.host, c.port, c.session, ticket, QStringLiteral("EURUSD"),
                                                       raised, std::nullopt)
                  .ok);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(polled_sl() - raised) < 1e-9; }, 10000));
  // Closes 0.04 of the 0.1; the next call names no volume and closes the remaining 0.06.
  ASSERT_TRUE(accounts._proxy_position_close_blocking(c.host, c.port, c.session, ticket, QStringLiteral("EURUSD"), 0.04)
                  .ok);
  ASSERT_TRUE(accounts._proxy_position_close_blocking(c.host, c.port, c.session, ticket).ok);
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor._live_trades_positions.empty(); }, 10000));

  WindowTradeHistory& h = window().trade_history();
  h._open_trade_history_window();
  // Waits for the table as well as the rows, because cell() dereferences the item without a check.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !h._trade_history_inflight() && !h._trade_history_window_refresh_pending &&
               h._trade_history_rows.size() == 1 && h._trade_history_panel->table()->rowCount() == 1;
      },
      20000));
  TradeHistoryPanel& panel = *h._trade_history_panel;
  auto cell = [&](int r, const char* key) { return panel.table()->item(r, col(key))->text(); };
  EXPECT_EQ(cell(0, "id"), QString::number(ticket));
  EXPECT_EQ(cell(0, "volume"), "0.1");
  EXPECT_EQ(cell(0, "partial_count"), QStringLiteral("1 \u25b8"));
  // One stop move, from bid - 0.01 to bid - 0.005.
  EXPECT_TRUE(cell(0, "sl_histogram").endsWith("(1)")) << cell(0, "sl_histogram").toStdString();
  EXPECT_EQ(panel.status_label()->text(), "Showing 1 closed trade(s).");

  h._on_trade_history_table_cell_clicked(0, col("partial_count"));
  // The one added row is the partial close of 0.04; the final close of 0.06 gets no row of its
  // own.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.table()->rowCount() == 2; }, 5000));
  EXPECT_EQ(cell(1, "id"), "deal 1");
  EXPECT_EQ(cell(1, "volume"), "0.04");
  // The image lands in the build tree (or ORVANTA_GRAB_DIR) for a look by eye.
  QString dir = qEnvironmentVariable("ORVANTA_GRAB_DIR");
  if (dir.isEmpty()) dir = QDir(QCoreApplication::applicationDirPath()).filePath("grabs");
  // Creates missing parent directories too and does no harm when the path exists.
  QDir().mkpath(dir);
  const QImage shot = h._trade_history_window->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("trade_history_dock.png"))));
}

}  // namespace
}  // namespace orvanta::test
