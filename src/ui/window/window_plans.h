#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "core/json_text.h"
#include "storage/candle_store_records.h"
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
// single chart or of a plan; the last layout comes back at start. The price
// alert controller (refresh, the check of every live price, the trigger and
// the chart handlers) lives in window_plans_alerts.cpp.
class WindowPlans : public WindowFeature {
 public:
  explicit WindowPlans(MainWindow& window);

  // Price alerts. A cached list is shared, so a check keeps walking the list
  // it began with while a trigger's refresh replaces the entry.
  using PriceAlertList = std::shared_ptr<const std::vector<PriceAlertRecord>>;
  QHash<QString, PriceAlertList> _price_alerts_cache;  // upper-case symbol -> active alerts
  QHash<QString, double> _price_alert_last_price;
  QHash<std::int64_t, std::int64_t> _price_alert_last_fired;  // alert id -> whole seconds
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

  // ---- price alert controller ----
  // Seams: wall-clock milliseconds, the sound calls and the tray message.
  std::function<std::int64_t()> _alert_now_ms;
  std::function<void(int sound_id)> _alert_play_sound;
  std::function<void()> _alert_stop_sound;
  std::function<void(const QString& title, const QString& text)> _show_alert_tray_message;
  std::function<void(const QString& text, int timeout_ms)> _show_alert_status_message;

  void _refresh_price_alerts_for_symbol(const QString& symbol);
  void _maybe_check_price_alerts(const QString& symbol, double price, std::int64_t bar_time, double high,
                                 double low);
  void _handle_price_alert_trigger(const QString& symbol, const PriceAlertRecord& alert, double price,
                                   std::int64_t now_s);
  void _play_price_alert_sound();
  void _on_alert_beep_tick();
  void _on_price_alerts(int slot);
  void _on_price_alert_add_from_chart(int slot, const QString& symbol, const QString& timeframe, double price);
  void _on_price_alert_edit_from_chart(int slot, std::int64_t alert_id);
  void _on_price_alert_update_from_chart(int slot, std::int64_t alert_id, double price);
  void _on_price_alert_delete_from_chart(int slot, std::int64_t alert_id);
  // On close: the repetition and the running sound end.
  void stop_price_alert_sound();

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
  PriceAlertList _read_active_price_alerts(const QString& symbol);
  std::optional<double> _forming_close(const QString& symbol, const QString& timeframe);
  int _price_alert_chart_id(int slot);
  void _install_price_alert_seams();

  // The first active symbol, or `fallback` when there is none.
  QString _first_active_symbol(const QString& fallback);
  void _set_combo_index_silently(int index);
  void _set_single_symbol_text(const QString& symbol);
};

}  // namespace orvanta
