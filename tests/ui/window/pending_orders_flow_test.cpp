// A Magic buy limit from placement to position, on real timers: its stop
// dragged on the home chart reaches the book once after the delay, a failed
// send on orvanta-sim's account puts levels and volume back, and a fill
// seen by the running poll becomes a managed position.

#include <cmath>

#include <QDateTime>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "sim/site_accounts.h"
#include "sim/trading_proxy.h"
#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "trading/proxy/proxy_client.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_workspace.h"
#include "ui/window/worker_registry.h"
#include "ui/window/sim_login_fixture.h"

namespace orvanta::test {
namespace {

// Rounds to five decimals, so levels computed by subtraction land on a EURUSD price step:
// 1.0979999 becomes 109799.99, then 109800, then 1.098.
double round5(double v) { return std::round(v * 1e5) / 1e5; }

class PendingOrderFlowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // With a fixed risk of 40 the volume follows from the distance to the stop, so moving the stop
    // must also change the volume. The tests rely on this.
    store_->set_state(QStringLiteral("money_management.settings.v1"),
                      QStringLiteral(R"({"risk_mode": "fixed", "risk": {"fixed": {"value": 40, "boost": 0}}})"));
    // The status bar clears itself with an empty message, which is skipped. The texts are
    // collected because a later message would replace the one a test is looking for.
    QObject::connect(window().statusBar(), &QStatusBar::messageChanged, window().statusBar(), [this](const QString& m) {
      if (!m.isEmpty()) messages_ << m;
    });
    window().chart_trading()._pending_lines_probe = [this](const QString& call, const Json& args) {
      probes_.emplace_back(call, args);
    };
  }
  // The order matters: background threads get up to 5 s to finish while the window they report to
  // exists, then the window goes, and the panels last, since the workspace holds plain pointers to
  // them.
  void TearDown() override {
    window().workers()._wait_for_known_background_threads(5000);
    destroy_window();
    panels_host_.reset();
    MainWindowTest::TearDown();
  }
  WindowChartTrading& trading() { return window().chart_trading(); }
  // The host widget owns the panel as its Qt parent; the workspace only gets the pointer. The id 1
  // must match the chart id that drop_stop() sends.
  void open_panel() {
    panels_host_ = std::make_unique<QWidget>();
    auto* panel = new ChartPanel({"EURUSD"}, {}, panels_host_.get(), true);
    panel->set_selection("EURUSD", "M1");
    panel->chart_id = 1;
    window().workspace()._panels = {panel};
  }
  bool saw(const QString& prefix) {
    for (const QString& m : messages_) {
      if (m.startsWith(prefix)) return true;
    }
    return false;
  }
  // The one record the placement made.
  QString placed_tag() {
    // An empty string means there was not exactly one record, so callers assert on it before using
    // rec(), which would otherwise insert a null record.
    const Json& states = trading()._pending_order_states;
    return states.size() == 1 ? QString::fromStdString(states.begin().key()) : QString();
  }
  Json& rec(const QString& tag) { return trading()._pending_order_states[tag.toStdString()]; }
  // The payload the chart sends once the stop line is dropped at `sl`.
  void drop_stop(const QString& tag, double price, double sl) {
    auto shape = [&](const char* role, double p) {
      return Json{{"type", "hline"},
                  {"p", p},
                  {"id", "pending-" + tag.toStdString() + "-" + role},
                  {"style", Json{{"tag", "trade_pending_order"},
                                 {"role", role},
                                 {"client_tag", tag.toStdString()},
                                 {"symbol", "EURUSD"}}}};
    };
    const Json payload{
        {"v", 2}, {"engine", "native"}, {"shapes", Json::array({shape("order", price), shape("sl", sl)})}};
    std::optional<QString> key = window().trade_accounts()._get_trade_monitor_account_key();
    // This assertion leaves the helper only, not the test that called it; without a key no payload
    // is sent and the checks after the call fail.
    ASSERT_TRUE(key.has_value());
    trading()._process_pending_order_drawings_payload(1, QStringLiteral("EURUSD"), payload, key);
  }
  // Waits out the ignore time the placement gave the record.
  bool wait_ignore_time(const QString& tag) {
    // Read once before waiting, so the end time stays fixed. The default of 0 makes the check
    // below fail if the placement set no ignore time.
    const std::int64_t until = rec(tag).value("ignore_until_ms", std::int64_t{0});
    EXPECT_GT(until, 0);
    // Waits on the event loop instead of sleeping, so timers and polls keep running meanwhile.
    return QTest::qWaitFor([&] { return QDateTime::currentMSecsSinceEpoch() > until; }, 5000);
  }

