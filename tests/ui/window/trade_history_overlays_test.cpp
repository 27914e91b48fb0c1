/*
 * Tests how closed trades from the history dock reach a chart as overlay records while the dock's
 * box is checked. The fixture opens the dock, gives the first chart panel a view and puts its own
 * rows into the dock's state. From there an overlay rebuild turns matching rows into records,
 * which shown() reads straight from the chart view. A held left button puts that rebuild off, and
 * clearing the box drops it. open() has to run before panel(), chart() or shown() is used, since
 * it creates what they dereference.
 */
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "ui/history/row_outline_table_widget.h"
#include "ui/history/trade_history_panel.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

const QString M1 = QStringLiteral("M1");

// Closed M1 bars ending ten minutes ago.
Json closed_bars(std::int64_t last_t, int n) {
  Json bars = Json::array();
  for (int i = 0; i < n; ++i) {
    // The open climbs by 0.8 a bar and starts again after 20 bars, from 2036.0 up to 2051.2. Lows
    // and highs of a full cycle thus span 2035.0 to 2052.2, which takes in the entry, exit and
    // stops used by trade().
    const double open = 2036.0 + (i % 20) * 0.8;
    // The last bar, i = n - 1, starts at last_t itself; with n = 120 the first one starts 119
    // minutes earlier.
    bars.push_back(Json{{"time", last_t - (n - 1 - i) * 60},
                        {"open", open},
                        {"high", open + 1.0},
                        {"low", open - 1.0},
                        {"close", open + 0.3},
                        {"volume", 10},
                        {"confirmed", true}});
  }
  return bars;
}

// Open and close times are in seconds, half an hour apart. The net is passed in and not derived
// from the prices, so a row can show a loss although its price rose by 12.
Json trade(std::int64_t id, const char* symbol, std::int64_t open_t, double net, bool with_stop) {
  Json row{{"id", id},
           {"symbol", symbol},
           {"side", "buy"},
           {"entry_price", 2040.0},
           {"exit_price", 2052.0},
           {"open_time", open_t},
           {"close_time", open_t + 30 * 60},
           {"profit", net},
           {"swap", 0.0},
           {"commission", 0.0},
           {"partials", Json::array()},
           {"sl_trace", Json::array()},
           {"tp_trace", Json::array()}};
  if (with_stop) {
    // Stop points are in milliseconds, unlike the row's own times. The stop starts at 2035.0, a
    // risk of 5 below the entry, and moves to 2041.0 after ten minutes.
    row["sl_trace"] = Json::array({Json{{"time_msc", open_t * 1000}, {"value", 2035.0}},
                                   Json{{"time_msc", (open_t + 600) * 1000}, {"value", 2041.0}}});
  }
  return row;
}

