/*
 * Connects the real window to a simulated trading server and gives tests the means to disturb the
 * proxy, click the trade bar and compare what the window says with what the broker holds. SetUp
 * starts the server and caches its accounts; connect_remote() must follow before the panel, broker
 * and status helpers are of use. Status messages gather in one list from the connect onwards, and
 * both status helpers search it.
 */
#include "ui/window/order_faults_fixture.h"

#include <QDateTime>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTest>

#include "sim/sim_server.h"
#include "sim/site_accounts.h"
#include "sim/trading_proxy.h"
#include "trading/proxy/proxy_client.h"
#include "ui/panel/chart_panel.h"
#include "ui/panel/trade_bar.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"
#include "widgets/better_combo_box.h"
#include "widgets/wheel_double_spin_box.h"

namespace orvanta::test {

void OrderFaultsSimTest::SetUp() {
  MainWindowTest::SetUp();
  sim_ = std::make_unique<sim::SimServerThread>();
  Json remote;
  sim_->run([&](sim::SimServer& s) { remote = sim::sim_remote_accounts(s); });
  ASSERT_GT(store_->replace_remote_accounts_cache(remote), 0);
  store_->set_state(QStringLiteral("money_management.settings.v1"),
                    QStringLiteral(R"({"risk_mode": "fixed", "risk": {"fixed": {"value": 40}}})"));
}

void OrderFaultsSimTest::TearDown() {
  // The override is not tied to the fixture, so a test's value would otherwise reach the next one.
  proxy_detail::set_read_timeout_override_ms(0);
  if (window_) {
    // Gives a running connect worker up to 200 waits of 10 ms, about two seconds, with events
    // still handled.
    for (int i = 0; i < 200 && window().trade_accounts()._mt5_connect_worker; ++i) QTest::qWait(10);
  }
  destroy_window();
  // The server stops only after the window is gone, so the window never outlives its peer.
  sim_.reset();
  MainWindowTest::TearDown();
}

bool OrderFaultsSimTest::connect_remote(const QString& symbol) {
  const std::int64_t plan = store_->create_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
  shown_window().workspace()._activate_plan(plan);
  if (window().workspace()._panels.isEmpty()) return false;
  ChartPanel* p = panel();
  {
    // Signals are blocked so that choosing the symbol does not set off the combo's handlers. The
    // item is added first because a combo that cannot be edited only selects existing entries.
    const QSignalBlocker block(p->symbol_combo);
    p->symbol_combo->addItem(symbol);
    p->symbol_combo->setCurrentText(symbol);
  }
  // Connected before the account is selected, so messages from the connect itself are kept. Empty
  // texts, which only clear the line, are left out.
  QObject::connect(window().statusBar(), &QStatusBar::messageChanged, window().statusBar(),
                   [this](const QString& m) {
                     if (!m.isEmpty()) messages_ << m;
                   });
  WindowTradeAccounts& accounts = window().trade_accounts();
  accounts._select_trade_account(1);
  // The session comes first, then the first poll; each may take 20 seconds.
  if (!QTest::qWaitFor([&] { return accounts._mt5_proxy_session.has_value(); }, 20000)) return false;
  WindowTradeMonitor& monitor = window().trade_monitor();
  return QTest::qWaitFor([&] { return monitor._live_trades_last_update_ms > 0; }, 20000);
}

// Null when the plan has no panels.
ChartPanel* OrderFaultsSimTest::panel() { return window().workspace()._panels.value(0); }

void OrderFaultsSimTest::set_proxy_knob(const char* name, const Json& value) {
  const std::string key(name);
  sim_->run([&](sim::SimServer& s) { s.state()["trading_proxy"][key] = value; });
}

std::vector<Json> OrderFaultsSimTest::proxy_lines(const char* cmd) {
  Json lines = Json::array();
  sim_->run([&](sim::SimServer& s) { lines = s.state()["trading_proxy"].value("lines", Json::array()); });
  std::vector<Json> out;
  for (const Json& line : lines) {
    const std::optional<Json> request = json_parse(QString::fromStdString(line.get<std::string>()));
    // Lines that are not JSON objects are passed over, as are other commands.
    if (request && request->is_object() && request->value("cmd", std::string()) == cmd) out.push_back(*request);
  }
  return out;
}

Json OrderFaultsSimTest::broker_rows(const char* kind) {
  const WindowTradeAccounts::ProxyConnection c = window().trade_accounts()._get_proxy_chart_connection();
  // Any kind other than "positions" lists the pending orders. A failed call gives an empty array,
  // which looks the same as no rows.
  const ProxyCallResult r = std::string(kind) == "positions"
                                ? _proxy_positions_list_blocking_static(c.host, c.port, c.session)
                                : _proxy_pending_orders_list_blocking_static(c.host, c.port, c.session);
  return r.ok ? r.result : Json::array();
}

Json OrderFaultsSimTest::tick(const QString& symbol) {
  const WindowTradeAccounts::ProxyConnection c = window().trade_accounts()._get_proxy_chart_connection();
  return _proxy_symbol_tick_blocking_static(c.host, c.port, c.session, symbol).result;
}

QString OrderFaultsSimTest::wait_status(const QString& prefix, int ms) {
  const qint64 end = QDateTime::currentMSecsSinceEpoch() + ms;
  while (true) {
    // The whole list is searched before the deadline is checked, so even a wait of 0 ms looks
    // once. A message from before the call counts too.
    for (const QString& m : messages_) {
      if (m.startsWith(prefix)) return m;
    }
    if (QDateTime::currentMSecsSinceEpoch() >= end) return QString();
    QTest::qWait(20);
  }
}

bool OrderFaultsSimTest::saw_status(const QString& prefix) const {
  for (const QString& m : messages_) {
    if (m.startsWith(prefix)) return true;
  }
  return false;
}

void OrderFaultsSimTest::click_trade_bar(const QString& side, double volume) {
  TradeBar* bar = panel()->_trade_panel;
  bar->lot_input->setValue(volume);
  // Any side other than "buy" clicks Sell. The lot size is set beforehand, as the click sends the
  // order.
  QTest::mouseClick(side == QLatin1String("buy") ? bar->buy_btn : bar->sell_btn, Qt::LeftButton);
}

}  // namespace orvanta::test