  QStringList messages_;
  std::vector<std::pair<QString, Json>> probes_;
  std::unique_ptr<QWidget> panels_host_;
};

class PendingOrderDemoFlowTest : public PendingOrderFlowTest {
 protected:
  void SetUp() override {
    // Resets the repository before the base class brings up the window, so the window starts on an
    // empty one.
    demo::_reset_repo_for_testing();
    PendingOrderFlowTest::SetUp();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}});
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
    push(1.10000);
  }
  void TearDown() override {
    PendingOrderFlowTest::TearDown();
    demo::_reset_repo_for_testing();
  }
  // Each call moves the bar time on by 60 s, so each price opens a new M1 bar instead of repeating
  // an old time.
  void push(double close) {
    bar_time_ += 60;
    demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"),
                             Json{{"time", bar_time_}, {"close", close}});
  }
  // A failed call also reads as an empty list, so a wait that expects one order goes on until a
  // call succeeds and lists it.
  Json list(bool positions) {
    const ProxyCallResult r =
        positions ? demo::demo_positions_list_call("demo:77") : demo::demo_pending_orders_list_call("demo:77");
    return r.ok ? r.result : Json::array();
  }

  // Starts on a full minute ten minutes back, which leaves room for ten pushes before the bar time
  // passes the current minute.
  std::int64_t bar_time_ = QDateTime::currentSecsSinceEpoch() / 60 * 60 - 600;
};

TEST_F(PendingOrderDemoFlowTest, StopDragReplacesTheOrderThenTheFillIsManaged) {
  open_panel();
  window().trade_accounts()._select_trade_account_demo(QStringLiteral("77"));  // the live poll runs from here
  const double bid = demo::demo_symbol_tick_call("demo:77", "EURUSD").result["bid"].get<double>();
  // The limit lies 0.00200 under the bid so that it rests in the book. With a bid of 1.10000 the
  // entry is 1.09800 and the first stop 1.09600.
  const double entry = round5(bid - 0.00200);
  trading()._execute_risk_trade_from_chart(0, QStringLiteral("magic"), round5(entry - 0.00200), entry,
                                           QStringLiteral("limit"));
  ASSERT_TRUE(saw("Magic BUY LIMIT placed: ")) << messages_.join(" | ").toStdString();
  const QString tag = placed_tag();
  ASSERT_FALSE(tag.isEmpty());
  const std::int64_t old_ticket = rec(tag)["order_ticket"].get<std::int64_t>();
  const double placed_volume = rec(tag)["volume"].get<double>();
  ASSERT_EQ(list(false).size(), 1u);

  ASSERT_TRUE(wait_ignore_time(tag));
  // Doubles the stop distance from 0.00200 to 0.00400. For the same fixed risk the volume has to
  // shrink, and the record shows the new volume before anything is sent.
  const double new_sl = round5(entry - 0.00400);
  drop_stop(tag, entry, new_sl);
  const double sized = rec(tag)["volume"].get<double>();
  EXPECT_LT(sized, placed_volume) << "a stop twice as far sizes less";
  EXPECT_EQ(list(false)[0]["ticket"], old_ticket) << "nothing is sent before the delay";

  // One change: the old order goes, a new one with the new stop and volume stands.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list(false).size() == 1 && list(false)[0]["ticket"] != old_ticket; }, 10000))
      << list(false).dump();
  const Json order = list(false)[0];
  EXPECT_NEAR(order["sl"].get<double>(), new_sl, 1e-9);
  EXPECT_NEAR(order["volume_current"].get<double>(), sized, 1e-9);
  EXPECT_NEAR(order["price_open"].get<double>(), entry, 1e-9);
  // The record has to follow to the new ticket, or later syncs would look for an order that is
  // gone.
  EXPECT_EQ(rec(tag)["order_ticket"], order["ticket"]);
  EXPECT_FALSE(saw("Pending order modify failed")) << messages_.join(" | ").toStdString();

  // Polls confirm the new stop and end the drag.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rec(tag).contains("drag_change_sl"); }, 10000)) << rec(tag).dump();
  EXPECT_NEAR(rec(tag)["sl"].get<double>(), new_sl, 1e-9);

  // A price through the limit fills it; the next poll's sync makes it a position.
  push(round5(entry - 0.00100));
  // The pushed close is 0.00100 below the limit but still 0.00300 above the moved stop, so the
  // order fills and the position stays open for the checks below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !trading()._pending_order_states.contains(tag.toStdString()); }, 10000));
  const Json positions = list(true);
  ASSERT_EQ(positions.size(), 1u);
  const std::int64_t ticket = positions[0]["ticket"].get<std::int64_t>();
  bool lines_asked = false;
  for (const auto& [call, args] : probes_) {
    // The lines must be asked for this very position on chart 1, where the order was shown; other
    // recorded calls are passed over.
    if (call == "create_lines_for_position" && args["ticket"] == ticket && args["chart_id"] == 1) lines_asked = true;
  }
  EXPECT_TRUE(lines_asked);
  const Json snap =
      trading()._trade_rays->get_position_snapshot(ticket, QStringLiteral("trade-account:orvanta:demo:77"));
  EXPECT_EQ(snap["chart_ids"], Json::array({1})) << snap.dump();
  const QString uid = QStringLiteral("trade-account:orvanta:demo:77:%1").arg(ticket);
  ASSERT_EQ(trading()._mm_position_management.count(uid), 1u);
  EXPECT_EQ(trading()._mm_position_management.at(uid)["open_trade_kind"], "magic");
  EXPECT_EQ(trading()._mm_position_management.at(uid)["discovered_via"], "pending");
}