// The history dock open over a chart panel showing XAUUSD; the rows are the
// test's own, set after the dock's first fetch.
class TradeHistoryOverlaysTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}, {QStringLiteral("XAUUSD"), 0}});
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
    // The integer division drops the seconds, so the time falls on the start of an M1 bar.
    last_bar_t_ = QDateTime::currentSecsSinceEpoch() / 60 * 60 - 600;
    // Trade 3 opens an hour after this and closes 30 minutes later, which is ten minutes past
    // last_bar_t_ and so still not in the future.
    open_t_ = last_bar_t_ - 80 * 60;
  }
  void TearDown() override {
    // The window goes before the demo data is reset, so nothing in it can work on a repo that is
    // being cleared.
    destroy_window();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }

  WindowTradeHistory& history() { return window().trade_history(); }
  TradeHistoryPanel& panel() { return *history()._trade_history_panel; }
  ChartPanel* chart() { return window().workspace()._panels.front(); }
  // Refers to the view's live list, so it shows the latest rebuild each time it is called.
  const QList<Json>& shown() { return chart()->view->_history_overlay_payloads; }
  QStringList shown_uids() {
    QStringList out;
    // A record without a uid shows up as "?" in the compared list instead of being skipped.
    for (const Json& r : shown()) out << QString::fromStdString(r.value("uid", std::string("?")));
    return out;
  }
  void settle() {
    // Posted steps may ask for a redraw themselves, so they run before the wait for the pending
    // flag.
    run_deferred_steps();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history()._trade_history_window_refresh_pending; }, 5000));
  }

  // The table lists rows only for a connected account: the demo one, its
  // first poll applied and no later poll.
  void select_demo() {
    WindowTradeMonitor& monitor = window().trade_monitor();
    // Delayed follow-ups are swallowed. This has to be in place before the account is selected,
    // because the selection starts the polling.
    monitor._single_shot = [](int, std::function<void()>) {};
    window().trade_accounts()._select_trade_account_demo(QStringLiteral("77"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor._live_trades_last_update_ms > 0; }, 20000));
    // The timer stops first, so no new poll can start while the running one is waited for.
    monitor._live_trades_poll_timer->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor._live_trades_poll_inflight; }, 20000));
  }

  void open(bool connected = false) {
    shown_window();
    if (connected) select_demo();
    window()._theme = QStringLiteral("dark");
    // Reads buttons_ at the time of each call, so a test can press and release the button halfway
    // through.
    history()._mouse_buttons = [this] { return buttons_; };
    history()._open_trade_history_window();
    settle();
    ASSERT_FALSE(window().workspace()._panels.isEmpty());
    // The records live in the chart's view, so the view has to exist before shown() can read them.
    ASSERT_TRUE(chart()->ensure_chart_body());
    chart()->set_selection(QStringLiteral("XAUUSD"), M1);
    ASSERT_EQ(chart()->symbol().toUpper(), "XAUUSD");
    // Trades 1 and 3 carry the chart's exact symbol, 2 has a suffix and 4 is another symbol. Trade
    // 3 also has no stop trace.
    history()._trade_history_rows = Json::array({trade(1, "XAUUSD", open_t_, 0.0, true),
                                                 trade(2, "XAUUSD.m", open_t_, 5.0, true),
                                                 trade(3, "XAUUSD", open_t_ + 3600, -2.0, false),
                                                 trade(4, "EURUSD", open_t_, 1.0, false)});
  }
  // Looks the id up in column 0 because the table's order need not match the rows' order; -1 means
  // the trade is not listed.
  int table_row_of(const QString& id) {
    for (int r = 0; r < panel().table()->rowCount(); ++r) {
      if (panel().table()->item(r, 0) && panel().table()->item(r, 0)->text() == id) return r;
    }
    return -1;
  }

  Qt::MouseButtons buttons_ = Qt::NoButton;
  std::int64_t last_bar_t_ = 0;
  std::int64_t open_t_ = 0;
};

TEST_F(TradeHistoryOverlaysTest, ShowOnChartDrawsThePanelsOwnTradesWithTheSelection) {
  // Connected, because the test clicks a table row later; the overlays themselves are drawn
  // without an account in the other tests.
  open(true);
  history()._refresh_trade_history_chart_overlays();
  EXPECT_TRUE(shown().isEmpty()) << "the box starts unchecked";

  panel().show_on_chart_check()->setChecked(true);
  EXPECT_TRUE(history()._trade_history_show_on_chart_enabled);
  // XAUUSD.m and EURUSD stay off the XAUUSD chart.
  ASSERT_EQ(shown_uids(), QStringList({"1", "3"}));
  // Points into the view's list, so it is read before the next rebuild replaces the records.
  const Json& rr = shown().at(0);
  EXPECT_EQ(rr["kind"], "rr");
  // Entry 2040 to exit 2052 gives 12, the first stop at 2035 a risk of 5; 12 / 5 = 2.4, so two
  // full levels.
  EXPECT_EQ(rr["tp_levels_visible"], 2);  // 12 over a risk of 5
  EXPECT_EQ(rr["result_color"], "#FFD54A") << "a net of 0 is neutral";
  EXPECT_EQ(rr["rr_line_color"], "#F87171") << "but its R:R line is red";
  EXPECT_EQ(rr["candles"], 3);
  EXPECT_EQ(rr["sl_points"].size(), 1u);
  EXPECT_EQ(shown().at(1)["kind"], "no_sl");
  for (const Json& r : shown()) EXPECT_EQ(r["highlighted"], false);

  // Selecting trade 1 in the table highlights it on the chart.
  history()._refresh_trade_history_window(false);
  const int row = table_row_of(QStringLiteral("1"));
  ASSERT_GE(row, 0);
  window()._safe_call(QStringLiteral("_on_trade_history_table_cell_clicked"), {row, 0});
  EXPECT_EQ(history()._trade_history_selected_trade_id, 1);
  ASSERT_EQ(shown_uids(), QStringList({"1", "3"}));
  EXPECT_EQ(shown().at(0)["highlighted"], true);
  EXPECT_EQ(shown().at(1)["highlighted"], false);

  // A new R:R candle count is taken at once.
  history()._trade_history_rr_candles = 9;
  history()._refresh_trade_history_chart_overlays();
  EXPECT_EQ(shown().at(0)["candles"], 9);

  // Another symbol on the panel: only its trades.
  chart()->set_selection(QStringLiteral("EURUSD"), M1);
  history()._refresh_trade_history_window(false);
  EXPECT_EQ(shown_uids(), QStringList({"4"}));

  // Off: everything goes at once and a due redraw is dropped.
  history()._schedule_trade_history_window_refresh(500);
  ASSERT_TRUE(history()._trade_history_window_refresh_pending);
  panel().show_on_chart_check()->setChecked(false);
  EXPECT_FALSE(history()._trade_history_show_on_chart_enabled);
  // No event loop runs between the scheduling and the uncheck, so the timer cannot have fired; the
  // cleared flag is the toggle's doing.
  EXPECT_FALSE(history()._trade_history_window_refresh_pending);
  EXPECT_FALSE(history()._trade_history_window_refresh_timer->isActive());
  EXPECT_TRUE(shown().isEmpty());
  history()._refresh_trade_history_window(false);
  EXPECT_TRUE(shown().isEmpty()) << "a redraw with the box off draws nothing";
}

