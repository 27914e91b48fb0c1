#pragma once

#include <functional>
#include <memory>

#include "ui/window/window_feature.h"

namespace orvanta {

namespace auth {
class AuthActions;
class BugReportDialog;
}

// Authentication settings and the bug report: "Setting" > "Authentication"
// opens the token dialog and restarts the program after a saved change;
// "Help" > "Bug Report" runs the bug report dialog.
class WindowAuth : public WindowFeature {
 public:
  explicit WindowAuth(MainWindow& window);
  ~WindowAuth() override;

  void _open_authentication();
  void _restart_app();
  // Builds the bug report dialog for the store and runs it modally.
  void _on_bug_report();
  // Runs the dialog in place of exec() (tests).
  std::function<void(auth::BugReportDialog&)> _bug_report_runner;

  auth::AuthActions& actions();

  void register_operations(SafeDispatch& dispatch) override;

 private:
  std::unique_ptr<auth::AuthActions> _actions;
};

}  // namespace orvanta
