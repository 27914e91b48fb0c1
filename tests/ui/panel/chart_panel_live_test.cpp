// Chart panel live feed badge and reload guard.

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

#include "chart_panel_fixture.h"
#include "ui/panel/candle_countdown.h"
#include "ui/panel/chart_panel_countdown.h"
#include "ui/panel/live_feed_badge.h"

namespace orvanta::test {
namespace {

using ChartPanelLiveTest = ChartPanelTest;

// Shared by the tests below, which copy it before changing a field.
const Json BAR = {{"open", 1.0845}, {"high", 1.085}, {"low", 1.084}, {"close", 1.0847}};

TEST_F(ChartPanelLiveTest, ResetsArmsAndErrorsWriteTheBadge) {
  struct Case {
    const char* name;
    std::function<void(ChartPanel&)> act;
    QString text;
    QString kind;
    bool accepting;
  };
  // The expected texts also pin the clean-up of input: "m5" is shown as M5, and a message of
  // blanks counts as none, so the default waiting text appears.
  const QList<Case> cases = {
      {"reset with blanks as message",
       [](ChartPanel& p) { p.reset_live_feed_status(QStringLiteral("EURUSD"), QStringLiteral("m5"), false, "  "); },
       "EURUSD M5 | waiting for live OHLCV...", "idle", false},
      {"arm without arguments",
       [](ChartPanel& p) {
         // The selection comes first so that arming writes its text for XAUUSD H1 and not for the
         // starting EURUSD M1.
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
         // An empty message becomes the word "error". The feed was armed just before, so the case
         // also shows that an error ends the accepting of packets.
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
         // The reset leaves the panel not accepting packets, so this bar is dropped and the
         // waiting text stays.
         p.set_live_feed_status("EURUSD", "M1", BAR);
       },
       "EURUSD M1 | waiting for live OHLCV...", "idle", false},
      {"yellow after a live bar keeps the bar",
       [](ChartPanel& p) {
         p.arm_live_feed();
         // Empty names stand for the panel's own selection, so the bar is taken and labelled
         // EURUSD M1.
         p.set_live_feed_status("", "", BAR);
         // Yellow changes the kind to "warning" but keeps the prices and goes on accepting
         // packets, unlike blue in the next case, which replaces the text and stops them.
         p.set_global_live_line_state("yellow");
       },
       "EURUSD M1 | O 1.0845 | H 1.085 | L 1.084 | C 1.0847 | Live", "warning", true},
      {"blue acts as red", [](ChartPanel& p) { p.set_global_live_line_state(" blue "); },
       "EURUSD M1 | live line disconnected", "error", false},
      {"missing high and a text close",
       [](ChartPanel& p) {
         p.arm_live_feed();
         // One bar covers the price formats: 2650.0 loses its empty decimals, the missing high
         // becomes "--", 0.000012345678 is rounded to eight decimals as 0.00001235, and a text
         // close is shown as it came.
         p.set_live_feed_status("EURUSD", "M1", Json{{"open", 2650.0}, {"low", 0.000012345678}, {"close", "abc"}});
       },
       "EURUSD M1 | O 2650 | H -- | L 0.00001235 | C abc | Live", "live", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // panel() builds a panel only when none is held, so without this reset the later cases would
    // inherit the feed state of the one before.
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
  // The message must reach the label as entities, or Qt would read its tags as markup. The
  // separator at the end stands before the status dot.
  EXPECT_TRUE(p._live_feed_status_rich_text.startsWith("EURUSD M1 | &lt;b&gt;x&lt;/b&gt; &amp; y | "));
  EXPECT_TRUE(p._live_feed_status_rich_text.contains("color:#ef5350"));
  // Qt also draws a tooltip as rich text when it finds tags in it, so the message is escaped there
  // too. The table above has no such characters, which is why tooltip and plain text are equal
  // there.
  EXPECT_TRUE(p._live_feed_status->toolTip().contains("&lt;b&gt;x&lt;/b&gt;"));
  p.arm_live_feed();
  p.set_live_feed_status("EURUSD", "M1", BAR);
  EXPECT_TRUE(p._live_feed_status_rich_text.contains("<span style=\"color:#4fc3f7;\">O</span> 1.0845"));
  // The plain text ends in the word "Live"; the rich text ends in a green dot instead, so the word
  // must be absent from it.
  EXPECT_TRUE(p._live_feed_status_rich_text.endsWith(
      "<span style=\"color:#26a69a;font-size:14px;font-weight:900;\">&#9679;</span>"));
  EXPECT_FALSE(p._live_feed_status_rich_text.contains("Live"));
}

TEST_F(ChartPanelLiveTest, ReloadGuardDisablesReloadData) {
  ChartPanel& p = panel({"EURUSD"});
  // The target is normalised: ":eurusd" is put in upper case with its colon kept, and the empty
  // timeframe is filled with the panel's M1.
  p.set_reload_in_progress(true, QStringLiteral(":eurusd"), QStringLiteral(""));
  EXPECT_TRUE(p.is_reload_in_progress());
  EXPECT_FALSE(p.load_data_btn->isEnabled());
  EXPECT_EQ(p.load_data_btn->toolTip(), "Reload is in progress");
  EXPECT_EQ(p.reload_target(), ChartPanel::ReloadTarget(":EURUSD", "M1"));
  p.set_reload_in_progress(false);
  EXPECT_TRUE(p.load_data_btn->isEnabled());
  EXPECT_EQ(p.load_data_btn->toolTip(), "Reload Data");
  // With the reload over, the target falls back to the current selection, so the colon is gone.
  EXPECT_EQ(p.reload_target(), ChartPanel::ReloadTarget("EURUSD", "M1"));
}

// Counts layout requests delivered anywhere in the application.
class LayoutRequests : public QObject {
 public:
  // A filter on the application object sees the events of the application's widgets before they
  // do, so a request from a parent far above the badge is counted as well.
  LayoutRequests() { QCoreApplication::instance()->installEventFilter(this); }
  ~LayoutRequests() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++count;
    // Returning false lets the request through, so counting does not change the layout it
    // observes.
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
  // Handling one layout request can post another, so several rounds let the effects of showing the
  // panel and of the first bar settle before counting starts.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  const QRect badge = p._live_feed_status->geometry();
  LayoutRequests requests;
  // Closes of one text length, so the badge keeps its size.
  for (const double close : {1.0848, 1.0849, 1.0851, 1.0852, 1.0853}) {
    Json bar = BAR;
    bar["close"] = close;
    p.set_live_feed_status("EURUSD", "M1", bar);
    // Layout requests are posted, not handled at once. Without this call they would still be
    // queued when the count is read, and it would stay 0 even if a bar had asked for a layout.
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(requests.count, 0);
  EXPECT_TRUE(p._live_feed_status_full_text.contains(QStringLiteral("C 1.0853")));
  EXPECT_EQ(p._live_feed_status->geometry(), badge);
}

// Ticks mostly bring the prices the badge already shows, and the badge's
// texts are kept from the last tick. A panel keeping them and one making every
// text anew go through the same ticks, line states, symbol changes, widths
// and errors; after each step both badges and the countdown must read, look
// and sit the same, also when a price comes as another kind of value (a
// whole number and a real, a number and its text, null and none).
TEST_F(ChartPanelLiveTest, KeptTextsGiveTheBadgesOfTextsMadeAnew) {
  // The clock stands 20 s after the bar's opening time of 1767225600, so an M1 candle has 60 - 20
  // = 40 s left. Fixed clocks also keep the two panels from differing just because one is
  // refreshed later.
  const qint64 now_ms = 1767225600000LL + 20000;
  ScopedCountdownClocks clocks({[now_ms] { return now_ms; }, [] { return qint64(5000000); }});
  ChartPanel& kept = panel({"EURUSD", "XAUUSD"});
  ChartPanel anew({"EURUSD", "XAUUSD"}, [](const QString&, const QString&) {}, nullptr, true);
  // Switched off before the first text is made, so this panel serves as the reference for the
  // whole run.
  anew._live_text_memo.on = false;
  for (ChartPanel* p : {&kept, &anew}) {
    p->resize(1200, 500);
    p->show();
    p->arm_live_feed();
  }
  auto with = [](std::initializer_list<std::pair<const char*, Json>> values) {
    Json bar = BAR;
    bar["time"] = 1767225600;
    for (const auto& [key, value] : values) {
      // A discarded value marks a key to remove. Null cannot play that part, since a bar with a
      // null low and one without a low are separate steps.
      if (value.is_discarded()) {
        bar.erase(key);
      } else {
        bar[key] = value;
      }
    }
    return bar;
  };
  const Json absent(Json::value_t::discarded);
  struct Step {
    const char* name;
    std::function<void(ChartPanel&)> act;
  };
  auto tick = [](const char* symbol, const char* tf, Json bar) {
    // The arguments are captured by value because the step runs long after tick() has returned.
    return [symbol, tf, bar](ChartPanel& p) {
      p.set_live_feed_status(symbol, tf, bar);
      p.seed_live_countdown(symbol, tf, bar);
    };
  };
  // The order matters, as each step starts from the texts the previous one left. The whole number
  // 1 is followed by 1.0, which compare equal as JSON numbers, and the text "1.0849" by the
  // number, which do not; either change could expose a stale text.
  const Step steps[] = {
      {"a bar", tick("EURUSD", "M1", with({}))},
      {"the same bar", tick("EURUSD", "M1", with({}))},
      {"a new close", tick("EURUSD", "M1", with({{"close", 1.0849}}))},
      {"a whole number", tick("EURUSD", "M1", with({{"close", 1}}))},
      {"the same as a real", tick("EURUSD", "M1", with({{"close", 1.0}}))},
      {"a text close", tick("EURUSD", "M1", with({{"close", "1.0849"}}))},
      {"that number", tick("EURUSD", "M1", with({{"close", 1.0849}}))},
      {"no low", tick("EURUSD", "M1", with({{"low", absent}}))},
      {"a null low", tick("EURUSD", "M1", with({{"low", nullptr}}))},
      {"the line idles", [](ChartPanel& p) { p.set_global_live_line_state("yellow"); }},
      {"a bar while idle", tick("EURUSD", "M1", with({{"low", nullptr}}))},
      {"disconnected", [](ChartPanel& p) { p.set_global_live_line_state("red"); }},
      {"green again", [](ChartPanel& p) { p.set_global_live_line_state("green"); }},
      {"another symbol", tick("XAUUSD", "H1", with({{"low", nullptr}}))},
      {"back to the first", tick("EURUSD", "M1", with({{"low", nullptr}}))},
      {"narrow: two lines",
       [&](ChartPanel& p) {
         // The resize precedes the tick, so the same bar arrives at a new width and texts kept for
         // the one-line form cannot simply be reused.
         p.resize(560, 500);
         tick("EURUSD", "M1", with({{"low", nullptr}}))(p);
       }},
      {"a new close on two lines", tick("EURUSD", "M1", with({{"close", 1.0851}}))},
      {"wide again",
       [&](ChartPanel& p) {
         p.resize(1200, 500);
         tick("EURUSD", "M1", with({{"close", 1.0851}}))(p);
       }},
      {"an error", [](ChartPanel& p) { p.set_live_feed_error(QStringLiteral("socket closed")); }},
      {"armed again, the bar before", [&](ChartPanel& p) {
         // The error ended the accepting of packets, so the panel is armed again first. The bar
         // equals the last one before the error, yet its text has to replace the error message.
         p.arm_live_feed();
         tick("EURUSD", "M1", with({{"close", 1.0851}}))(p);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (ChartPanel* p : {&kept, &anew}) {
      step.act(*p);
      // Called directly so that the countdown is up to date when the labels are compared.
      p->_refresh_candle_close_status_countdown();
      QCoreApplication::processEvents();
    }
    // Both panels have now taken the same step, so a difference from here on points to the kept
    // texts.
    EXPECT_EQ(kept._live_feed_status_full_text, anew._live_feed_status_full_text);
    EXPECT_EQ(kept._live_feed_status_rich_text, anew._live_feed_status_rich_text);
    EXPECT_EQ(kept._live_feed_status_kind, anew._live_feed_status_kind);
    EXPECT_EQ(kept.is_live_feed_connected(), anew.is_live_feed_connected());
    EXPECT_EQ(kept._live_feed_status_compact, anew._live_feed_status_compact);
    const std::pair<QLabel*, QLabel*> badges[] = {{kept._live_feed_status, anew._live_feed_status},
                                                  {kept._candle_close_status, anew._candle_close_status}};
    for (const auto& [a, b] : badges) {
      SCOPED_TRACE(a->objectName().toStdString());
      EXPECT_EQ(a->text(), b->text());
      EXPECT_EQ(a->textFormat(), b->textFormat());
      EXPECT_EQ(a->toolTip(), b->toolTip());
      EXPECT_EQ(a->styleSheet(), b->styleSheet());
      EXPECT_EQ(a->geometry(), b->geometry());
      EXPECT_EQ(a->isVisible(), b->isVisible());
      EXPECT_EQ(a->property("_badge_style"), b->property("_badge_style"));
    }
  }
  // The steps read what they were meant to.
  EXPECT_TRUE(kept._live_feed_status_full_text.contains(QStringLiteral("C 1.0851")));
  // Equal panels could still both be wrong, so the run ends on absolute values: the last close,
  // and the 40 s left under the fixed clock.
  EXPECT_EQ(kept._candle_close_status->text(), QStringLiteral("Close: 00:40.000"));
}

}  // namespace
}  // namespace orvanta::test
