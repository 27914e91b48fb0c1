/*
 * Drives the general settings dialog through its window and checks where the values end up: the
 * state store, the window's alert sound id and the chart views. A scripted edit plays the user,
 * and the result it closes with decides whether anything may change. Whole snapshots of the store
 * are compared, so a key written by mistake shows up as well as one left out. The last test
 * repeats the round trip with charts loaded from a local simulator and then rebuilds the window,
 * so what it sees afterwards has to come from stored state.
 */
#include <functional>
#include <map>
#include <optional>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "charting/view/gapless_time_axis.h"
#include "charting/view/native_chart_view.h"
#include "core/app_config.h"
#include "core/general_settings.h"
#include "sim/sim_server_thread.h"
#include "ui/panel/chart_panel.h"
#include "ui/settings/general_settings_dialog.h"
#include "ui/window/window_chart_loading.h"
#include "ui/window/window_chart_panel_settings.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_workspace.h"
#include "widgets/modal_runner.h"
#include "workspace_fixture.h"

namespace orvanta::test {
namespace {

// The tests compare whole maps, so a key added here must also be added to the want, before and
// defaults maps below, or those comparisons fail.
const char* const GENERAL_KEYS[] = {
    STATE_KEY_CHART_LOAD_CANDLES, STATE_KEY_CHART_DEFAULT_ZOOM, STATE_KEY_CHART_RIGHT_MARGIN_BARS,
    STATE_KEY_PAN_SPEED_X,        STATE_KEY_PAN_SPEED_Y,        STATE_KEY_WHEEL_ZOOM_SPEED,
    STATE_KEY_UPDATE_FLUSH_MS,    STATE_KEY_CROSSHAIR_SYNC_FPS, STATE_KEY_VIEWSTATE_SAVE_INTERVAL_S,
    STATE_KEY_TIME_ZONE,          STATE_KEY_ALERT_SOUND_ID,     STATE_KEY_MAGNET_MODE,
    STATE_KEY_MAGNET_SOFT_PX,     STATE_KEY_MAGNET_HARD_PX};

class GeneralSettingsWindowTest : public WorkspaceTest {
 protected:
  WindowChartPanelSettings& area() { return window().chart_panel_settings(); }

  // Keyed by std::string so that maps compare by the text of the key and not by the address of a
  // char pointer.
  std::map<std::string, QString> stored() {
    std::map<std::string, QString> out;
    for (const char* key : GENERAL_KEYS) out[key] = store_->get_state(QString::fromLatin1(key));
    return out;
  }

  // Runs the dialog through edit, then closes it with result.
  void open_general(std::function<void(GeneralSettingsDialog&)> edit, int result) {
    // Counts dialogs, so that a call which opens none, or opens two, fails the test instead of
    // passing without an edit.
    int runs = 0;
    // The runner has to be in scope before the dialog is opened, since the handler answers in
    // place of a user.
    ScopedModalRunner runner([&](QDialog& dialog) {
      ++runs;
      auto* general = dynamic_cast<GeneralSettingsDialog*>(&dialog);
      // The cast to int gives both return statements the same type, which the lambda's deduced
      // return type requires.
      if (general == nullptr) return int(QDialog::Rejected);
      edit(*general);
      return result;
    });
    area()._open_general_settings();
    EXPECT_EQ(runs, 1);
  }

