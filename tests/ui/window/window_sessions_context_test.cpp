/*
 * Checks how stored broker offsets, session settings and overlay toggles reach the session
 * configuration of the panels and their views. Most tests call the window's sessions object
 * directly and then read the panels, the store or the settings file on disk. Tables of cases share
 * one fixture, so state that could leak from one row into the next is cleared first. Rebuilding
 * the window shows which toggles are remembered.
 */
#include <optional>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QToolButton>
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "core/json_text.h"
#include "ui/panel/chart_panel.h"
#include "ui/settings/sessions_settings_dialog.h"
#include "ui/window/window_sessions.h"
#include "ui/window/window_workspace.h"
#include "workspace_fixture.h"

namespace orvanta::test {
namespace {

class SessionsWindowTest : public WorkspaceTest {
 protected:
  WindowSessions& area() { return window().sessions(); }

  // The code serves as both plan name and layout. A plan is added on the first call for a code
  // only; later calls activate the same one, also in a window built after destroy_window().
  QList<ChartPanel*>& open_plan(const char* code = "GRID2X2") {
    const QString name = QString::fromLatin1(code);
    if (!plan_ids_.contains(name)) plan_ids_[name] = add_plan(name, name);
    window().workspace()._activate_plan(plan_ids_[name]);
    return panels(window());
  }

