/*
 * Drives the window's status bar through its connection labels, speed text, live-line state and
 * toasts, and checks what ends up on labels and chart panels. Server reports enter through the
 * data-server part, where a connected report shows at once and the other states wait behind a
 * single-shot timer. Feed statistics enter through a replaceable reading function, and many tests
 * also replace the clock and the panels, so that rates, ages and repeat windows come out as exact
 * numbers. The delay tests use real timers and the event loop instead, with generous deadlines.
 * Several tests reach into the bar's fields directly, so they depend on its state being reset or
 * put back between cases.
 */
#include <cmath>
#include <memory>
#include <limits>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/write_failure_monitor.h"
#include "servers/server_manager.h"
#include "support/qt_printers.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/status_fixture.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_data_servers.h"
#include "ui/window/window_status_bar.h"
#include "ui/window/window_theme.h"
#include "ui/window/window_workspace.h"
#include "widgets/clickable_label.h"

namespace orvanta::test {
namespace {

// Returns the seven characters after the first "color:", which is a colour in #RRGGBB form:
// "color:#16C172;font-weight:800;" gives "#16C172". A sheet without a colour gives an empty text.
QString label_color(QLabel* label) {
  const QString sheet = label->styleSheet();
  const int at = sheet.indexOf(QLatin1String("color:"));
  return at < 0 ? QString() : sheet.mid(at + 6, 7);
}

// ---- connection labels ----------------------------------------------------------

TEST_F(StatusWindowTest, ConnectionStatesAreNormalisedAndColoured) {
  WindowStatusBar& bar = quiet_window().status();
  struct Case {
    const char* reported;
    const char* text;
    const char* color;
  };
  // Reports are trimmed and lower-cased, then must match a known state exactly. Everything else,
  // the empty text and "connected!" included, counts as disconnected.
  const Case cases[] = {
      {"connected", "connected", "#16C172"},          {"  Connecting ", "connecting", "#F59E0B"},
      {"DISCONNECTED", "disconnected", "#FF5A52"},    {"", "disconnected", "#FF5A52"},
      {"lost", "disconnected", "#FF5A52"},            {"connected!", "disconnected", "#FF5A52"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    // This call skips the delay that ordinary server reports go through, so the label can be read
    // right after it.
    bar._apply_data_server_status_now(QString::fromLatin1(c.reported));
    EXPECT_EQ(bar._data_server_status, QString::fromLatin1(c.text));
    EXPECT_EQ(bar._status_conn->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(bar._status_conn->styleSheet(),
              QStringLiteral("color:") + QString::fromLatin1(c.color) + QStringLiteral(";font-weight:800;"));
  }
}

TEST_F(StatusWindowTest, ProxyAndTerminalLabelsFollowTheirStatesAndStayHidden) {
  WindowStatusBar& bar = quiet_window().status();
  // The states are stored and refreshed before the labels are asked for, so labels made by that
  // request have to pick up the stored states themselves.
  bar._proxy_server_status = QStringLiteral("connected");
  bar._mt_server_status = QStringLiteral("weird");
  bar._refresh_connection_status_indicators();
  ASSERT_TRUE(bar._make_extra_status_labels());
  EXPECT_EQ(bar._status_proxy_conn->text(), QStringLiteral("connected"));
  EXPECT_EQ(label_color(bar._status_proxy_conn), QStringLiteral("#16C172"));
  EXPECT_EQ(bar._status_mt_conn->text(), QStringLiteral("disconnected"));
  EXPECT_EQ(label_color(bar._status_mt_conn), QStringLiteral("#FF5A52"));
  for (QLabel* hidden : {bar._status_proxy_title, bar._status_proxy_conn, bar._status_mt_title, bar._status_mt_conn,
                         bar._status_chart_source, bar._status_chart_diag}) {
    EXPECT_TRUE(hidden->isHidden()) << hidden->text().toStdString();
  }
  // An empty label is left alone.
  WindowStatusBar::_set_conn_label_state(nullptr, QStringLiteral("connected"));
}

// What the status bar's labels show, in the bar's order.
struct BarLook {
  // One entry for each widget: its index in the list of labels, or its class name if it is not in
  // that list. Parentheses enclose a nested layout.
  QStringList order;
  QStringList texts;
  QStringList tips;
  QStringList sheets;
  QList<bool> hidden;
  // Pictures reveal differences that the texts and style sheets do not, such as fonts or margins.
  QList<QImage> grabs;
  QImage bar;
  QSize bar_size;
};

// Walks the layout depth first and appends to out. With the list from bar_look, a layout holding
// the connection label and a nested layout with the speed label gives "1", "(", "6", ")". Spacers
// add nothing, and a null layout ends the walk at once.
void walk_layout(QLayout* layout, const QList<QLabel*>& labels, QStringList& out) {
  if (layout == nullptr) return;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* widget = item->widget()) {
      const int at = labels.indexOf(qobject_cast<QLabel*>(widget));
      out << (at >= 0 ? QString::number(at) : QString::fromLatin1(widget->metaObject()->className()));
    } else if (item->layout() != nullptr) {
      out << QStringLiteral("(");
      walk_layout(item->layout(), labels, out);
      out << QStringLiteral(")");
    }
  }
}

BarLook bar_look(MainWindow& w) {
  WindowStatusBar& s = w.status();
  // The position in this list is the number that walk_layout writes. All the labels must exist by
  // now, because each one is dereferenced below, so the extra labels have to be made before this
  // is called.
  const QList<QLabel*> labels{s._status_data_title, s._status_conn,         s._status_proxy_title,
                              s._status_proxy_conn, s._status_mt_title,     s._status_mt_conn,
                              s._status_speed,      s._status_chart_source, s._status_chart_diag,
                              s._status_write_failure};
  BarLook look;
  walk_layout(w.statusBar()->layout(), labels, look.order);
  for (QLabel* l : labels) {
    look.texts << l->text();
    look.tips << l->toolTip();
    look.sheets << l->styleSheet();
    look.hidden << l->isHidden();
    look.grabs << l->grab().toImage();
  }
  look.bar = w.statusBar()->grab().toImage();
  look.bar_size = w.statusBar()->size();
  return look;
}

// Runs the same steps on two fresh windows, once with the extra labels made before the steps and
// once after them. Labels made late must show the effect of every earlier step, so both windows
// have to look the same.
TEST_F(StatusWindowTest, ExtraLabelsMadeWhenAskedEqualLabelsMadeAtTheStart) {
  struct Step {
    char kind;  // 't' a theme, 'p' / 'm' the proxy's / terminal's state, 'd' a diagnostics refresh
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"switches", {{'t', "light"}, {'t', "dark"}, {'t', "light"}}},
      {"states and diagnostics between switches",
       {{'p', "connected"}, {'t', "light"}, {'d', "VUZO"}, {'m', "connecting"}, {'t', "dark"}, {'p', "lost"}}},
      {"diagnostics twice, light at the end", {{'d', "A"}, {'t', "dark"}, {'d', ""}, {'m', "connected"}, {'t', "light"}}},
  };
  int refresh = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Index 0 is the window whose labels were made early, index 1 the one whose labels were made
    // late.
    BarLook got[2];
    for (const bool early : {true, false}) {
      SCOPED_TRACE(early ? "made at the start" : "made when asked");
      MainWindow& w = shown_window();
      WindowStatusBar& bar = w.status();
      WindowChartLoading& loading = w.chart_loading();
      WindowDataServers& ds = w.data_servers();
      ds.request_catalog_sync = [] {};
      // The server manager is stopped and its threads are waited for before the steps start,
      // because a late report of theirs could change a label in one run and not in the other.
      ds.stop_server_manager();
      ASSERT_TRUE(ds._server_mgr->_wait_for_threads(5000));
      drain_manager();
      // Only the steps write the labels.
      for (QTimer* timer : {bar._status_timer, bar._global_live_line_timer, bar._data_server_status_timer}) {
        if (timer != nullptr) timer->stop();
      }
      if (early) ASSERT_TRUE(bar._make_extra_status_labels());
      // Both runs must number their refreshes from the start, since the texts and figures below
      // are derived from this count.
      refresh = 0;
      for (const Step& step : c.steps) {
        const QString text = QString::fromLatin1(step.text);
        if (step.kind == 't') {
          // The window's own theme field is set together with applying the theme, so that labels
          // made later read the same theme the bar was given.
          w._theme = text;
          w.theme().apply_theme(w._theme);
        } else if (step.kind == 'p' || step.kind == 'm') {
          (step.kind == 'p' ? bar._proxy_server_status : bar._mt_server_status) = text;
          bar._refresh_connection_status_indicators();
        } else {
          // The count makes each refresh distinct: the first gives an empty reason with 2.5 and 11
          // ms, the second gives "why" with 5 and 12 ms. A late label showing older values would
          // therefore be noticed.
          ++refresh;
          loading._chart_diag["source_display"] = text.toStdString();
          loading._chart_diag["source_reason"] = refresh % 2 == 0 ? std::string("why") : std::string();
          loading._chart_diag["last_snapshot_ms"] = 2.5 * refresh;
          loading._chart_diag["last_live_gap_ms"] = 10.0 + refresh;
          loading._chart_diag["last_live_symbol"] = "EURUSD";
          loading._refresh_chart_diag_labels();
        }
        QApplication::processEvents();
      }
      if (!early) {
        // Confirms that none of the steps made the labels as a side effect; otherwise both runs
        // would test the same path.
        EXPECT_EQ(bar._status_proxy_title, nullptr);
        EXPECT_EQ(bar._status_chart_diag, nullptr);
        ASSERT_TRUE(bar._make_extra_status_labels());
      }
      // Asking again keeps them.
      QLabel* made = bar._status_mt_conn;
      ASSERT_TRUE(bar._make_extra_status_labels());
      EXPECT_EQ(bar._status_mt_conn, made);
      QApplication::processEvents();
      got[early ? 0 : 1] = bar_look(w);
      // The next run needs a new window, as labels once made would remain in this one.
      destroy_window();
    }
    EXPECT_EQ(got[0].order, got[1].order);
    EXPECT_EQ(got[0].texts, got[1].texts);
    EXPECT_EQ(got[0].tips, got[1].tips);
    EXPECT_EQ(got[0].sheets, got[1].sheets);
    EXPECT_EQ(got[0].hidden, got[1].hidden);
    // This has to stop the test on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(got[0].grabs.size(), got[1].grabs.size());
    for (int i = 0; i < got[0].grabs.size(); ++i) {
      // Compared inside EXPECT_TRUE so that a failure reports the label's index instead of trying
      // to print two images.
      EXPECT_TRUE(got[0].grabs[i] == got[1].grabs[i]) << "label " << i;
    }
    EXPECT_EQ(got[0].bar_size, got[1].bar_size);
    EXPECT_TRUE(got[0].bar == got[1].bar);
  }
}

