/*
 * Drives the trade history dock with the local demo broker and checks its fetches, sorting,
 * partial rows, date controls and redraw timing. Tests open the dock, often replace the fetched
 * rows with sample_rows(), and then act through widgets or the handlers behind them. Two signs are
 * read throughout: the request token, which rises by one for each fetch, and the pending flag,
 * which is set while a redraw is due. Demo fetches finish within the call, but most redraws wait
 * for a timer, so settle() comes between an action and a look at the table. The dock has to be
 * opened before panel() is used.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/qt_printers.h"
#include "trading/demo/demo_facade.h"
#include "ui/history/row_outline_table_widget.h"
#include "ui/history/trade_history_panel.h"
#include "ui/history/trade_history_table_model.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window_fixture.h"
#include "ui/window/window_docks.h"
#include "ui/window/window_trade_accounts.h"
#include "ui/window/window_trade_history.h"
#include "ui/window/window_trade_monitor.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

// The demo session of account 77, the one SetUp puts into the store.
constexpr char SESSION[] = "demo:77";

int col(const char* key) { return _trade_history_col_index(QString::fromLatin1(key)); }

// The same form as the stored range preferences and the range text, so they can be compared as
// strings.
QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The history window over the demo broker. The monitor's follow-up timers
// are dropped, so only the first poll fetches the history by itself.
class TradeHistoryWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    demo::_reset_repo_for_testing();
    store_->replace_symbols({{QStringLiteral("EURUSD"), 0}});
    ASSERT_GT(store_->replace_demo_accounts_cache(Json::parse(
                  R"([{"account_no": "77", "display_name": "Desk 77", "initial_margin": 10000, "leverage": 100}])")),
              0);
  }
  void TearDown() override {
    // The window is taken down before the demo data it works on is reset.
    destroy_window();
    demo::_reset_repo_for_testing();
    MainWindowTest::TearDown();
  }

  WindowTradeHistory& history() { return window().trade_history(); }
  // Valid once _open_trade_history_window() has run.
  TradeHistoryPanel& panel() { return *history()._trade_history_panel; }

  // The demo account selected and its first poll applied; no later poll runs.
  void select_demo() {
    WindowTradeMonitor& monitor = window().trade_monitor();
    // Has to be replaced before the account is selected, since the selection starts the polling
    // that uses it.
    monitor._single_shot = [](int, std::function<void()>) {};
    window().trade_accounts()._select_trade_account_demo(QStringLiteral("77"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor._live_trades_last_update_ms > 0; }, 20000));
    // Stopped before the wait for the running poll, so no further one can start in between.
    monitor._live_trades_poll_timer->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor._live_trades_poll_inflight; }, 20000));
  }
  // Runs the posted steps (the visibility hook's fetch) and a due redraw.
  void settle() {
    // Posted steps can start a fetch that asks for a redraw, so they run before the wait for the
    // pending flag.
    run_deferred_steps();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history()._trade_history_window_refresh_pending; }, 5000));
  }
  QString header(int c) { return panel().table()->horizontalHeaderItem(c)->text(); }
  QString cell(int r, int c) {
    QTableWidgetItem* item = panel().table()->item(r, c);
    return item ? item->text() : QStringLiteral("<none>");
  }
  // With column 0 this gives the ids in the order shown, which the tests use to check sorting and
  // expanded rows.
  QStringList column_texts(int c) {
    QStringList out;
    for (int r = 0; r < panel().table()->rowCount(); ++r) out << cell(r, c);
    return out;
  }
  QString pref(const QString& scope, const char* name) {
    // Preferences are kept per scope: pref("global", "preset") reads
    // trade_history_pref:global:preset.
    return store_->get_state(QStringLiteral("trade_history_pref:") + scope + QLatin1Char(':') + QLatin1String(name));
  }
};

TEST_F(TradeHistoryWindowTest, StartShowsTodayToTheDayAfterTomorrowAndKeepsTheRrCount) {
  // Both values are stored before the window exists, as it reads and rewrites them while starting;
  // the preset is replaced, the candle count survives.
  store_->set_state(QStringLiteral("trade_history_pref:global:preset"), QStringLiteral("7d"));
  store_->set_state(QStringLiteral("trade_history_pref:global:rr_candles"), QStringLiteral("7"));
  const QDate today = QDate::currentDate();
  shown_window();
  EXPECT_EQ(pref("global", "preset"), "custom");
  EXPECT_EQ(pref("global", "from"), day(today));
  EXPECT_EQ(pref("global", "to"), day(today.addDays(2)));
  EXPECT_EQ(pref("global", "rr_candles"), "7");

  // The data-only account: the controls take the stored range, nothing is
  // fetched (its selection at start already raised the token).
  const std::int64_t token = history()._trade_history_request_token();
  history()._open_trade_history_window();
  ASSERT_TRUE(history()._trade_history_panel);
  EXPECT_TRUE(history()._trade_history_window->isVisible());
  // The bottom edge tab follows the new dock.
  const auto hook = window().docks()._edge_dock_tab_sync_hooks.find(QStringLiteral("history"));
  ASSERT_NE(hook, window().docks()._edge_dock_tab_sync_hooks.end());
  EXPECT_EQ(hook->dock, history()._trade_history_window);
  EXPECT_EQ(panel().range_combo()->currentData().toString(), "custom");
  EXPECT_EQ(panel().from_edit()->date(), today);
  EXPECT_EQ(panel().to_edit()->date(), today.addDays(2));
  EXPECT_EQ(panel().rr_candles_spin()->value(), 7);
  settle();
  // Compared after settle(), so a fetch posted when the dock became visible would have raised the
  // token by now.
  EXPECT_EQ(history()._trade_history_request_token(), token);
  EXPECT_EQ(panel().status_label()->text(), "Not connected to a Trade Account.");
  EXPECT_EQ(panel().hint_label()->text(), "Select a Trade Account from the Accounts tab and wait for -> Connected.");
  EXPECT_EQ(panel().table()->rowCount(), 0);
}

TEST_F(TradeHistoryWindowTest, DemoFetchIsAppliedBeforeTheCallReturns) {
  shown_window();
  // The start of a minute two minutes back, so the bar is already complete.
  const std::int64_t bar_time = QDateTime::currentSecsSinceEpoch() / 60 * 60 - 120;
  // Gives the demo broker a EURUSD price before the order is sent.
  demo::demo_push_live_bar(QStringLiteral(":EURUSD"), QStringLiteral("M1"), Json{{"time", bar_time}, {"close", 1.1}});
  select_demo();
  WindowTradeAccounts& accounts = window().trade_accounts();
  const ProxyCallResult order = accounts._proxy_order_create_blocking(
      QStringLiteral("demo-local"), 1, QString::fromLatin1(SESSION), QStringLiteral("EURUSD"), QStringLiteral("buy"),
      0.1);
  ASSERT_TRUE(order.ok) << order.error.toStdString();
  // Takes the position number, or the order number when the answer has no position.
  const std::int64_t ticket = order.result.value("position", order.result.value("order", std::int64_t{0}));
  ASSERT_TRUE(accounts._proxy_position_close_blocking(QStringLiteral("demo-local"), 1, QString::fromLatin1(SESSION),
                                                      ticket)
                  .ok);

  // Read after the first poll has settled, so the difference below counts the fetch from opening
  // the dock alone.
  const std::int64_t token = history()._trade_history_request_token();
  history()._open_trade_history_window();
  // No waiting: the demo result and its redraw came with the call.
  EXPECT_EQ(history()._trade_history_request_token(), token + 1);
  EXPECT_FALSE(history()._trade_history_inflight());
  EXPECT_FALSE(history()._trade_history_window_refresh_pending);
  ASSERT_EQ(history()._trade_history_rows.size(), 1u);
  EXPECT_EQ(panel().status_label()->text(), "Showing 1 closed trade(s).");
  EXPECT_EQ(panel().table()->rowCount(), 1);
  EXPECT_EQ(cell(0, col("symbol")), "EURUSD");
  // The start-up range was written for the account selected at start; this
  // one has no preference yet and shows today.
  const QDate today = QDate::currentDate();
  // The end of the range is exclusive in effect: a single day is written as today -> tomorrow.
  EXPECT_EQ(history()._trade_history_last_range_text, day(today) + " -> " + day(today.addDays(1)));
  EXPECT_TRUE(panel().hint_label()->text().contains("Range " + day(today))) << panel().hint_label()->text().toStdString();
  EXPECT_GT(history()._trade_history_last_update_ms, 0);
}

// The fetched order 3, 1, 2 differs from the newest-first order 3, 2, 1, so a test can tell which
// one the table follows. Trade 1 alone has partials, and its second one has no deal ticket.
Json sample_rows() {
  // Fetched order: 3, 1, 2; 1 and 3 tie on P/L.
  return Json::parse(R"([
    {"id": 3, "symbol": "EURUSD", "side": "BUY", "profit": 5.0, "open_time": 1700000300, "partial_count": 0},
    {"id": 1, "symbol": "XAUUSD", "side": "SELL", "profit": 5.0, "open_time": 1700000100, "partial_count": 2,
     "partials": [{"volume": 0.1, "price": 1995.0, "profit": 1.0, "deal_ticket": 901, "time": 1700000150},
                  {"volume": 0.1, "price": 1990.0, "profit": 2.0, "time": 1700000160}]},
    {"id": 2, "symbol": "AUDUSD", "side": "BUY", "profit": -1.5, "open_time": 1700000200, "partial_count": 0}
  ])");
}

TEST_F(TradeHistoryWindowTest, HeaderClicksSortTheTableAndCtrlRemovesAColumn) {
  shown_window();
  select_demo();
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  // Read at each click, so the loop can switch Ctrl on and off through mods.
  history()._keyboard_modifiers = [&] { return mods; };
  history()._open_trade_history_window();
  settle();
  // Put in after the opening fetch has settled, which would otherwise overwrite them.
  history()._trade_history_rows = sample_rows();
  history()._refresh_trade_history_window(false);
  EXPECT_EQ(column_texts(0), QStringList({"3", "2", "1"})) << "newest open time first";

  struct Step {
    const char* column;
    bool ctrl;
    QString pl_header;
    QString symbol_header;
    QStringList ids;
  };
  // Each step builds on the sort left by the one before. A new column goes in front and pushes P/L
  // to second place: by symbol AUDUSD, EURUSD, XAUUSD gives 2, 3, 1. Ctrl on the unsorted side
  // column changes nothing, and Ctrl on symbol removes it, which moves P/L back to first with its
  // descending direction kept.
  const Step steps[] = {
      {"profit", false, "P/L \u25b21", "Symbol", {"2", "3", "1"}},
      {"profit", false, "P/L \u25bc1", "Symbol", {"3", "1", "2"}},  // ties keep the fetched order
      {"symbol", false, "P/L \u25bc2", "Symbol \u25b21", {"2", "3", "1"}},
      {"side", true, "P/L \u25bc2", "Symbol \u25b21", {"2", "3", "1"}},
      {"symbol", true, "P/L \u25bc1", "Symbol", {"3", "1", "2"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.column) + (s.ctrl ? " with Ctrl" : ""));
    mods = s.ctrl ? Qt::ControlModifier : Qt::NoModifier;
    // Called by handler name with the column index, without a mouse event.
    window()._safe_call(QStringLiteral("_on_trade_history_header_clicked"), {col(s.column)});
    EXPECT_TRUE(history()._trade_history_window_refresh_pending) << "a click only asks for a redraw";
    settle();
    EXPECT_EQ(header(col("profit")), s.pl_header);
    EXPECT_EQ(header(col("symbol")), s.symbol_header);
    EXPECT_EQ(column_texts(0), s.ids);
  }
  // After the last step P/L is the one sort column left, descending.
  EXPECT_TRUE(panel().hint_label()->text().contains("Sort P/L DESC")) << panel().hint_label()->text().toStdString();
}

TEST_F(TradeHistoryWindowTest, APartialsClickExpandsAndFoldsTheCloseDeals) {
  shown_window();
  select_demo();
  history()._open_trade_history_window();
  settle();
  history()._trade_history_rows = sample_rows();
  history()._refresh_trade_history_window(false);
  RowOutlineTableWidget* table = panel().table();
  ASSERT_EQ(column_texts(0), QStringList({"3", "2", "1"}));
  const int partials = col("partial_count");
  // The cell shows the number of partials and a marker that points right while they are folded and
  // down once expanded.
  EXPECT_EQ(cell(2, partials), QStringLiteral("2 \u25b8"));

  // A real click on the cell, through the table's signal.
  table->scrollToItem(table->item(2, partials));
  // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
  // table; the scroll before it makes sure the cell is in view.
  const QRect rect = table->visualItemRect(table->item(2, partials));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  // The selection changes within the click, while the expanded rows appear with the redraw that
  // settle() waits for.
  EXPECT_EQ(history()._trade_history_selected_trade_id, 1);
  settle();
  // The partial rows follow directly after their trade, which happens to be the last one here.
  EXPECT_EQ(column_texts(0), QStringList({"3", "2", "1", "deal 1", "deal 2"}));
  EXPECT_EQ(cell(2, partials), QStringLiteral("2 \u25be"));
  EXPECT_EQ(cell(3, col("comment")), "[DEAL] Partial close #1 | deal 901");
  // Neighbouring partial rows are shaded differently.
  EXPECT_NE(table->item(3, 0)->background().color(), table->item(4, 0)->background().color());

  // A click on a partial row selects its trade; the next redraw outlines the trade row.
  history()._on_trade_history_table_cell_clicked(4, col("symbol"));
  EXPECT_EQ(history()._trade_history_selected_trade_id, 1);
  history()._refresh_trade_history_window(false);
  // Row 2 is trade 1 itself; the clicked partial in row 4 is not outlined.
  EXPECT_EQ(table->outlined_rows(), QSet<int>({2}));

  // A trade without partials ignores its Partials cell except for the selection.
  history()._on_trade_history_table_cell_clicked(0, partials);
  EXPECT_EQ(history()._trade_history_selected_trade_id, 3);
  // With nothing to expand there is no reason to redraw, so none is asked for.
  EXPECT_FALSE(history()._trade_history_window_refresh_pending);

  // A second click on the same Partials cell folds the rows again.
  history()._on_trade_history_table_cell_clicked(2, partials);
  settle();
  EXPECT_EQ(column_texts(0), QStringList({"3", "2", "1"}));
  EXPECT_EQ(cell(2, partials), QStringLiteral("2 \u25b8"));
}

TEST_F(TradeHistoryWindowTest, DateControlsPresetsAndTheRrDebounce) {
  shown_window();
  select_demo();
  // Preferences belong to the selected account, so they are read under its scope and not under
  // "global".
  const QString scope = QStringLiteral("orvanta:demo:77");
  history()._open_trade_history_window();
  settle();
  const QDate today = QDate::currentDate();

  // A preset fills both edits and fetches.
  std::int64_t token = history()._trade_history_request_token();
  // Found by its data key, so the test does not depend on the label or the position in the list.
  panel().range_combo()->setCurrentIndex(panel().range_combo()->findData(QStringLiteral("yesterday")));
  EXPECT_EQ(panel().from_edit()->date(), today.addDays(-1));
  EXPECT_EQ(panel().to_edit()->date(), today);
  // One fetch although both date edits changed, and the preset is still in place below: dates
  // filled in by a preset do not count as edits by hand.
  EXPECT_EQ(history()._trade_history_request_token(), token + 1);
  EXPECT_EQ(history()._trade_history_last_range_text, day(today.addDays(-1)) + " -> " + day(today));
  EXPECT_EQ(pref(scope, "preset"), "yesterday");

  // Refresh with the preset's own dates keeps the preset.
  panel().refresh_button()->click();
  EXPECT_EQ(panel().range_combo()->currentData().toString(), "yesterday");
  EXPECT_EQ(history()._trade_history_request_token(), token + 2);

  // Editing a date switches to Custom and stores the range without a fetch.
  token = history()._trade_history_request_token();
  panel().from_edit()->setDate(today.addDays(-5));
  EXPECT_EQ(panel().range_combo()->currentData().toString(), "custom");
  EXPECT_EQ(pref(scope, "preset"), "custom");
  EXPECT_EQ(pref(scope, "from"), day(today.addDays(-5)));
  // Changing a date leaves the fetch to the Refresh button.
  EXPECT_EQ(history()._trade_history_request_token(), token);

  // To not after From: the fetch covers From's day, the edits stay as set.
  panel().to_edit()->setDate(today.addDays(-6));
  panel().refresh_button()->click();
  // From is five days back and To six, so the end is moved to the day after From, and one day is
  // fetched.
  EXPECT_EQ(history()._trade_history_last_range_text, day(today.addDays(-5)) + " -> " + day(today.addDays(-4)));
  EXPECT_EQ(panel().to_edit()->date(), today.addDays(-6));

  // The R:R count is taken once the input rests.
  QSpinBox* spin = panel().rr_candles_spin();
  spin->setValue(5);
  // The second change comes before the delay has run out, so the count is still the old 3 below
  // and then becomes 6.
  spin->setValue(6);
  EXPECT_TRUE(history()._trade_history_rr_candles_apply_timer->isActive());
  EXPECT_EQ(history()._trade_history_rr_candles_apply_timer->interval(), 180);
  EXPECT_EQ(history()._trade_history_rr_candles, 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return history()._trade_history_rr_candles == 6; }, 5000));
  EXPECT_EQ(pref(scope, "rr_candles"), "6");
}

TEST_F(TradeHistoryWindowTest, ShowingTheDockFetchesOnlyWithoutRowsOrAfterAnError) {
  shown_window();
  select_demo();
  history()._open_trade_history_window();
  settle();
  QDockWidget* dock = history()._trade_history_window;
  // The rows and the error in place before the dock is shown, and whether showing it should fetch.
  struct Case {
    const char* name;
    Json rows;
    QString error;
    bool fetches;
  };
  const Case cases[] = {
      {"no rows", Json::array(), QString(), true},
      {"rows", sample_rows(), QString(), false},
      {"rows and a failed fetch", sample_rows(), QStringLiteral("not connected"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hidden first so that show() is a real change of visibility. Settling before the state is set
    // keeps leftover work from overwriting the rows or raising the token after it was read.
    dock->hide();
    settle();
    history()._trade_history_rows = c.rows;
    history()._trade_history_last_error = c.error;
    const std::int64_t token = history()._trade_history_request_token();
    // The fetch is started from a posted step, not within show(), so the token is compared after
    // settle().
    dock->show();
    settle();
    EXPECT_EQ(history()._trade_history_request_token(), token + (c.fetches ? 1 : 0));
  }
}

TEST_F(TradeHistoryWindowTest, RedrawsWaitWhileTheLeftButtonIsHeld) {
  shown_window();
  select_demo();
  Qt::MouseButtons buttons = Qt::LeftButton;
  history()._mouse_buttons = [&] { return buttons; };
  history()._open_trade_history_window();
  // Not settle(): with the button held and a chart view present the redraw stays pending, and the
  // wait would run into its limit.
  run_deferred_steps();
  history()._trade_history_rows = sample_rows();

  struct Case {
    int asked;
    int expected;
  };
  // 0 stands for the default of 30 ms, 5 is raised to the smallest delay of 10, and 200 is kept.
  // The last call also shows that a longer delay replaces the one already set.
  for (const Case c : {Case{0, 30}, Case{5, 10}, Case{200, 200}}) {
    SCOPED_TRACE(c.asked);
    history()._schedule_trade_history_window_refresh(c.asked);
    EXPECT_EQ(history()._trade_history_window_refresh_timer->interval(), c.expected);
  }
  ASSERT_FALSE(window().workspace()._panels.isEmpty());
  // Without a chart view nothing counts as an interaction. A chart that got
  // its view from data arriving meanwhile counts, the button being held.
  bool any_view = false;
  for (ChartPanel* p : window().workspace()._panels) any_view = any_view || p->has_chart_body();
  EXPECT_EQ(history()._trade_history_chart_interaction_active(), any_view);
  // From here a view surely exists, so the held button counts as an interaction whatever any_view
  // was.
  ASSERT_TRUE(window().workspace()._panels.front()->ensure_chart_body());
  EXPECT_TRUE(history()._trade_history_chart_interaction_active());
  // Called directly instead of waiting for the timer; the held button makes it rearm the timer and
  // leave the table alone.
  history()._drain_trade_history_window_refresh_queue();
  EXPECT_TRUE(history()._trade_history_window_refresh_pending);
  EXPECT_TRUE(history()._trade_history_window_refresh_timer->isActive());
  EXPECT_EQ(panel().table()->rowCount(), 0) << "no redraw while the button is held";

  buttons = Qt::NoButton;
  // The timer rearmed above fires during this wait, and the three sample rows reach the table
  // without a new request.
  settle();
  EXPECT_EQ(panel().table()->rowCount(), 3);
}

}  // namespace
}  // namespace orvanta::test
