#pragma once

#include <functional>
#include <optional>

#include <QIcon>
#include <QString>

#include "core/json_text.h"
#include "ui/window/window_feature.h"

class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace orvanta {

namespace update {
class UpdateManager;
struct UpdateInfo;
}  // namespace update

inline constexpr char UPDATE_FAILED_MARKER_NAME[] = "last_update_failed.txt";
inline constexpr int TRADE_TOOLS_REPORT_SAMPLE = 30;

// Update checks, notices and the Help actions: a repeating silent update
// check followed by the public-message check, the red dot on the Help menu,
// one tray balloon per new version, the failed-update notice, and the
// update, About and trading diagnostics actions.
class WindowUpdateChecks : public WindowFeature {
 public:
  explicit WindowUpdateChecks(MainWindow& window);
  ~WindowUpdateChecks() override;

  update::UpdateManager* _update_mgr = nullptr;  // owned by the window
  QTimer* _check_timer = nullptr;
  QTimer* _first_check_timer = nullptr;
  bool _pending_public_after_update = false;
  QIcon _update_badge_icon;
  QSystemTrayIcon* _tray = nullptr;

  // Whether the system offers a tray, and how a balloon is shown on it;
  // replaceable for tests.
  std::function<bool()> _tray_available;
  std::function<void(QSystemTrayIcon& tray, const QString& title, const QString& text)> _show_tray_message;

  // What the trading areas provide, set by the constructor from the trade
  // accounts feature and the trade tools report dialog; replaceable for
  // tests. Empty, the report runs no dialog, the selection reads as {} and
  // the monitor's account key as null.
  std::function<void(const QString& db_path, const Json& context, QWidget* parent)> _run_trade_tools_report_dialog;
  std::function<Json()> _get_selected_trade_account_state;
  std::function<std::optional<QString>()> _get_trade_monitor_account_key;
  // Runs the update dialog in place of exec() (tests).
  std::function<void(QWidget& dialog)> _update_dialog_runner;

  // The check timer (every CHECK_PUBLIC_MESSAGE minutes) and a first check
  // 2.5 s later.
  void _init_update_checker();
  void _show_update_failure_if_any();
  void _run_periodic_checks();
  void _silent_check_update();
  void _on_silent_update_checked(const update::UpdateInfo& info);
  void _on_silent_update_failed(const QString& text);

  void _set_update_badge(bool on);
  static QIcon _make_red_dot_icon();
  void _ensure_tray();
  void _notify_update_available(const update::UpdateInfo& info);

  // Shuts the update manager down, waiting at most timeout_ms for its thread.
  void shutdown_update_manager(int timeout_ms);
  void stop_check_timer();

  void _on_trade_tools_report();
  Json _trade_tools_report_context();
  void _open_update_dialog();
  void _open_about_dialog();
  void _on_about();

  // updates/last_update_failed.txt in the data folder.
  static QString _update_failure_marker_path();

  void register_operations(SafeDispatch& dispatch) override;

 private:
  // The public-message check on the next turn of the event loop.
  void _check_public_messages_soon();
};

}  // namespace orvanta