TEST_F(StatusWindowTest, StatusAndLiveLineTimersRunFromTheConstructor) {
  MainWindow& w = window();
  WindowStatusBar& bar = w.status();
  // This placeholder stays until the first status tick replaces it with rates.
  EXPECT_EQ(bar._status_speed->text(), QStringLiteral("-/-"));
  EXPECT_TRUE(bar._status_timer->isActive());
  EXPECT_EQ(bar._status_timer->interval(), 1000);
  EXPECT_TRUE(bar._global_live_line_timer->isActive());
  EXPECT_EQ(bar._global_live_line_timer->interval(), 5000);
  // Single-shot, so one run of the delay ends in one commit of the pending state.
  EXPECT_TRUE(bar._data_server_status_timer->isSingleShot());
  EXPECT_EQ(bar._data_server_status_timer->interval(), 7000);
  EXPECT_FALSE(w.statusBar()->isSizeGripEnabled());
  EXPECT_EQ(w.statusBar()->height(), 18);

  // One evaluation right after construction, before the first 5 s tick.
  run_deferred_steps();
  // A value above zero proves that an evaluation ran, since the first timer tick is still seconds
  // away. With no connected feed its result is red.
  EXPECT_GT(bar._global_live_line_last_eval_ts, 0.0);
  EXPECT_EQ(bar._global_live_line_state, QStringLiteral("red"));
  // The first tick: no traffic yet. The deadline leaves a loaded machine
  // room well past the 1 s tick.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar._status_speed->text() != QLatin1String("-/-"); }, 10000));
  EXPECT_EQ(bar._status_speed->text(), QStringLiteral("↓ 0 bps  ↑ 0 bps"));
}

