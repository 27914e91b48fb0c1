/*
 * Drives SessionsSettingsDialog through its widgets and checks the settings it hands to its change
 * callback. The fixture opens a dialog whose callback appends to `announced`, so a test edits a
 * widget or feeds in outside times, then reads the number and content of the entries. Start-up
 * work is deferred, so tests call settle() or wait in the event loop before judging what opening
 * did. Session hours can come from a state store, a cache file or a replaced HTTP function, and
 * the later tests take these sources one at a time.
 */
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/settings_file.h"
#include "core/state_store_fixture.h"
#include "support/temp_home.h"
#include "ui/panel/panel_sessions.h"
#include "ui/settings/sessions_settings_dialog.h"
#include "widgets/color_picker.h"

namespace orvanta {
namespace {

// The text has to be valid JSON: the parse result is unwrapped without a check, so a malformed
// literal breaks the test itself.
Json J(const char* text) { return json_parse(std::string_view(text)).value(); }

// Owns the list the dialogs report into. The callback captures `this`, so a dialog must be
// destroyed before the fixture; tests keep theirs in local variables.
class SessionsDialogTest : public test::TempHomeTest {
 protected:
  std::unique_ptr<SessionsSettingsDialog> open(const Json& settings, StateStore* store = nullptr,
                                               const Json& defaults = Json::object()) {
    auto d = std::make_unique<SessionsSettingsDialog>(
        QStringLiteral("dark"), settings, defaults, QStringLiteral("http://127.0.0.1:9/backend/api/"), store,
        [this](const Json& s) { announced.push_back(s); });
    return d;
  }
  // Lets the zero-delay start-up step run.
  static void settle() { QTest::qWait(1); QCoreApplication::processEvents(); }

  // Filled in call order and never cleared, so a size check counts the announcements since the
  // test began, whichever dialog made them.
  std::vector<Json> announced;
  // No request leaves unless a test answers it.
  ScopedSessionHoursDeps deps_{SessionHoursDeps{nullptr, [](const HttpRequest&) { return HttpResponse{}; }}};
};

TEST_F(SessionsDialogTest, ConstructionAnnouncesNothingAndShowsRowFallbacks) {
  auto d = open(J(R"({"auto": false, "time_zone": "UTC", "utc_diff_min": 60,
                      "colors": {"asia": {"color": "#123456"}}, "times": {"AsiaStart": "01:00"}})"));
  settle();
  EXPECT_TRUE(announced.empty());
  // The base address went in with a trailing slash and comes back without it, so a path can be
  // joined with a single slash.
  EXPECT_EQ(d->api_base_url(), "http://127.0.0.1:9/backend/api");
  EXPECT_EQ(d->color_button(0)->text(), "#123456");
  EXPECT_DOUBLE_EQ(d->opacity_box(0)->value(), 0.1);
  EXPECT_EQ(d->color_button(3)->text(), "#FFB6C1");
  EXPECT_DOUBLE_EQ(d->opacity_box(3)->value(), 0.6);
  EXPECT_EQ(d->time_input("AsiaStart")->text(), "01:00");
  EXPECT_TRUE(d->time_input("AsiaStart")->isEnabled());

  // What the dialog would store becomes visible through an announcement, so one toggle forces the
  // first. The two zone keys given as input must be gone from it.
  d->show_times_box()->setChecked(false);
  ASSERT_EQ(announced.size(), 1u);
  const Json& first = announced[0];
  EXPECT_FALSE(first.contains("time_zone"));
  EXPECT_FALSE(first.contains("utc_diff_min"));
  EXPECT_EQ(first["show_times"], false);
  EXPECT_FALSE(first["colors"]["asia"].contains("opacity")) << "a shown fallback is not stored";
  EXPECT_FALSE(first["colors"].contains("day_sep"));
}

TEST_F(SessionsDialogTest, EveryKeystrokeAnnouncesTheTrimmedText) {
  auto d = open(J(R"({"auto": false})"));
  settle();
  // keyClicks sends one key event per character, so five characters give five announcements.
  // Unfinished times such as "09:" are included: the text is not held back until it forms a valid
  // time.
  QTest::keyClicks(d->time_input("LondonStart"), QStringLiteral("09:30"));
  std::vector<std::string> seen;
  for (const Json& a : announced) seen.push_back(a["times"]["LondonStart"].get<std::string>());
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "09", "09:", "09:3", "09:30"}));
}

