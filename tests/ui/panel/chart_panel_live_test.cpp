// Chart panel live feed badge and reload guard.

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

#include "chart_panel_fixture.h"
#include "ui/panel/live_feed_badge.h"

namespace orvanta::test {
namespace {

using ChartPanelLiveTest = ChartPanelTest;

const Json BAR = {{"open", 1.0845}, {"high", 1.085}, {"low", 1.084}, {"close", 1.0847}};

TEST_F(ChartPanelLiveTest, ResetsArmsAndErrorsWriteTheBadge) {
  struct Case {
    const char* name;
    std::function<void(ChartPanel&)> act;
    QString text;
    QString kind;
    bool accepting;
  };
  const QList<Case> cases = {
      {"reset with blanks as message",
       [](ChartPanel& p) { p.reset_live_feed_status(QStringLiteral("EURUSD"), QStringLiteral("m5"), false, "  "); },
       "EURUSD M5 | waiting for live OHLCV...", "idle", false},
      {"arm without arguments",
       [](ChartPanel& p) {
         p.set_selection("XAUUSD", "H1");
         p.arm_live_feed();
       },
       "XAUUSD H1 | waiting for first live pack...", "idle", true},
      {"given empty symbol and timeframe leave the message alone",
       [](ChartPanel& p) { p.reset_live_feed_status(QString(), QString(), false, QStringLiteral("loading history...")); },
       "loading history...", "idle", false},
      {"error with an empty message",
       [](ChartPanel& p) {
         p.arm_live_feed();
         p.set_live_feed_error(QString());
       },
       "EURUSD M1 | error", "error", false},
      {"live bar on an armed panel",
       [](ChartPanel& p) {
         p.arm_live_feed();
         p.set_live_feed_status("EURUSD", "M1", BAR);
       },
       "EURUSD M1 | O 1.0845 | H 1.085 | L 1.084 | C 1.0847 | Live", "live", true},
      {"live bar on a panel that is not armed changes nothing",
       [](ChartPanel& p) {
         p.reset_live_feed_status();
         p.set_live_feed_status("EURUSD", "M1", BAR);
       },
       "EURUSD M1 | waiting for live OHLCV...", "idle", false},
      {"yellow after a live bar keeps the bar",
       [](ChartPanel& p) {
         p.arm_live_feed();
         p.set_live_feed_status("", "", BAR);
         p.set_global_live_line_state("yellow");
       },
       "EURUSD M1 | O 1.0845 | H 1.085 | L 1.084 | C 1.0847 | Live", "warning", true},
      {"blue acts as red", [](ChartPanel& p) { p.set_global_live_line_state(" blue "); },
       "EURUSD M1 | live line disconnected", "error", false},
      {"missing high and a text close",
       [](ChartPanel& p) {
         p.arm_live_feed();
         p.set_live_feed_status("EURUSD", "M1", Json{{"open", 2650.0}, {"low", 0.000012345678}, {"close", "abc"}});
       },
       "EURUSD M1 | O 2650 | H -- | L 0.00001235 | C abc | Live", "live", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.reset();
    ChartPanel& p = panel({"EURUSD", "XAUUSD"});
    p.resize(1200, 500);
    p.show();
    c.act(p);
    EXPECT_EQ(p._live_feed_status_full_text, c.text);
    EXPECT_EQ(p._live_feed_status_kind, c.kind);
    EXPECT_EQ(p.accepts_live_feed_packets(), c.accepting);
    EXPECT_EQ(p._live_feed_status->toolTip(), c.text);
    EXPECT_TRUE(p._live_feed_status->styleSheet().contains("liveFeedStatus"));
  }
}

TEST_F(ChartPanelLiveTest, RichTextEscapesOutsideTextAndCarriesTheDot) {
  ChartPanel& p = panel({"EURUSD"});
  p.reset_live_feed_status(QStringLiteral("EURUSD"), QStringLiteral("M1"), false, QStringLiteral("<b>x</b> & y"));
  EXPECT_TRUE(p._live_feed_status_rich_text.startsWith("EURUSD M1 | &lt;b&gt;x&lt;/b&gt; &amp; y | "));
  EXPECT_TRUE(p._live_feed_status_rich_text.contains("color:#ef5350"));
  EXPECT_TRUE(p._live_feed_status->toolTip().contains("&lt;b&gt;x&lt;/b&gt;"));
  p.arm_live_feed();
  p.set_live_feed_status("EURUSD", "M1", BAR);
  EXPECT_TRUE(p._live_feed_status_rich_text.contains("<span style=\"color:#4fc3f7;\">O</span> 1.0845"));
  EXPECT_TRUE(p._live_feed_status_rich_text.endsWith(
      "<span style=\"color:#26a69a;font-size:14px;font-weight:900;\">&#9679;</span>"));
  EXPECT_FALSE(p._live_feed_status_rich_text.contains("Live"));
}

TEST_F(ChartPanelLiveTest, ReloadGuardDisablesReloadData) {
  ChartPanel& p = panel({"EURUSD"});
  p.set_reload_in_progress(true, QStringLiteral(":eurusd"), QStringLiteral(""));
  EXPECT_TRUE(p.is_reload_in_progress());
  EXPECT_FALSE(p.load_data_btn->isEnabled());
  EXPECT_EQ(p.load_data_btn->toolTip(), "Reload is in progress");
  EXPECT_EQ(p.reload_target(), ChartPanel::ReloadTarget(":EURUSD", "M1"));
  p.set_reload_in_progress(false);
  EXPECT_TRUE(p.load_data_btn->isEnabled());
  EXPECT_EQ(p.load_data_btn->toolTip(), "Reload Data");
  EXPECT_EQ(p.reload_target(), ChartPanel::ReloadTarget("EURUSD", "M1"));
}

// Counts layout requests delivered anywhere in the application.
class LayoutRequests : public QObject {
 public:
  LayoutRequests() { QCoreApplication::instance()->installEventFilter(this); }
  ~LayoutRequests() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++count;
    return false;
  }
  int count = 0;
};

// Live bars arrive several times a second: the badges take the new text
// without re-laying out the panel (and through it the whole window).
TEST_F(ChartPanelLiveTest, LiveBarsUpdateTheBadgesWithoutALayoutPass) {
  ChartPanel& p = shown_panel_with_body();
  p.arm_live_feed();
  p.set_live_feed_status("EURUSD", "M1", BAR);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  const QRect badge = p._live_feed_status->geometry();
  LayoutRequests requests;
  // Closes of one text length, so the badge keeps its size.
  for (const double close : {1.0848, 1.0849, 1.0851, 1.0852, 1.0853}) {
    Json bar = BAR;
    bar["close"] = close;
    p.set_live_feed_status("EURUSD", "M1", bar);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(requests.count, 0);
  EXPECT_TRUE(p._live_feed_status_full_text.contains(QStringLiteral("C 1.0853")));
  EXPECT_EQ(p._live_feed_status->geometry(), badge);
}

}  // namespace
}  // namespace orvanta::test