  // Uses EXPECT_TRUE because ASSERT macros cannot be used in a function that returns a value.
  // Callers therefore check the size and the views themselves.
  QList<ChartPanel*>& open_four() {
    window().workspace()._activate_plan(add_plan(QStringLiteral("Four"), QStringLiteral("GRID2X2")));
    for (ChartPanel* p : panels(window())) EXPECT_TRUE(p->ensure_chart_body());
    return panels(window());
  }
};

TEST_F(GeneralSettingsWindowTest, SavedValuesAreStoredThroughTheSettersAndReachEveryView) {
  QList<ChartPanel*>& ps = open_four();
  ASSERT_EQ(ps.size(), 4);
  open_general(
      [](GeneralSettingsDialog& d) {
        // Each value set here differs from the default listed in the reset test, so a field that
        // was not saved cannot pass by luck. The flush interval is left alone on purpose of
        // contrast: it is expected at its default of 500.
        d.spin_candles->setValue(1500);
        d.spin_chart_default_zoom->setValue(300);
        d.spin_chart_right_margin->setValue(5);
        d.spin_pan_x->setValue(2.5);
        d.spin_pan_y->setValue(0.75);
        d.spin_wheel_zoom->setValue(1.5);
        d.spin_crosshair_fps->setValue(30);
        d.spin_vs_interval->setValue(3.0);
        // The text carries a display suffix. Only the zone id in front of it, "Asia/Tokyo", may
        // reach the store and the views.
        d.combo_tz->setEditText(QStringLiteral("Asia/Tokyo (UTC+09:00)"));
        // The index is not the id: index 3 is expected to be stored as sound id 4.
        d.combo_alert_sound->setCurrentIndex(3);
        d.combo_mag_mode->setCurrentIndex(1);
        d.spin_mag_soft->setValue(10);
        d.spin_mag_hard->setValue(40);
      },
      QDialog::Accepted);
  // Values are compared as stored text, so the format counts: the interval 3.0 keeps its decimal
  // while whole-number settings such as 1500 have none.
  const std::map<std::string, QString> want = {
      {STATE_KEY_CHART_LOAD_CANDLES, "1500"}, {STATE_KEY_CHART_DEFAULT_ZOOM, "300"},
      {STATE_KEY_CHART_RIGHT_MARGIN_BARS, "5"}, {STATE_KEY_PAN_SPEED_X, "2.5"},
      {STATE_KEY_PAN_SPEED_Y, "0.75"}, {STATE_KEY_WHEEL_ZOOM_SPEED, "1.5"},
      {STATE_KEY_UPDATE_FLUSH_MS, "500"}, {STATE_KEY_CROSSHAIR_SYNC_FPS, "30"},
      {STATE_KEY_VIEWSTATE_SAVE_INTERVAL_S, "3.0"}, {STATE_KEY_TIME_ZONE, "Asia/Tokyo"},
      {STATE_KEY_ALERT_SOUND_ID, "4"}, {STATE_KEY_MAGNET_MODE, "hard"},
      {STATE_KEY_MAGNET_SOFT_PX, "10"}, {STATE_KEY_MAGNET_HARD_PX, "40"}};
  EXPECT_EQ(stored(), want);
  EXPECT_EQ(window().plans()._price_alert_sound_id, 4);
  for (ChartPanel* p : ps) {
    SCOPED_TRACE(p->panel_id());
    ASSERT_NE(p->view, nullptr);
    EXPECT_EQ(p->view->_display_time_zone_id, "Asia/Tokyo");
    // The setting is in seconds and the view holds milliseconds: 3.0 becomes 3000.
    EXPECT_EQ(p->view->_view_state_persist_ms, 3000);
  }
}

TEST_F(GeneralSettingsWindowTest, AlertSoundOfTheWindowIsWhatTheSetterStored) {
  // An id outside the range reaches the setter, which holds it to 5.
  open_general(
      [](GeneralSettingsDialog& d) {
        // The id is read from the item's data, so replacing the data of entry 1 sends 9 to the
        // setter without adding an entry.
        d.combo_alert_sound->setItemData(1, 9);
        d.combo_alert_sound->setCurrentIndex(1);
      },
      QDialog::Accepted);
  EXPECT_EQ(store_->get_state(QString::fromLatin1(STATE_KEY_ALERT_SOUND_ID)), "5");
  // The window has to take the value held by the setter. Had it kept the dialog's own 9, the store
  // and the window would disagree.
  EXPECT_EQ(window().plans()._price_alert_sound_id, 5);
}

TEST_F(GeneralSettingsWindowTest, ResetThenCancelKeepsAndResetThenSaveStoresEveryDefault) {
  // Every value differs from its default, so the two halves of the test cannot be confused: an
  // unwanted reset changes the whole map, and a missed one leaves an old value behind.
  const std::map<std::string, QString> before = {
      {STATE_KEY_CHART_LOAD_CANDLES, "50"}, {STATE_KEY_CHART_DEFAULT_ZOOM, "900"},
      {STATE_KEY_CHART_RIGHT_MARGIN_BARS, "3"}, {STATE_KEY_PAN_SPEED_X, "4.0"},
      {STATE_KEY_PAN_SPEED_Y, "0.5"}, {STATE_KEY_WHEEL_ZOOM_SPEED, "2.0"},
      {STATE_KEY_UPDATE_FLUSH_MS, "900"}, {STATE_KEY_CROSSHAIR_SYNC_FPS, "60"},
      {STATE_KEY_VIEWSTATE_SAVE_INTERVAL_S, "1.0"}, {STATE_KEY_TIME_ZONE, "Asia/Tokyo"},
      {STATE_KEY_ALERT_SOUND_ID, "4"}, {STATE_KEY_MAGNET_MODE, "hard"},
      {STATE_KEY_MAGNET_SOFT_PX, "5"}, {STATE_KEY_MAGNET_HARD_PX, "70"}};
  for (const auto& [key, value] : before) store_->set_state(QString::fromStdString(key), value);

  // Reset only changes the fields of the dialog; nothing is written until it is accepted.
  open_general([](GeneralSettingsDialog& d) { d._on_reset_clicked(); }, QDialog::Rejected);
  EXPECT_EQ(stored(), before);

  open_general(
      [](GeneralSettingsDialog& d) {
        // The dialog starts from the stored values.
        EXPECT_EQ(d.get_update_flush_ms(), 900);
        EXPECT_EQ(d.get_time_zone(), "Asia/Tokyo");
        d._on_reset_clicked();
      },
      QDialog::Accepted);
  const std::map<std::string, QString> defaults = {
      {STATE_KEY_CHART_LOAD_CANDLES, "1000"}, {STATE_KEY_CHART_DEFAULT_ZOOM, "200"},
      {STATE_KEY_CHART_RIGHT_MARGIN_BARS, "20"}, {STATE_KEY_PAN_SPEED_X, "1.9"},
      {STATE_KEY_PAN_SPEED_Y, "1.35"}, {STATE_KEY_WHEEL_ZOOM_SPEED, "1.0"},
      {STATE_KEY_UPDATE_FLUSH_MS, "500"}, {STATE_KEY_CROSSHAIR_SYNC_FPS, "20"},
      {STATE_KEY_VIEWSTATE_SAVE_INTERVAL_S, "10.0"}, {STATE_KEY_TIME_ZONE, "system"},
      {STATE_KEY_ALERT_SOUND_ID, "1"}, {STATE_KEY_MAGNET_MODE, "soft"},
      {STATE_KEY_MAGNET_SOFT_PX, "14"}, {STATE_KEY_MAGNET_HARD_PX, "30"}};
  EXPECT_EQ(stored(), defaults);
  EXPECT_EQ(window().plans()._price_alert_sound_id, 1);
}

TEST_F(GeneralSettingsWindowTest, CancelTouchesNeitherTheStoreNorTheViews) {
  QList<ChartPanel*>& ps = open_four();
  // Stored after the charts are open, which is why the views are only checked for not showing
  // Tokyo rather than for showing UTC.
  store_->set_state(QString::fromLatin1(STATE_KEY_TIME_ZONE), QStringLiteral("utc"));
  open_general([](GeneralSettingsDialog& d) { d.combo_tz->setEditText(QStringLiteral("Asia/Tokyo")); },
               QDialog::Rejected);
  EXPECT_EQ(store_->get_state(QString::fromLatin1(STATE_KEY_TIME_ZONE)), "utc");
  for (ChartPanel* p : ps) EXPECT_NE(p->view->_display_time_zone_id, "Asia/Tokyo");
}

// The hours of the time axis labels of the given ticks; -1 for a label
// without a time.
std::vector<int> label_hours(NativeChartView* view, const QList<double>& ticks) {
  std::vector<int> out;
  // Captures the hour alone: "09:30" gives 9, and a label such as "Mon" has no match.
  static const QRegularExpression time(QStringLiteral("(\\d\\d):\\d\\d"));
  for (const QString& text : view->_bottom_axis->tickStrings(ticks, 1, 12)) {
    const QRegularExpressionMatch m = time.match(text);
    // A label without a time still takes a slot, so that entry i belongs to label i in both the
    // before and after lists.
    out.push_back(m.hasMatch() ? m.captured(1).toInt() : -1);
  }
  return out;
}

// Against the local simulator: a four-chart plan comes back with its charts
// loaded; a saved General dialog stores its defaults and re-labels the time
// axis; W clicked on one chart is on in all four, also after a restart.
TEST_F(GeneralSettingsWindowTest, AgainstTheSimulator) {
  sim::SimServerThread sim;
  // The override has to be in place before the site is reset and before the window is built, so
  // that the window talks to the simulator.
  ScopedEnv site(config::SITE_BASE_OVERRIDE_ENV, sim.base_url().toUtf8());
  config::reset_current_site_for_testing();
  // Locals are destroyed in reverse order, so this runs before the environment is restored and the
  // simulator stops. The window is thus gone while its server still exists, also when an ASSERT
  // leaves the test early.
  struct ScopeExit {
    std::function<void()> run;
    ~ScopeExit() { run(); }
  } window_first{[this] {
    destroy_window();
    config::reset_current_site_for_testing();
  }};

  const std::int64_t id = add_plan(QStringLiteral("Desk"), QStringLiteral("GRID2X2"),
                                   {{0, {"EURUSD", "M5"}}, {1, {"XAUUSD", "H1"}}, {2, {"GBPUSD", "M15"}},
                                    {3, {"BTCUSD", "M5"}}});
  // The mode and plan id must be stored before the window is created, because open_desk activates
  // no plan itself and relies on this state.
  store_->set_state(QStringLiteral("mode"), QStringLiteral("plan"));
  store_->set_state(QStringLiteral("last_plan_id"), QString::number(id));
  store_->set_state(QString::fromLatin1(STATE_KEY_TIME_ZONE), QStringLiteral("utc"));

  // Serves both the first start and the restart. It returns a copy of the list, but the panels in
  // it belong to the window and must not be used after destroy_window().
  const auto open_desk = [this]() -> QList<ChartPanel*> {
    MainWindow& w = shown_window();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          // The list is read anew on each poll, because panels can appear while the event loop
          // runs.
          const QList<ChartPanel*>& ps = panels(w);
          if (ps.size() != 4) return false;
          for (ChartPanel* p : ps)
            if (!p->has_chart_body() || p->view == nullptr) return false;
          return true;
        },
        60000));
    return panels(w);
  };

  QList<ChartPanel*> ps = open_desk();
  ASSERT_EQ(ps.size(), 4);
  ChartPanel* first = ps[0];
  window().chart_loading().reload_chart_data(0, true, true, QStringLiteral("load"));
  // The labels compared below need loaded candles, so this waits up to 30 seconds for at least 24
  // of them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowChartLoading::_panel_rendered_candle_count(first) >= 24; }, 30000));
  const QList<double> ticks = {0, 12};
  const std::vector<int> before = label_hours(first->view, ticks);
  ASSERT_EQ(first->view->_display_time_zone_id, "UTC");

  open_general([](GeneralSettingsDialog& d) { d.combo_tz->setEditText(QStringLiteral("Asia/Tokyo")); },
               QDialog::Accepted);
  // Only the time zone was edited, yet accepting the dialog also stores the fields that were left
  // alone, at their defaults.
  EXPECT_EQ(store_->get_state(QString::fromLatin1(STATE_KEY_CHART_LOAD_CANDLES)), "1000");
  EXPECT_EQ(store_->get_state(QString::fromLatin1(STATE_KEY_PAN_SPEED_X)), "1.9");
  EXPECT_EQ(store_->get_state(QString::fromLatin1(STATE_KEY_VIEWSTATE_SAVE_INTERVAL_S)), "10.0");
  EXPECT_EQ(store_->get_state(QString::fromLatin1(STATE_KEY_TIME_ZONE)), "Asia/Tokyo");
  const std::vector<int> after = label_hours(first->view, ticks);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    // Stops at a label without a time, whose -1 would make the sum below meaningless.
    ASSERT_GE(before[i], 0);
    // Tokyo is nine hours ahead of UTC all year, and the modulo handles midnight: 20 becomes 29 %
    // 24 = 5.
    EXPECT_EQ(after[i], (before[i] + 9) % 24);
  }
  for (ChartPanel* p : ps) EXPECT_EQ(p->view->_display_time_zone_id, "Asia/Tokyo");

  ps[1]->_btn_W->click();
  EXPECT_EQ(store_->get_state(QStringLiteral("tog.week_sep")), "1");
  // Checks the panel's configuration, the view's copy and the button separately, since each could
  // lag behind the others.
  const auto week_on_everywhere = [](const QList<ChartPanel*>& panels) {
    for (ChartPanel* p : panels) {
      SCOPED_TRACE(p->panel_id());
      EXPECT_EQ(p->_sessions_cfg["separators"]["week"], true);
      EXPECT_EQ(p->view->_sessions_cfg["separators"]["week"], true);
      EXPECT_TRUE(p->_btn_W->isChecked());
    }
  };
  week_on_everywhere(ps);

  destroy_window();
  // The old pointers died with the window, so the list has to be replaced before it is used again.
  ps = open_desk();
  ASSERT_EQ(ps.size(), 4);
  week_on_everywhere(ps);
  for (ChartPanel* p : ps) EXPECT_EQ(p->view->_display_time_zone_id, "Asia/Tokyo");
}

}  // namespace
}  // namespace orvanta::test