TEST_F(SessionsDialogTest, ExternalTimesOnlyWhileAuto) {
  auto manual = open(J(R"({"auto": false})"));
  settle();
  // With auto off, the incoming 02:00 is neither shown nor announced.
  manual->apply_external_times(J(R"({"AsiaStart": "02:00"})"));
  EXPECT_TRUE(announced.empty());
  EXPECT_EQ(manual->time_input("AsiaStart")->text(), "");

  auto d = open(J(R"({"auto": true, "times": {"NyEnd": "23:00"}})"));
  settle();
  EXPECT_FALSE(d->time_input("AsiaStart")->isEnabled());
  // Both key spellings are taken: asia_start_time lands in AsiaStart, LondonEnd is used as it is,
  // and bogus is dropped. The stored NyEnd survives because incoming times are merged, and the two
  // changed fields share one announcement.
  d->apply_external_times(J(R"({"asia_start_time": "02:00", "LondonEnd": "17:00", "bogus": "1"})"));
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(d->time_input("AsiaStart")->text(), "02:00");
  EXPECT_EQ(announced[0]["times"], J(R"({"NyEnd": "23:00", "AsiaStart": "02:00", "LondonEnd": "17:00"})"));

  d->apply_external_times(J(R"({"AsiaStart": "  ", "LondonEnd": ""})"));
  EXPECT_EQ(announced.size(), 1u) << "blanks clear without an announcement";
  EXPECT_EQ(d->time_input("AsiaStart")->text(), "  ");
  EXPECT_EQ(d->time_input("LondonEnd")->text(), "");
}

TEST_F(SessionsDialogTest, ResetAnnouncesOnceWithTheBuiltInTable) {
  auto d = open(J(R"({"auto": false, "show_times": false, "times": {"AsiaStart": "03:00"},
                      "colors": {"asia": {"color": "#000000", "opacity": 0.9}}})"));
  settle();
  // One click changes colours, times and both check boxes, so the separate widget changes must not
  // reach the callback on their own.
  QTest::mouseClick(d->reset_button(), Qt::LeftButton);
  ASSERT_EQ(announced.size(), 1u);
  const Json& a = announced[0];
  const Json builtin = SessionsSettingsDialog::_make_default_settings();
  EXPECT_EQ(a["colors"], builtin["colors"]);
  EXPECT_EQ(a["times"], Json::object());
  EXPECT_EQ(a["auto"], true);
  EXPECT_EQ(a["show_times"], true);
  EXPECT_TRUE(d->auto_box()->isChecked());
  EXPECT_EQ(d->color_button(0)->text(), "#FACC15");
  EXPECT_DOUBLE_EQ(d->opacity_box(4)->value(), 0.45);
  EXPECT_EQ(d->time_input("AsiaStart")->text(), "");
  // Reset turned auto back on; waiting here would expose a late second announcement.
  settle();
  EXPECT_EQ(announced.size(), 1u) << "nothing cached, the server gives nothing";
}

// A group of the wrong type throws out of the constructor, so no dialog is created. An opacity
// that is present must be a number: null throws, while a missing key just shows a fallback. Empty
// times are tolerated, as [] and "" pass where ["09:00"] and "09:00" do not.
TEST_F(SessionsDialogTest, MalformedSettingsFailTheConstruction) {
  const char* cases[] = {
      R"({"colors": []})",
      R"({"colors": {"asia": "red"}})",
      R"({"colors": {"asia": {"opacity": "x"}}})",
      R"({"colors": {"asia": {"opacity": null}}})",
      R"({"times": ["09:00"]})",
      R"({"times": "09:00"})",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_THROW(open(J(c)), std::invalid_argument);
  }
  EXPECT_NO_THROW(open(J(R"({"times": []})")));
  EXPECT_NO_THROW(open(J(R"({"times": ""})")));
}