  QMap<QString, std::int64_t> plan_ids_;
};

TEST_F(SessionsWindowTest, BrokerCalendarZoneFollowsTheStoredOffset) {
  struct Case {
    const char* name;
    const char* tf;
    qint64 m1, own;  // stored offsets (0: none stored)
    const char* zone;
    qint64 offset;
  };
  // Offsets are in seconds: 7200 / 3600 = 2 gives "fixed:+02:00" and -18000 gives "fixed:-05:00".
  // Without an offset the zone is plain "UTC". The offset of the chart's own timeframe goes before
  // that of M1, which is only the fallback.
  const Case cases[] = {
      {"only M1 known", "H1", 7200, 0, "fixed:+02:00", 7200},
      {"nothing known", "H1", 0, 0, "UTC", 0},
      {"negative", "H1", 0, -18000, "fixed:-05:00", -18000},
      {"own frame wins", "H1", 7200, 10800, "fixed:+03:00", 10800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second row would still find the 7200 stored by the first and not test the
    // unknown case.
    reset_store();
    // Offsets are stored under the symbol with its exchange prefix, while the chart is opened with
    // the bare symbol, so the lookup has to bring the two together.
    const QString full = QStringLiteral("%1:EURUSD").arg(QString::fromLatin1(config::DEFAULT_EXCHANGE));
    if (c.m1 != 0) store_->remember_utc_offset(full, QStringLiteral("M1"), c.m1);
    if (c.own != 0) store_->remember_utc_offset(full, QString::fromLatin1(c.tf), c.own);
    window().workspace()._activate_single(QStringLiteral("EURUSD"), QString::fromLatin1(c.tf));
    ChartPanel* panel = panels(window())[0];
    const auto [zone, offset] = area()._panel_broker_calendar_time_zone(panel);
    EXPECT_EQ(zone, QString::fromLatin1(c.zone));
    EXPECT_EQ(offset, c.offset);
    area()._refresh_panel_session_time_context(panel, QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(panel->_sessions_cfg["calendar_tz"], c.zone);
    EXPECT_EQ(panel->_sessions_cfg["broker_offset_sec"], c.offset);
    EXPECT_EQ(panel->_sessions_cfg["display_tz"], "Asia/Tokyo");
  }
  // A blank symbol gives offset 0 instead of a failure.
  EXPECT_EQ(area()._symbol_broker_offset_sec(QStringLiteral("  ")), 0);
}

TEST_F(SessionsWindowTest, SessionsZoneFallsBackToTheDefaultOffset) {
  window().workspace()._activate_single(QStringLiteral("EURUSD"), QStringLiteral("H1"));
  ChartPanel* panel = panels(window())[0];
  ASSERT_TRUE(panel->ensure_chart_body());
  // The zone is removed from both the window's settings and the panel's configuration, so neither
  // can supply it and the default has to step in.
  area()._sessions_settings.erase("base_tz");
  panel->_sessions_cfg.erase("base_tz");
  area()._refresh_panel_session_time_context(panel);
  EXPECT_EQ(panel->_sessions_cfg["base_tz"], "fixed:+03:30");
  EXPECT_EQ(panel->_sessions_cfg["sessions_tz"], "fixed:+03:30");
  // No zone given: the view's own display zone.
  EXPECT_EQ(panel->_sessions_cfg["display_tz"], panel->view->_display_time_zone_id.toStdString());
  EXPECT_EQ(panel->view->_sessions_cfg["sessions_tz"], "fixed:+03:30");

  // The window's setting replaces the fallback that the first refresh left in the panel, and the
  // spaces around it are trimmed.
  area()._sessions_settings["base_tz"] = "  Europe/London ";
  area()._refresh_panel_session_time_context(panel);
  EXPECT_EQ(panel->_sessions_cfg["base_tz"], "Europe/London");
}

TEST_F(SessionsWindowTest, FetchedHoursFollowTheAutoFlag) {
  const Json times = json_parse(QStringLiteral(R"({"AsiaStart": "02:00"})")).value();
  struct Case {
    const char* name;
    Json settings;
    bool taken;
  };
  // Only an exact false keeps fetched hours out. A missing flag and the number 0 both let them in.
  const Case cases[] = {
      {"auto false", Json{{"auto", false}, {"times", Json::object()}}, false},
      {"auto missing", Json{{"times", Json::object()}}, true},
      {"auto 0 is not exactly false", Json{{"auto", 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts with a new window and no settings file, so a file found later was written
    // during that row.
    destroy_window();
    QFile::remove(QDir(config::data_dir()).filePath(QStringLiteral("sessions_settings.json")));
    QList<ChartPanel*>& ps = open_plan("HC2");
    area()._sessions_settings = c.settings;
    area()._on_panel_session_times_updated(times);
    // An absent file gives an empty optional, which is how the test tells that nothing was saved.
    const std::optional<Json> saved = [] {
      QFile f(QDir(config::data_dir()).filePath(QStringLiteral("sessions_settings.json")));
      if (!f.open(QIODevice::ReadOnly)) return std::optional<Json>();
      return json_parse(QString::fromUtf8(f.readAll()));
    }();
    if (!c.taken) {
      EXPECT_FALSE(saved.has_value());
      EXPECT_EQ(area()._sessions_settings, c.settings);
      continue;
    }
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)["times"], times);
    EXPECT_EQ(area()._sessions_settings["times"], times);
    // A missing flag is filled in as true, while a 0 that was already there stays 0.
    EXPECT_EQ(area()._sessions_settings["auto"], c.settings.value("auto", Json(true)));
    for (ChartPanel* p : ps) EXPECT_EQ(p->_sessions_settings["times"], times);
  }
  // Neither an empty object nor an array may bring the handler down; no result is checked.
  area()._on_panel_session_times_updated(Json::object());
  area()._on_panel_session_times_updated(Json::array());
}

TEST_F(SessionsWindowTest, OpenDialogGetsFetchedHoursAndIsForgottenWhenClosed) {
  open_plan("HC2");
  area()._sessions_settings = Json{{"auto", true}, {"times", Json::object()}};
  area()._open_sessions_settings();
  SessionsSettingsDialog* first = area()._sessions_settings_dlg;
  ASSERT_NE(first, nullptr);
  // Being non-modal, the dialog lets the opening call return, so the test can go on without a
  // modal runner.
  EXPECT_FALSE(first->isModal());
  area()._open_sessions_settings();
  SessionsSettingsDialog* second = area()._sessions_settings_dlg;
  EXPECT_NE(second, first);
  // The hours go to the dialog the window remembers, which is the one opened last.
  area()._on_panel_session_times_updated(json_parse(QStringLiteral(R"({"AsiaStart": "02:00"})")).value());
  EXPECT_EQ(second->time_input(QStringLiteral("AsiaStart"))->text(), QStringLiteral("02:00"));
  second->reject();
  EXPECT_EQ(area()._sessions_settings_dlg, nullptr);
  // By now the window's pointer is already null, so this closes a dialog the window no longer
  // tracks.
  first->reject();
}

TEST_F(SessionsWindowTest, ClickedOverlayIsWindowWideAndRemembered) {
  QList<ChartPanel*>& ps = open_plan();
  ASSERT_EQ(ps.size(), 4);
  for (ChartPanel* p : ps) ASSERT_TRUE(p->ensure_chart_body());
  ps[1]->_btn_W->click();
  EXPECT_EQ(store_->get_state(QStringLiteral("tog.week_sep")), QStringLiteral("1"));
  for (ChartPanel* p : ps) {
    SCOPED_TRACE(p->panel_id());
    // Each panel has two buttons for the overlay, and a click on one panel has to bring both into
    // step on all panels.
    EXPECT_TRUE(p->week_sep_btn()->isChecked());
    EXPECT_TRUE(p->_btn_W->isChecked());
    EXPECT_EQ(p->_sessions_cfg["separators"]["week"], true);
    EXPECT_EQ(p->view->_sessions_cfg["separators"]["week"], true);
  }
  // Off again from another panel's hidden button.
  ps[3]->day_sep_btn()->setChecked(true);
  // setChecked() emits toggled but not clicked, so storing the state must not depend on a real
  // mouse click. The week overlay stays on meanwhile.
  EXPECT_EQ(store_->get_state(QStringLiteral("tog.day_sep")), QStringLiteral("1"));
  EXPECT_TRUE(ps[0]->_btn_D->isChecked());

  destroy_window();
  // The old list went away with the window, so the new panels are read through a new reference.
  QList<ChartPanel*>& again = open_plan();
  for (ChartPanel* p : again) {
    EXPECT_TRUE(p->week_sep_btn()->isChecked());
    EXPECT_TRUE(p->_btn_W->isChecked());
  }
  // Wiring twice connects once: one click stores once per panel set.
  window().sessions()._wire_panel_toggles();
  // The overlay is on at this point, so one click must turn it off. A handler that flipped it
  // twice would leave it on.
  again[0]->_btn_W->click();
  for (ChartPanel* p : again) EXPECT_FALSE(p->week_sep_btn()->isChecked());
  EXPECT_EQ(store_->get_state(QStringLiteral("tog.week_sep")), QStringLiteral("0"));
}

TEST_F(SessionsWindowTest, StoredToggleTexts) {
  struct Case {
    const char* text;
    bool on;
  };
  // Texts are trimmed and compared without regard to case, so " on " and "TRUE" count as on. Other
  // texts, such as "2", are off.
  const Case cases[] = {{"Yes", true}, {" on ", true}, {"TRUE", true}, {"1", true},
                        {"2", false},  {"off", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    store_->set_state(QStringLiteral("tog.sessions"), QString::fromLatin1(c.text));
    EXPECT_EQ(area()._bool_state(QStringLiteral("tog.sessions")), c.on);
  }
  // With a null text the second argument decides, whereas the empty text in the table, read
  // without that argument, gave false.
  store_->set_state(QStringLiteral("tog.sessions"), QString());
  EXPECT_TRUE(area()._bool_state(QStringLiteral("tog.sessions"), true));
}

}  // namespace
}  // namespace orvanta::test
