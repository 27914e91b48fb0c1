#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "bootstrap/main_road_fixture.h"
#include "charting/view/native_chart_bridge.h"
#include "charting/view/native_chart_view.h"
#include "sim/data_server_ws.h"
#include "support/qt_printers.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_workspace.h"

namespace orvanta::test {
namespace {

const QString kHistoryPath = QStringLiteral("/ws/proxy/history/");
const QString kLivePath = QStringLiteral("/ws/proxy/live/");

qint64 tf_seconds(const QString& timeframe) { return sim::SimPriceHistory::timeframe_seconds(timeframe); }

qint64 broker_now_ms() {
  return QDateTime::currentMSecsSinceEpoch() + sim::SimPriceHistory::BROKER_OFFSET_S * 1000;
}

bool same_candle(const Candle& a, const Candle& b) {
  return a.time == b.time && a.open == b.open && a.high == b.high && a.low == b.low && a.close == b.close &&
         a.volume == b.volume;
}

// Every bar one timeframe after the one before it (the simulator runs
// without weekend gaps here).
void expect_contiguous(const QList<Candle>& candles, qint64 step) {
  for (int i = 1; i < candles.size(); ++i) {
    if (candles[i].time - candles[i - 1].time != step) {
      ADD_FAILURE() << "bar " << i << " at " << candles[i].time << " follows " << candles[i - 1].time;
      return;
    }
  }
}

// The closed bars of the chart as the simulator's history has them.
void expect_sim_prices(const QString& symbol, const QString& timeframe, const QList<Candle>& closed) {
  const qint64 now = broker_now_ms();
  int checked = 0;
  for (const Candle& shown : closed) {
    const Candle expected = sim_candle(symbol, timeframe, shown.time, now);
    SCOPED_TRACE(shown.time);
    EXPECT_NEAR(shown.open, expected.open, 1e-9);
    EXPECT_NEAR(shown.high, expected.high, 1e-9);
    EXPECT_NEAR(shown.low, expected.low, 1e-9);
    EXPECT_NEAR(shown.close, expected.close, 1e-9);
    if (++checked >= 40 || ::testing::Test::HasFailure()) break;
  }
}

// Waits until the newest shown bar differs from `before`.
bool wait_for_last_candle_change(ChartPanel* panel, Candle before, int timeout_ms = 20000) {
  return QTest::qWaitFor(
      [&] {
        const QList<Candle>& candles = panel->view->_all_candles;
        return !candles.isEmpty() && !same_candle(candles.constLast(), before);
      },
      timeout_ms);
}

using MainRoad = MainRoadTest;

// First start: the chart shows the simulator's history, then follows its
// live socket; the bars end up in the candles table.
TEST_F(MainRoad, FirstStartShowsTheServersHistoryAndFollowsTheLiveSocket) {
  QString symbol, timeframe;
  QList<Candle> history;
  Candle live_bar;
  const int code = start_program([&](MainWindow& w) {
    // Chart bodies wait for the window to settle after it is shown.
    QElapsedTimer since_shown;
    since_shown.start();
    EXPECT_FALSE(w.chart_loading()._ui_ready_for_chart_body_attach);
    for (ChartPanel* p : w.workspace()._panels) EXPECT_FALSE(p->has_chart_body());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.chart_loading()._ui_ready_for_chart_body_attach; }, 5000));
    EXPECT_GE(since_shown.elapsed(), 110);  // 120 ms, less a coarse timer's slack

    ChartPanel* panel = wait_for_chart(w, 300);
    ASSERT_NE(panel, nullptr) << "no chart with the server's history";
    symbol = panel->symbol();
    timeframe = panel->timeframe();
    history = shown_candles(panel);
    const qint64 step = tf_seconds(timeframe);

    // The history came over the history socket.
    EXPECT_GE(stream_events(kHistoryPath, QStringLiteral("subscribed")), 1);
    EXPECT_GE(history_requests(QStringLiteral("preload")).size() + history_requests(QStringLiteral("recover_from")).size(),
              1u);
    expect_contiguous(history, step);
    expect_sim_prices(symbol, timeframe, history.mid(0, history.size() - 2));
    // The newest bar is the one forming now.
    const qint64 now_utc = QDateTime::currentSecsSinceEpoch();
    EXPECT_LE(history.constLast().time, now_utc);
    EXPECT_GT(history.constLast().time, now_utc - 2 * step);

