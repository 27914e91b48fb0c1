// Chart panel candle-close countdown: epoch detection, anchoring, the ramp
// without a trusted clock, predicted candles, texts and the trusted clock.

#include <QCryptographicHash>
#include <QDateTime>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QLabel>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <vector>
#include <string>

#include "chart_panel_fixture.h"
#include "charting/view/native_chart_view.h"
#include "charting/view/viewport_keeper.h"
#include "font_tables_fixture.h"
#include "support/test_fonts.h"
#include "ui/panel/candle_countdown.h"
#include "ui/panel/chart_panel_countdown.h"
#include "ui/panel/chart_panel_price_scale_toggle.h"
#include "ui/panel/live_feed_badge.h"
#include "ui/panel/trade_bar.h"

namespace orvanta::test {
namespace {

// 2026-01-05 12:00:00 UTC
constexpr qint64 T0_SEC = 1767614400;
constexpr qint64 T0_MS = T0_SEC * 1000;

// Delivers the posted updates and paints them.
void settle_paints() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

QImage window_image(QWidget& w) { return w.screen()->grabWindow(w.winId()).toImage(); }

// A badge style sheet with its family set to `family`, or with none (the
// families the panel asks for) for nullptr.
QString with_family(QString sheet, const char* family) {
  sheet.remove(QRegularExpression(QStringLiteral(" font-family: \"[^\"]*\";")));
  if (family)
    sheet.replace(QStringLiteral("font-size: 11px;"),
                  QStringLiteral("font-size: 11px; font-family: \"%1\";").arg(QString::fromLatin1(family)));
  return sheet;
}

// Whether a refresh of `badge` should draw from kept glyphs, for the font it
// resolves to here.
bool keeps_glyphs(const QLabel& badge) { return tables_leave_text_unshaped(badge.font(), badge.text()); }

class ChartPanelCountdownTest : public ChartPanelTest {
 protected:
  ChartPanelCountdownTest()
      : clocks_({[this] { return wall_; }, [this] { return mono_; }}) {}

  ChartPanel& armed(const QString& tf = QStringLiteral("M1")) {
    ChartPanel& p = panel({"EURUSD"});
    p.resize(1000, 500);
    p.show();
    EXPECT_TRUE(p.ensure_chart_body());
    p.set_selection(QString(), tf);
    p.arm_live_feed();
    return p;
  }
  static Json bar(qint64 open_sec, bool confirmed = false) {
    return Json{{"time", open_sec}, {"open", 1.1}, {"high", 1.2}, {"low", 1.0}, {"close", 1.15},
                {"confirmed", confirmed}};
  }
  void trust(ChartPanel& p, qint64 utc_ms) { p.update_candle_countdown_clock(Json{{"utc_time_msc", utc_ms}}); }
  // The shown panel's countdown badge with its first text.
  void show_badge(ChartPanel& p) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    trust(p, T0_MS + 20000);
    p.seed_live_countdown("EURUSD", "M1", bar(T0_SEC));
    p._refresh_candle_close_status_countdown();
    ASSERT_TRUE(p._candle_close_status->isVisible());
  }
  void advance(qint64 ms) {
    wall_ += ms;
    mono_ += ms;
  }

