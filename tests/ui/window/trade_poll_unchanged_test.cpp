#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include <QDockWidget>
#include <QEventLoop>
#include <QLabel>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "trading/proxy_call_result.h"
#include "ui/panel/chart_panel.h"
#include "ui/trading/live_trades_panel.h"
#include "ui/trading/trade_table_format.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/main_window_trade_rays_host.h"
#include "ui/window/trade_rays_manager.h"
#include "ui/window/window_chart_trading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"
#include "ui/window/worker_registry.h"
#include "widgets/better_combo_box.h"

namespace orvanta::test {
namespace {

// What a poll can leave behind: each chart's position lines (labels and
// badges included) and pending-order lines, the pending-order states without
// their clock readings, the Live Trades rows and summary, and the charts
// whose redraw the poll asked for.
struct Picture {
  std::map<int, Json> position_lines;
  std::map<int, Json> pending_lines;
  Json pending_states;
  std::vector<QStringList> dock_rows;
  QString dock_summary;
  std::set<int> redraws;
};

Json without_clock_readings(Json states) {
  if (!states.is_object()) return states;
  for (auto& [tag, state] : states.items()) {
    if (!state.is_object()) continue;
    std::vector<std::string> stamps;
    for (const auto& [k, v] : state.items()) {
      if (k.size() > 3 && k.compare(k.size() - 3, 3, "_ms") == 0) stamps.push_back(k);
    }
    for (const std::string& k : stamps) state.erase(k);
  }
  return states;
}

Json position(std::int64_t ticket, const char* symbol, int type, double open, double sl, double tp) {
  return Json{{"ticket", ticket}, {"symbol", symbol}, {"type", type}, {"price_open", open}, {"volume", 0.1},
              {"sl", sl},         {"tp", tp},         {"profit", 1.5}, {"swap", 0.0},       {"comment", ""}};
}

Json order(std::int64_t ticket, const char* symbol, double price, const char* tag) {
  return Json{{"ticket", ticket},  {"symbol", symbol},    {"type", 2},   {"price_open", price},
              {"volume_current", 0.2}, {"sl", price - 0.01}, {"tp", price + 0.02},
              {"comment", std::string("orvanta-nexo:") + tag}};
}

// A demo account's window with two charts (EURUSD, GBPUSD), the Live Trades
// dock shown, fixed clocks, and poll results applied by hand: the timer and
// the follow-up polls never run, so only the results the test gives count.
class TradePollUnchangedTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    demo::_reset_repo_for_testing();
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
    MainWindow& w = shown_window();
    const std::int64_t plan = store_->create_plan(QStringLiteral("Two"), QStringLiteral("HC2"));
    w.workspace()._activate_plan(plan);
    ASSERT_GE(w.workspace()._panels.size(), 2);
    const QStringList symbols{QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")};
    for (int i = 0; i < 2; ++i) {
      ChartPanel* panel = w.workspace()._panels[i];
      const QSignalBlocker block(panel->symbol_combo);
      panel->symbol_combo->addItem(symbols[i]);
      panel->symbol_combo->setCurrentText(symbols[i]);
      charts_[symbols[i]] = panel->chart_id;
    }
    WindowTradeMonitor& m = monitor();
    m._now_ms = [this] { return now_; };
    m._single_shot = [](int, std::function<void()>) {};
    w.chart_trading()._pending_drag_now_ms = [this] { return now_; };
    dynamic_cast<MainWindowTradeRaysHost&>(rays().host())._now_ms = [this] { return now_; };
    // The polls the window starts itself (the selection's, the dock's) are
    // answered with `served_`; the book call fails, so they keep the orders.
    std::shared_ptr<Json> served = served_;
    m._live_trades_fetch_calls.positions = [served](const QString&, int, const QString&, std::int64_t) {
      return ProxyCallResult::success(*served);
    };
    m._live_trades_fetch_calls.pending_orders = [](const QString&, int, const QString&, std::int64_t) {
      return ProxyCallResult::failure(QStringLiteral("not asked"), Json::array());
    };
    m._live_trades_fetch_calls.account_info = [](const QString&, int, const QString&) {
      return ProxyCallResult::success(Json{{"balance", 10000.0}, {"equity", 10000.0}});
    };
    w.trade_accounts()._select_trade_account_demo(QStringLiteral("77"));
    m._live_trades_poll_timer->stop();
    wait_for_window_polls();
    key_ = w.trade_accounts()._get_trade_monitor_account_key().value_or(QString());
    ASSERT_FALSE(key_.isEmpty());
    if (open_dock_) open_dock();
  }
  void open_dock() {
    monitor()._open_live_trades_window();
    wait_for_window_polls();
    ASSERT_NE(panel(), nullptr);
    ASSERT_TRUE(panel()->isVisible());
  }
  void wait_for_window_polls() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor()._live_trades_poll_inflight; }, 20000));
  }
  void TearDown() override {
    window().workers()._wait_for_known_background_threads(5000);
    destroy_window();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }

  WindowTradeMonitor& monitor() { return window().trade_monitor(); }
  TradeRaysManager& rays() { return *window().chart_trading()._trade_rays; }
  LiveTradesPanel* panel() { return monitor()._live_trades_panel; }
  int chart(const char* symbol) { return charts_.at(QString::fromLatin1(symbol)); }

  // Runs the redraws already asked for, so that the next poll's show alone.
  void run_redraws() {
    if (!rays()._chart_flush_pending) return;
    const std::map<int, bool> waiting = *rays()._chart_flush_pending;
    for (const auto& [id, pending] : waiting) {
      if (pending) rays()._flush_chart_trade_shapes(id);
    }
  }
  void apply(const Json& positions, const Json& orders, bool orders_ok) {
    run_redraws();
    LiveTradesResult r;
    r.account_key = key_;
    r.ok = true;
    r.positions = positions;
    r.pending_orders = orders;
    r.orders_ok = orders_ok;
    monitor()._apply_live_trades_result(r);
  }
  Picture picture() {
    Picture p;
    for (const auto& [symbol, id] : charts_) {
      p.position_lines[id] = rays()._position_shapes_payload(id, key_)["shapes"];
      Json pending = Json::array();
      const auto rows = rays()._collect_trade_cache_for_chart(id, key_);
      for (const Json& row : rows.second) {
        for (Json& s : rays()._build_pending_shapes(id, row)) pending.push_back(std::move(s));
      }
      p.pending_lines[id] = std::move(pending);
    }
    p.pending_states = without_clock_readings(window().chart_trading()._pending_order_states);
    QTableWidget* t = panel()->table();
    for (int row = 0; row < t->rowCount(); ++row) {
      QStringList cells;
      for (int col = 0; col < LiveTradesPanel::ACTION_COLUMN; ++col) {
        const QTableWidgetItem* item = t->item(row, col);
        cells << (item ? item->text() : QStringLiteral("<none>"));
      }
      p.dock_rows.push_back(cells);
    }
    p.dock_summary = panel()->hint_label()->text() + QLatin1Char('|') + panel()->status_label()->text();
    if (rays()._chart_flush_pending) {
      for (const auto& [id, pending] : *rays()._chart_flush_pending) {
        if (pending) p.redraws.insert(id);
      }
    }
    return p;
  }
  // The base poll twice over: the second one must change nothing.
  Picture settle(const Json& positions, const Json& orders, bool orders_ok) {
    apply(positions, orders, orders_ok);
    const Picture first = picture();
    apply(positions, orders, orders_ok);
    const Picture again = picture();
    EXPECT_EQ(again.position_lines, first.position_lines);
    EXPECT_EQ(again.pending_lines, first.pending_lines);
    EXPECT_EQ(again.pending_states, first.pending_states);
    EXPECT_EQ(again.dock_rows, first.dock_rows);
    EXPECT_EQ(again.dock_summary, first.dock_summary);
    return again;
  }

  static Json base_positions() {
    return Json::array({position(11, "EURUSD", 0, 1.1000, 1.0950, 1.1100),
                        position(12, "GBPUSD", 1, 1.2700, 1.2750, 1.2600),
                        position(13, "EURUSD", 1, 1.1020, 0.0, 1.0900)});
  }
  static Json base_orders() {
    return Json::array({order(5001, "EURUSD", 1.0900, "b1"), order(5002, "GBPUSD", 1.2600, "b2")});
  }

  bool open_dock_ = true;
  std::shared_ptr<Json> served_ = std::make_shared<Json>(Json::array());
  std::map<QString, int> charts_;
  QString key_;
  std::int64_t now_ = 1'760'000'000'000;
};