    // A live tick changes the newest bar in place (or opens the next one).
    ASSERT_TRUE(wait_for_last_candle_change(panel, history.constLast())) << "the live socket never moved the chart";
    EXPECT_GE(stream_events(kLivePath, QStringLiteral("subscribed")), 1);
    EXPECT_TRUE(panel->accepts_live_feed_packets());
    live_bar = panel->view->_all_candles.constLast();
    EXPECT_GE(live_bar.time, history.constLast().time);
    const Candle expected = sim_candle(symbol, timeframe, live_bar.time, broker_now_ms());
    EXPECT_NEAR(live_bar.open, expected.open, 1e-9);
  });
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(HasFatalFailure());

  // The candles table holds the history confirmed, with the server's own
  // tag, and the live bars unconfirmed with the current-pack tag of the
  // live path.
  const Json rows = stored_rows(symbol, timeframe);
  ASSERT_GE(rows.size(), 300u);
  std::map<std::string, int> sources;
  for (const Json& row : rows) ++sources[row.value("source", std::string())];
  EXPECT_GE(sources["sim"], 290) << json_compact(Json(sources));
  const Json& newest = rows.back();
  EXPECT_GE(newest["time"].get<qint64>(), live_bar.time);
  EXPECT_EQ(newest["source"], "dp-current-pack");
  EXPECT_FALSE(newest["confirmed"].get<bool>());
  for (const Json& row : rows) {
    const std::string source = row.value("source", std::string());
    SCOPED_TRACE(json_compact(row));
    EXPECT_TRUE(source == "sim" || source == "dp-history-tail" || source == "dp-current-pack");
    if (source == "sim") {
      EXPECT_TRUE(row["confirmed"].get<bool>());
    }
    // Broker times came with every bar.
    EXPECT_EQ(row["broker_open_ts"].get<qint64>() - row["time"].get<qint64>(), sim::SimPriceHistory::BROKER_OFFSET_S);
    if (HasFailure()) break;
  }
}

// Dragging the chart to its oldest bar asks for the page before it, and the
// page is joined on without a gap.
TEST_F(MainRoad, PanningToTheOldestBarLoadsTheOlderPage) {
  QString symbol, timeframe;
  qint64 first_oldest = 0;
  const int code = start_program([&](MainWindow& w) {
    ChartPanel* panel = wait_for_chart(w, 300);
    ASSERT_NE(panel, nullptr);
    symbol = panel->symbol();
    timeframe = panel->timeframe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->accepts_live_feed_packets(); }, 20000));
    NativeChartView* view = panel->view;
    const QList<Candle> before = view->_all_candles;
    first_oldest = before.constFirst().time;

    QSignalSpy asked(view->chart_bridge(), &NativeChartBridge::history_before_requested);
    // Drag to the right, a plot width at a time, as a user reaching back.
    const bool requested = QTest::qWaitFor(
        [&] {
          if (asked.count() > 0) return true;
          view->_apply_view_box_pan_drag(view->_plot_pixel_width(), 0.0);
          return false;
        },
        20000);
    ASSERT_TRUE(requested) << "panning left never asked for older bars";
    EXPECT_EQ(asked.first().at(0).toString(), symbol);
    EXPECT_EQ(asked.first().at(2).toLongLong(), first_oldest);

    ASSERT_TRUE(QTest::qWaitFor([&] { return view->_all_candles.constFirst().time < first_oldest; }, 20000))
        << "no older page reached the chart";
    const QList<Candle> after = view->_all_candles;
    EXPECT_GT(after.size(), before.size());
    const std::vector<Json> older = history_requests(QStringLiteral("older"));
    ASSERT_FALSE(older.empty());
    expect_contiguous(after.mid(0, after.size() - 1), tf_seconds(timeframe));
    QList<Candle> page;
    for (const Candle& c : after)
      if (c.time < first_oldest) page.append(c);
    expect_sim_prices(symbol, timeframe, page);
  });
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(HasFatalFailure());

  // The page was cached as well.
  const Json rows = stored_rows(symbol, timeframe);
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.front()["time"].get<qint64>(), first_oldest);
  EXPECT_EQ(rows.front()["source"], "sim");
}

// A second start over the same data folder renders the cached bars while
// the history socket has not answered at all.
TEST_F(MainRoad, SecondStartShowsTheCachedBarsBeforeAnyReply) {
  QString symbol, timeframe;
  int code = start_program([&](MainWindow& w) {
    ChartPanel* panel = wait_for_chart(w, 300);
    ASSERT_NE(panel, nullptr);
    symbol = panel->symbol();
    timeframe = panel->timeframe();
    ASSERT_TRUE(wait_for_last_candle_change(panel, panel->view->_all_candles.constLast()));
  });
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(HasFatalFailure());
  const Json cached = stored_rows(symbol, timeframe);
  ASSERT_GE(cached.size(), 300u);

  // The simulator now holds every history subscription back.
  with_streams([](sim::DataServerWs& ws) {
    ws.options().subscribe_delay_ms = 10 * 60 * 1000;
    ws.clear_log();
  });
  QList<Candle> shown;
  int history_answers = -1;
  code = start_program([&](MainWindow& w) {
    ChartPanel* panel = wait_for_chart(w, 300, 15000);
    ASSERT_NE(panel, nullptr) << "the cached bars were not shown";
    history_answers = stream_events(kHistoryPath, QStringLiteral("subscribed"));
    EXPECT_EQ(panel->symbol(), symbol);
    EXPECT_EQ(panel->timeframe(), timeframe);
    shown = shown_candles(panel);
  });
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(history_answers, 0);

  // What is shown is the cache's tail: its closed bars, time for time.
  std::set<qint64> cached_times;
  for (const Json& row : cached) cached_times.insert(row["time"].get<qint64>());
  int from_cache = 0;
  for (const Candle& c : shown) from_cache += cached_times.count(c.time) ? 1 : 0;
  EXPECT_GE(from_cache, 300);
  EXPECT_GE(shown.constFirst().time, *cached_times.begin());
}

}  // namespace
}  // namespace orvanta::test
