/*
 * Declares signals and nothing else: the hub holds no state and makes no decisions, so emitters
 * and listeners need to know only this object, not each other. Signals return nothing, so an
 * answer to a request has to come back by another route.
 */
#pragma once

// NativeChartBridge: the chart view's outward signal hub, one per view (its
// Qt parent). Symbol and timeframe arguments are always the view's own.
// Signals are delivered on the GUI thread, synchronously.

#include <QObject>
#include <QString>

namespace orvanta {

class NativeChartBridge : public QObject {
  Q_OBJECT

 public:
  // The view passes itself as parent, so Qt deletes the hub with the view's other children, after
  // the view's own members are gone.
  explicit NativeChartBridge(QObject* parent = nullptr) : QObject(parent) {}

 signals:
  void history_before_requested(const QString& symbol, const QString& timeframe, qint64 before_time, int count,
                                const QString& request_id);
  void timeframe_minutes_requested(int minutes);
  // Hiding travels through the same signal, with visible set to false.
  void crosshair_moved(const QString& symbol, const QString& timeframe, qint64 time, double price, bool visible);
  void drawings_changed(const QString& symbol, const QString& timeframe, const QString& drawings_json);
  void view_state_changed(const QString& symbol, const QString& timeframe, const QString& view_state_json);
  void replay_event(const QString& symbol, const QString& timeframe, const QString& event, qint64 time);
  void reset_view_requested();
  void undo_requested();
  void redo_requested();
  void price_alert_add_requested(const QString& symbol, const QString& timeframe, double price);
  // Alerts are addressed by an int id, while the order and trade signals below use a text tag, a
  // 64-bit ticket or both; the two kinds of number are not interchangeable.
  void price_alert_update_requested(int alert_id, double price);
  void price_alert_delete_requested(int alert_id);
  void price_alert_edit_requested(int alert_id);
  void pending_order_set_requested(const QString& client_tag, double price);
  void pending_order_cancel_requested(const QString& client_tag, qint64 order_ticket, const QString& symbol);
  void trade_line_action_requested(qint64 ticket, const QString& symbol, const QString& action);
  void line_action_menu_requested(const QString& value);
  void magic_trade_requested(double entry_price, double stop_price, const QString& order_type);
  void parallel_trade_requested(double stop_price);
  void trade_tool_mode_changed(const QString& tool, bool active);
};

}  // namespace orvanta
