#pragma once

#include <memory>

#include "ui/window/window_feature.h"

namespace orvanta {

namespace auth {
class AuthActions;
}

// Authentication settings and the bug report: "Setting" > "Authentication"
// opens the token dialog and restarts the program after a saved change; the
// bug report dialog is not built yet.
class WindowAuth : public WindowFeature {
 public:
  explicit WindowAuth(MainWindow& window);
  ~WindowAuth() override;

  void _open_authentication();
  void _restart_app();
  void _on_bug_report();

  auth::AuthActions& actions();

  void register_operations(SafeDispatch& dispatch) override;

 private:
  std::unique_ptr<auth::AuthActions> _actions;
};

}  // namespace orvanta
