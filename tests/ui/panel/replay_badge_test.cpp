// During a replay the live feed badge reads the replayed candle and the
// countdown shows no live time; both follow the live bar again afterwards.

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <map>

#include "chart_panel_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/replay_controls.h"
#include "ui/panel/candle_countdown.h"
#include "ui/panel/chart_panel_countdown.h"
#include "ui/panel/live_feed_badge.h"

namespace orvanta::test {
namespace {

// Every time in these tests is an offset from this second. With one-minute bars, bar i opens at
// START + i * 60, so a replay to START + 100 * 60 ends on bar 100.
constexpr qint64 START = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr int BARS = 300;
// The last of the 300 bars has index 299, so it opens 299 * 60 = 17940 seconds after START. It is
// the bar that still forms while the ticks come in.
constexpr qint64 LAST_OPEN = START + (BARS - 1) * 60;

// The O/H/L/C values of a badge text, read back as numbers.
std::map<QString, double> badge_values(const QString& text) {
  // A part counts only if it is one of the four letters, a space and something after it: "O
  // 1.2345" gives O = 1.2345, while "Live" and "Replay" fail on their second character and are
  // skipped. A number that does not parse is stored as 0.
  std::map<QString, double> out;
  for (const QString& part : text.split(QStringLiteral(" | "))) {
    const QString p = part.trimmed();
    if (p.size() > 2 && p.at(1) == QLatin1Char(' ') && QStringLiteral("OHLC").contains(p.at(0))) {
      out[p.left(1)] = p.mid(2).toDouble();
    }
  }
  return out;
}

std::map<QString, double> values_of(double open, double high, double low, double close) {
  return {{"O", open}, {"H", high}, {"L", low}, {"C", close}};
}

void expect_values(const QString& text, const std::map<QString, double>& want) {
  const auto got = badge_values(text);
  // The reader stores no keys but O, H, L and C, so four entries mean that all of them are there
  // and at() below cannot throw.
  ASSERT_EQ(got.size(), 4u) << text.toStdString();
  for (const auto& [key, value] : want) EXPECT_NEAR(got.at(key), value, 1e-8) << key.toStdString();
}

class ReplayBadgeTest : public ChartPanelTest {
 protected:
  // The lambdas read the members at each call, so the time stands still unless a test changes
  // wall_ or mono_.
  ReplayBadgeTest() : clocks_({[this] { return wall_; }, [this] { return mono_; }}) {}

  ChartPanel& live_panel(const QString& mode) {
    // The mode is stored before the panel is made and applied to it afterwards, so both ways of
    // learning the look agree.
    store_theme_mode(mode);
    ChartPanel& p = panel({"EURUSD"});
    p.apply_theme(mode);
    shown_panel_with_body(1000, 560);
    // The function returns a reference, and a fatal gtest assertion needs a void function, so a
    // failure here is reported and the set-up goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.set_bars(generated_bars(BARS, START));
    p.arm_live_feed();
    p.update_candle_countdown_clock(Json{{"utc_time_msc", wall_}});
    return p;
  }
  // One live tick as the chart loading delivers it: the bars, the badge, the
  // countdown.
  static void tick(ChartPanel& p, double open, double high, double low, double close) {
    // The time is the same in every tick, so a second tick brings new prices for the same bar.
    const Json bar = {{"time", LAST_OPEN}, {"open", open}, {"high", high}, {"low", low}, {"close", close},
                      {"volume", 5}};
    p.apply_live_tail_updates(Json::array({bar}));
    p.set_live_feed_status("EURUSD", "M1", bar);
    p.seed_live_countdown("EURUSD", "M1", bar);
    QCoreApplication::processEvents();
  }
  // The tooltip is read as the badge's full text, with the four values and the closing state word.
  static QString badge_text(ChartPanel& p) { return p._live_feed_status->toolTip(); }
  static QString countdown_text(ChartPanel& p) {
    // A hidden label gives an empty string, so one comparison with QString() covers both a hidden
    // and a blank countdown.
    return p._candle_close_status->isVisible() ? p._candle_close_status->text() : QString();
  }
  static std::map<QString, double> shown_candle(ChartPanel& p) {
    // The last candle on show is the replayed one during a replay and the live one otherwise. The
    // list must not be empty.
    const Candle& c = p.view->_current_candles.constLast();
    return values_of(c.open, c.high, c.low, c.close);
  }
  // Starts the replay as the user does: the selection line, then a click on
  // the chart.
  static void start_replay_by_click(ChartPanel& p, int bar) {
    NativeChartView& v = *p.view;
    v.enter_chart_replay_select_mode();
    QWidget* viewport = v.plot_widget()->viewport();
    // Aiming at the bar's close puts the point inside the visible price range of that bar.
    const auto scene = v._scene_pos_for_plot_point(bar, v._current_candles.at(bar).close);
    ASSERT_TRUE(scene);
    const QPoint pos = v.plot_widget()->mapFromScene(*scene);
    // From elsewhere first: a move to where the pointer already is sends nothing.
    QTest::mouseMove(viewport, pos + QPoint(7, 0));
    QTest::mouseMove(viewport, pos);
    // The click is sent only once the preview has reached the wanted bar, as the replay would
    // otherwise start from another one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v._replay_preview_index == bar; }, 3000))
        << v._replay_preview_index << " pos " << pos.x() << "," << pos.y() << " sel " << v._replay.selecting;
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v._replay.active; }, 3000));
  }

  // The wall clock is in milliseconds and stands 20 seconds into the last one-minute bar, which
  // leaves 40 seconds to count down.
  qint64 wall_ = (LAST_OPEN + 20) * 1000;
  qint64 mono_ = 5000000;
  // Declared after the two times its lambdas read, so it is built after them and destroyed before
  // them.
  ScopedCountdownClocks clocks_;
};

