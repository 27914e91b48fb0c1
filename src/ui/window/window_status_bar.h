#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include <QList>
#include <QString>

#include "core/json_text.h"
#include "ui/window/window_feature.h"

class QLabel;
class QTimer;
class QWidget;

namespace orvanta {

class ClickableLabel;

// The status bar, the connection indicators, the live-line state and the
// chart toasts. Everything runs on the GUI thread.
class WindowStatusBar : public WindowFeature {
 public:
  // How the status bar reaches the window's chart panels. The window's own
  // panels are used unless a test puts stand-ins here.
  struct PanelAccess {
    // The open panels in window order.
    std::function<QList<QWidget*>()> panels;
    std::function<QString(QWidget* panel)> symbol;
    std::function<QString(QWidget* panel)> timeframe;
    std::function<void(QWidget* panel, const QString& state, const QString& symbol, const QString& timeframe)>
        set_global_live_line_state;
    std::function<void(QWidget* panel, const QString& message, int duration_ms, const QString& kind)>
        show_status_toast;
  };
  // One reading of the chart feed: its identity (nothing without a feed)
  // and its statistics map.
  struct FeedReading {
    std::optional<std::uintptr_t> feed_id;
    Json stats = Json::object();
  };

  explicit WindowStatusBar(MainWindow& window);
  ~WindowStatusBar() override;

  QLabel* _status_data_title = nullptr;
  QLabel* _status_conn = nullptr;
  // The proxy, terminal and chart labels stay hidden in this build, so they
  // are made only when asked for (_make_extra_status_labels); until then
  // they are null and what they would show is kept below.
  QLabel* _status_proxy_title = nullptr;
  QLabel* _status_proxy_conn = nullptr;
  QLabel* _status_mt_title = nullptr;
  QLabel* _status_mt_conn = nullptr;
  ClickableLabel* _status_speed = nullptr;
  QLabel* _status_chart_source = nullptr;
  QLabel* _status_chart_diag = nullptr;
  // What cannot be written now; shown while any kind of write keeps failing.
  QLabel* _status_write_failure = nullptr;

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

  // Seams; empty members fall back to the window's own panels, feed and clock.
  PanelAccess panel_access;
  std::function<FeedReading()> feed_reading;
  std::function<double()> wall_clock_s;  // wall-clock seconds

  // Constructor step 23: the bar, its labels and the debounce timer.
  void build();
  // Step 25: the status and live-line timers, started.
  void start_timers();

  static QString _normalize_connection_state(const QString& value);
  static QString connection_state_color(const QString& state);
  static void _set_conn_label_state(QLabel* label, const QString& state);
  bool _release_hide_extra_status_labels() const { return true; }
  // The six extra labels, in their places and with what they were last
  // given; once made, they are kept. Returns whether they exist.
  bool _make_extra_status_labels();
  // The chart labels' texts; applied now if the labels exist, else kept.
  void _set_chart_source_label(const QString& text, const QString& tip);
  void _set_chart_diag_label(const QString& text, const QString& tip);
  void _refresh_connection_status_indicators();
  void _apply_data_server_status_now(const QString& state);
  void _commit_pending_data_server_status();

  void _update_status();
  // stats: a map with rates and byte totals, or a list whose first two items
  // are the rates. Result (download, upload) in bytes per second.
  std::pair<double, double> _resolve_status_speed_bps(const Json& stats,
                                                      std::optional<double> sample_ts = std::nullopt);
  // One rate in bytes per second as the speed label shows it ("12 kbs").
  static QString _format_status_rate(double bytes_per_s);

  // now_s: wall-clock seconds of the sample.
  static QString _determine_global_live_line_state(const Json& stats, double now_s);
  void _refresh_global_live_line_state();
  void _broadcast_global_live_line_state(const QString& state);

  void _on_statusbar_message_changed(const QString& message);
  void _show_chart_panel_toast(const QString& message, int timeout_ms = 10000, QWidget* panel = nullptr);
  static QString _infer_chart_toast_kind(const QString& message);
  static int _chart_toast_duration_ms(int timeout_ms);
  QWidget* _resolve_chart_panel_for_toast(QWidget* preferred = nullptr) const;

  void register_operations(SafeDispatch& dispatch) override;

  // A failing kind of write (chart cache, settings) as a status-bar message,
  // which the bar turns into a chart toast. Called on the GUI thread.
  void _show_write_failure(const QString& message);
  // The lasting notice follows the monitor's failing kinds.
  void _refresh_write_failure_notice();

 private:
  std::uint64_t _write_failure_listener = 0;
  // What the extra labels were last given while they did not exist.
  std::optional<QString> _proxy_conn_state_given;
  std::optional<QString> _mt_conn_state_given;
  std::optional<std::pair<QString, QString>> _chart_source_given;
  std::optional<std::pair<QString, QString>> _chart_diag_given;
  std::uint64_t _write_failure_change_listener = 0;

  double _now_s() const;
  FeedReading _read_feed() const;
  std::optional<std::uintptr_t> _read_feed_id() const;
  // The window's own panels through the chart panel's operations.
  PanelAccess default_panel_access() const;
  QList<QWidget*> _panel_list() const;
};

}  // namespace orvanta