TEST_F(TradeHistoryOverlaysTest, AHeldLeftButtonDefersTheRebuildUntilItIsReleased) {
  open();
  const Json rows = history()._trade_history_rows;
  // With no rows, checking the box draws nothing, so records seen later must come from the
  // postponed rebuild. The button is still up here, otherwise this first rebuild would be put off
  // too.
  history()._trade_history_rows = Json::array();
  panel().show_on_chart_check()->setChecked(true);
  ASSERT_TRUE(shown().isEmpty());

  history()._trade_history_rows = rows;
  buttons_ = Qt::LeftButton;
  history()._refresh_trade_history_chart_overlays();
  EXPECT_TRUE(shown().isEmpty()) << "nothing is rebuilt while the button is held";
  EXPECT_TRUE(history()._trade_history_window_refresh_pending);
  EXPECT_TRUE(history()._trade_history_window_refresh_timer->isActive());
  // A due redraw while the button stays down only comes back later.
  history()._drain_trade_history_window_refresh_queue();
  EXPECT_TRUE(shown().isEmpty());
  EXPECT_TRUE(history()._trade_history_window_refresh_pending);
  EXPECT_TRUE(history()._trade_history_window_refresh_timer->isActive());

  buttons_ = Qt::NoButton;
  // The wait runs the event loop until the rearmed timer fires and finds the button up.
  settle();
  EXPECT_EQ(shown_uids(), QStringList({"1", "3"}));
}

TEST_F(TradeHistoryOverlaysTest, CachedBarsPutIntoAPanelBringTheOverlaysWhileTheBoxIsChecked) {
  open();
  // The 120 bars cover both ends of trade 1: it opens 80 minutes before the last bar, at index 39,
  // and closes at index 69.
  store_->upsert_bars(QStringLiteral(":XAUUSD"), M1, closed_bars(last_bar_t_, 120));
  WindowChartLoading& loading = window().chart_loading();

  // Unchecked: loading bars draws no history.
  ASSERT_TRUE(loading._load_cached_chart_into_panel(chart(), QStringLiteral(":XAUUSD"), M1, 300, false));
  EXPECT_TRUE(shown().isEmpty());

  history()._trade_history_show_on_chart_enabled = true;  // set behind the toggle's back: no rebuild yet
  ASSERT_TRUE(shown().isEmpty());
  ASSERT_TRUE(loading._load_cached_chart_into_panel(chart(), QStringLiteral(":XAUUSD"), M1, 300, false));
  // Loading the same bars again is enough to bring the records, with no toggle and no direct
  // overlay call.
  ASSERT_EQ(shown_uids(), QStringList({"1", "3"}));
  EXPECT_FALSE(chart()->view->_history_overlay_items.isEmpty()) << "the view drew the records";

  // One grab of the chart with its R:R sketch, when asked for.
  const QByteArray dir = qgetenv("ORVANTA_GRAB_DIR");
  if (!dir.isEmpty()) {
    // The directory is not created here, so it has to exist or the save fails the test.
    const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("history_rr_overlay.png"));
    ASSERT_TRUE(chart()->grab().save(path));
    std::printf("grab: %s\n", qPrintable(path));
  }
}

}  // namespace
}  // namespace orvanta::test
