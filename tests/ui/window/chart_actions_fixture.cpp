/*
 * Connects a test window to a simulated trading proxy and lets tests place trades, read them back
 * and see what the window sends and shows. The trade helpers call the proxy directly with blocking
 * calls, using the same port and session as the window, so a test can prepare an account without
 * going through the user interface. Simulator state is read and changed only inside `sim_->run`.
 * Status texts and timed follow-ups are collected from `SetUp` on, and the query methods search
 * those lists.
 */
#include "ui/window/chart_actions_fixture.h"

#include <cmath>

#include <QCoreApplication>
#include <QDateTime>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "sim/site_accounts.h"
#include "sim/trading_proxy.h"
#include "trading/proxy/proxy_client.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/worker_registry.h"
#include "ui/window/sim_login_fixture.h"

namespace orvanta::test {

void ChartActionsTest::SetUp() {
  MainWindowTest::SetUp();
  sim_ = std::make_unique<sim::SimServerThread>();
  const SimLogin login = sim_remote_login(*sim_);
  // A failed login ends only this method. `TearDown` still runs, which is why it checks for a
  // window first.
  ASSERT_TRUE(login.error.isEmpty()) << login.error.toStdString();
  port_ = login.port;
  session_ = login.session;
  accounts()._set_selected_trade_account_state(QStringLiteral("orvanta:remote:7"));
  connect_window();
  monitor()._single_shot = [this](int ms, std::function<void()> fn) { shots_.emplace_back(ms, std::move(fn)); };
  monitor()._live_trades_poll_inflight = true;
  // A status text goes on to the charts and leaves the bar on the next turn,
  // so each is kept as it is shown; the bar's own timer holds its time.
  QStatusBar* bar = window().statusBar();
  // The slot holds its own reference to the list and nothing else of the fixture, so it stays
  // valid for as long as the bar can emit.
  auto seen = statuses_;
  QObject::connect(bar, &QStatusBar::messageChanged, bar, [bar, seen](const QString& text) {
    // The bar also emits when a message is cleared, and that is not a status.
    if (text.isEmpty()) return;
    int timeout = 0;
    // `showMessage` starts its timer before the signal is emitted, so the interval can be read
    // here. A text shown for 4000 ms is kept with 4000, and one without a time limit finds no
    // active timer and keeps 0.
    for (QTimer* t : bar->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (t->isActive()) timeout = t->interval();
    }
    seen->push_back({text, timeout});
  });
}

void ChartActionsTest::TearDown() {
  // The order matters: background threads get up to 5 seconds to end while the window still
  // exists, and the simulator goes after the window that talks to it.
  if (window_) window().workers()._wait_for_known_background_threads(5000);
  destroy_window();
  sim_.reset();
  MainWindowTest::TearDown();
}

WindowTradeAccounts& ChartActionsTest::accounts() { return window().trade_accounts(); }
WindowTradeMonitor& ChartActionsTest::monitor() { return window().trade_monitor(); }
WindowChartTrading& ChartActionsTest::trading() { return window().chart_trading(); }

void ChartActionsTest::connect_window() {
  accounts()._mt5_proxy_host = QStringLiteral("127.0.0.1");
  accounts()._mt5_proxy_port = port_;
  accounts()._mt5_proxy_session = session_;
}

// Host and port stay set; only the session is cleared, and `connect_window` puts it back.
void ChartActionsTest::disconnect_window() { accounts()._mt5_proxy_session.reset(); }

// A failed call is recorded with `EXPECT_TRUE` because the `ASSERT` macros work only in functions
// that return void. An answer without an ask price gives 1.1.
double ChartActionsTest::ask() {
  const ProxyCallResult q = _proxy_symbol_tick_blocking_static("127.0.0.1", port_, session_, "EURUSD");
  EXPECT_TRUE(q.ok) << q.error.toStdString();
  return q.result.value("ask", 1.1);
}

std::int64_t ChartActionsTest::open_position(const char* side, double volume, std::optional<double> sl_offset,
                                             std::optional<double> tp_offset) {
  const double price = ask();
  const bool buy = QLatin1String(side) == QLatin1String("buy");
  std::optional<double> sl, tp;
  // Offsets are distances from the ask on both sides. With an ask of 1.1000, a stop offset of
  // 0.0020 and a target offset of 0.0030, a buy gets 1.0980 and 1.1030, a sell 1.1020 and 1.0970.
  if (sl_offset) sl = buy ? price - *sl_offset : price + *sl_offset;
  if (tp_offset) tp = buy ? price + *tp_offset : price - *tp_offset;
  const ProxyCallResult r = _proxy_order_create_blocking_static("127.0.0.1", port_, session_, "EURUSD",
                                                                QString::fromLatin1(side), volume, std::nullopt, sl, tp);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  const Json rows = positions();
  // The new position is taken to be the last row of the list.
  return rows.empty() ? 0 : rows.back()["ticket"].get<std::int64_t>();
}

std::int64_t ChartActionsTest::place_order(const char* type, double volume, double offset,
                                           std::optional<double> sl_offset, std::optional<double> tp_offset,
                                           const QString& comment) {
  // A type that does not begin with "buy" is treated as a sell.
  const bool buy = QString::fromLatin1(type).startsWith(QLatin1String("buy"));
  // Five digits, so that the prices read back from their texts unchanged.
  const auto r5 = [](double v) { return std::round(v * 1e5) / 1e5; };
  const double price = r5(ask() + (buy ? -offset : offset));
  std::optional<double> sl, tp;
  // Stop and target are measured from the order's rounded price, not from the ask. For a buy at an
  // ask of 1.10000 with offsets 0.005, 0.002 and 0.003, the price is 1.09500, the stop 1.09300 and
  // the target 1.09800.
  if (sl_offset) sl = r5(buy ? price - *sl_offset : price + *sl_offset);
  if (tp_offset) tp = r5(buy ? price + *tp_offset : price - *tp_offset);
  const ProxyCallResult r = _proxy_order_create_blocking_static("127.0.0.1", port_, session_, "EURUSD",
                                                                QString::fromLatin1(type), volume, price, sl, tp,
                                                                comment);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  const Json rows = orders();
  return rows.empty() ? 0 : rows.back()["ticket"].get<std::int64_t>();
}

// Edits the simulator's state directly, so no trade request is made. It looks through every
// account, and a ticket that is not found changes nothing.
void ChartActionsTest::set_open_price(std::int64_t ticket, double price) {
  sim_->run([&](sim::SimServer& s) {
    for (auto& [login, account] : s.state()["trading_proxy"]["accounts"].items()) {
      for (Json& p : account["positions"]) {
        if (p["ticket"] == ticket) p["price_open"] = price;
      }
    }
  });
}

Json ChartActionsTest::positions() {
  const ProxyCallResult r = _proxy_positions_list_blocking_static("127.0.0.1", port_, session_);
  // A failed call looks the same as an account without positions.
  return r.ok ? r.result : Json::array();
}

Json ChartActionsTest::orders() {
  const ProxyCallResult r = _proxy_pending_orders_list_blocking_static("127.0.0.1", port_, session_);
  return r.ok ? r.result : Json::array();
}

Json ChartActionsTest::position(std::int64_t ticket) {
  for (const Json& row : positions()) {
    if (row["ticket"] == ticket) return row;
  }
  // A null value tells the caller that the ticket is not in the list.
  return Json();
}

Json ChartActionsTest::order(std::int64_t ticket) {
  for (const Json& row : orders()) {
    if (row["ticket"] == ticket) return row;
  }
  return Json();
}

std::vector<Json> ChartActionsTest::requests(const char* cmd) {
  std::vector<Json> out;
  sim_->run([&](sim::SimServer& s) {
    for (const Json& line : s.state()["trading_proxy"]["lines"]) {
      // The lines are kept as raw text, so each is parsed here. Those that do not parse are
      // skipped, and the rest stay in the order they were recorded.
      const std::optional<Json> req = json_parse(QString::fromStdString(line.get<std::string>()));
      if (req && req->value("cmd", std::string()) == cmd) out.push_back(*req);
    }
  });
  return out;
}

void ChartActionsTest::knob(const char* name, const Json& value) {
  // A name that does not exist yet is added without an error, so a misspelt one goes unnoticed
  // here.
  sim_->run([&](sim::SimServer& s) { s.state()["trading_proxy"][name] = value; });
}

std::optional<ChartActionsTest::Status> ChartActionsTest::last_status() const {
  if (statuses_->empty()) return std::nullopt;
  return statuses_->back();
}

bool ChartActionsTest::saw_status_starting(const QString& prefix) const {
  for (const Status& s : *statuses_) {
    if (s.text.startsWith(prefix)) return true;
  }
  return false;
}

// The search begins with the first status since `SetUp`, so a matching text from before the action
// is returned at once. The list is searched before the time is checked, so even a wait of 0 ms
// looks once. Events must be processed in between, because the window could not deliver new texts
// otherwise.
std::optional<ChartActionsTest::Status> ChartActionsTest::wait_status(const QString& prefix, int ms) {
  const qint64 end = QDateTime::currentMSecsSinceEpoch() + ms;
  while (true) {
    for (const Status& s : *statuses_) {
      if (s.text.startsWith(prefix)) return s;
    }
    if (QDateTime::currentMSecsSinceEpoch() >= end) return std::nullopt;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

bool ChartActionsTest::has_followup(int ms) const {
  for (const auto& [delay, fn] : shots_) {
    if (delay == ms) return true;
  }
  return false;
}

// The pending flag alone would mean an ordinary poll; both must be set for a forced one.
bool ChartActionsTest::forced_poll_asked() {
  return monitor()._live_trades_poll_pending && monitor()._live_trades_poll_pending_force;
}

// Drops the kept follow-ups without running them. The in-flight flag stays set, so a later request
// again leaves only its flags.
void ChartActionsTest::clear_followups() {
  shots_.clear();
  monitor()._live_trades_poll_pending = false;
  monitor()._live_trades_poll_pending_force = false;
}

}  // namespace orvanta::test
