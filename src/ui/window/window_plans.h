#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <QList>
#include <QPair>
#include <QString>

#include "core/json_text.h"
#include "ui/window/window_feature.h"

class QTimer;

namespace orvanta {

// The layout codes in the order they are offered, with their captions.
extern const QList<QPair<QString, QString>> LAYOUTS;

// (rows, columns) of a layout code, trimmed and in any case; (1, 1) for any
// other text. GRID codes name columns first: GRID3X2 is two rows of three.
std::pair<int, int> _layout_slots(const QString& layout_code);

// Layout plans, replay plans and price alerts: the state the constructor
// creates and the operations it and the corner bar call. The plan combo is
// filled from the stored plans and turns a pick into the activation of the
// single chart or of a plan; the last layout comes back at start.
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

  // Refills the plan combo and the hidden single-symbol combo; no handler runs.
  void _reload_plan_combo();
  void _restore_reply_plan_selection();
  // Once at start: activates the stored single chart or the last plan.
  void _restore_snapshot();
  // The plan combo's current-index change.
  void _on_plan_changed(int index);
  void _open_plan_manager();
  void _open_reply_plan_manager();

  // The active replay plan: only its name shows, in the corner bar.
  Json _load_reply_plans();
  std::optional<Json> _find_reply_plan(const std::optional<std::int64_t>& plan_id);
  static QString _format_reply_plan_label(const QString& name);
  void _update_reply_plan_label();
  void _set_active_reply_plan(const std::optional<std::int64_t>& plan_id);

  void register_operations(SafeDispatch& dispatch) override;

 private:
  // The first active symbol, or `fallback` when there is none.
  QString _first_active_symbol(const QString& fallback);
  void _set_combo_index_silently(int index);
  void _set_single_symbol_text(const QString& symbol);
};

}  // namespace orvanta