  qint64 wall_ = T0_MS + 20000;
  qint64 mono_ = 5000000;
  ScopedCountdownClocks clocks_;
};

TEST(CountdownEpochTest, UnitFollowsMagnitudeAndIsoTextsCountAsUtc) {
  struct Case {
    const char* name;
    Json value;
    qint64 expected_ms;
  };
  const QList<Case> cases = {
      {"seconds", 1700000000, 1700000000000LL},
      {"fractional seconds truncated", 1700000000.9, 1700000000000LL},
      {"milliseconds", 1700000000000LL, 1700000000000LL},
      {"microseconds", 1700000000000000LL, 1700000000000LL},
      {"decimal text", "1700000000", 1700000000000LL},
      {"iso with Z", "2026-01-05T10:00:00Z", 1767607200000LL},
      {"iso without offset", "2026-01-05T10:00:00", 1767607200000LL},
      {"iso with offset", "2026-01-05T12:00:00+02:00", 1767607200000LL},
      {"empty text", "", 0},
      {"boolean", true, 0},
      {"null", nullptr, 0},
      {"negative", -5, 0},
      {"garbage", "soon", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(countdown_epoch_ms(c.value), c.expected_ms);
  }
}

// Eliding skips the shaping of a text that fits; every width near the text's
// own gives what eliding itself gives.
TEST(CandleCountdownTest, ElidedTextMatchesEliding) {
  CandleCountdown badge;
  for (const QString& text : {QStringLiteral("Close: 00:39.763"), QStringLiteral("Close: 167:59:59.999"),
                             QStringLiteral("WAVAW iiii")}) {
    const QFontMetrics fm(badge.font());
    const int advance = fm.horizontalAdvance(text);
    for (int width = advance - 3; width <= advance + 3; ++width) {
      SCOPED_TRACE(text.toStdString() + " at " + std::to_string(width));
      EXPECT_EQ(badge.elided_text(text, width), fm.elidedText(text, Qt::ElideRight, width));
      EXPECT_EQ(badge.text_advance(text), advance);
    }
  }
}

TEST(CountdownTextTest, FieldsAreZeroPaddedAndHoursGrowPastTwoDigits) {
  struct Case {
    qint64 remaining_ms;
    bool hours;
    const char* text;
  };
  for (const Case& c : {Case{-5000, false, "00:00"}, Case{0, false, "00:00"}, Case{999, false, "00:00"},
                        Case{1000, false, "00:01"}, Case{9999, false, "00:09"}, Case{59999, false, "00:59"},
                        Case{60000, false, "01:00"}, Case{599999, false, "09:59"}, Case{6000000, false, "100:00"},
                        Case{0, true, "00:00:00"}, Case{3599999, true, "00:59:59"}, Case{3600000, true, "01:00:00"},
                        Case{36000000, true, "10:00:00"}, Case{604799999, true, "167:59:59"},
                        Case{3600000000000LL, true, "1000000:00:00"}}) {
    SCOPED_TRACE(std::to_string(c.remaining_ms) + (c.hours ? " with hours" : ""));
    EXPECT_EQ(countdown_short_text(c.remaining_ms, c.hours), c.text);
  }
}

// The milliseconds of the badge keep three digits.
TEST_F(ChartPanelCountdownTest, BadgeMillisecondsKeepThreeDigits) {
  ChartPanel& p = armed();
  trust(p, T0_MS + 20000);
  p.seed_live_countdown("EURUSD", "M1", bar(T0_SEC));
  p._refresh_candle_close_status_countdown();
  for (const auto& [step, text] : {std::pair<qint64, const char*>{993, "Close: 00:39.007"},
                                   {40, "Close: 00:38.967"}, {907, "Close: 00:38.060"},
                                   {60, "Close: 00:38.000"}, {37001, "Close: 00:00.999"}}) {
    SCOPED_TRACE(text);
    advance(step);
    p._refresh_candle_close_status_countdown();
    EXPECT_EQ(p._candle_close_status_full_text, text);
  }
}

TEST_F(ChartPanelCountdownTest, TrustedClockGivesTheRemainingTimeOnBadgeAndView) {
  ChartPanel& p = armed();
  trust(p, T0_MS + 20000);
  p.view->set_candles(Json::array({bar(T0_SEC)}));
  p.seed_live_countdown("EURUSD", "M1", bar(T0_SEC));
  p._refresh_candle_close_status_countdown();
  EXPECT_EQ(p._candle_close_status_full_text, "Close: 00:40.000");
  EXPECT_EQ(p.view->_last_price_countdown_external_text, "00:40");
  EXPECT_EQ(p.view->last_price_countdown_display_text(), "00:40");  // the label's second line
  EXPECT_TRUE(p._candle_close_status->isVisible());
  EXPECT_EQ(p._candle_close_status_kind, "live");

  // Exactly at the close with no new bar: the next candle is predicted.
  advance(40000);
  p._refresh_candle_close_status_countdown();
  EXPECT_EQ(p._candle_close_status_full_text, "Close: 00:59.999");
  EXPECT_TRUE(p._candle_close_anchor_predicted);
  EXPECT_EQ(p._candle_close_anchor_open_ms, T0_MS + 60000);

  // Two and a half periods past that close: three periods at once.
  advance(60000 + 150000);
  p._refresh_candle_close_status_countdown();
  EXPECT_EQ(p._candle_close_anchor_open_ms, T0_MS + 60000 + 3 * 60000);

  // The bar of the predicted candle re-anchors, not predicted any more.
  p.seed_live_countdown("EURUSD", "M1", bar(T0_SEC + 240));
  EXPECT_FALSE(p._candle_close_anchor_predicted);
  // An earlier bar changes nothing.
  p.seed_live_countdown("EURUSD", "M1", bar(T0_SEC));
  EXPECT_EQ(p._candle_close_anchor_open_ms, T0_MS + 240000);
  EXPECT_TRUE(p._candle_close_timer->isActive());
}

// A badge without room stays hidden through its refreshes: showing it for an
// instant before the placement hides it again repaints what lies under it
// (the chart header) ten times a second.
TEST_F(ChartPanelCountdownTest, ABadgeWithoutRoomIsNeverShownByItsRefreshes) {
  ChartPanel& p = armed();
  p.price_scale_toggle->setChecked(false);
  trust(p, T0_MS + 20000);
  p.seed_live_countdown("EURUSD", "M1", bar(T0_SEC));
  p._refresh_candle_close_status_countdown();
  ASSERT_TRUE(p._candle_close_status->isVisible());

  struct ShowCounter : QObject {
    int shows = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show) ++shows;
      return false;
    }
  } counter;
  p._candle_close_status->installEventFilter(&counter);
  const QRect trade = p._trade_panel->geometry();
  const int wide = p._overlay->width();
  // 40 px of room beside the trade bar: both badges hide.
  p._overlay->resize(trade.x() + trade.width() + 9 + 18 + 40, p._overlay->height());
  p._position_live_feed_status();
  p._position_candle_close_status();
  ASSERT_FALSE(p._candle_close_status->isVisible());
  for (int i = 0; i < 3; ++i) {
    advance(100);
    p._refresh_candle_close_status_countdown();
  }
  EXPECT_EQ(counter.shows, 0);
  EXPECT_FALSE(p._candle_close_status->isVisible());
  EXPECT_EQ(p._candle_close_status_full_text, "Close: 00:39.700");

