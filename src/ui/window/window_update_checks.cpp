#include "ui/window/window_update_checks.h"

#include <QTimer>

#include "core/app_config.h"
#include "ui/window/main_window.h"
#include "widgets/safe_dispatch.h"

namespace orvanta {

WindowUpdateChecks::WindowUpdateChecks(MainWindow& window) : WindowFeature(window) {}

void WindowUpdateChecks::_init_update_checker() {
  _check_timer = new QTimer(&w);
  _check_timer->setInterval(config::CHECK_PUBLIC_MESSAGE * 60 * 1000);
  QObject::connect(_check_timer, &QTimer::timeout, &w,
                   [this] { w._safe_call(QStringLiteral("_run_periodic_checks")); });
  _check_timer->start();

  _first_check_timer = new QTimer(&w);
  _first_check_timer->setSingleShot(true);
  _first_check_timer->setInterval(2500);
  QObject::connect(_first_check_timer, &QTimer::timeout, &w,
                   [this] { w._safe_call(QStringLiteral("_run_periodic_checks")); });
  _first_check_timer->start();
}

void WindowUpdateChecks::_run_periodic_checks() {}
void WindowUpdateChecks::_show_update_failure_if_any() {}
void WindowUpdateChecks::shutdown_update_manager(int) {}

void WindowUpdateChecks::stop_check_timer() {
  if (_check_timer != nullptr) _check_timer->stop();
}

void WindowUpdateChecks::_on_trade_tools_report() {}
void WindowUpdateChecks::_open_update_dialog() {}
void WindowUpdateChecks::_open_about_dialog() {}

void WindowUpdateChecks::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_run_periodic_checks"), [this] { _run_periodic_checks(); });
  dispatch.add_simple(QStringLiteral("_on_trade_tools_report"), [this] { _on_trade_tools_report(); });
  dispatch.add_simple(QStringLiteral("_open_update_dialog"), [this] { _open_update_dialog(); });
  dispatch.add_simple(QStringLiteral("_open_about_dialog"), [this] { _open_about_dialog(); });
}

}  // namespace orvanta
