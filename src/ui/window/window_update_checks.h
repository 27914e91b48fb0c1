#pragma once

#include "ui/window/window_feature.h"

class QTimer;

namespace orvanta {

// Update checks, notices and the Help actions. The check timers run; the
// update manager, the checks themselves and the dialogs are not built yet.
class WindowUpdateChecks : public WindowFeature {
 public:
  explicit WindowUpdateChecks(MainWindow& window);

  QTimer* _check_timer = nullptr;
  QTimer* _first_check_timer = nullptr;
  bool _pending_public_after_update = false;

  // The check timer (every CHECK_PUBLIC_MESSAGE minutes) and a first check
  // 2.5 s later.
  void _init_update_checker();
  void _run_periodic_checks();
  void _show_update_failure_if_any();
  // Shuts the update manager down, waiting at most timeout_ms for its thread.
  void shutdown_update_manager(int timeout_ms);
  void stop_check_timer();

  void _on_trade_tools_report();
  void _open_update_dialog();
  void _open_about_dialog();

  void register_operations(SafeDispatch& dispatch) override;
};

}  // namespace orvanta