  // With room again the next placement shows it.
  p._overlay->resize(wide, p._overlay->height());
  p._position_live_feed_status();
  EXPECT_TRUE(p._candle_close_status->isVisible());
  EXPECT_EQ(counter.shows, 1);
  p._candle_close_status->removeEventFilter(&counter);
}

// The badge's text changes ten times a second, mostly in its last digits: a
// new text repaints the badge from the first changed character on (the badge
// is translucent, so the chart under it is painted with it), and the window
// then shows what a whole repaint of the badge shows.
TEST_F(ChartPanelCountdownTest, ANewTextRepaintsTheBadgeFromItsFirstChange) {
  ChartPanel& p = armed();
  ASSERT_NO_FATAL_FAILURE(show_badge(p));
  CandleCountdown* badge = p._candle_close_status;
  settle_paints();

  PaintRecorder recorder;
  badge->installEventFilter(&recorder);
  struct Case {
    qint64 advance_ms;
    const char* text;
    const char* unchanged;  // a prefix that is not repainted
  };
  for (const Case& c : {Case{100, "Close: 00:39.900", "Close: 00"}, Case{100, "Close: 00:39.800", "Close: 00:39"},
                        Case{37, "Close: 00:39.763", "Close: 00:39"}}) {
    SCOPED_TRACE(c.text);
    recorder.painted = QRegion();
    advance(c.advance_ms);
    p._refresh_candle_close_status_countdown();
    ASSERT_EQ(badge->text(), c.text);
    settle_paints();
    const QRect cr = badge->contentsRect();
    const int unchanged_right = cr.left() + badge->fontMetrics().horizontalAdvance(c.unchanged) - 2;
    const int text_right = cr.left() + badge->fontMetrics().horizontalAdvance(c.text);
    ASSERT_FALSE(recorder.painted.isEmpty());
    EXPECT_GE(recorder.painted.boundingRect().left(), unchanged_right);
    // Up to the text's end, not the badge's (it is as wide as the live badge).
    EXPECT_LT(recorder.painted.boundingRect().right(), text_right + 16);
    EXPECT_LT(text_right + 16, cr.right());
    EXPECT_TRUE(recorder.painted.contains(QPoint(unchanged_right + 4, cr.center().y())));
    EXPECT_TRUE(recorder.painted.contains(QPoint(text_right - 3, cr.center().y())));

    const QImage partial = window_image(p);
    badge->update();
    settle_paints();
    EXPECT_TRUE(partial == window_image(p));
  }
  badge->removeEventFilter(&recorder);
}