// Runs the flow against a simulated trading server reached over a local port. The connection
// fields are filled by hand from the simulated login instead of through the account selection.
class PendingOrderSimFlowTest : public PendingOrderFlowTest {
 protected:
  void SetUp() override {
    PendingOrderFlowTest::SetUp();
    sim_ = std::make_unique<sim::SimServerThread>();
    const SimLogin login = sim_remote_login(*sim_);
    ASSERT_TRUE(login.error.isEmpty()) << login.error.toStdString();
    port_ = login.port;
    session_ = login.session;
    WindowTradeAccounts& a = window().trade_accounts();
    a._set_selected_trade_account_state(QStringLiteral("orvanta:remote:7"));
    a._mt5_proxy_session = session_;
    a._mt5_proxy_host = QStringLiteral("127.0.0.1");
    a._mt5_proxy_port = port_;
  }
  // The server goes last, since the window and its background threads may still talk to it while
  // they are torn down.
  void TearDown() override {
    PendingOrderFlowTest::TearDown();
    sim_.reset();
  }
  // Asks the server directly, so the result shows what the broker side holds and not what the
  // window's records claim.
  Json book() { return _proxy_pending_orders_list_blocking_static("127.0.0.1", port_, session_).result; }

  std::unique_ptr<sim::SimServerThread> sim_;
  int port_ = 0;
  QString session_;
};

TEST_F(PendingOrderSimFlowTest, AScriptedFailureRevertsLevelsAndVolume) {
  open_panel();
  const double bid =
      _proxy_symbol_tick_blocking_static("127.0.0.1", port_, session_, "EURUSD").result["bid"].get<double>();
  const double entry = round5(bid - 0.00200);
  const double stop = round5(entry - 0.00200);
  trading()._execute_risk_trade_from_chart(0, QStringLiteral("magic"), stop, entry, QStringLiteral("limit"));
  ASSERT_TRUE(saw("Magic BUY LIMIT placed: ")) << messages_.join(" | ").toStdString();
  const QString tag = placed_tag();
  ASSERT_FALSE(tag.isEmpty());
  const double volume = rec(tag)["volume"].get<double>();
  ASSERT_TRUE(wait_ignore_time(tag));

  // Scripted only now, because a failing order.create would already have stopped the placement
  // above. Both commands fail, so the outcome does not depend on which one the change sends first.
  sim_->run([&](sim::SimServer& s) {
    s.state()["trading_proxy"]["command_fail"] =
        Json{{"order.create", "market closed"}, {"order.modify", "market closed"}};
  });
  drop_stop(tag, entry, round5(entry - 0.00400));
  // The volume changes as soon as the stop is dropped, so finding the old volume again below
  // proves that it was put back and not just left alone.
  EXPECT_NE(rec(tag)["volume"].get<double>(), volume);
  ASSERT_TRUE(QTest::qWaitFor([&] { return saw("Pending order modify failed: market closed"); }, 10000))
      << messages_.join(" | ").toStdString();
  EXPECT_NEAR(rec(tag)["sl"].get<double>(), stop, 1e-12);
  EXPECT_NEAR(rec(tag)["price"].get<double>(), entry, 1e-12);
  EXPECT_NEAR(rec(tag)["volume"].get<double>(), volume, 1e-12);
  EXPECT_FALSE(rec(tag).contains("drag_token"));
  const Json b = book();
  // The original order must still stand alone in the book with its old stop and volume: the failed
  // change neither removed it nor added a second one.
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(b[0]["sl"].get<double>(), stop, 1e-9);
  EXPECT_NEAR(b[0]["volume_current"].get<double>(), volume, 1e-9);
}

}  // namespace
}  // namespace orvanta::test
