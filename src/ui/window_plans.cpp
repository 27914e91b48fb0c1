/*
 * Sets the starting state of price alerts and plans and offers the reply plan manager as a named
 * operation. The two init methods put the fields back to their starting values, with the alert
 * sound read from the window's store. The plan handlers have empty bodies, so the registered
 * operation can be called but changes nothing.
 */
#include "ui/window_plans.h"

#include "core/general_settings.h"
#include "storage/candle_store.h"
#include "ui/main_window.h"
#include "ui/safe_dispatch.h"

namespace orvanta {

WindowPlans::WindowPlans(MainWindow& window) : WindowFeature(window) {}

void WindowPlans::init_price_alert_state() {
  _price_alerts_cache = Json::object();
  _price_alert_last_price = Json::object();
  _price_alert_last_fired = Json::object();
  int sound_id = 1;
  // A failed read of the setting must not stop the window's start: any exception leaves sound 1,
  // the field's own default. The beep mode below starts from the same id.
  try {
    sound_id = get_alert_sound_id(w._store);
  } catch (...) {
    sound_id = 1;
  }
  _price_alert_sound_id = sound_id;
  _alert_beep_timer = nullptr;
  _alert_beep_end_ms = 0;
  _alert_beep_mode = sound_id;
}

void WindowPlans::init_plan_state() {
  _active_mode = QStringLiteral("plan");
  _active_plan_id.reset();
  _active_reply_plan_id.reset();
}

void WindowPlans::_reload_plan_combo() {}
void WindowPlans::_restore_reply_plan_selection() {}
void WindowPlans::_restore_snapshot() {}
void WindowPlans::_on_plan_changed(int) {}
void WindowPlans::_open_plan_manager() {}
void WindowPlans::_open_reply_plan_manager() {}

void WindowPlans::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_open_reply_plan_manager"), [this] { _open_reply_plan_manager(); });
}

}  // namespace orvanta