// ---- the delay of the data-server state ------------------------------------------

// Records every text the connection label shows while the test waits.
class LabelWatch {
 public:
  explicit LabelWatch(QLabel* label) : label_(label) {
    // The timer is a member, so the callback that captures this cannot fire after the watch is
    // gone.
    QObject::connect(&poll_, &QTimer::timeout, [this] { seen_.insert(label_->text()); });
    poll_.start(10);
  }
  const std::set<QString>& seen() {
    // Takes one last sample, so a change since the latest poll is counted as well.
    seen_.insert(label_->text());
    return seen_;
  }

 private:
  QLabel* label_;
  QTimer poll_;
  std::set<QString> seen_;
};

TEST_F(StatusWindowTest, ConnectingFollowedByConnectedThreeSecondsLaterNeverShowsConnecting) {
  MainWindow& w = quiet_window();
  WindowStatusBar& bar = w.status();
  WindowDataServers& ds = w.data_servers();
  LabelWatch watch(bar._status_conn);
  QElapsedTimer clock;
  clock.start();
  // Starts the 7 s delay, and the label keeps its old text meanwhile.
  ds._on_server_status(QStringLiteral("connecting"));
  QTimer::singleShot(3000, &w, [&ds] { ds._on_server_status(QStringLiteral("connected")); });

  // The deadline leaves a loaded machine room well past the 3 s report.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar._status_conn->text() == QLatin1String("connected"); }, 15000));
  EXPECT_EQ(label_color(bar._status_conn), QStringLiteral("#16C172"));
  // The connected report has to drop the waiting state as well as stop the timer, or "connecting"
  // could still be committed later.
  EXPECT_FALSE(bar._data_server_pending_status.has_value());
  EXPECT_FALSE(bar._data_server_status_timer->isActive());
  // Past the point where the delay would have ended.
  QTest::qWaitFor([&] { return clock.elapsed() > 7300; }, 8000);
  EXPECT_EQ(bar._status_conn->text(), QStringLiteral("connected"));
  EXPECT_EQ(watch.seen().count(QStringLiteral("connecting")), 0u);
}

TEST_F(StatusWindowTest, DisconnectedEveryTwoSecondsTurnsRedSevenSecondsAfterTheFirstReport) {
  MainWindow& w = quiet_window();
  WindowStatusBar& bar = w.status();
  WindowDataServers& ds = w.data_servers();
  // Connected shows at once, which gives the test a known label before the loss begins.
  ds._on_server_status(QStringLiteral("connected"));
  ASSERT_EQ(bar._status_conn->text(), QStringLiteral("connected"));

  QElapsedTimer clock;
  clock.start();
  ds._on_server_status(QStringLiteral("disconnected"));
  QTimer repeat;
  // Repeats arrive at about 2, 4 and 6 s, all inside the 7 s delay. If each of them restarted it,
  // the timer would never run out and the label would never turn red.
  QObject::connect(&repeat, &QTimer::timeout, &w, [&ds] { ds._on_server_status(QStringLiteral("disconnected")); });
  repeat.start(2000);

  // A generous deadline: the bounds below say when it turned red.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar._status_conn->text() == QLatin1String("disconnected"); }, 20000));
  const qint64 shown_after = clock.elapsed();
  repeat.stop();
  // The lower bound allows for a timer firing slightly early. The upper bound excludes a restart:
  // one caused by the first repeat at 2 s would end no sooner than 9 s.
  EXPECT_GE(shown_after, 6900);
  EXPECT_LT(shown_after, 9000);
  EXPECT_EQ(label_color(bar._status_conn), QStringLiteral("#FF5A52"));
}