TEST_F(TradePollUnchangedTest, AnUnchangedPollLeavesEverythingAndAsksForNoRedraw) {
  QSignalSpy marks(&rays(), &TradeRaysManager::stop_marks_changed);
  apply(base_positions(), Json::array(), false);
  const Picture first = picture();
  ASSERT_EQ(first.dock_rows.size(), 3u);
  EXPECT_EQ(first.position_lines.at(chart("EURUSD")).size(), 5u) << "11: entry, SL, TP; 13: entry, TP";
  EXPECT_EQ(first.position_lines.at(chart("GBPUSD")).size(), 3u);
  EXPECT_EQ(first.redraws, (std::set<int>{chart("EURUSD"), chart("GBPUSD")}));

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    apply(base_positions(), Json::array(), false);
    const Picture again = picture();
    EXPECT_EQ(again.position_lines, first.position_lines);
    EXPECT_EQ(again.dock_rows, first.dock_rows);
    EXPECT_EQ(again.dock_summary, first.dock_summary);
    EXPECT_TRUE(again.redraws.empty()) << "a poll that changes nothing draws nothing";
  }
  EXPECT_EQ(marks.count(), 0);

  // With the book fetched the orders' lines are refreshed on every poll (the
  // redraws are asked for), yet nothing they show changes.
  const Picture with_orders = settle(base_positions(), base_orders(), true);
  EXPECT_EQ(with_orders.position_lines, first.position_lines);
  EXPECT_EQ(with_orders.pending_lines.at(chart("EURUSD")).size(), 3u) << "price, SL, TP of b1";
  EXPECT_EQ(with_orders.pending_lines.at(chart("GBPUSD")).size(), 3u);
  EXPECT_EQ(with_orders.pending_states.size(), 2u);
}

