#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "ui/window_feature.h"

class QLabel;
class QTimer;
class QWidget;

namespace orvanta {

class ClickableLabel;

// The status bar, the connection indicators, the live-line state and the
// chart toasts. The bar, its labels and its timers exist; what the timers
// and handlers compute is not built yet.
class WindowStatusBar : public WindowFeature {
 public:
  explicit WindowStatusBar(MainWindow& window);

  QLabel* _status_data_title = nullptr;
  QLabel* _status_conn = nullptr;
  QLabel* _status_proxy_title = nullptr;
  QLabel* _status_proxy_conn = nullptr;
  QLabel* _status_mt_title = nullptr;
  QLabel* _status_mt_conn = nullptr;
  ClickableLabel* _status_speed = nullptr;
  QLabel* _status_chart_source = nullptr;
  QLabel* _status_chart_diag = nullptr;

  std::optional<std::uintptr_t> _status_speed_prev_feed_id;
  std::optional<double> _status_speed_prev_bytes_up;
  std::optional<double> _status_speed_prev_bytes_down;
  std::optional<double> _status_speed_prev_ts;
  QString _data_server_status = QStringLiteral("disconnected");
  QString _proxy_server_status = QStringLiteral("disconnected");
  QString _mt_server_status = QStringLiteral("disconnected");
  std::optional<QString> _data_server_pending_status;
  QTimer* _data_server_status_timer = nullptr;
  QString _last_statusbar_toast_msg;
  std::int64_t _last_statusbar_toast_ms = 0;
  QString _global_live_line_state = QStringLiteral("red");
  double _global_live_line_last_eval_ts = 0.0;
  QTimer* _status_timer = nullptr;
  QTimer* _global_live_line_timer = nullptr;

  // Constructor step 23: the bar, its labels and the debounce timer.
  void build();
  // Step 25: the status and live-line timers, started.
  void start_timers();

  bool _release_hide_extra_status_labels() const { return true; }
  void _refresh_connection_status_indicators();
  void _commit_pending_data_server_status();
  void _update_status();
  void _refresh_global_live_line_state();
  void _on_statusbar_message_changed(const QString& message);
  void _show_chart_panel_toast(const QString& message, int timeout_ms = 10000, QWidget* panel = nullptr);

  void register_operations(SafeDispatch& dispatch) override;
};

}  // namespace orvanta