// The same rules with a shorter delay: what shows, in which order.
TEST_F(StatusWindowTest, ARowOfReportsShowsTheLatestPendingStateWhenTheDelayEnds) {
  MainWindow& w = quiet_window();
  WindowStatusBar& bar = w.status();
  WindowDataServers& ds = w.data_servers();
  // Shortens the delay from 7 s to 0.7 s, so the steps below, at most 400 ms in, fall inside it
  // when the machine keeps pace.
  bar._data_server_status_timer->setInterval(700);
  struct Step {
    int at_ms;
    const char* state;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* final_text;
    const char* final_color;
    const char* never_shown;
  };
  // A waiting state is replaced by a newer one without a new delay: disconnected at 0 and
  // connecting at 300 show connecting at 700. A connected report ends the wait, so in the last
  // case the loss at 400 starts a delay of its own that ends at about 1100.
  const Case cases[] = {
      {"disconnected then connecting", {{0, "disconnected"}, {300, "connecting"}}, "connecting", "#F59E0B",
       "disconnected"},
      {"connecting then connected", {{0, "connecting"}, {300, "connected"}}, "connected", "#16C172", "connecting"},
      {"an unknown text counts as disconnected", {{0, "offline?"}}, "disconnected", "#FF5A52", "connecting"},
      {"a loss after a brief recovery", {{0, "connecting"}, {200, "connected"}, {400, "disconnected"}},
       "disconnected", "#FF5A52", "connecting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings every case to the same start, with connected on the label and nothing waiting, before
    // the watch takes its first sample.
    ds._on_server_status(QStringLiteral("connected"));
    ASSERT_EQ(bar._status_conn->text(), QStringLiteral("connected"));
    LabelWatch watch(bar._status_conn);
    size_t fired = 0;
    for (const Step& s : c.steps) {
      // The step is captured by value, since the callback runs long after this loop has moved on.
      QTimer::singleShot(s.at_ms, &w, [&ds, &fired, s] {
        ds._on_server_status(QString::fromLatin1(s.state));
        ++fired;
      });
    }
    // Every step reported and no delay left running, however late the steps came.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fired == c.steps.size() && !bar._data_server_status_timer->isActive(); }, 10000));
    EXPECT_EQ(bar._status_conn->text(), QString::fromLatin1(c.final_text));
    EXPECT_EQ(label_color(bar._status_conn), QString::fromLatin1(c.final_color));
    // The final text alone cannot show a brief flicker, and in the second case the label already
    // read "connected" at the start, so this is the check that carries that case.
    EXPECT_EQ(watch.seen().count(QString::fromLatin1(c.never_shown)), 0u);
  }
}

TEST_F(StatusWindowTest, RepeatedReportsDoNotRestartTheDelay) {
  MainWindow& w = quiet_window();
  WindowStatusBar& bar = w.status();
  WindowDataServers& ds = w.data_servers();
  ds._on_server_status(QStringLiteral("disconnected"));
  ASSERT_TRUE(bar._data_server_status_timer->isActive());
  const int first_remaining = bar._data_server_status_timer->remainingTime();
  QTest::qWait(150);  // time has to pass for the remaining time to show it
  ds._on_server_status(QStringLiteral("connecting"));
  // After 150 ms the remaining time must have dropped by more than 100 ms. A restarted delay would
  // be back near its full length.
  EXPECT_LT(bar._data_server_status_timer->remainingTime(), first_remaining - 100);
  // The second report replaces the waiting state even though the running delay is left alone.
  EXPECT_EQ(bar._data_server_pending_status, std::optional<QString>(QStringLiteral("connecting")));
  // The commit shows the pending state and keeps it.
  bar._commit_pending_data_server_status();
  EXPECT_EQ(bar._status_conn->text(), QStringLiteral("connecting"));
  EXPECT_EQ(bar._data_server_pending_status, std::optional<QString>(QStringLiteral("connecting")));
  // Without a timer the state shows at once.
  QTimer* timer = bar._data_server_status_timer;
  // With no timer there is nothing to end a delay, so a report has to be applied directly and not
  // left waiting.
  bar._data_server_status_timer = nullptr;
  ds._on_server_status(QStringLiteral("disconnected"));
  EXPECT_EQ(bar._status_conn->text(), QStringLiteral("disconnected"));
  // The timer is put back so that later work on this window finds it again.
  bar._data_server_status_timer = timer;
}

// ---- speed ----------------------------------------------------------------------

TEST(StatusRateTextTest, RatesReadInBitsWithAStepUpPerThousand) {
  struct Case {
    double bytes_per_s;
    const char* text;
  };
  // Bytes are turned into bits, stepped by 1000 and cut, not rounded: 124.9 bytes are 999.2 bits
  // and read 999 bps, while 125 bytes are 1000 bits and read 1 kbs. The last unit stops at 999
  // gbs. Negative and non-finite rates read as 0 bps.
  const Case cases[] = {
      {0, "0 bps"},
      {1500, "12 kbs"},
      {124.9, "999 bps"},
      {125, "1 kbs"},
      {999'999.0 / 8, "999 kbs"},
      {1'000'000.0 / 8, "1 mbs"},
      {1e9 / 8, "1 gbs"},
      {1e12 / 8, "999 gbs"},
      {1e18, "999 gbs"},
      {-40, "0 bps"},
      {std::numeric_limits<double>::quiet_NaN(), "0 bps"},
      {std::numeric_limits<double>::infinity(), "0 bps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes_per_s);
    EXPECT_EQ(WindowStatusBar::_format_status_rate(c.bytes_per_s), QString::fromLatin1(c.text));
  }
}

TEST_F(StatusWindowTest, SpeedComesFromTheGrowthOfTheByteTotals) {
  WindowStatusBar& bar = quiet_window().status();
  // One call to the resolver: the feed's identity, its statistics and the time in seconds,
  // followed by the two rates expected back.
  struct Sample {
    std::optional<std::uintptr_t> feed;
    Json stats;
    double ts;
    double down;
    double up;
  };
  struct Case {
    const char* name;
    std::vector<Sample> samples;
  };
  const Json zero = {{"bytes_down", 0}, {"bytes_up", 0}};
  // A rate is the growth of a total divided by the time since the previous sample of the same
  // feed. A reported rate is used in place of that. Growth below zero, no elapsed time, another
  // feed or no earlier total all give 0. Steps under 1 ms count as 1 ms, so 2 bytes in 0.1 ms give
  // 2 / 0.001 = 2000. Numeric texts are read as numbers: "1000" over 2 s gives 500. A list holds
  // the down rate and then the up rate.
  const Case cases[] = {
      {"1500 bytes in one second",
       {{1, zero, 100.0, 0, 0}, {1, {{"bytes_down", 1500}, {"bytes_up", 300}}, 101.0, 1500, 300}}},
      {"a falling total reads 0",
       {{1, {{"bytes_down", 1500}, {"bytes_up", 10}}, 100.0, 0, 0},
        {1, {{"bytes_down", 200}, {"bytes_up", 20}}, 101.0, 0, 10}}},
      {"a reported rate wins",
       {{1, zero, 100.0, 0, 0}, {1, {{"bps_down", 50}, {"bytes_down", 5000}, {"bytes_up", 0}}, 101.0, 50, 0}}},
      {"another feed starts over",
       {{1, zero, 100.0, 0, 0}, {2, {{"bytes_down", 1500}, {"bytes_up", 0}}, 101.0, 0, 0},
        {2, {{"bytes_down", 3000}, {"bytes_up", 0}}, 102.0, 1500, 0}}},
      {"no feed keeps no sample",
       {{std::nullopt, zero, 100.0, 0, 0}, {std::nullopt, {{"bytes_down", 1500}}, 101.0, 0, 0}}},
      {"a sample at the same time",
       {{1, zero, 100.0, 0, 0}, {1, {{"bytes_down", 1500}, {"bytes_up", 0}}, 100.0, 0, 0}}},
      {"a tiny step counts as a millisecond",
       {{1, zero, 100.0, 0, 0}, {1, {{"bytes_down", 2}, {"bytes_up", 0}}, 100.0001, 2000, 0}}},
      {"a missing total",
       {{1, {{"bytes_up", 0}}, 100.0, 0, 0}, {1, {{"bytes_down", 900}, {"bytes_up", 0}}, 101.0, 0, 0}}},
      {"unreadable values",
       {{1, zero, 100.0, 0, 0}, {1, {{"bps_down", "x"}, {"bytes_down", "1000"}, {"bytes_up", nullptr}}, 102.0, 500, 0}}},
      {"a list of two rates", {{1, Json::array({100, -3}), 100.0, 100, 0}}},
      {"a list too short", {{1, Json::array({100}), 100.0, 0, 0}}},
      {"neither map nor list", {{1, Json("fast"), 100.0, 0, 0}}},
      {"negative rates", {{1, {{"bps_down", -20}, {"bps_up", -1}}, 100.0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts without a sample.
    bar._status_speed_prev_feed_id.reset();
    bar._status_speed_prev_ts.reset();
    // The samples of a case build on each other, because each call leaves its totals and time
    // behind for the next one.
    for (size_t i = 0; i < c.samples.size(); ++i) {
      SCOPED_TRACE(i);
      const Sample& s = c.samples[i];
      // The statistics are passed to the call below, while the feed's identity comes through this
      // function, so both have to describe the same sample.
      bar.feed_reading = [&s] { return WindowStatusBar::FeedReading{s.feed, s.stats}; };
      const auto [down, up] = bar._resolve_status_speed_bps(s.stats, s.ts);
      EXPECT_NEAR(down, s.down, 1e-6);
      EXPECT_NEAR(up, s.up, 1e-6);
    }
  }
}

TEST_F(StatusWindowTest, StatusTickWritesTheSpeedLabelAndTheChartSource) {
  MainWindow& w = quiet_window();
  WindowStatusBar& bar = w.status();
  WindowChartLoading& loading = w.chart_loading();
  // A clock set by hand makes the interval between the two ticks exactly one second, so the
  // expected rates do not depend on the machine's speed.
  ManualClock clock;
  clock.install(bar);
  Json stats = {{"bytes_down", 0}, {"bytes_up", 0}, {"source", "dp-proxy"}};
  bar.feed_reading = [&stats] { return WindowStatusBar::FeedReading{7, stats}; };
  // Drops any sample that the window took before the test, so the first update has nothing to
  // compare with and reads 0.
  bar._status_speed_prev_feed_id.reset();
  bar._status_speed_prev_ts.reset();

  // With no decision on the chart source, the display falls back to "Orvanta" and the reason to
  // the "source" given in the statistics.
  loading._chart_source_decision.display = QString();
  loading._chart_source_decision.reason = QString();
  bar._update_status();
  EXPECT_EQ(bar._status_speed->text(), QStringLiteral("↓ 0 bps  ↑ 0 bps"));
  EXPECT_EQ(loading._chart_diag["source_display"], "Orvanta");
  EXPECT_EQ(loading._chart_diag["source_reason"], "dp-proxy");

  clock.now_s += 1.0;
  // Over one second, 1500 bytes are 12,000 bits and read 12 kbs, and 125 bytes are 1000 bits and
  // read 1 kbs. There is no "source" this time, which takes the reason to its next fallback.
  stats = {{"bytes_down", 1500}, {"bytes_up", 125}};
  loading._chart_source_decision.display = QStringLiteral("VUZO");
  bar._update_status();
  EXPECT_EQ(bar._status_speed->text(), QStringLiteral("↓ 12 kbs  ↑ 1 kbs"));
  EXPECT_EQ(loading._chart_diag["source_display"], "VUZO");
  // No reason and no source: the display shown before.
  EXPECT_EQ(loading._chart_diag["source_reason"], "Orvanta");

  loading._chart_source_decision.reason = QStringLiteral("default");
  // A reading with no feed and an empty list must bring the label back to zero rates instead of
  // leaving the last ones standing.
  bar.feed_reading = [] { return WindowStatusBar::FeedReading{std::nullopt, Json::array()}; };
  bar._update_status();
  EXPECT_EQ(bar._status_speed->text(), QStringLiteral("↓ 0 bps  ↑ 0 bps"));
  EXPECT_EQ(loading._chart_diag["source_reason"], "default");
}

// ---- live line --------------------------------------------------------------------

TEST(StatusLiveLineTest, TheFeedsOwnVerdictFirstThenConnectionAndFreshness) {
  // A fixed time keeps the ages below independent of the real clock.
  const double now = 1'700'000'000.0;
  struct Case {
    const char* name;
    Json stats;
    const char* state;
  };
  // A known verdict from the feed decides alone, even against its own connection flag. Otherwise
  // not connected is red, connected with live data at most 6 s old is green, and connected with
  // older data or none is yellow. A timestamp of 0 means no live data, and statistics that are not
  // a map read as red.
  const Case cases[] = {
      {"the feed says yellow", {{"live_line_state", "yellow"}, {"connected", 1.0}, {"last_live_data_wall_ts", now}},
       "yellow"},
      {"the feed's verdict in any case", {{"live_line_state", " GREEN "}, {"connected", 0.0}}, "green"},
      {"an unknown verdict is ignored", {{"live_line_state", "blue"}, {"connected", 0.0}}, "red"},
      {"live data 6.0 s old", {{"connected", 1.0}, {"last_live_data_wall_ts", now - 6.0}}, "green"},
      {"live data 6.1 s old", {{"connected", 1.0}, {"last_live_data_wall_ts", now - 6.1}}, "yellow"},
      {"connected without live data", {{"connected", true}, {"last_live_data_wall_ts", 0}}, "yellow"},
      {"not connected", {{"connected", 0.0}, {"last_live_data_wall_ts", now}}, "red"},
      {"no statistics", Json::object(), "red"},
      {"not a map", Json::array({1, 2}), "red"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowStatusBar::_determine_global_live_line_state(c.stats, now), QString::fromLatin1(c.state));
  }
}

TEST_F(StatusWindowTest, LiveLineStateGoesToEveryPanelWithItsOwnPair) {
  WindowStatusBar& bar = quiet_window().status();
  ManualClock clock;
  clock.install(bar);
  StandInPanels panels({"XAUUSD", "EURUSD", "BTCUSD"}, {"M1", "H1", "D1"});
  panels.install(bar);
  // The panel in the middle fails, so the test can show that the panels after it still receive the
  // state.
  panels.make_live_line_fail(1);
  // Live data 2 s old lies within the 6 s limit, so a connected feed is green.
  Json stats = {{"connected", 1.0}, {"last_live_data_wall_ts", clock.now_s - 2.0}};
  bar.feed_reading = [&stats] { return WindowStatusBar::FeedReading{1, stats}; };

  bar._refresh_global_live_line_state();
  EXPECT_EQ(bar._global_live_line_state, QStringLiteral("green"));
  EXPECT_DOUBLE_EQ(bar._global_live_line_last_eval_ts, clock.now_s);
  const struct {
    int panel;
    const char* symbol;
    const char* tf;
  } expected[] = {{0, "XAUUSD", "M1"}, {2, "BTCUSD", "D1"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.panel);
    const auto calls = panels.live_line_calls(e.panel);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].state, QStringLiteral("green"));
    EXPECT_EQ(calls[0].symbol, QString::fromLatin1(e.symbol));
    EXPECT_EQ(calls[0].timeframe, QString::fromLatin1(e.tf));
  }
  // The failing panel has no recorded call, and its failure did not reach the caller.
  EXPECT_TRUE(panels.live_line_calls(1).empty());

  // No feed at all: red.
  bar.feed_reading = [] { return WindowStatusBar::FeedReading{}; };
  bar._refresh_global_live_line_state();
  EXPECT_EQ(bar._global_live_line_state, QStringLiteral("red"));
  // Takes the latest call, since this panel already holds the green one from before.
  EXPECT_EQ(panels.live_line_calls(2).back().state, QStringLiteral("red"));
}

// ---- toasts -----------------------------------------------------------------------

TEST(StatusToastTest, KindFromTheErrorWords) {
  struct Case {
    const char* message;
    const char* kind;
  };
  // The kind comes from words in the message, in any letter case. Not every sentence about a
  // failure counts: "could not be started" has none of the words and stays a success, while an
  // empty message is an error.
  const Case cases[] = {
      {"Cannot modify pending order: not connected to a Trade Account.", "error"},
      {"Pending order updated (ticket=123456).", "success"},
      {"Chart replay could not be started on this chart.", "success"},
      {"Request TIMED OUT", "error"},
      {"Unsupported symbol", "error"},
      {"Proxy disconnected", "error"},
      {"Login refused by server", "error"},
      {"Settings saved", "success"},
      {"", "error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(WindowStatusBar::_infer_chart_toast_kind(QString::fromUtf8(c.message)), QString::fromLatin1(c.kind));
  }
}

TEST(StatusToastTest, DurationIsKeptBetweenTwoAndAHalfAndTenSeconds) {
  // Positive times are held between 2500 and 10000 ms, both ends included. Zero and negative times
  // mean that no time was given and get the longest duration, not the shortest.
  const std::pair<int, int> cases[] = {{1000, 2500}, {60000, 10000}, {0, 10000}, {-5, 10000}, {5000, 5000},
                                       {2500, 2500}, {10000, 10000}};
  for (const auto& [timeout, duration] : cases) {
    SCOPED_TRACE(timeout);
    EXPECT_EQ(WindowStatusBar::_chart_toast_duration_ms(timeout), duration);
  }
}

TEST_F(StatusWindowTest, ToastsReachAPanelWithKindAndDuration) {
  WindowStatusBar& bar = quiet_window().status();
  StandInPanels panels({"XAUUSD", "EURUSD"}, {"M1", "M5"});
  panels.install(bar);
  // The text is trimmed before it is shown, and 1000 ms is raised to 2500 ms.
  bar._show_chart_panel_toast(QStringLiteral("  Cannot modify pending order: not connected to a Trade Account. "),
                              1000, panels.panel(1));
  bar._show_chart_panel_toast(QStringLiteral("Pending order updated (ticket=77)."), 60000);
  // A text of blanks is empty after trimming and makes no toast, so three calls leave two.
  bar._show_chart_panel_toast(QStringLiteral("   "), 5000);
  ASSERT_EQ(panels.toasts().size(), 2u);
  EXPECT_EQ(panels.toasts()[0].panel, 1);
  EXPECT_EQ(panels.toasts()[0].message, QStringLiteral("Cannot modify pending order: not connected to a Trade Account."));
  EXPECT_EQ(panels.toasts()[0].kind, QStringLiteral("error"));
  EXPECT_EQ(panels.toasts()[0].duration_ms, 2500);
  EXPECT_EQ(panels.toasts()[1].panel, 0);  // none visible: the first
  EXPECT_EQ(panels.toasts()[1].kind, QStringLiteral("success"));
  EXPECT_EQ(panels.toasts()[1].duration_ms, 10000);
}

TEST_F(StatusWindowTest, StatusMessagesBecomeToastsOnceWithinOneAndAHalfSeconds) {
  MainWindow& w = quiet_window();
  WindowStatusBar& bar = w.status();
  struct Message {
    double at_s;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Message> messages;
    size_t toasts;
  };
  // The repeat window ends just before 1.5 s: the same text at exactly 1.5 s is shown again. Texts
  // are compared after trimming, and only with the last one toasted.
  const Case cases[] = {
      {"the same twice within 1.5 s", {{0.0, "Saved"}, {1.0, "Saved"}}, 1},
      {"the same again 2 s later", {{0.0, "Saved"}, {2.0, "Saved"}}, 2},
      {"the same after exactly 1.5 s", {{0.0, "Saved"}, {1.5, "Saved"}}, 2},
      {"blanks around do not make it new", {{0.0, "Saved"}, {0.5, "  Saved "}}, 1},
      {"another message at once", {{0.0, "Saved"}, {0.1, "Loaded"}}, 2},
      {"an empty message", {{0.0, "   "}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInPanels panels({"XAUUSD"}, {"M1"});
    panels.install(bar);
    ManualClock clock;
    clock.install(bar);
    // Uses the case's index to set the cases 1000 s apart, so a message never falls into the
    // repeat window of the case before.
    const double start = clock.now_s + 1000.0 * (&c - cases);
    // The remembered text and time are both cleared, because this bar is shared by all the cases.
    bar._last_statusbar_toast_msg.clear();
    bar._last_statusbar_toast_ms = 0;
    for (const Message& m : c.messages) {
      clock.now_s = start + m.at_s;
      bar._on_statusbar_message_changed(QString::fromLatin1(m.text));
    }
    EXPECT_EQ(panels.toasts().size(), c.toasts);
    // The status bar's change signal carries only the text, so the message's own timeout is
    // unknown here and the toast gets the longest duration.
    for (const auto& t : panels.toasts()) EXPECT_EQ(t.duration_ms, 10000);
  }
}

TEST_F(StatusWindowTest, AToastedMessageLeavesTheStatusBarAndARepeatStays) {
  MainWindow& w = quiet_window();
  WindowStatusBar& bar = w.status();
  StandInPanels panels({"XAUUSD"}, {"M1"});
  panels.install(bar);
  ManualClock clock;
  clock.install(bar);

  w.statusBar()->showMessage(QStringLiteral("Layout saved"), 3000);
  // The toast appears during showMessage itself, while the message leaves the bar only in a
  // deferred step, so the bar is checked after those steps have run.
  ASSERT_EQ(panels.toasts().size(), 1u);
  EXPECT_EQ(panels.toasts()[0].message, QStringLiteral("Layout saved"));
  EXPECT_EQ(panels.toasts()[0].duration_ms, 10000);
  run_deferred_steps();
  EXPECT_EQ(w.statusBar()->currentMessage(), QString());

  // Half a second later the text is still a repeat, so no toast takes it over. The message
  // therefore has to stay in the bar, or the user would not see it at all.
  clock.now_s += 0.5;
  w.statusBar()->showMessage(QStringLiteral("Layout saved"), 3000);
  run_deferred_steps();
  EXPECT_EQ(panels.toasts().size(), 1u);
  EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("Layout saved"));
}

TEST_F(StatusWindowTest, AFailingKindOfWriteShowsOneErrorToastUntilItSucceedsAgain) {
  MainWindow& w = quiet_window();
  WindowStatusBar& bar = w.status();
  StandInPanels panels({"XAUUSD"}, {"M1"});
  panels.install(bar);
  ManualClock clock;
  clock.install(bar);
  WriteFailureMonitor& monitor = WriteFailureMonitor::instance();
  // The monitor is one object for the whole process, so failures noted elsewhere would silence the
  // first one here. It is reset again at the end for the tests that follow.
  monitor.reset_for_tests();
  const QString cache = QStringLiteral("the chart cache");

  // Writers report from their own threads.
  std::thread writer([&] {
    monitor.failed(cache, "disk full");
    monitor.failed(cache, "disk full");
  });
  writer.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panels.toasts().empty(); }, 5000));
  run_deferred_steps();
  ASSERT_EQ(panels.toasts().size(), 1u);
  EXPECT_EQ(panels.toasts()[0].message, QStringLiteral("Cannot write the chart cache: disk full"));
  EXPECT_EQ(panels.toasts()[0].kind, QStringLiteral("error"));

  struct Step {
    const char* name;
    std::function<void()> act;
    size_t toasts_after;
  };
  // The steps run in order on one monitor, and the counts are running totals: the quiet repeat
  // leaves 1, the failure after a success makes 2, and the second kind makes 3.
  const Step steps[] = {
      {"the same kind failing again stays quiet", [&] { monitor.failed(cache, "disk full"); }, 1},
      {"a success clears it, the next failure is told",
       [&] {
         monitor.succeeded(cache);
         monitor.failed(cache, "disk full");
       },
       2},
      {"another kind is told apart", [&] { monitor.failed("the settings", "the data folder is read-only"); }, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    clock.now_s += 5.0;  // past the repeat window of the status-bar toasts
    step.act();
    run_deferred_steps();
    QTest::qWait(0);
    EXPECT_EQ(panels.toasts().size(), step.toasts_after);
  }
  EXPECT_EQ(panels.toasts().back().message, QStringLiteral("Cannot write the settings: the data folder is read-only"));
  monitor.reset_for_tests();
}

TEST_F(StatusWindowTest, AMessageWithoutPanelsIsClearedAndShownNowhere) {
  MainWindow& w = quiet_window();
  WindowStatusBar& bar = w.status();
  // With no panel to take the toast, the message is still removed from the bar.
  StandInPanels none({}, {});
  none.install(bar);
  w.statusBar()->showMessage(QStringLiteral("Nothing to show it on"));
  run_deferred_steps();
  EXPECT_EQ(w.statusBar()->currentMessage(), QString());
  EXPECT_TRUE(none.toasts().empty());
}

TEST_F(StatusWindowTest, ToastGoesToTheFocusedPanelElseTheFirstVisibleOne) {
  WindowStatusBar& bar = quiet_window().status();
  StandInPanels panels({"A", "B", "C"}, {"M1", "M1", "M1"});
  panels.install(bar);
  // Focus and visibility decide the result here, so the panels must really be on screen.
  panels.show_host();
  QWidget outside;  // a dock or any other widget that is not a panel
  auto* outside_edit = new QLineEdit(&outside);
  outside.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&outside));

  struct Case {
    const char* name;
    std::function<void()> arrange;
    QWidget* preferred;
    int expected;
  };
  // The order matters, because each case starts from the focus left by the one before. The focus
  // set in the third panel still holds in the next two cases, which is why a preferred widget that
  // is no panel leads to panel 2.
  const Case cases[] = {
      {"focus inside the third panel",
       [&] {
         panels.editor(2)->activateWindow();
         panels.editor(2)->setFocus();
         EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == panels.editor(2); }, 3000));
       },
       nullptr, 2},
      {"a given panel wins over the focus", [] {}, panels.panel(1), 1},
      {"a given widget that is no panel", [] {}, panels.editor(0), 2},
      {"focus outside the panels: first visible",
       [&] {
         outside.activateWindow();
         QTest::qWaitForWindowActive(&outside);
         outside_edit->setFocus();
         EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == outside_edit; }, 3000));
         // With the first panel hidden, the first visible one is panel 1, which tells this rule
         // apart from simply taking the first panel.
         panels.panel(0)->hide();
       },
       nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Lets pending focus and visibility events arrive before the panel is looked up.
    QCoreApplication::processEvents();
    EXPECT_EQ(panels.index_of(bar._resolve_chart_panel_for_toast(c.preferred)), c.expected);
  }
}

