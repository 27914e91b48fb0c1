/*
 * Checks how candles become trading-session boxes and day, week and month separators, first as
 * plain data and then in a live chart view. The grouping tests pass a JSON config and a vector of
 * candles through `group` and compare the resulting times, extremes, colours and labels, with no
 * view involved. The view tests share a fixture that loads hourly candles and a fixed range, then
 * set a config and read the projected payload, whose boxes and lines are in scene coordinates. The
 * last tests look at pixels, either of the grabbed plot or of an image the overlay item paints
 * from a payload made by the test. A view test has to set the config before it reads or replaces
 * the payload.
 */
#include <functional>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTimeZone>

#include "chart_fixture.h"
#include "charting/canvas/plot_canvas.h"
#include "charting/view/chart_sessions_overlay_item.h"
#include "charting/view/chart_time_zone.h"
#include "charting/view/native_view_box.h"
#include "charting/view/session_overlay_builder.h"

namespace orvanta::test {
namespace {

using B = SessionOverlayBuilder;

// Gives epoch seconds in UTC, the unit of candle times, so expected values do not depend on the
// zone of the machine that runs the tests.
qint64 utc(int y, int mo, int d, int h = 0, int mi = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()).toSecsSinceEpoch();
}

// n bars `step` seconds apart from `start`; bar i has high 100 + i and low 50 - i
// so that a record's extremes name its first and last bar.
std::vector<Candle> bars(qint64 start, int n, qint64 step) {
  std::vector<Candle> out;
  for (int i = 0; i < n; ++i) out.push_back(Candle{start + i * step, 75.0, 100.0 + i, 50.0 - i, 75.0, 1.0});
  return out;
}

// Resolves the zones and the session hours from the same config before grouping, so a case
// controls both through its JSON alone. The span borrows the vector's storage, so the candles must
// stay alive and unchanged during the call.
SessionOverlaySource group(const std::vector<Candle>& candles, const Json& cfg) {
  const std::span<const Candle> s(candles.data(), candles.size());
  return B::build_source(s, cfg, B::resolve_zones(cfg), B::parse_minutes(cfg), 3600);
}

// Starts with the three separators off and copies the given ones over them, so a case names just
// those it wants on. The sessions zone is UTC, which lets the configured hours be compared
// directly with times from `utc`.
Json sessions_cfg(Json times, Json colors = Json::object(), Json separators = Json::object()) {
  Json seps{{"day", false}, {"week", false}, {"month", false}};
  for (auto it = separators.begin(); it != separators.end(); ++it) seps[it.key()] = it.value();
  return Json{{"enabled", true}, {"separators", seps}, {"times", std::move(times)}, {"colors", std::move(colors)},
              {"show_times", true}, {"sessions_tz", "UTC"}};
}

TEST(SessionHours, ParseAndWindow) {
  struct Parse {
    const char* text;
    std::optional<int> want;
  };
  // The result is minutes since midnight: " 9:05 " is 9 * 60 + 5 = 545, with the outer spaces
  // ignored and a one-digit hour accepted. Text that is malformed or out of range has to give an
  // empty optional, not 0, because 0 is the valid time 00:00.
  const Parse parses[] = {{"09:30", 570}, {" 9:05 ", 545}, {"00:00", 0},         {"23:59", 1439},
                          {"24:00", {}},  {"9.30", {}},   {"", {}},             {"12:60", {}},
                          {"-1:00", {}},  {"1:2:3", {}},  {"ab:cd", {}},        {"7:", {}}};
  for (const Parse& p : parses) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(B::parse_time_minutes(QString::fromLatin1(p.text)), p.want);
  }
  struct Window {
    const char* name;
    int minute;
    std::optional<int> start, end;
    bool want;
  };
  // Minutes of the day: 480 is 08:00, 960 is 16:00, 1320 is 22:00 and 120 is 02:00. When the start
  // is later than the end the window wraps, so a minute is inside if it is at or after the start
  // or before the end: 1380 and 60 are in 1320 to 120, 600 is not.
  const Window windows[] = {
      {"inside a day session", 600, 480, 960, true},
      {"end is exclusive", 960, 480, 960, false},
      {"before the start", 479, 480, 960, false},
      {"across midnight, evening", 1380, 1320, 120, true},
      {"across midnight, night", 60, 1320, 120, true},
      {"across midnight, day", 600, 1320, 120, false},
      {"equal bounds cover the day", 600, 480, 480, true},
      {"absent bound", 600, std::nullopt, 960, false},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(B::in_window(w.minute, w.start, w.end), w.want);
  }
}

