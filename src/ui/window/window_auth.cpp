/*
 * Connects the window's authentication and restart commands to one AuthActions object owned for
 * the feature's lifetime, and runs the bug report dialog, turning its failures into a warning box.
 */
#include "ui/window/window_auth.h"

#include "auth/auth_actions.h"
#include "auth/bug_report_dialog.h"
#include "core/prompt.h"
#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "widgets/safe_dispatch.h"

#include <exception>

namespace orvanta {

WindowAuth::WindowAuth(MainWindow& window)
    : WindowFeature(window), _actions(std::make_unique<auth::AuthActions>(window._store, &window)) {}

// Defined here because the header only declares AuthActions, and the unique_ptr needs the complete
// type to delete it.
WindowAuth::~WindowAuth() = default;

auth::AuthActions& WindowAuth::actions() { return *_actions; }

void WindowAuth::_open_authentication() { _actions->_open_authentication(); }

void WindowAuth::_restart_app() { _actions->_restart_app(); }

// The dialog is built inside the try, so a failing constructor is reported like a failing run.
void WindowAuth::_on_bug_report() {
  try {
    auth::BugReportDialog dialog(w._store, &w);
    if (_bug_report_runner) {
      _bug_report_runner(dialog);
    } else {
      dialog.exec();
    }
  } catch (const std::exception& e) {
    prompt().warning(&w, QStringLiteral("Bug Report"), QString::fromUtf8(e.what()));
  } catch (...) {
    prompt().warning(&w, QStringLiteral("Bug Report"), QStringLiteral("unknown error"));
  }
}

// Makes two commands callable by name; the lambdas hold `this`, so the feature must outlive their
// use.
void WindowAuth::register_operations(SafeDispatch& dispatch) {
  dispatch.add_simple(QStringLiteral("_open_authentication"), [this] { _open_authentication(); });
  dispatch.add_simple(QStringLiteral("_restart_app"), [this] { _restart_app(); });
}

}  // namespace orvanta