// Without stand-ins the window's own chart panels take the state and toasts.
TEST_F(StatusWindowTest, TheWindowsChartPanelsTakeTheLiveLineStateAndTheToasts) {
  MainWindow& w = quiet_window();
  WindowStatusBar& bar = w.status();
  WindowWorkspace& workspace = w.workspace();
  const QStringList symbols = {"XAUUSD", "EURUSD"};
  auto first = std::make_unique<ChartPanel>(symbols, ChartPanel::ChangeCallback{}, nullptr, true);
  auto second = std::make_unique<ChartPanel>(symbols, ChartPanel::ChangeCallback{}, nullptr, true);
  second->set_selection(QStringLiteral("EURUSD"), QStringLiteral("H1"));
  const QList<ChartPanel*> kept = workspace._panels;
  // The workspace now holds plain pointers to panels that the test owns.
  workspace._panels = {first.get(), second.get()};
  // Declared after the two panels, so it is destroyed before them: the workspace gets its own list
  // back while the pointers are still valid, even if the test ends early.
  struct Restore {
    WindowWorkspace& workspace;
    QList<ChartPanel*> kept;
    ~Restore() { workspace._panels = kept; }
  } restore{workspace, kept};

  // Yellow still counts as connected for a panel and is shown as the "warning" kind.
  Json stats = {{"live_line_state", "yellow"}, {"connected", 1.0}};
  bar.feed_reading = [&stats] { return WindowStatusBar::FeedReading{1, stats}; };
  bar._refresh_global_live_line_state();
  for (ChartPanel* panel : {first.get(), second.get()}) {
    EXPECT_TRUE(panel->is_live_feed_connected());
    EXPECT_EQ(panel->_live_feed_status_kind, QStringLiteral("warning"));
  }
  EXPECT_TRUE(second->_live_feed_status_full_text.startsWith(QLatin1String("EURUSD H1"))) << 
      second->_live_feed_status_full_text.toStdString();
  // The reading function refers to this variable, so changing it is enough for the next refresh.
  // Empty statistics give red, which a panel takes as not connected.
  stats = Json::object();
  bar._refresh_global_live_line_state();
  EXPECT_FALSE(second->is_live_feed_connected());

  bar._show_chart_panel_toast(QStringLiteral("Order rejected by the broker"), 1000, second.get());
  EXPECT_EQ(second->_status_toast_label->text(), QStringLiteral("Order rejected by the broker"));
  EXPECT_EQ(second->_status_toast_kind, QStringLiteral("error"));
  // With no preferred panel, and neither panel shown, the toast falls back to the first one in the
  // list.
  bar._show_chart_panel_toast(QStringLiteral("Layout saved"));
  EXPECT_EQ(first->_status_toast_label->text(), QStringLiteral("Layout saved"));
  EXPECT_EQ(first->_status_toast_kind, QStringLiteral("success"));
}

}  // namespace
}  // namespace orvanta::test