// One field of one row changes in an otherwise unchanged poll: that change is
// applied on its chart and in the dock, and nothing else moves.
TEST_F(TradePollUnchangedTest, AChangeInOneFieldIsApplied) {
  struct Case {
    const char* name;
    std::function<void(Json& positions, Json& orders)> change;
    std::set<std::string> lines_changed;    // symbols whose position lines change
    std::set<std::string> pending_changed;  // symbols whose order lines change
    bool dock_changed;
    bool states_changed;
    std::optional<std::set<std::string>> redraws;  // none: not checked
    std::int64_t clock_step_ms = 0;  // then the same poll once more
  };
  const auto at = [](Json& rows, std::int64_t ticket) -> Json& {
    for (Json& row : rows) {
      if (row["ticket"] == ticket) return row;
    }
    throw std::runtime_error("no such row");
  };
  const std::vector<Case> cases = {
      {"stop moved", [&](Json& p, Json&) { at(p, 11)["sl"] = 1.0960; }, {"EURUSD"}, {}, true, false,
       std::set<std::string>{"EURUSD"}},
      {"stop removed", [&](Json& p, Json&) { at(p, 11)["sl"] = 0.0; }, {"EURUSD"}, {}, true, false,
       std::set<std::string>{"EURUSD"}},
      {"stop added", [&](Json& p, Json&) { at(p, 13)["sl"] = 1.1070; }, {"EURUSD"}, {}, true, false,
       std::set<std::string>{"EURUSD"}},
      {"target moved", [&](Json& p, Json&) { at(p, 12)["tp"] = 1.2550; }, {"GBPUSD"}, {}, true, false,
       std::set<std::string>{"GBPUSD"}},
      {"volume", [&](Json& p, Json&) { at(p, 11)["volume"] = 0.3; }, {"EURUSD"}, {}, true, false,
       std::set<std::string>{"EURUSD"}},
      {"open price", [&](Json& p, Json&) { at(p, 12)["price_open"] = 1.2710; }, {"GBPUSD"}, {}, true, false,
       std::set<std::string>{"GBPUSD"}},
      {"side", [&](Json& p, Json&) { at(p, 11)["type"] = 1; }, {"EURUSD"}, {}, true, false,
       std::set<std::string>{"EURUSD"}},
      // The clock stands still, so a profit-only change waits out the
      // throttle after the first poll's redraw; a structural one never does.
      {"profit", [&](Json& p, Json&) { at(p, 12)["profit"] = -7.25; }, {"GBPUSD"}, {}, true, false,
       std::set<std::string>{}},
      // Nothing shows a comment without a tag: only the snapshot takes it.
      {"comment", [&](Json& p, Json&) { at(p, 11)["comment"] = "manual note"; }, {}, {}, false, false,
       std::set<std::string>{}},
      {"ticket gone", [&](Json& p, Json&) { p.erase(1); }, {"GBPUSD"}, {}, true, false,
       std::set<std::string>{"GBPUSD"}},
      {"ticket new", [&](Json& p, Json&) { p.push_back(position(14, "GBPUSD", 0, 1.2680, 1.2600, 0.0)); },
       {"GBPUSD"}, {}, true, false, std::set<std::string>{"GBPUSD"}},
      {"order price", [&](Json&, Json& o) { at(o, 5001)["price_open"] = 1.0880; }, {}, {"EURUSD"}, false, true,
       std::nullopt},
      {"order stop", [&](Json&, Json& o) { at(o, 5002)["sl"] = 1.2450; }, {}, {"GBPUSD"}, false, true,
       std::nullopt},
      {"order target", [&](Json&, Json& o) { at(o, 5001)["tp"] = 1.1000; }, {}, {"EURUSD"}, false, true,
       std::nullopt},
      {"order volume", [&](Json&, Json& o) { at(o, 5002)["volume_current"] = 0.5; }, {}, {"GBPUSD"}, false, true,
       std::nullopt},
      {"order new", [&](Json&, Json& o) { o.push_back(order(5003, "GBPUSD", 1.2550, "b3")); }, {}, {"GBPUSD"},
       true, true, std::nullopt},
      // Missing, then past the grace: the order's line and state go.
      {"order gone", [&](Json&, Json& o) { o.erase(0); }, {}, {"EURUSD"}, true, true, std::nullopt, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a clean slate: no lines, no states.
    monitor()._stop_live_trades_monitor(true);
    const bool orders_case = std::string(c.name).rfind("order", 0) == 0;
    const Json orders = orders_case ? base_orders() : Json::array();
    const Picture before = settle(base_positions(), orders, orders_case);
    if (!orders_case) { EXPECT_TRUE(before.redraws.empty()); }

    Json positions = base_positions();
    Json changed_orders = orders;
    c.change(positions, changed_orders);
    apply(positions, changed_orders, orders_case);
    if (c.clock_step_ms > 0) {
      now_ += c.clock_step_ms;
      apply(positions, changed_orders, orders_case);
    }
    const Picture after = picture();

    for (const auto& [symbol, id] : charts_) {
      const std::string s = symbol.toStdString();
      EXPECT_EQ(after.position_lines.at(id) != before.position_lines.at(id), c.lines_changed.count(s) > 0)
          << "position lines on " << s;
      EXPECT_EQ(after.pending_lines.at(id) != before.pending_lines.at(id), c.pending_changed.count(s) > 0)
          << "order lines on " << s;
    }
    // "order new" and "order gone" change the dock's pending count only.
    EXPECT_EQ(after.dock_rows != before.dock_rows || after.dock_summary != before.dock_summary, c.dock_changed);
    EXPECT_EQ(after.pending_states != before.pending_states, c.states_changed);
    if (c.redraws) {
      std::set<int> want;
      for (const std::string& s : *c.redraws) want.insert(chart(s.c_str()));
      EXPECT_EQ(after.redraws, want);
    }
    EXPECT_EQ(monitor()._live_trades_positions, positions) << "the snapshot is the poll's";

    // The same changed poll again is unchanged in its turn.
    apply(positions, changed_orders, orders_case);
    const Picture again = picture();
    EXPECT_EQ(again.position_lines, after.position_lines);
    EXPECT_EQ(again.pending_lines, after.pending_lines);
    EXPECT_EQ(again.dock_rows, after.dock_rows);
    if (!orders_case) { EXPECT_TRUE(again.redraws.empty()); }
  }
}

// A position marked as missing its stop keeps "no SL" on its entry label and
// its Live Trades row across polls, told once; a stop from the broker ends
// the mark, told once more. The dock is opened only after the mark.
class TradePollStopMarkTest : public TradePollUnchangedTest {
 protected:
  TradePollStopMarkTest() { open_dock_ = false; }

  QString entry_label(std::int64_t ticket) {
    const Json payload = rays()._position_shapes_payload(chart("EURUSD"), key_);
    for (const Json& shape : payload["shapes"]) {
      const Json& style = shape["style"];
      if (style.value("role", std::string()) == "entry" && style.value("ticket", std::int64_t{0}) == ticket) {
        return QString::fromStdString(style.value("text", std::string()));
      }
    }
    return QString();
  }
  QString sl_cell(std::int64_t ticket) {
    QTableWidget* t = panel()->table();
    for (int row = 0; row < t->rowCount(); ++row) {
      if (t->item(row, 0) && t->item(row, 0)->text() == QString::number(ticket)) return t->item(row, 5)->text();
    }
    return QString();
  }
};

TEST_F(TradePollStopMarkTest, AStopMarkIsToldOnlyWhenItChanges) {
  QSignalSpy marks(&rays(), &TradeRaysManager::stop_marks_changed);
  *served_ = base_positions();
  apply(base_positions(), Json::array(), false);
  rays().mark_stop_missing(13, key_);
  EXPECT_EQ(marks.count(), 1);
  for (int round = 0; round < 3; ++round) apply(base_positions(), Json::array(), false);
  EXPECT_EQ(marks.count(), 1) << "an unchanged poll tells nothing";
  EXPECT_TRUE(entry_label(13).endsWith(QStringLiteral("no SL"))) << entry_label(13).toStdString();
  EXPECT_FALSE(entry_label(11).contains(QStringLiteral("no SL")));

  // The dock built after the mark carries it from its first rows on.
  open_dock();
  EXPECT_EQ(sl_cell(13), QStringLiteral("no SL"));
  EXPECT_EQ(sl_cell(11), _format_trade_price_text(Json(1.095)));
  apply(base_positions(), Json::array(), false);
  EXPECT_EQ(sl_cell(13), QStringLiteral("no SL"));
  EXPECT_EQ(marks.count(), 1);

  Json stopped = base_positions();
  stopped[2]["sl"] = 1.1070;
  apply(stopped, Json::array(), false);
  EXPECT_EQ(marks.count(), 2);
  EXPECT_EQ(sl_cell(13), _format_trade_price_text(Json(1.107)));
  EXPECT_FALSE(entry_label(13).contains(QStringLiteral("no SL"))) << entry_label(13).toStdString();
  apply(stopped, Json::array(), false);
  EXPECT_EQ(marks.count(), 2);
}

}  // namespace
}  // namespace orvanta::test