TEST(SessionGrouping, SessionsAndSeparators) {
  struct Case {
    const char* name;
    std::vector<Candle> candles;
    Json cfg;
    // An ASSERT that fails inside a check returns from that lambda alone, so the loop below still
    // runs the remaining cases.
    std::function<void(const SessionOverlaySource&)> check;
  };
  const qint64 jan5 = utc(2026, 1, 5);
  auto times = [](const char* key_start, const char* start, const char* key_end, const char* end) {
    return Json{{key_start, start}, {key_end, end}};
  };
  const Case cases[] = {
      {"22:00-02:00: one box per evening over both dates", bars(jan5, 72, 3600),
       sessions_cfg(times("AsiaStart", "22:00", "AsiaEnd", "02:00")),
       [&](const SessionOverlaySource& s) {
         // The 72 hourly bars run from 5 January 00:00 to 7 January 23:00. They touch four nights:
         // the tail of the one that began on the 4th, two whole ones, and the start of the one on
         // the 7th.
         ASSERT_EQ(s.sessions.size(), 4u);
         // The first night belongs to the evening before the data starts.
         EXPECT_EQ(s.sessions[0].start_t, jan5);
         // An end time is the opening time of the last bar in the window, not the configured end.
         // The window closes at 02:00, so its last hourly bar is the one that opens at 01:00.
         EXPECT_EQ(s.sessions[0].end_t, jan5 + 3600);
         EXPECT_EQ(s.sessions[1].start_t, utc(2026, 1, 5, 22));
         EXPECT_EQ(s.sessions[1].end_t, utc(2026, 1, 6, 1));
         // The night holds bars 22 to 25. Highs rise and lows fall with the index, so both
         // extremes come from bar 25: 125 and 25. A night cut at midnight would stop at bar 23 and
         // give 123 and 27.
         EXPECT_DOUBLE_EQ(s.sessions[1].hi, 100.0 + 25);  // bar 25 is 01:00 on the 6th
         EXPECT_DOUBLE_EQ(s.sessions[1].lo, 50.0 - 25);
         // The data ends before this window does, so the record closes at the last candle instead
         // of being dropped or extended to 02:00.
         EXPECT_EQ(s.sessions[3].start_t, utc(2026, 1, 7, 22));
         EXPECT_EQ(s.sessions[3].end_t, utc(2026, 1, 7, 23));
       }},
      {"equal times cover the whole day", bars(jan5, 48, 3600),
       sessions_cfg(times("NyStart", "00:00", "NyEnd", "00:00")),
       [&](const SessionOverlaySource& s) {
         // Equal bounds still split at midnight: 48 bars give two records of a day each, not one
         // that runs through both days.
         ASSERT_EQ(s.sessions.size(), 2u);
         EXPECT_EQ(s.sessions[0].start_t, jan5);
         EXPECT_EQ(s.sessions[0].end_t, utc(2026, 1, 5, 23));
         EXPECT_EQ(s.sessions[0].label, "NY 00:00-00:00");
       }},
      {"24:00 leaves no boxes", bars(jan5, 48, 3600), sessions_cfg(times("AsiaStart", "24:00", "AsiaEnd", "02:00")),
       [](const SessionOverlaySource& s) { EXPECT_TRUE(s.sessions.empty()); }},
      {"9.30 leaves no boxes", bars(jan5, 48, 3600), sessions_cfg(times("AsiaStart", "9.30", "AsiaEnd", "12:00")),
       [](const SessionOverlaySource& s) { EXPECT_TRUE(s.sessions.empty()); }},
      {"an empty time leaves no boxes", bars(jan5, 48, 3600), sessions_cfg(times("AsiaStart", "", "AsiaEnd", "12:00")),
       [](const SessionOverlaySource& s) { EXPECT_TRUE(s.sessions.empty()); }},
      {"london without a colour, asia at opacity 0, ny own colour", bars(jan5, 24, 3600),
       sessions_cfg(Json{{"AsiaStart", "00:00"},
                         {"AsiaEnd", "08:00"},
                         {"LondonStart", "08:00"},
                         {"LondonEnd", "16:00"},
                         {"NyStart", "13:00"},
                         {"NyEnd", "21:00"}},
                    Json{{"asia", {{"color", "#010203"}, {"opacity", 0}}},
                         {"london", {{"opacity", "much"}}},
                         {"ny", {{"color", "#123456"}, {"opacity", 3}}}}),
       [](const SessionOverlaySource& s) {
         ASSERT_EQ(s.sessions.size(), 3u);
         EXPECT_EQ(s.sessions[0].name, "asia");
         EXPECT_EQ(s.sessions[0].fill, "#010203");
         // An opacity of 0 still gives alpha 12, so the configured value has a lower bound and the
         // box does not vanish. At the other end, 3 is held at 255 for ny below.
         EXPECT_EQ(s.sessions[0].alpha, 12);
         EXPECT_EQ(s.sessions[1].name, "london");
         // With no colour and an opacity that is not a number, london falls back to its default
         // fill and alpha. One bad entry must not remove the session or affect its neighbours.
         EXPECT_EQ(s.sessions[1].fill, "#22C55E");
         EXPECT_EQ(s.sessions[1].alpha, 26);
         EXPECT_EQ(s.sessions[1].label, "LONDON 08:00-16:00");
         EXPECT_EQ(s.sessions[2].fill, "#123456");
         EXPECT_EQ(s.sessions[2].alpha, 255);
         // 13:00 to 15:00 belong to both london and ny.
         EXPECT_EQ(s.sessions[1].end_t, utc(2026, 1, 5, 15));
         EXPECT_EQ(s.sessions[2].start_t, utc(2026, 1, 5, 13));
       }},
      {"31 Dec 2026 to 4 Jan 2027 daily", bars(utc(2026, 12, 31), 5, 86400),
       sessions_cfg(Json::object(), Json::object(), Json{{"day", true}, {"week", true}, {"month", true}}),
       [](const SessionOverlaySource& s) {
         // Five daily candles give four day separators, because a separator needs an earlier
         // candle to differ from and 31 December has none.
         EXPECT_EQ(s.day, (std::vector<qint64>{utc(2027, 1, 1), utc(2027, 1, 2), utc(2027, 1, 3), utc(2027, 1, 4)}));
         EXPECT_EQ(s.month, (std::vector<qint64>{utc(2027, 1, 1)}));
         // The year changes in the middle of a week, Thursday to Friday, and that must not count
         // as a new week. A comparison of calendar years together with week numbers would be at
         // risk of adding 1 January here.
         EXPECT_EQ(s.week, (std::vector<qint64>{utc(2027, 1, 4)}));  // the Monday
       }},
      {"the first candle never starts a separator", bars(utc(2027, 1, 4), 30, 3600),
       sessions_cfg(Json::object(), Json::object(), Json{{"day", true}, {"week", true}, {"month", true}}),
       [](const SessionOverlaySource& s) {
         // The data starts exactly at midnight on a Monday, yet that bar yields nothing. The 30
         // hours reach 05:00 on the 5th, so one midnight is crossed.
         EXPECT_EQ(s.day, (std::vector<qint64>{utc(2027, 1, 5)}));
         EXPECT_TRUE(s.week.empty());
         EXPECT_TRUE(s.month.empty());
       }},
      {"separators switched off are not collected", bars(utc(2026, 12, 31), 5, 86400),
       sessions_cfg(Json::object(), Json::object(), Json{{"day", true}}),
       [](const SessionOverlaySource& s) {
         // These are the candles that cross a week and a month boundary in the case above, so the
         // empty lists come from the switches and not from the data.
         EXPECT_EQ(s.day.size(), 4u);
         EXPECT_TRUE(s.week.empty());
         EXPECT_TRUE(s.month.empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(group(c.candles, c.cfg));
  }
}

TEST(SessionGrouping, ZonesFallBackAndShiftTheHours) {
  // Expected ids go through the same resolver as the config values, so the test does not depend on
  // how an id is spelled.
  const QString utc_id = chart_resolve_zone_id("UTC").id;
  const QString plus3 = chart_resolve_zone_id("fixed:+03:00").id;
  const QString minus5 = chart_resolve_zone_id("fixed:-05:00").id;
  struct Case {
    const char* name;
    Json cfg;
    QString want_sessions, want_calendar;
  };
  // A blank or absent sessions zone falls back to the base zone, but one that is given and unknown
  // becomes UTC even if a base zone is set. A calendar zone that is absent or unknown follows the
  // resolved sessions zone.
  const Case cases[] = {
      {"none", Json::object(), utc_id, utc_id},
      {"an unknown sessions zone is UTC", Json{{"sessions_tz", "Nowhere/Atlantis"}, {"base_tz", "fixed:+03:00"}},
       utc_id, utc_id},
      {"no sessions zone takes the base zone", Json{{"sessions_tz", "  "}, {"base_tz", "fixed:+03:00"}}, plus3, plus3},
      {"a bad calendar zone is the sessions zone",
       Json{{"base_tz", "fixed:+03:00"}, {"calendar_tz", "Nowhere/Atlantis"}},
       plus3, plus3},
      {"a calendar zone of its own", Json{{"base_tz", "fixed:+03:00"}, {"calendar_tz", "fixed:-05:00"}}, plus3, minus5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const B::Zones z = B::resolve_zones(c.cfg);
    EXPECT_EQ(z.sessions, c.want_sessions);
    EXPECT_EQ(z.calendar, c.want_calendar);
  }

  // Hours in the sessions zone, boundaries in the calendar zone.
  Json cfg = sessions_cfg(Json{{"LondonStart", "08:00"}, {"LondonEnd", "10:00"}}, Json::object(), Json{{"day", true}});
  cfg["sessions_tz"] = "fixed:+03:00";
  cfg["calendar_tz"] = "fixed:-05:00";
  // The two zones are told apart by the data: midnight at +03 would be 21:00 UTC, while midnight
  // at -05 is 05:00 UTC. Swapping them would move both the day separator and the first session.
  const SessionOverlaySource s = group(bars(utc(2026, 1, 5), 24, 3600), cfg);
  ASSERT_FALSE(s.sessions.empty());
  EXPECT_EQ(s.sessions[0].start_t, utc(2026, 1, 5, 5));  // 08:00 at +03
  EXPECT_EQ(s.day, (std::vector<qint64>{utc(2026, 1, 5, 5)}));  // midnight at -05
}

TEST(SessionGrouping, SeparatorLabelsAreEnglish) {
  const qint64 t = utc(2027, 1, 4, 9, 5);
  struct Case {
    std::size_t separator;
    const char* zone;
    const char* want;
  };
  // The index follows the order of `separators()`: day, week, month. At -10:00 the instant 4
  // January 09:05 UTC is 23:05 on the 3rd, so the day label has to change its date as well as its
  // hour.
  const Case cases[] = {{0, "UTC", "04 Jan 09:05"},
                        {1, "UTC", "Week 04 Jan"},
                        {2, "UTC", "Jan 2027"},
                        {0, "fixed:-10:00", "03 Jan 23:05"},
                        {2, "fixed:-10:00", "Jan 2027"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(B::separator_label(B::separators()[c.separator], t, chart_resolve_zone_id(c.zone).id), c.want);
  }
}

// ---- the view's overlay -------------------------------------------------------------------

class SessionsViewTest : public ChartTest {
 protected:
  void SetUp() override {
    ChartTest::SetUp();
    view_->set_context("EURUSD", "H1");
    view_->set_price_precision(5, 0.00001);
    // Bar 0 opens on 5 January at 00:00, a Monday, so bar 24 * k opens k days later. The tests
    // below rely on this: bar 144 is 11 January and bar 168 is Monday the 12th.
    view_->set_candles(make_bars(24 * 20, utc(2026, 1, 5), 3600));
    settle();
    view_->_manual_y_zoom_locked = true;
    set_view(100, 200, 1.08, 1.12);
    settle();
  }
  // `enabled` governs the boxes alone; separators have their own switches and can show without
  // them. London and ny overlap from 13:00 to 16:00, so a view test also covers boxes that share
  // bars.
  static Json all_sessions(bool enabled, Json separators) {
    Json cfg = sessions_cfg(Json{{"AsiaStart", "00:00"},
                                 {"AsiaEnd", "08:00"},
                                 {"LondonStart", "08:00"},
                                 {"LondonEnd", "16:00"},
                                 {"NyStart", "13:00"},
                                 {"NyEnd", "21:00"}},
                            Json::object(), std::move(separators));
    cfg["enabled"] = enabled;
    return cfg;
  }
  // Reads what the view holds at the moment of the call, so call it again after a change instead
  // of keeping a reference to an older payload.
  const SessionOverlayPayload& payload() const { return *view_->_session_overlay_payload(); }
};

TEST_F(SessionsViewTest, SwitchesDecideWhatIsShown) {
  struct Case {
    const char* name;
    Json cfg;
    bool want_visible;
    bool want_boxes;
    bool want_day;
    bool want_week;
  };
  const Case cases[] = {
      {"all off", all_sessions(false, Json::object()), false, false, false, false},
      {"only the day separator, times set", all_sessions(false, Json{{"day", true}}), true, false, true, false},
      {"sessions and the week", all_sessions(true, Json{{"week", true}}), true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->set_sessions_config(c.cfg);
    settle();
    EXPECT_EQ(view_->_sessions_overlay->isVisible(), c.want_visible);
    EXPECT_EQ(!payload().sessions.empty(), c.want_boxes);
    if (!c.want_visible) {
      EXPECT_TRUE(payload().separators.empty());
      // With nothing to show, the separators map has no keys at all, and the `at` calls below
      // would throw. Once something is visible the three keys exist, with an empty list for a kind
      // that is off.
      continue;
    }
    ASSERT_EQ(payload().separators.size(), 3u);
    EXPECT_EQ(!payload().separators.at("day").empty(), c.want_day);
    // Bars 100 to 200 include bar 168, a Monday, so a missing week line cannot be blamed on the
    // range.
    EXPECT_EQ(!payload().separators.at("week").empty(), c.want_week);
    EXPECT_TRUE(payload().separators.at("month").empty());
  }
}

TEST_F(SessionsViewTest, PansReprojectWithoutRegrouping) {
  view_->set_sessions_config(all_sessions(true, Json{{"day", true}}));
  // Read straight after the config is set, so the grouping must already have run inside that call.
  // If it were put off until the next frame, the counts compared below would differ by one.
  const int builds = view_->_session_overlay_source_builds;
  ASSERT_FALSE(payload().sessions.empty());
  const double first_left = payload().sessions.front().left;
  const auto first_payload = view_->_session_overlay_payload();

  set_view(110, 210, 1.08, 1.12);
  settle();
  EXPECT_NE(view_->_session_overlay_payload(), first_payload);
  EXPECT_NE(payload().sessions.front().left, first_left);
  view_->set_time_zone("fixed:+05:00");  // the display zone is not the overlay's
  view_->resize(880, 540);
  settle();
  EXPECT_EQ(view_->_session_overlay_source_builds, builds);

  // Records outside the view and its padding are not projected.
  const QRectF plot = view_->_plot_data_scene_rect();
  // The view spans bars 110 to 210, so a hundredth of the plot's width is one bar. The limits
  // below allow 40 bars beyond either edge.
  const double bar_px = plot.width() / 100.0;
  for (const SessionBoxEntry& e : payload().sessions) {
    EXPECT_GT(e.right, plot.left() - 40 * bar_px);
    EXPECT_LT(e.left, plot.right() + 40 * bar_px);
  }

  // Replay cuts the candles but not the overlay, and a step leaves it alone.
  view_->start_chart_replay_at_index(150, {.preserve_view = true});
  view_->_replay_step_forward();
  settle();
  EXPECT_EQ(view_->_session_overlay_source_builds, builds);
  // The step moves replay from bar 150 to 151. The price 1.1 lies inside the visible range, and
  // bars up to 210 stay in view, so there is room to the right of this x for boxes that start
  // later.
  const double replay_x = view_->_scene_pos_for_plot_point(151, 1.1)->x();
  const bool beyond = std::any_of(payload().sessions.begin(), payload().sessions.end(),
                                  [&](const SessionBoxEntry& e) { return e.left > replay_x; });
  EXPECT_TRUE(beyond) << "boxes still cover the bars after the replay bar";

  // New candles regroup.
  view_->set_candles(make_bars(24 * 21, utc(2026, 1, 5), 3600));
  EXPECT_EQ(view_->_session_overlay_source_builds, builds + 1);
}

// The done-when picture: three sessions with labels and day and week separators
// with tags on an H1 chart. Set ORVANTA_TEST_GRAB_DIR to keep it.
TEST_F(SessionsViewTest, AnH1ChartShowsBoxesAndTaggedSeparators) {
  view_->set_sessions_config(all_sessions(true, Json{{"day", true}, {"week", true}}));
  // Four days, from bar 144 to bar 240, with one Monday at bar 168. That is why the first week
  // label has to be that of 12 January.
  set_view(24 * 6, 24 * 10, 1.08, 1.12);
  const QImage image = grab_plot();
  const QString dir = qEnvironmentVariable("ORVANTA_TEST_GRAB_DIR");
  if (!dir.isEmpty()) image.save(QDir(dir).filePath("sessions_h1.png"));
  QSet<QString> fills;
  for (const SessionBoxEntry& e : payload().sessions) {
    fills.insert(e.fill);
    EXPECT_FALSE(e.label.isEmpty());
  }
  // The config names no colours, so these are the default fills. The set merges the repeated boxes
  // of several days into one entry per fill.
  EXPECT_EQ(fills, (QSet<QString>{"#FACC15", "#22C55E", "#EF4444"}));
  EXPECT_FALSE(payload().separators.at("day").empty());
  ASSERT_FALSE(payload().separators.at("week").empty());
  EXPECT_EQ(payload().separators.at("week").front().label, "Week 12 Jan");
}

// In the grabbed chart: a day starting at the plot's left edge keeps its
// whole tag inside the plot, so no letter is cut off at the edge.
TEST_F(SessionsViewTest, ATagAtThePlotsLeftEdgeLiesInsideIt) {
  view_->set_sessions_config(all_sessions(false, Json{{"day", true}}));
  // Starting a fifth of a bar before bar 144 puts its line just inside the left edge, where a tag
  // centred on it would stick out. The ASSERT on the distance below confirms that the layout still
  // produces this situation.
  set_view(24 * 6 - 0.2, 24 * 10, 1.08, 1.12);  // bar 144 opens 11 Jan
  const QImage image = grab_plot();
  ASSERT_FALSE(payload().separators.at("day").empty());
  const SeparatorEntry& first = payload().separators.at("day").front();
  ASSERT_EQ(first.label, "11 Jan 00:00");
  const QRectF plot = view_->_plot_data_scene_rect();
  ASSERT_LT(first.x - plot.left(), 5.0);
  const QPoint top_left = view_->plot_widget()->mapFromScene(QPointF(plot.left(), plot.bottom() - 24));
  const QPoint bottom_right = view_->plot_widget()->mapFromScene(QPointF(plot.left() + 120, plot.bottom() - 3));
  int min_x = 1 << 20;
  int max_x = -1;
  int light = 0;
  for (int y = top_left.y(); y <= bottom_right.y(); ++y) {
    // Columns are scanned from the widget's edge and not from the plot's, so letters painted
    // outside the plot would pull `min_x` down and be noticed.
    for (int x = 0; x <= bottom_right.x(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Text counts as light only if red, green and blue each reach 150, which leaves out strongly
      // coloured pixels with one weak channel.
      if (c.red() < 150 || c.green() < 150 || c.blue() < 150) continue;
      ++light;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
    }
  }
  const int left = view_->plot_widget()->mapFromScene(plot.topLeft()).x();
  QFont font = view_->plot_widget()->font();
  font.setPointSizeF(8.0);
  // Expected tag width: the label's advance at 8 points plus 10 for padding, and at least 34. With
  // an advance of 70 the tag is 80 wide, and the last light column must lie more than 68 and less
  // than 80 from the left edge.
  const double tag_width = std::max(34.0, QFontMetricsF(font).horizontalAdvance(first.label) + 10);
  EXPECT_GT(light, 20);
  EXPECT_GE(min_x, left + 3) << "the text starts inside the tag, inside the plot";
  // A tag centred on the line would end its text near the middle of this span.
  EXPECT_GT(max_x, left + tag_width - 12);
  EXPECT_LT(max_x, left + tag_width);
}

// Painting a payload of our own onto grey: labels by box size, tags kept
// inside the plot.
TEST_F(SessionsViewTest, PaintingFollowsTheSizesAndEdges) {
  view_->set_sessions_config(all_sessions(false, Json{{"day", true}}));
  ChartSessionsOverlayItem* item = view_->_sessions_overlay;
  // The geometry is brought up to date before it is read, because the image size and the test
  // positions below derive from this rectangle.
  item->sync_geometry();
  const QRectF bounds = item->boundingRect();
  ASSERT_FALSE(bounds.isEmpty());
  const QRectF plot = bounds.adjusted(1, 1, -1, -1);

  auto render = [&](SessionOverlayPayload p) {
    // Replaces the view's cached payload, so `paint` draws the test's boxes and tags instead of
    // projected ones. Nothing between here and the paint call may make the view rebuild it.
    view_->_session_overlay_payload_cache = std::make_shared<const SessionOverlayPayload>(std::move(p));
    // The image starts at the coordinate origin and extends just past the item, so item
    // coordinates serve as pixel coordinates without a translation.
    QImage img(static_cast<int>(bounds.right()) + 2, static_cast<int>(bounds.bottom()) + 2, QImage::Format_ARGB32);
    img.fill(QColor(128, 128, 128));
    QPainter painter(&img);
    item->paint(&painter, nullptr, nullptr);
    painter.end();
    return img;
  };

  struct BoxCase {
    const char* name;
    double width, height;
    bool show_times;
    bool want_label;
  };
  // The failing sizes are 41 wide and 17 tall, each paired with a generous other side, so either
  // dimension alone must be enough to suppress the label.
  const BoxCase boxes[] = {
      {"wide and tall", 80, 40, true, true},
      {"41 px wide", 41, 40, true, false},
      {"17 px tall", 80, 17, true, false},
      {"times off", 80, 40, false, false},
  };
  for (const BoxCase& c : boxes) {
    SCOPED_TRACE(c.name);
    const double l = plot.left() + 100;
    const double t = plot.top() + 60;
    SessionOverlayPayload p;
    p.show_times = c.show_times;
    p.sessions.push_back(
        SessionBoxEntry{l, l + c.width, t, t + c.height, 0.0, "#0000ff", "#0000ff", 12, "LONDON 08:00", "#00ff00"});
    const QImage img = render(std::move(p));
    const int green = count_color(img, QRectF(l, t, c.width, c.height).toAlignedRect(), QColor(0, 255, 0), 90);
    EXPECT_EQ(green > 0, c.want_label) << green;
  }

  struct TagCase {
    const char* name;
    double x;
    double want_left, want_right;  // where the tag's backing must reach
  };
  const TagCase tags[] = {
      {"at the left edge", bounds.left() + 2, bounds.left() + 2, bounds.left() + 32},
      {"at the right edge", bounds.right() - 2, bounds.right() - 32, bounds.right() - 2},
      {"in the middle", bounds.center().x(), bounds.center().x() - 15, bounds.center().x() + 15},
  };
  for (const TagCase& c : tags) {
    SCOPED_TRACE(c.name);
    SessionOverlayPayload p;
    p.separators["day"] = {SeparatorEntry{c.x, "#FFB6C1", 0.35, "-", "#ffffff"}};
    const QImage img = render(std::move(p));
    const int row = static_cast<int>(bounds.bottom() - 3 - 3);  // inside the tag, below its text
    int dark = 0;
    for (int x = static_cast<int>(c.want_left); x <= static_cast<int>(c.want_right); ++x) {
      const QColor px = img.pixelColor(x, row);
      if (px.red() < 60 && px.green() < 60) ++dark;
    }
    // The loop reads 31 columns and 29 must be dark, which leaves two for the separator's own line
    // or a blended edge.
    EXPECT_GE(dark, static_cast<int>(c.want_right - c.want_left) - 1);
  }

  // A dark text gets a light backing.
  SessionOverlayPayload p;
  p.separators["day"] = {SeparatorEntry{bounds.center().x(), "#FFB6C1", 0.35, "-", "#101010"}};
  const QImage img = render(std::move(p));
  // Sampled 14 px right of the centre, which is within the tag's half width of 17 but clear of the
  // line and the short text. The untouched grey has red 128, so a value above 230 can only be the
  // backing.
  const QColor px = img.pixelColor(static_cast<int>(bounds.center().x()) + 14, static_cast<int>(bounds.bottom() - 6));
  EXPECT_GT(px.red(), 230);
}

}  // namespace
}  // namespace orvanta::test