// A text refresh fills the badge's flat middle directly instead of going
// through the style sheet's rounded background, and draws its text without
// the label's frame. Over the chart (the badge is
// translucent), for every kind and theme the badge is styled in, the window
// must equal a whole repaint through Qt's own background step; so must it
// when the style or size changes between the refresh and its paint, or when
// other parts of the badge or the chart under it are repainted with it.
// Kept glyphs draw the text only where the font's tables allow them: in the
// families the panel asks for (whichever font this machine gives), in a font
// they always serve and in one they never do.
TEST_F(ChartPanelCountdownTest, ARefreshPaintsTheBadgeAsAWholeRepaintDoes) {
  QString error;
  ASSERT_TRUE(load_test_fonts(&error)) << error.toStdString();
  ChartPanel& p = armed();
  ASSERT_NO_FATAL_FAILURE(show_badge(p));
  CandleCountdown* badge = p._candle_close_status;
  const char* family = nullptr;
  auto style = [&](const char* kind, bool light) {
    p._apply_status_badge_theme(badge, QString::fromLatin1(kind), QStringLiteral("candleCloseStatus"), light);
    const QString sheet = with_family(badge->styleSheet(), family);
    if (sheet != badge->styleSheet()) badge->setStyleSheet(sheet);
  };
  enum class Between { nothing, restyle, resize, corner, whole_window };
  struct Case {
    const char* kind;
    bool light;
    Between between;
    bool direct_fill;  // the refresh's paint fills the middle itself
    bool kept_glyphs;  // and draws its text from kept glyphs, where the font allows them
  };
  const Case cases[] = {
      {"idle", false, Between::nothing, true, true},    {"idle", true, Between::nothing, true, true},
      {"live", false, Between::nothing, true, true},    {"live", true, Between::nothing, true, true},
      {"warning", false, Between::nothing, true, true}, {"warning", true, Between::nothing, true, true},
      {"error", false, Between::nothing, true, true},   {"error", true, Between::nothing, true, true},
      {"live", false, Between::restyle, true, false},   {"idle", true, Between::resize, true, false},
      {"warning", true, Between::corner, true, false},  {"live", false, Between::whole_window, true, true},
  };
  // nullptr: the families the panel asks for.
  const char* const families[] = {nullptr, TEST_MONO_FAMILY, TEST_SANS_FAMILY};
  for (const char* pinned : families) {
    family = pinned;
    // The first refresh in a new font resizes the badge, which repaints it whole.
    style(cases[0].kind, cases[0].light);
    advance(100);
    p._refresh_candle_close_status_countdown();
    settle_paints();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pinned ? pinned : "the panel's families") + " " + c.kind +
                   (c.light ? " light" : " dark") + " between=" + std::to_string(static_cast<int>(c.between)));
      style(c.kind, c.light);
      settle_paints();
      advance(100);
      p._refresh_candle_close_status_countdown();
      EXPECT_EQ(!badge->testAttribute(Qt::WA_StyledBackground), c.direct_fill);
      const bool font_keeps = keeps_glyphs(*badge);
      if (pinned) {
        EXPECT_EQ(font_keeps, pinned == TEST_MONO_FAMILY);
      }
      if (c.between == Between::restyle) style("error", !c.light);
      if (c.between == Between::resize) badge->setFixedSize(badge->width() + 7, badge->height());
      if (c.between == Between::corner) badge->update(QRect(0, 0, 8, 8));
      if (c.between == Between::whole_window) p.update();
      settle_paints();
      EXPECT_TRUE(badge->testAttribute(Qt::WA_StyledBackground));
      EXPECT_EQ(badge->drew_kept_glyphs(), c.kept_glyphs && font_keeps);
      const QImage refreshed = window_image(p);
      badge->update();
      settle_paints();
      const QImage whole = window_image(p);
      EXPECT_TRUE(refreshed == whole);
    }
  }
}

// Forty seconds of countdown through a candle's close, in steps of one
// refresh and of odd lengths: after every refresh the badge on the window
// must equal a whole repaint of it, in both themes, in a font kept glyphs
// serve and in the families the panel asks for. A refresh that repaints only
// its changed digits draws only the glyphs that reach them.
TEST_F(ChartPanelCountdownTest, ManySecondsOfRefreshesPaintAsWholeRepaints) {
  QString error;
  ASSERT_TRUE(load_test_fonts(&error)) << error.toStdString();
  ChartPanel& p = armed();
  ASSERT_NO_FATAL_FAILURE(show_badge(p));
  CandleCountdown* badge = p._candle_close_status;
  auto badge_image = [&] {
    const QRect r = QRect(badge->mapTo(&p, QPoint(0, 0)), badge->size()).adjusted(-4, -4, 4, 4);
    return p.screen()->grabWindow(p.winId(), r.x(), r.y(), r.width(), r.height()).toImage();
  };
  const qint64 steps[] = {100, 100, 100, 37, 100, 263, 100, 1000, 100, 999, 1};
  for (const char* family : {static_cast<const char*>(TEST_MONO_FAMILY), static_cast<const char*>(nullptr)}) {
    for (const bool light : {false, true}) {
      SCOPED_TRACE(std::string(family ? family : "the panel's families") + (light ? " light" : " dark"));
      p._apply_status_badge_theme(badge, QStringLiteral("live"), QStringLiteral("candleCloseStatus"), light);
      const QString sheet = with_family(badge->styleSheet(), family);
      if (sheet != badge->styleSheet()) badge->setStyleSheet(sheet);
      // The first refresh in a new font resizes the badge, which repaints it whole.
      advance(100);
      p._refresh_candle_close_status_countdown();
      settle_paints();
      int refreshes = 0;
      int cut = 0;
      for (qint64 elapsed = 0; elapsed < 40000; ++refreshes) {
        const qint64 step = steps[refreshes % std::size(steps)];
        advance(step);
        elapsed += step;
        p._refresh_candle_close_status_countdown();
        settle_paints();
        if (badge->drew_kept_glyphs() && badge->kept_glyphs_drawn() < badge->text().size()) ++cut;
        const QImage refreshed = badge_image();
        badge->update();
        settle_paints();
        ASSERT_TRUE(refreshed == badge_image()) << badge->text().toStdString();
      }
      const bool keeps = keeps_glyphs(*badge);
      if (family) {
        EXPECT_TRUE(keeps);
      }
      // Most refreshes change only the last digits.
      if (keeps) {
        EXPECT_GT(cut, refreshes / 2);
      } else {
        EXPECT_EQ(cut, 0);
      }
    }
  }
}

