/*
 * Checks the window's price alert handling with made-up prices: crossing rules, sound, status
 * text, chart lines and dialogs. Prices are fed straight into the check, where the first one for a
 * symbol only primes it, so a test needs at least two to fire an alert. Alerts are written
 * directly to the store, and a refresh then brings the window's cached list and the chart lines
 * into step with it. The clock, the sound and the status output are replaced by hooks that work on
 * fixture fields, and modal dialogs are answered by a runner, so no test waits for real time or a
 * user.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

#include "charting/view/native_chart_view.h"
#include "charting/view/price_alert_item.h"
#include "storage/sqlite_db.h"
#include "ui/alerts/edit_price_alert_dialog.h"
#include "ui/alerts/price_alerts_dialog.h"
#include "ui/panel/chart_panel.h"
#include "ui/window/window_plans.h"
#include "ui/window/window_update_checks.h"
#include "ui/window/window_workspace.h"
#include "widgets/modal_runner.h"
#include "workspace_fixture.h"

namespace orvanta::test {
namespace {

const QString EURUSD = QStringLiteral("EURUSD");
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct Status {
  QString text;
  int timeout_ms;
};

class PriceAlertsWindowTest : public WorkspaceTest {
 protected:
  WindowPlans& plans() { return window().plans(); }

  // A window with no tray, a fake clock and recorded sounds and messages.
  MainWindow& prepared() {
    MainWindow& w = window();
    w.update_checks()._tray_available = [] { return false; };
    WindowPlans& p = w.plans();
    // Read at each call, so a test moves time just by assigning now_ms_.
    p._alert_now_ms = [this] { return now_ms_; };
    p._alert_play_sound = [this](int id) {
      // Throwing before anything is recorded leaves plays_ empty, which is how a test tells a
      // failed sound from a played one.
      if (sound_throws_) throw std::runtime_error("no audio");
      plays_.push_back(now_ms_);
      sound_ids_.push_back(id);
    };
    p._alert_stop_sound = [this] { ++stops_; };
    p._show_alert_status_message = [this](const QString& text, int ms) { statuses_.push_back({text, ms}); };
    return w;
  }

  // Panels in slot order with chart bodies, of the given symbols.
  QList<ChartPanel*>& open_panels(const QString& layout, const std::vector<QString>& symbols) {
    std::map<int, std::pair<QString, QString>> saved;
    // The vector index is the slot. The charts are numbered from 1, so slot 1 holds chart 2, which
    // is the id that alert owners refer to.
    for (int i = 0; i < int(symbols.size()); ++i) saved[i] = {symbols[i], QStringLiteral("M1")};
    MainWindow& w = prepared();
    w.workspace()._activate_plan(add_plan(QStringLiteral("Desk"), layout, saved));
    // The chart view exists only once the body is built, and line_ids and line dereference it
    // without a check.
    for (ChartPanel* p : panels(w)) EXPECT_TRUE(p->ensure_chart_body());
    return panels(w);
  }

  static std::vector<int> line_ids(ChartPanel* panel) {
    std::vector<int> out;
    for (int id : panel->view->_price_alert_items.keys()) out.push_back(id);
    return out;
  }
  // Gives null when the panel draws no line for the id; tests use that to prove a line is absent.
  static PriceAlertOverlayItem* line(ChartPanel* panel, std::int64_t id) {
    return panel->view->_price_alert_item_from_scene_item(panel->view->_price_alert_items.value(int(id), nullptr));
  }

  // Writes to the store only. Unless the symbol has not been checked yet, a refresh must follow
  // before the alert can fire, and a refresh is what draws its line. The default owner 1 is the
  // chart in the first slot.
  std::int64_t add(const QString& symbol, double price, const QString& condition, bool one_shot = false,
                   int owner = 1, bool sync = false, const QString& note = QString()) {
    const auto id = store_->create_price_alert(symbol, price, condition, one_shot, true, note, owner, sync);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }

  // Conditions of the symbol's logged events, oldest first.
  QStringList fired(const QString& symbol) {
    QStringList out;
    // The store lists the newest event first, so prepending turns the order round.
    for (const PriceAlertEventRecord& e : store_->list_price_alert_events(symbol, 1000)) out.prepend(e.condition);
    return out;
  }

  // The trigger is part of the database file, so it also binds the store's own connection. It
  // aborts each UPDATE of an alert row, while reads, inserts and deletes still work.
  void make_alert_writes_fail() {
    sqlite::Database db;
    db.open(store_->db_path);
    db.prepare("CREATE TRIGGER refuse_alert_updates BEFORE UPDATE ON price_alerts"
               " BEGIN SELECT RAISE(ABORT, 'refused'); END")
        .run();
  }

  // Milliseconds, moved forward only. Logged events carry the same clock in whole seconds.
  std::int64_t now_ms_ = 1'700'000'000'000;
  bool sound_throws_ = false;
  // Holds the fake time of each sound that played, not just a count, so that the spacing can be
  // checked.
  std::vector<std::int64_t> plays_;
  std::vector<int> sound_ids_;
  int stops_ = 0;
  std::vector<Status> statuses_;
};

// Reaching the level counts as crossing it, but starting on it does not: 1.0 to 1.2 fires at 1.2,
// while 1.2 to 1.3 does not. Each alert also rests for 3 s after it fires, separately from the
// others. In the last back-and-forth case "cross" fires at 0 s and again at 3 s, but "cross_down",
// fired at 1 s, has rested only 2 s by then and stays at one.
TEST_F(PriceAlertsWindowTest, CheckFiresByConditionPrimingAndRefire) {
  struct Step {
    double price;
    // Seconds from the start of the case, not from the previous step.
    std::int64_t second;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int up, down, cross;
  };
  const Case cases[] = {
      {"first price never fires", {{1.3, 0}}, 0, 0, 0},
      {"1.0 to 1.2", {{1.0, 0}, {1.2, 0}}, 1, 0, 1},
      {"1.2 to 1.3 leaves the level", {{1.2, 0}, {1.3, 0}}, 0, 0, 0},
      {"1.3 to 1.1", {{1.3, 0}, {1.1, 0}}, 0, 1, 1},
      {"back and forth within 2 s", {{1.0, 0}, {1.3, 0}, {1.1, 1}, {1.3, 2}}, 1, 1, 1},
      {"again 3 s later", {{1.0, 0}, {1.3, 0}, {1.1, 1}, {1.3, 2}, {1.1, 3}}, 1, 1, 2},
      {"bad prices touch nothing", {{1.0, 0}, {NaN, 0}, {0.0, 0}, {-1.0, 0}, {1.3, 0}}, 1, 0, 1},
      {"bad prices do not prime", {{NaN, 0}, {0.0, 0}, {-1.0, 0}, {1.3, 0}}, 0, 0, 0},
  };
  prepared();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new symbol for each case starts with no last price, no cached list and no resting alerts.
    // The alerts are added before its first check, so that check reads them without a refresh.
    const QString symbol = QStringLiteral("SYM%1").arg(++n);
    add(symbol, 1.2, "cross_up");
    add(symbol, 1.2, "cross_down");
    add(symbol, 1.2, "cross");
    const std::int64_t base = now_ms_;
    for (const Step& s : c.steps) {
      now_ms_ = base + s.second * 1000;
      const auto before = plans()._price_alert_last_price;
      const auto fired_before = plans()._price_alert_last_fired;
      // The space and the lower case prove that the check normalises the symbol: the events are
      // looked up under the upper-case name.
      plans()._maybe_check_price_alerts(QStringLiteral(" ") + symbol.toLower(), s.price, 0, 0, 0);
      // Written as a negation so that NaN is caught too; a test for s.price <= 0 would be false
      // for it. Since a bad price leaves the last price alone, 1.3 is still compared with 1.0
      // after three bad ones.
      if (!(s.price > 0)) {
        EXPECT_EQ(plans()._price_alert_last_price, before);
        EXPECT_EQ(plans()._price_alert_last_fired, fired_before);
      }
    }
    const QStringList events = fired(symbol);
    EXPECT_EQ(events.count("cross_up"), c.up);
    EXPECT_EQ(events.count("cross_down"), c.down);
    EXPECT_EQ(events.count("cross"), c.cross);
    now_ms_ = base + 60'000;
  }
}

TEST_F(PriceAlertsWindowTest, CheckReadsTheStoreOnlyForASymbolSeenFirst) {
  prepared();
  // This check reads and caches an empty list, and an empty list counts as read, so the next check
  // does not go back to the store.
  plans()._maybe_check_price_alerts(EURUSD, 1.0, 0, 0, 0);
  plans()._maybe_check_price_alerts(EURUSD, 1.05, 0, 0, 0);
  ASSERT_TRUE(plans()._price_alerts_cache.contains(EURUSD));
  add(EURUSD, 1.1, "cross");  // not refreshed: the trigger list stays as read
  plans()._maybe_check_price_alerts(EURUSD, 1.15, 0, 0, 0);
  EXPECT_TRUE(fired(EURUSD).isEmpty());
  plans()._refresh_price_alerts_for_symbol(EURUSD);
  // The refresh keeps the last price of 1.15, so falling to 1.0 crosses 1.1 at once, with no new
  // priming.
  plans()._maybe_check_price_alerts(EURUSD, 1.0, 0, 0, 0);
  EXPECT_EQ(fired(EURUSD), QStringList({"cross"}));
}

TEST_F(PriceAlertsWindowTest, OnePriceFiresEveryAlertItCrossesWhileTriggersRefreshTheList) {
  prepared();
  const std::int64_t a = add(EURUSD, 1.1, "cross_up", true);
  const std::int64_t b = add(EURUSD, 1.15, "cross_up", true);
  plans()._maybe_check_price_alerts(EURUSD, 1.0, 0, 0, 0);
  // The step from 1.0 to 1.2 passes both levels. Ending the first one-shot replaces the cached
  // list while the check is still going through it, so the check must hold on to the list it
  // started with or the second alert would be lost.
  plans()._maybe_check_price_alerts(EURUSD, 1.2, 0, 0, 0);
  EXPECT_EQ(fired(EURUSD).size(), 2);
  EXPECT_FALSE(store_->get_price_alert(a)->is_active);
  EXPECT_FALSE(store_->get_price_alert(b)->is_active);
  EXPECT_TRUE(plans()._price_alerts_cache.value(EURUSD)->empty());
}

TEST_F(PriceAlertsWindowTest, TriggerWithoutTrayShowsTheStatusLineLogsAndEndsAOneShot) {
  struct Case {
    const char* name;
    bool sound_throws;
    const char* note;
    QString message;
  };
  // A note is added after another dash, trimmed, with its tags kept as plain characters.
  const QString base = QStringLiteral(
      "Price Alert \u2014 EURUSD: Triggered at 1.1 (Crossing up (\u2191)) \u2014 Current: 1.10002");
  const Case cases[] = {
      {"plain", false, "", base},
      {"sound throws, with a note", true, " <b>breakout</b> ", base + QStringLiteral(" \u2014 <b>breakout</b>")},
  };
  QList<ChartPanel*>& ps = open_panels("HC3", {EURUSD, EURUSD, QStringLiteral("GBPUSD")});
  ASSERT_EQ(ps.size(), 3);
  // The line on the third panel is a control: triggers and refreshes of EURUSD must leave it
  // alone.
  const std::int64_t other = add("GBPUSD", 1.3, "cross", false, 3);
  plans()._refresh_price_alerts_for_symbol("GBPUSD");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    statuses_.clear();
    plays_.clear();
    sound_throws_ = c.sound_throws;
    // Synced, so the line appears on both EURUSD panels although only the first one owns the
    // alert.
    const std::int64_t id = add(EURUSD, 1.1, "cross_up", true, 1, true, QString::fromUtf8(c.note));
    plans()._refresh_price_alerts_for_symbol(EURUSD);
    ASSERT_EQ(line_ids(ps[0]), std::vector<int>({int(id)}));
    ASSERT_EQ(line_ids(ps[1]), std::vector<int>({int(id)}));
    // The previous case left 1.10002 as the last price. Forgetting it makes 1.09 a first price
    // again, which primes without firing.
    plans()._price_alert_last_price.remove(EURUSD);
    plans()._maybe_check_price_alerts(EURUSD, 1.09, 0, 0, 0);
    plans()._maybe_check_price_alerts(EURUSD, 1.10002, 0, 0, 0);

    ASSERT_EQ(statuses_.size(), 1u);
    EXPECT_EQ(statuses_[0].text, c.message);
    EXPECT_EQ(statuses_[0].timeout_ms, 8000);
    // A failing sound must not stop the message, the log entry or the end of the one-shot, all of
    // which are checked in both cases.
    EXPECT_EQ(plays_.size(), c.sound_throws ? 0u : 1u);
    const auto events = store_->list_price_alert_events(EURUSD, 10);
    ASSERT_FALSE(events.empty());
    // Newest first, so index 0 is this case's event even though the earlier case has logged one
    // too.
    EXPECT_EQ(events[0].alert_id, id);
    EXPECT_EQ(events[0].symbol, EURUSD);
    EXPECT_EQ(events[0].condition, "cross_up");
    EXPECT_DOUBLE_EQ(events[0].threshold, 1.1);
    EXPECT_DOUBLE_EQ(events[0].hit_price, 1.10002);
    EXPECT_EQ(events[0].note, QString::fromUtf8(c.note).trimmed());
    EXPECT_EQ(events[0].triggered_at, now_ms_ / 1000);
    const auto stored = store_->get_price_alert(id);
    EXPECT_FALSE(stored->is_active);
    EXPECT_TRUE(stored->triggered_at.has_value());
    EXPECT_TRUE(line_ids(ps[0]).empty());
    EXPECT_TRUE(line_ids(ps[1]).empty());
    EXPECT_EQ(line_ids(ps[2]), std::vector<int>({int(other)}));
    now_ms_ += 60'000;
  }
  sound_throws_ = false;
}

// Does not call prepared(), because that would replace the status output under test. The alert is
// passed in directly and is not in the store. An unknown condition is shown as it stands, and
// prices are written as short real numbers: 2000.0 keeps its decimal, and 0.000015 becomes
// 1.5e-05.
TEST_F(PriceAlertsWindowTest, TriggerWithoutTrayShowsTheMessageInTheRealStatusBar) {
  MainWindow& w = window();
  w.update_checks()._tray_available = [] { return false; };
  plans()._alert_play_sound = [](int) {};
  plans()._alert_stop_sound = [] {};
  PriceAlertRecord alert;
  alert.id = 9;
  alert.price = 2000.0;
  alert.condition = "sideways";
  plans()._handle_price_alert_trigger(" xauusd ", alert, 0.000015, 1);
  EXPECT_EQ(w.statusBar()->currentMessage(),
            QStringLiteral("Price Alert \u2014 XAUUSD: Triggered at 2000.0 (sideways) \u2014 Current: 1.5e-05"));
}

TEST_F(PriceAlertsWindowTest, RepeatingAlertFlashesItsLineOnEveryPanelOfTheSymbol) {
  QList<ChartPanel*>& ps = open_panels("HC2", {EURUSD, EURUSD});
  const std::int64_t id = add(EURUSD, 1.1, "cross", false, 1, true);
  plans()._refresh_price_alerts_for_symbol(EURUSD);
  plans()._maybe_check_price_alerts(EURUSD, 1.0, 0, 0, 0);
  plans()._maybe_check_price_alerts(EURUSD, 1.2, 0, 0, 0);
  for (ChartPanel* p : ps) {
    ASSERT_NE(line(p, id), nullptr);
    // Unlike a one-shot, a repeating alert keeps its line after firing, so there is something left
    // to flash.
    EXPECT_TRUE(line(p, id)->flash_active());
  }
  EXPECT_TRUE(store_->get_price_alert(id)->is_active);
}

TEST_F(PriceAlertsWindowTest, SoundRepeatsEvery850msFor10sAndANewTriggerRestarts) {
  prepared();
  plans()._price_alert_sound_id = 9;  // out of range counts as 1
  const std::int64_t t0 = now_ms_;
  // Ticks are called by hand and the fake clock moves with them. The loop ends when the timer has
  // been stopped or the next tick would pass end_ms.
  auto run_ticks_until = [&](std::int64_t end_ms) {
    while (plans()._alert_beep_timer->isActive() && now_ms_ + 850 <= end_ms) {
      now_ms_ += 850;
      plans()._on_alert_beep_tick();
    }
  };
  plans()._play_price_alert_sound();
  ASSERT_NE(plans()._alert_beep_timer, nullptr);
  EXPECT_EQ(plans()._alert_beep_timer->interval(), 850);
  // Starting first stops whatever was playing, which accounts for the one stop.
  EXPECT_EQ(stops_, 1);
  run_ticks_until(t0 + 60'000);
  EXPECT_FALSE(plans()._alert_beep_timer->isActive());
  // One play at the start and eleven ticks: the last falls at 11 * 850 = 9350 ms, and the next, at
  // 10200 ms, is past the 10 s and stops the timer.
  ASSERT_EQ(plays_.size(), 12u);
  for (size_t i = 0; i < plays_.size(); ++i) EXPECT_EQ(plays_[i] - t0, std::int64_t(i) * 850);
  EXPECT_EQ(sound_ids_, std::vector<int>(12, 1));

  plays_.clear();
  plans()._price_alert_sound_id = 4;
  const std::int64_t t1 = now_ms_ = t0 + 100'000;
  plans()._play_price_alert_sound();
  run_ticks_until(t1 + 5000);
  // The last tick was at 4250 ms, since the next would fall at 5100, so the clock is set to the
  // restart time by hand.
  now_ms_ = t1 + 5000;
  plans()._play_price_alert_sound();
  run_ticks_until(t1 + 60'000);
  EXPECT_FALSE(plans()._alert_beep_timer->isActive());
  ASSERT_FALSE(plays_.empty());
  // The 10 s count again from the second trigger, giving a last play at 14350 ms. Without the
  // restart the sound would have ended 9350 ms after t1.
  EXPECT_EQ(plays_.back() - t1, 5000 + 9350);
  EXPECT_EQ(sound_ids_.back(), 4);
}

TEST_F(PriceAlertsWindowTest, RefreshDrawsByOwnerChartOrSyncAndLeavesOtherSymbols) {
  QList<ChartPanel*>& ps = open_panels("HC3", {EURUSD, EURUSD, QStringLiteral("GBPUSD")});
  ASSERT_EQ(ps.size(), 3);
  // The owner id 2 used below only means slot 1 as long as this holds.
  ASSERT_EQ(ps[1]->chart_id, 2);
  const std::int64_t gbp = add("GBPUSD", 1.3, "cross", false, 3);
  plans()._refresh_price_alerts_for_symbol("gbpusd");
  struct Case {
    const char* name;
    bool sync;
    // Indexed by slot, for the two EURUSD panels.
    std::vector<bool> drawn;
  };
  for (const Case& c : {Case{"owner 2 only", false, {false, true}}, Case{"sync", true, {true, true}}}) {
    SCOPED_TRACE(c.name);
    const std::int64_t id = add(EURUSD, 1.1, "cross", false, 2, c.sync);
    plans()._refresh_price_alerts_for_symbol(" eurusd ");
    for (int slot = 0; slot < 2; ++slot) EXPECT_EQ(line(ps[slot], id) != nullptr, c.drawn[slot]) << slot;
    EXPECT_EQ(line_ids(ps[2]), std::vector<int>({int(gbp)}));
    // Only the store row goes here; the line stays drawn until the next refresh.
    store_->delete_price_alert(id);
  }
  // Inactive alerts are not drawn.
  const std::int64_t off = add(EURUSD, 1.1, "cross", false, 1, true);
  // This alert is synced and owned by the first chart, so being inactive is the only reason for it
  // not to be drawn.
  store_->set_price_alert_active(off, false);
  plans()._refresh_price_alerts_for_symbol(EURUSD);
  EXPECT_TRUE(line_ids(ps[0]).empty());
}

TEST_F(PriceAlertsWindowTest, RightClickAddOpensTheEditorAtTheClickedPrice) {
  QList<ChartPanel*>& ps = open_panels("HC2", {EURUSD, EURUSD});
  struct Case {
    const char* name;
    // The bar stays in the store once written, so the case without it has to come first.
    bool forming_bar;
  };
  for (const Case& c : {Case{"no forming bar", false}, Case{"forming bar", true}}) {
    SCOPED_TRACE(c.name);
    if (c.forming_bar) {
      store_->upsert_current_bar(EURUSD, "M1",
                                 Json{{"time", 1700000000}, {"open", 1.3}, {"high", 1.3}, {"low", 1.3}, {"close", 1.3}});
    }
    int runs = 0;
    // The runner stands in for the modal loop: the handler's return value is the dialog's result,
    // so the call that opens the editor returns with the answer already given.
    ScopedModalRunner runner([&](QDialog& dialog) {
      ++runs;
      auto* editor = dynamic_cast<EditPriceAlertDialog*>(&dialog);
      if (editor == nullptr) return int(QDialog::Rejected);
      EXPECT_EQ(editor->windowTitle(), "New Alert");
      EXPECT_DOUBLE_EQ(editor->price_spin->value(), 1.2345);
      // The last-price button depends on a stored forming bar, while the crosshair button is
      // enabled by the clicked price that the chart passes in.
      EXPECT_EQ(editor->btn_use_last->isEnabled(), c.forming_bar);
      EXPECT_TRUE(editor->btn_use_crosshair->isEnabled());
      return int(QDialog::Accepted);
    });
    plans()._on_price_alert_add_from_chart(1, " eurusd ", "", 1.2345);
    EXPECT_EQ(runs, 1);
    const auto alerts = store_->list_price_alerts(EURUSD);
    ASSERT_FALSE(alerts.empty());
    const PriceAlertRecord& made = alerts.back();
    // The owner comes from the slot that was clicked: slot 1 is chart 2. Without sync the line is
    // drawn there only.
    EXPECT_EQ(made.owner_chart_id, 2);
    EXPECT_NE(line(ps[1], made.id), nullptr);
    EXPECT_EQ(line(ps[0], made.id), nullptr);
    // Leaves the list empty, so back() finds this case's alert next time and the final check can
    // expect none.
    store_->delete_price_alert(made.id);
  }
  // Cancel and bad prices create nothing.
  ScopedModalRunner cancel([](QDialog&) { return int(QDialog::Rejected); });
  // This call gets as far as the editor, which the runner rejects. The two after it have a NaN
  // price and a blank symbol.
  plans()._on_price_alert_add_from_chart(0, EURUSD, "M1", 1.2);
  plans()._on_price_alert_add_from_chart(0, EURUSD, "M1", NaN);
  plans()._on_price_alert_add_from_chart(0, " ", "M1", 1.2);
  EXPECT_TRUE(store_->list_price_alerts(EURUSD).empty());
}

TEST_F(PriceAlertsWindowTest, DraggedLinesFollowTheStore) {
  QList<ChartPanel*>& ps = open_panels("HC2", {EURUSD, EURUSD});
  const std::int64_t id = add(EURUSD, 1.2, "cross", false, 1, true);
  plans()._refresh_price_alerts_for_symbol(EURUSD);
  ASSERT_NE(line(ps[0], id), nullptr);

  // A stored move.
  plans()._on_price_alert_update_from_chart(0, id, 1.25);
  EXPECT_DOUBLE_EQ(store_->get_price_alert(id)->price, 1.25);
  // The move was made on panel 0, so the new price on panel 1 shows that the other synced lines
  // are redrawn as well.
  EXPECT_DOUBLE_EQ(line(ps[1], id)->price(), 1.25);

  // A failed store: the dropped line goes back to the stored price.
  make_alert_writes_fail();
  // Puts the line where a drag would have left it on screen. The update is then refused, and only
  // a redraw from the store can bring it back to 1.25.
  line(ps[0], id)->set_price(1.5);
  plans()._on_price_alert_update_from_chart(0, id, 1.5);
  EXPECT_DOUBLE_EQ(store_->get_price_alert(id)->price, 1.25);
  ASSERT_NE(line(ps[0], id), nullptr);
  EXPECT_DOUBLE_EQ(line(ps[0], id)->price(), 1.25);
}

TEST_F(PriceAlertsWindowTest, DraggingADeletedAlertStoresNothingAndItsLineGoes) {
  QList<ChartPanel*>& ps = open_panels("HC2", {EURUSD, EURUSD});
  const std::int64_t id = add(EURUSD, 1.2, "cross");
  plans()._refresh_price_alerts_for_symbol(EURUSD);
  ASSERT_NE(line(ps[0], id), nullptr);
  store_->delete_price_alert(id);  // e.g. from another dialog, no refresh yet
  // The move must not bring the deleted row back, and it must still refresh the panel, or the
  // stale line would remain on the chart.
  plans()._on_price_alert_update_from_chart(0, id, 1.4);
  EXPECT_FALSE(store_->get_price_alert(id).has_value());
  EXPECT_TRUE(store_->list_price_alerts(EURUSD).empty());
  EXPECT_TRUE(line_ids(ps[0]).empty());
}

TEST_F(PriceAlertsWindowTest, EditAndDeleteFromAChart) {
  QList<ChartPanel*>& ps = open_panels("HC2", {EURUSD, EURUSD});
  const std::int64_t id = add(EURUSD, 1.2, "cross_up", false, 1, true);
  plans()._refresh_price_alerts_for_symbol(EURUSD);
  int runs = 0;
  {
    ScopedModalRunner runner([&](QDialog& dialog) {
      ++runs;
      auto* editor = dynamic_cast<EditPriceAlertDialog*>(&dialog);
      if (editor == nullptr) return int(QDialog::Rejected);
      EXPECT_EQ(editor->windowTitle(), "Edit Alert");
      // Editing starts from a stored alert and not from a click, so there is no crosshair price to
      // offer.
      EXPECT_FALSE(editor->btn_use_crosshair->isEnabled());
      EXPECT_EQ(editor->condition_combo->currentData().toString(), "cross_up");
      editor->price_spin->setValue(1.3);
      return int(QDialog::Accepted);
    });
    plans()._on_price_alert_edit_from_chart(1, id);
    // Id 0 and an unknown id must return without opening a dialog, which is why runs stays at 1.
    plans()._on_price_alert_edit_from_chart(1, 0);
    plans()._on_price_alert_edit_from_chart(1, id + 100);
  }
  EXPECT_EQ(runs, 1);
  EXPECT_DOUBLE_EQ(store_->get_price_alert(id)->price, 1.3);
  // The edit came from slot 1, yet the synced line on slot 0 has moved too.
  EXPECT_DOUBLE_EQ(line(ps[0], id)->price(), 1.3);

  plans()._on_price_alert_delete_from_chart(0, id);
  EXPECT_FALSE(store_->get_price_alert(id).has_value());
  EXPECT_TRUE(line_ids(ps[0]).empty());
  EXPECT_TRUE(line_ids(ps[1]).empty());
}

TEST_F(PriceAlertsWindowTest, AlertsButtonOpensTheListWithThePanelsChartAsOwner) {
  QList<ChartPanel*>& ps = open_panels("HC2", {EURUSD, EURUSD});
  store_->upsert_current_bar(EURUSD, "M1",
                             Json{{"time", 1700000000}, {"open", 1.3}, {"high", 1.3}, {"low", 1.3}, {"close", 1.3}});
  int lists = 0;
  // One handler serves two nested dialogs: _on_add opens the editor from inside the list's turn,
  // and the runner calls this handler again for it before the list returns.
  ScopedModalRunner runner([&](QDialog& dialog) {
    if (auto* list = dynamic_cast<PriceAlertsDialog*>(&dialog)) {
      ++lists;
      EXPECT_EQ(list->windowTitle(), QStringLiteral("Price Alerts \u2014 EURUSD"));
      list->_on_add();
      return int(QDialog::Accepted);
    }
    auto* editor = dynamic_cast<EditPriceAlertDialog*>(&dialog);
    if (editor == nullptr) return int(QDialog::Rejected);
    EXPECT_TRUE(editor->btn_use_last->isEnabled());
    EXPECT_FALSE(editor->btn_use_crosshair->isEnabled());
    // Without a clicked price the editor starts from the stored bar, whose four prices are all
    // 1.3.
    EXPECT_DOUBLE_EQ(editor->price_spin->value(), 1.3);
    return int(QDialog::Accepted);
  });
  // The slot runs during the emit, so both dialogs are finished when the next line counts them.
  emit ps[1]->alerts_requested();
  EXPECT_EQ(lists, 1);
  const auto alerts = store_->list_price_alerts(EURUSD);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].owner_chart_id, 2);
  EXPECT_NE(line(ps[1], alerts[0].id), nullptr);
  EXPECT_EQ(line(ps[0], alerts[0].id), nullptr);
}

TEST_F(PriceAlertsWindowTest, TriggerThenCloseAtOnceKeepsTheStoreWritesAndStopsTheSound) {
  MainWindow& w = prepared();
  w.resize(1000, 700);
  w.show();
  // Added before the first check of the symbol, which then reads it from the store, so no refresh
  // is needed.
  const std::int64_t id = add(EURUSD, 1.1, "cross_up", true);
  plans()._maybe_check_price_alerts(EURUSD, 1.0, 0, 0, 0);
  plans()._maybe_check_price_alerts(EURUSD, 1.2, 0, 0, 0);
  ASSERT_TRUE(plans()._alert_beep_timer->isActive());
  // The trigger has already stopped the sound once when starting it, so only a rise from here
  // shows that closing did so.
  const int stops_before = stops_;
  w.close();
  EXPECT_GT(stops_, stops_before);
  EXPECT_FALSE(plans()._alert_beep_timer->isActive());
  // The window is gone before the read, so the rows found do not depend on it staying open.
  window_.reset();

  // Read through a connection of its own: what was committed.
  sqlite::Database db;
  db.open(store_->db_path);
  sqlite::Statement events = db.prepare("SELECT alert_id, hit_price FROM price_alert_events WHERE symbol = 'EURUSD'");
  ASSERT_TRUE(events.step());
  EXPECT_EQ(events.column_int64(0), id);
  EXPECT_DOUBLE_EQ(events.column_double(1), 1.2);
  sqlite::Statement alert = db.prepare("SELECT triggered_at, is_active FROM price_alerts WHERE id = ?1");
  alert.bind(1, id);
  ASSERT_TRUE(alert.step());
  // The trigger time and the inactive flag must both have reached the file, or the one-shot could
  // fire again in a later session.
  EXPECT_FALSE(alert.column_is_null(0));
  EXPECT_EQ(alert.column_int64(1), 0);
}

}  // namespace
}  // namespace orvanta::test