TEST_F(SessionsDialogTest, ColourPickAndOpacityStoreTheirRowOnly) {
  std::vector<ColorPickRequest> asked;
  ScopedColorPicker picker([&](const ColorPickRequest& r) {
    asked.push_back(r);
    return std::optional<QColor>(QColor("#ABCDEF"));
  });
  auto d = open(J(R"({"auto": false})"));
  settle();
  QTest::mouseClick(d->color_button(1), Qt::LeftButton);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Pick London Session Color");
  ASSERT_EQ(announced.size(), 1u);
  // Picking a colour stores the colour alone, in the lower case QColor uses for names; the opacity
  // shown in the row is not written with it.
  EXPECT_EQ(announced[0]["colors"]["london"], J(R"({"color": "#abcdef"})"));
  QTest::mouseClick(d->color_button(1), Qt::LeftButton);
  EXPECT_EQ(asked[1].initial, QColor("#abcdef")) << "starts at the colour just picked";

  d->opacity_box(5)->stepUp();
  EXPECT_EQ(announced.back()["colors"]["month_sep"], J(R"({"opacity": 0.65})"));
}

TEST_F(SessionsDialogTest, StoreCacheFillsTheHoursAtOpening) {
  test::MemoryStateStore store;
  // The cached payload nests the hours under session_setting. ny_start_time maps to NyStart, and
  // the number 0 for NyEnd becomes an empty string, not "0".
  store.values.insert(QString::fromLatin1(STATE_KEY_SESSIONS_PAYLOAD_CACHE),
                      QStringLiteral(R"({"session_setting": {"ny_start_time": "16:30", "NyEnd": 0}})"));
  auto d = open(J(R"({"auto": true})"), &store);
  EXPECT_TRUE(announced.empty()) << "nothing before the event loop turns";
  settle();
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(d->time_input("NyStart")->text(), "16:30");
  EXPECT_EQ(announced[0]["times"], J(R"({"NyStart": "16:30", "NyEnd": ""})"));
}

TEST_F(SessionsDialogTest, ServerStepRunsOffTheGuiThreadAndAnnouncesOnce) {
  // Starts as true so that a handler that never ran fails the check below; atomic because another
  // thread writes it.
  std::atomic<bool> on_gui{true};
  std::vector<QString> urls;
  ScopedSessionHoursDeps slow(SessionHoursDeps{nullptr, [&](const HttpRequest& r) {
                                                 on_gui = QThread::currentThread() == qApp->thread();
                                                 urls.push_back(r.url);
                                                 QThread::msleep(400);
                                                 HttpResponse resp;
                                                 resp.status = 200;
                                                 resp.body = R"({"session_setting": {"asia_start_time": "02:00"}})";
                                                 return resp;
                                               }});
  auto d = open(J(R"({"auto": true})"));
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  // A 20 ms timer can fire about 20 times during the 400 ms request. A blocked GUI thread would
  // miss nearly all of those, so a limit of 5 tells the cases apart and leaves room for a slow
  // machine.
  tick.start(20);
  // Gives up after roughly 3 seconds, and keeps events flowing so the worker's result can reach
  // the dialog.
  for (int i = 0; i < 300 && announced.empty(); ++i) QTest::qWait(10);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_FALSE(on_gui.load());
  EXPECT_GE(ticks, 5) << "the GUI thread kept running while the request waited";
  EXPECT_EQ(d->time_input("AsiaStart")->text(), "02:00");
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0], "http://127.0.0.1:9/backend/api/session-settings");
  // QPointer turns null when its object is destroyed, so the worker can be watched without
  // touching freed memory.
  QPointer<SessionHoursWorker> worker = d->server_worker();
  for (int i = 0; i < 300 && worker; ++i) QTest::qWait(10);
  EXPECT_TRUE(worker.isNull()) << "the finished worker deletes itself";
  EXPECT_EQ(announced.size(), 1u);
}

TEST_F(SessionsDialogTest, FreshPanelCacheServesTheServerStepWithoutARequest) {
  int requests = 0;
  ScopedSessionHoursDeps counting(SessionHoursDeps{nullptr, [&](const HttpRequest&) {
                                                     ++requests;
                                                     return HttpResponse{};
                                                   }});
  // The directory has to exist before the cache is written into it. The time passed is an hour
  // ahead, so the entry is still fresh when the dialog looks.
  QDir().mkpath(temp_home_.data_dir());
  ASSERT_TRUE(write_session_times_cache(J(R"({"LondonStart": "10:00"})"), QDateTime::currentDateTime().addSecs(3600)));
  auto d = open(J(R"({"auto": true})"));
  settle();
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(d->time_input("LondonStart")->text(), "10:00");
  EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

TEST_F(SessionsDialogTest, GrabShowsTheColourRows) {
  auto d = open(J(R"({"auto": false, "colors": {"ny": {"color": "#00ff00", "opacity": 0.2}}})"));
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
  const QImage ny = d->color_button(2)->grab().toImage();
  // Samples near the left edge, away from the text. The swatch must be painted opaque: at the
  // stored opacity of 0.2, green over black would come out near 51, and over white the red part
  // would be near 204, both outside the limits.
  const QColor fill = ny.pixelColor(6, ny.height() / 2);
  EXPECT_GT(fill.green(), 200);
  EXPECT_LT(fill.red(), 60);
  EXPECT_EQ(d->color_button(2)->text(), "#00FF00");
  settle();
  EXPECT_TRUE(announced.empty());
}

}  // namespace
}  // namespace orvanta