// A refresh draws its text from kept glyphs once they are proven to give the
// style's own pixels for the badge's font, colour and size. Each of these
// changing must prove them again, or give the text back to the style where
// the font's shaping may change it (kerning, letter spacing). The changes
// start from a font kept glyphs serve; the families the panel asks for get
// what the tables of the font this machine gives them allow.
TEST_F(ChartPanelCountdownTest, KeptGlyphsFollowTheBadgesFontColourAndSize) {
  QString error;
  ASSERT_TRUE(load_test_fonts(&error)) << error.toStdString();
  ChartPanel& p = armed();
  ASSERT_NO_FATAL_FAILURE(show_badge(p));
  CandleCountdown* badge = p._candle_close_status;
  const QString own = badge->styleSheet();
  ASSERT_TRUE(own.contains(QStringLiteral("font-size: 11px;")));
  const QString styled = with_family(own, TEST_MONO_FAMILY);
  badge->setStyleSheet(styled);
  settle_paints();
  const QRegularExpression text_colour(QStringLiteral("(^|[^-])color: [^;]+;"));
  ASSERT_TRUE(styled.contains(text_colour));
  auto sheet = [&](const QString& from, const QString& to) {
    QString s = styled;
    s.replace(from, to);
    badge->setStyleSheet(s);
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    std::optional<bool> kept_glyphs;  // unset: as the font's tables say
  };
  const Case cases[] = {
      {"as styled", [] {}, true},
      {"a bigger font", [&] { sheet(QStringLiteral("font-size: 11px;"), QStringLiteral("font-size: 15px;")); },
       true},
      {"a smaller font", [&] { sheet(QStringLiteral("font-size: 11px;"), QStringLiteral("font-size: 9px;")); },
       true},
      {"bold",
       [&] { sheet(QStringLiteral("font-size: 11px;"), QStringLiteral("font-size: 11px; font-weight: 700;")); },
       true},
      {"another text colour",
       [&] {
         QString s = styled;
         s.replace(text_colour, QStringLiteral("\\1color: #c03020;"));
         badge->setStyleSheet(s);
       },
       true},
      {"a family whose digits kern", [&] { badge->setStyleSheet(with_family(styled, TEST_SANS_FAMILY)); },
       false},
      {"letter spacing",
       [&] {
         badge->setStyleSheet(styled);
         QFont f = badge->font();
         f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
         badge->setFont(f);
       },
       false},
      {"as styled again",
       [&] {
         QFont f = badge->font();
         f.setLetterSpacing(QFont::AbsoluteSpacing, 0.0);
         badge->setFont(f);
         badge->setStyleSheet(styled);
       },
       true},
      {"the families the panel asks for", [&] { badge->setStyleSheet(own); }, std::nullopt},
      {"a kept font again", [&] { badge->setStyleSheet(styled); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    settle_paints();
    // The first refresh after a new font also resizes the badge, which
    // repaints it whole; the next one repaints only its changed digits.
    for (int refresh = 0; refresh < 2; ++refresh) {
      SCOPED_TRACE(refresh);
      advance(100);
      p._refresh_candle_close_status_countdown();
      settle_paints();
      if (refresh == 1) {
        EXPECT_EQ(badge->drew_kept_glyphs(), c.kept_glyphs.value_or(keeps_glyphs(*badge)))
            << "resolved to " << QFontInfo(badge->font()).family().toStdString();
      }
      const QImage refreshed = window_image(p);
      badge->update();
      settle_paints();
      EXPECT_TRUE(refreshed == window_image(p));
    }
  }
}

// The partial repaint starts where the label draws its text, which with a
// frame depends on the font ("x" / 2 of indent): after a smaller font the
// changed digit must still be inside the repainted part.
TEST(CandleCountdownTest, APartialRepaintAfterANewFontCoversTheChange) {
  QWidget host;
  host.resize(720, 90);
  CandleCountdown& badge = *new CandleCountdown(&host);
  badge.setFrameShape(QFrame::Box);
  badge.setTextFormat(Qt::PlainText);
  badge.setIndent(-1);
  QFont big = badge.font();
  big.setPixelSize(40);
  badge.setFont(big);
  badge.setGeometry(10, 10, 700, 70);
  badge.show();
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  PaintRecorder recorder;
  badge.installEventFilter(&recorder);
  auto changed_digit_x = [&](const QString& kept) {
    const QFontMetrics fm(badge.font());
    return badge.contentsRect().left() + fm.horizontalAdvance(QLatin1Char('x')) / 2 + fm.horizontalAdvance(kept);
  };
  badge.set_line_text(QStringLiteral("Close: 00:39.900"));
  settle_paints();
  for (const auto& [font_px, text] : {std::pair<int, const char*>{40, "Close: 00:39.800"}, {8, "Close: 00:39.700"},
                                      {8, "Close: 00:39.600"}, {40, "Close: 00:39.500"}}) {
    SCOPED_TRACE(text);
    if (badge.font().pixelSize() != font_px) {
      QFont f = badge.font();
      f.setPixelSize(font_px);
      badge.setFont(f);
      settle_paints();
    }
    recorder.painted = QRegion();
    badge.set_line_text(QString::fromLatin1(text));
    settle_paints();
    ASSERT_EQ(badge.text(), QString::fromLatin1(text));
    ASSERT_FALSE(recorder.painted.isEmpty());
    const int digit_left = changed_digit_x(QStringLiteral("Close: 00:39."));
    EXPECT_TRUE(recorder.painted.contains(QPoint(digit_left, badge.contentsRect().center().y())));
    EXPECT_GE(recorder.painted.boundingRect().left(), changed_digit_x(QStringLiteral("Close: 00:3")));
  }
  badge.removeEventFilter(&recorder);
}

// The badges are placed again on every live bar. With nothing moved that
// repaints neither of them, and the countdown badge stays on top with the
// live badge right under it, as the placing order leaves them.
TEST_F(ChartPanelCountdownTest, PlacingTheBadgesAgainRepaintsNeither) {
  ChartPanel& p = armed();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  trust(p, T0_MS + 20000);
  p.set_live_feed_status("EURUSD", "M1", bar(T0_SEC));
  p.seed_live_countdown("EURUSD", "M1", bar(T0_SEC));
  p._refresh_candle_close_status_countdown();
  p._position_live_feed_status();
  ASSERT_TRUE(p._live_feed_status->isVisible());
  ASSERT_TRUE(p._candle_close_status->isVisible());
  settle_paints();
  // Something that is not a widget added after the badges, as timers are.
  auto* late_child = new QObject(p._overlay);

  PaintRecorder counter;
  p._live_feed_status->installEventFilter(&counter);
  p._candle_close_status->installEventFilter(&counter);
  for (int i = 0; i < 2; ++i) p._position_live_feed_status();
  settle_paints();
  EXPECT_EQ(counter.paints, 0);

  QList<QWidget*> order;
  for (QObject* o : p._overlay->children())
    if (o->isWidgetType()) order << static_cast<QWidget*>(o);
  ASSERT_GE(order.size(), 2);
  EXPECT_EQ(order.last(), static_cast<QWidget*>(p._candle_close_status));
  EXPECT_EQ(order.at(order.size() - 2), static_cast<QWidget*>(p._live_feed_status));

  // A sibling shown over them is still covered by the next placing.
  p._full_loading_overlay->raise();
  p._position_live_feed_status();
  order.clear();
  for (QObject* o : p._overlay->children())
    if (o->isWidgetType()) order << static_cast<QWidget*>(o);
  EXPECT_EQ(order.last(), static_cast<QWidget*>(p._candle_close_status));
  EXPECT_EQ(order.at(order.size() - 2), static_cast<QWidget*>(p._live_feed_status));
  p._live_feed_status->removeEventFilter(&counter);
  p._candle_close_status->removeEventFilter(&counter);
  delete late_child;
}

// A changed bar repaints the live badge once: its rich text is laid out
// inside that paint, and the layout's own request to repaint the badge asks
// for what the paint is painting. The window then shows what a whole
// repaint of the badge shows.
TEST_F(ChartPanelCountdownTest, AChangedBarPaintsTheLiveBadgeOnce) {
  ChartPanel& p = armed();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  auto live_bar = [](double open, double high, double low, double close) {
    return Json{{"time", T0_SEC}, {"open", open}, {"high", high}, {"low", low}, {"close", close},
                {"confirmed", false}};
  };
  p.set_live_feed_status("EURUSD", "M1", live_bar(1.1, 1.2, 1.0, 1.15));
  LiveFeedBadge* badge = p._live_feed_status;
  ASSERT_TRUE(badge->isVisible());
  auto settle = [] {
    settle_paints();
    QTest::qWait(30);  // the document's own timers, if any
    QCoreApplication::processEvents();
  };
  settle();
  PaintRecorder counter;
  badge->installEventFilter(&counter);
  struct Case {
    const char* name;
    Json bar;
    int paints;
  };
  const Case cases[] = {
      {"same bar", live_bar(1.1, 1.2, 1.0, 1.15), 0},
      {"new close", live_bar(1.1, 1.2, 1.0, 1.16), 1},
      {"wider prices", live_bar(1.1, 1234.5, 1.0, 1234.25), 1},
      {"narrower again", live_bar(1.1, 1.2, 1.0, 1.17), 1},
      {"same again", live_bar(1.1, 1.2, 1.0, 1.17), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize before = badge->size();
    counter.paints = 0;
    p.set_live_feed_status("EURUSD", "M1", c.bar);
    settle();
    EXPECT_EQ(counter.paints, c.paints);
    if (std::string(c.name) == "wider prices") {
      EXPECT_NE(badge->size(), before);
    }
    const QImage shown = window_image(p);
    badge->update();
    settle();
    EXPECT_TRUE(shown == window_image(p));
  }
  badge->removeEventFilter(&counter);
}

TEST_F(ChartPanelCountdownTest, LongTimeframesShowHours) {
  struct Case {
    const char* tf;
    const char* badge;
    const char* view_text;
  };
  for (const Case& c : {Case{"H1", "Close: 00:59:59.999", "00:59:59"}, Case{"W1", "Close: 167:59:59.999", "167:59:59"},
                        Case{"M5", "Close: 04:59.999", "04:59"}}) {
    SCOPED_TRACE(c.tf);
    panel_.reset();
    wall_ = T0_MS;
    ChartPanel& p = armed(c.tf);
    trust(p, T0_MS);
    p.seed_live_countdown("EURUSD", c.tf, bar(T0_SEC));
    p._refresh_candle_close_status_countdown();
    EXPECT_EQ(p._candle_close_status_full_text, c.badge);
    EXPECT_EQ(p.view->_last_price_countdown_external_text, c.view_text);
  }
}

TEST_F(ChartPanelCountdownTest, ClosedBarsAndRedLineHideTheCountdown) {
  struct Case {
    const char* name;
    std::function<void(ChartPanel&)> act;
  };
  const QList<Case> cases = {
      {"confirmed bar", [](ChartPanel& p) { p.seed_live_countdown("EURUSD", "M1", bar(T0_SEC + 60, true)); }},
      {"status Closed", [](ChartPanel& p) {
         Json b = bar(T0_SEC + 60);
         b["status"] = " Closed ";
         p.seed_live_countdown("EURUSD", "M1", b);
       }},
      {"red live line", [](ChartPanel& p) { p.set_global_live_line_state("red"); }},
      {"reset of the live status", [](ChartPanel& p) { p.reset_live_feed_status(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.reset();
    ChartPanel& p = armed();
    trust(p, T0_MS + 20000);
    p.seed_live_countdown("EURUSD", "M1", bar(T0_SEC));
    p._refresh_candle_close_status_countdown();
    ASSERT_FALSE(p._candle_close_status_full_text.isEmpty());
    c.act(p);
    EXPECT_TRUE(p._candle_close_status_full_text.isEmpty());
    EXPECT_FALSE(p._candle_close_status->isVisible());
    EXPECT_EQ(p.view->_last_price_countdown_external_text, "");
    EXPECT_EQ(p._candle_close_anchor_open_ms, 0);
  }
  // After a red line the next live bar on an armed panel counts again.
  ChartPanel& p = *panel_;
  p.arm_live_feed();
  p.seed_live_countdown("EURUSD", "M1", bar(T0_SEC));
  p._refresh_candle_close_status_countdown();
  EXPECT_FALSE(p._candle_close_status_full_text.isEmpty());
}

TEST_F(ChartPanelCountdownTest, ArrivalLagRampsWithoutTrustedClock) {
  struct Case {
    const char* name;
    qint64 received_after_open_ms;
    qint64 target;
  };
  for (const Case& c : {Case{"3 s late", 3000, 3000}, Case{"25 s late is capped", 25000, 10000},
                        Case{"early gives 0", -2000, 0}}) {
    SCOPED_TRACE(c.name);
    panel_.reset();
    wall_ = T0_MS + c.received_after_open_ms;
    ChartPanel& p = armed();
    p.seed_live_countdown("EURUSD", "M1", bar(T0_SEC));
    EXPECT_EQ(p._candle_close_display_sync_target_ms, c.target);
    EXPECT_EQ(p._candle_close_display_sync_duration_ms, 60000);
    EXPECT_EQ(p._candle_close_display_sync_value(mono_ + 60000), c.target);
  }
}

TEST_F(ChartPanelCountdownTest, StorageTimeRecordsOfferTheTrustedClock) {
  struct Case {
    const char* name;
    Json payload;
    qint64 expected;  // trusted ms, 0 for none
  };
  const QList<Case> cases = {
      {"only utc_time is ignored", Json{{"utc_time", "2026-01-05T12:00:30Z"}, {"updated_at", ""}}, 0},
      {"utc_time with updated_at", Json{{"utc_time", "2026-01-05T12:00:30Z"}, {"updated_at", "x"}}, T0_MS + 30000},
      {"broker time less its offset",
       Json{{"broker_time_msc", T0_MS + 2 * 3600000 + 5000}, {"broker_offset_minutes", 120}}, T0_MS + 5000},
      {"a first key before 2000 decides", Json{{"utc_time_msc", 900000000000LL}, {"tick_time_msc", T0_MS}}, 0},
      {"not a record", Json::array(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.reset();
    ChartPanel& p = armed();
    p.update_candle_countdown_clock(c.payload);
    EXPECT_EQ(p._candle_close_trusted_now_ms, c.expected);
  }
}

// Countdown refreshes ten times a second with live ticks between them: a
// tick's candle, price line, live badge and the countdown's part repaint as
// one region, and the refreshes after it put the chart under the countdown
// back from what that paint left. Every step shows the window that a panel
// whose chart paints everything directly shows after the same steps.
TEST_F(ChartPanelCountdownTest, RefreshesBetweenTicksShowWhatDirectPaintsShow) {
  const Json bars = generated_bars(300, T0_SEC - 299 * 60);
  struct Run {
    std::vector<QByteArray> shots;
    quint64 put_backs = 0;
  };
  auto run = [&](bool keep) {
    Run out;
    ViewportKeeper::setEnabled(keep);
    panel_.reset();
    wall_ = T0_MS + 20000;
    mono_ = 5000000;
    ChartPanel& p = armed();
    EXPECT_TRUE(p.set_bars(bars));
    show_badge(p);
    if (HasFatalFailure()) return out;
    settle_paints();
    const ViewportKeeper& keeper = p.view->_viewport_keeper;
    const quint64 put_backs = keeper.putBacks();
    Json last = bars.back();
    const double base = last["close"].get<double>();
    for (int step = 0; step < 120; ++step) {
      advance(step % 7 == 3 ? 37 : 100);
      if (step % 5 == 2) {
        const double close = base + 0.0004 * ((step / 5) % 4) - 0.0006;
        last["close"] = close;
        last["high"] = std::max(last["high"].get<double>(), close);
        last["low"] = std::min(last["low"].get<double>(), close);
        p.apply_live_tail_updates(Json::array({last}));
        p.set_live_feed_status("EURUSD", "M1", last);
      }
      p._refresh_candle_close_status_countdown();
      settle_paints();
      const QImage shot = window_image(p).convertToFormat(QImage::Format_ARGB32_Premultiplied);
      out.shots.push_back(QCryptographicHash::hash(
          QByteArrayView(reinterpret_cast<const char*>(shot.constBits()), shot.sizeInBytes()),
          QCryptographicHash::Sha1));
    }
    out.put_backs = keeper.putBacks() - put_backs;
    ViewportKeeper::setEnabled(true);
    return out;
  };
  const Run kept = run(true);
  const Run direct = run(false);
  ASSERT_EQ(kept.shots.size(), direct.shots.size());
  for (std::size_t i = 0; i < kept.shots.size(); ++i) EXPECT_EQ(kept.shots[i], direct.shots[i]) << "step " << i;
  EXPECT_EQ(direct.put_backs, 0u);
  if (qApp->devicePixelRatio() == 1.0) {
    EXPECT_GT(kept.put_backs, 0u);
  }
}

}  // namespace
}  // namespace orvanta::test
