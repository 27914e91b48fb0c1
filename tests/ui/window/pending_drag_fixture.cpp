/*
 * Puts the window's order-drag code under a test's control by replacing its clock, its timers and
 * its line requests. SetUp installs lambdas that read now_ or append to shots_ and probes_, so a
 * delayed send waits until fire_shots runs it. The static helpers build the JSON that goes in:
 * line shapes, the payload around them and the record of a placed order. The lambdas hold the
 * fixture's this pointer, so the window must not outlive the fixture.
 */
#include "ui/window/pending_drag_fixture.h"

#include <QStatusBar>

#include "ui/panel/chart_panel.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {

void PendingDragTest::SetUp() {
  MainWindowTest::SetUp();
  // The risk of 40 agrees with risk_value in magic_record; the tests' volumes rest on it, such as
  // 40 / (20 pips x 10) = 0.2 lots.
  store_->set_state(QStringLiteral("money_management.settings.v1"),
                    QStringLiteral(R"({"risk_mode": "fixed", "risk": {"fixed": {"value": 40, "boost": 0}}})"));
  WindowChartTrading& t = trading();
  t._pending_drag_now_ms = [this] { return now_; };
  t._pending_drag_single_shot = [this](int ms, std::function<void()> fn) { shots_.emplace_back(ms, std::move(fn)); };
  t._pending_lines_probe = [this](const QString& call, const Json& args) { probes_.emplace_back(call, args); };
  // The status bar is also the context object, so the connection ends with it. Qt emits an empty
  // text when a message is cleared, and those are left out.
  QObject::connect(window().statusBar(), &QStatusBar::messageChanged, window().statusBar(), [this](const QString& m) {
    if (!m.isEmpty()) messages_ << m;
  });
}

void PendingDragTest::TearDown() {
  // The window goes first because its workspace holds plain pointers to panels built on
  // panels_host_.
  destroy_window();
  panels_host_.reset();
  MainWindowTest::TearDown();
}

WindowChartTrading& PendingDragTest::trading() { return window().chart_trading(); }

QList<ChartPanel*> PendingDragTest::open_panels(const QStringList& symbols, bool with_views) {
  panels_host_ = std::make_unique<QWidget>();
  QList<ChartPanel*> panels;
  for (int i = 0; i < symbols.size(); ++i) {
    auto* panel = new ChartPanel(symbols, {}, panels_host_.get(), !with_views);
    panel->set_selection(symbols.at(i), QStringLiteral("M1"));
    panel->chart_id = i + 1;
    panels.append(panel);
  }
  window().workspace()._panels = panels;
  return panels;
}

void PendingDragTest::fire_shots() {
  // The list is moved out before anything runs, since a callback may arm a new timer and grow
  // shots_ during the loop. Such a timer waits for the next call. The delay is ignored and now_
  // does not advance.
  auto due = std::move(shots_);
  shots_.clear();
  for (auto& [ms, fn] : due) fn();
}

Json PendingDragTest::line(const QString& tag, const char* role, double price, const char* tag_text, const char* type) {
  return Json{
      {"type", type},
      {"p", price},
      {"id", "pending-" + tag.toStdString() + "-" + role},
      {"style", Json{{"tag", tag_text}, {"role", role}, {"client_tag", tag.toStdString()}, {"symbol", "EURUSD"}}}};
}

Json PendingDragTest::payload(std::vector<Json> shapes) {
  Json list = Json::array();
  for (Json& s : shapes) list.push_back(std::move(s));
  return Json{{"v", 2}, {"engine", "native"}, {"shapes", list}};
}

Json PendingDragTest::magic_record(const QString& tag, std::int64_t ticket, double price, double sl, double volume,
                                   const QString& account_key) {
  // The pip and tick figures agree: a pip is 10 ticks of 0.00001 at 1.0 each, which gives the 10.0
  // per pip and lot.
  return Json{{"client_tag", tag.toStdString()},
              {"chart_id", 1},
              {"symbol", "EURUSD"},
              {"side", "buy"},
              {"volume", volume},
              {"order_kind", "buy_limit"},
              {"price", price},
              {"sl", sl},
              {"tp", nullptr},
              {"account_key", account_key.toStdString()},
              {"comment", "Orvanta-magic"},
              {"state", "placed"},
              {"order_ticket", ticket},
              {"broker_volume", volume},
              {"created_ms", 1},
              {"placed_ms", 1},
              {"book_authoritative", true},
              {"risk_mode", "fixed"},
              {"risk_value", 40.0},
              {"risk_target", 40.0},
              {"boost_pct", 0.0},
              {"commission_per_lot", 0.0},
              {"pip_size", 0.0001},
              {"pip_value_per_lot", 10.0},
              {"trade_tick_size", 0.00001},
              {"trade_tick_value", 1.0},
              {"point", 0.00001},
              {"digits", 5},
              {"point_value_usd", 1.0},
              {"volume_min", 0.01},
              {"volume_max", 100.0},
              {"volume_step", 0.01}};
}

std::vector<QString> PendingDragTest::probe_calls(const char* call) const {
  std::vector<QString> out;
  for (const auto& [name, args] : probes_) {
    // A call without a client_tag adds an empty string, so the result's size is still the number
    // of calls.
    if (name == QLatin1String(call)) out.push_back(QString::fromStdString(args.value("client_tag", std::string())));
  }
  return out;
}

}  // namespace orvanta::test
