#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "core/json_text.h"
#include "ui/window_feature.h"

class QTimer;

namespace orvanta {

// Layout plans, replay plans and price alerts: the state the constructor
// creates and the operations it and the corner bar call. The plan and replay
// dialogs, the snapshot restore and the alert checks are not built yet.
class WindowPlans : public WindowFeature {
 public:
  explicit WindowPlans(MainWindow& window);

  // Price alerts.
  Json _price_alerts_cache = Json::object();
  Json _price_alert_last_price = Json::object();
  Json _price_alert_last_fired = Json::object();
  int _price_alert_sound_id = 1;
  QTimer* _alert_beep_timer = nullptr;
  std::int64_t _alert_beep_end_ms = 0;
  int _alert_beep_mode = 1;

  // Plans.
  QString _active_mode = QStringLiteral("plan");
  std::optional<std::int64_t> _active_plan_id;
  std::optional<std::int64_t> _active_reply_plan_id;

  void init_price_alert_state();
  void init_plan_state();

  void _reload_plan_combo();
  void _restore_reply_plan_selection();
  void _restore_snapshot();
  void _on_plan_changed(int index);
  void _open_plan_manager();
  void _open_reply_plan_manager();

  void register_operations(SafeDispatch& dispatch) override;
};

}  // namespace orvanta