TEST_F(ReplayBadgeTest, TheBadgeReadsTheReplayedCandleAndTheLiveBarAfterTheReplay) {
  for (const char* mode : {"dark", "light"}) {
    SCOPED_TRACE(mode);
    // The panel of the previous look goes first, so each look starts with a new panel and no
    // replay state.
    panel_.reset();
    ChartPanel& p = live_panel(QString::fromLatin1(mode));
    tick(p, 1.2345, 1.2350, 1.2340, 1.2347);
    expect_values(badge_text(p), values_of(1.2345, 1.2350, 1.2340, 1.2347));
    EXPECT_TRUE(countdown_text(p).startsWith(QStringLiteral("Close: ")));

    start_replay_by_click(p, 150);
    EXPECT_EQ(p.view->_replay.current_index, 150);
    // The expected values come from the chart itself, so the badge is held to whatever candle the
    // cut ends on.
    expect_values(badge_text(p), shown_candle(p));
    EXPECT_TRUE(badge_text(p).endsWith(QStringLiteral("| Replay"))) << badge_text(p).toStdString();
    EXPECT_TRUE(p._live_feed_status->isVisible());
    EXPECT_EQ(countdown_text(p), QString());
    EXPECT_EQ(p.view->_last_price_countdown_external_text, QString()) << "no live time on the price label";

    // The feed goes on while the chart replays.
    tick(p, 1.3001, 1.3010, 1.2990, 1.3005);
    expect_values(badge_text(p), shown_candle(p));
    EXPECT_EQ(countdown_text(p), QString());

    QTest::mouseClick(p.view->_replay_controls->next_button(), Qt::LeftButton);
    ASSERT_EQ(p.view->_replay.current_index, 151);
    expect_values(badge_text(p), shown_candle(p));
    // The full list still holds the bars behind the cut, so it confirms bar 151 independently of
    // the cut list.
    EXPECT_NEAR(badge_values(badge_text(p)).at("O"), p.view->_all_candles.at(151).open, 1e-8);

    QTest::mouseClick(p.view->_replay_controls->close_button(), Qt::LeftButton);
    ASSERT_FALSE(p.view->_replay.active);
    // The live bar to return to is the one from the tick sent during the replay, not the one from
    // before it.
    expect_values(badge_text(p), values_of(1.3001, 1.3010, 1.2990, 1.3005));
    EXPECT_TRUE(badge_text(p).endsWith(QStringLiteral("| Live")));
    EXPECT_TRUE(countdown_text(p).startsWith(QStringLiteral("Close: "))) << countdown_text(p).toStdString();
    EXPECT_FALSE(p.view->_last_price_countdown_external_text.isEmpty());
  }
}

// A follower chart is cut and released by the window without a replay event:
// the next tick, or the countdown's next step, brings the badge along.
TEST_F(ReplayBadgeTest, AFollowerChartsBadgeFollowsItsCutToo) {
  ChartPanel& p = live_panel(QStringLiteral("dark"));
  tick(p, 1.2345, 1.2350, 1.2340, 1.2347);

  p.view->start_chart_replay_at_time(START + 100 * 60, {.show_controls = false, .emit_event = false});
  // Bars 0 to 100 stay on show, the bar at the given time included, which makes 101.
  ASSERT_EQ(p.view->_current_candles.size(), 101);
  EXPECT_TRUE(QTest::qWaitFor([&] { return badge_text(p).endsWith(QStringLiteral("| Replay")); }, 2000));
  expect_values(badge_text(p), shown_candle(p));
  EXPECT_EQ(countdown_text(p), QString());

  p.view->sync_chart_replay_to_time(START + 120 * 60);
  // Moving the cut sends no event, so this tick is what makes the badge read bar 120.
  tick(p, 1.3001, 1.3010, 1.2990, 1.3005);
  ASSERT_EQ(p.view->_current_candles.size(), 121);
  expect_values(badge_text(p), shown_candle(p));

  p.view->stop_chart_replay({.emit_event = false});
  // No tick follows the stop, so the badge has to come back by the countdown's own step, within
  // two seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return badge_text(p).endsWith(QStringLiteral("| Live")); }, 2000));
  expect_values(badge_text(p), values_of(1.3001, 1.3010, 1.2990, 1.3005));
  EXPECT_TRUE(QTest::qWaitFor([&] { return countdown_text(p).startsWith(QStringLiteral("Close: ")); }, 2000));
}

}  // namespace
}  // namespace orvanta::test
