#pragma once

// The main window's authentication operations: "Setting" > "Authentication"
// opens the token dialog in its settings context, and a saved change restarts
// the program so that every network component starts again with the new
// token and region.
//
//   AuthActions auth(store, this);            // a member of the window
//   menu->addAction("Authentication", [this] { _safe_call("_open_authentication"); });
//   ... auth._open_authentication();

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace orvanta {
class StateStore;
}

namespace orvanta::auth {

class TokenDialog;

class AuthActions {
 public:
  // Shows the dialog modally and returns its QDialog::DialogCode (default: exec()).
  using DialogRunner = std::function<int(TokenDialog& dialog)>;
  // Starts program with arguments as a detached process (default:
  // QProcess::startDetached); false when it could not start.
  using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
  // Ends the running program (default: QCoreApplication::quit).
  using Quitter = std::function<void()>;

  // The store and the parent widget (the main window) must outlive this object.
  AuthActions(StateStore& store, QWidget* parent);

  // Opens the dialog ("settings" context, eye button shown); a verified change
  // of token or region restarts the program. Failures show a warning box.
  void _open_authentication();
  // Starts the program again with the arguments of this run (an argument
  // list, never a shell line), then quits; on failure warns and goes on.
  void _restart_app();

  // What the current run was started with: the executable and every argument
  // but the program name.
  static QString current_program();
  static QStringList current_arguments();

  void set_dialog_runner(DialogRunner runner) { run_dialog_ = std::move(runner); }
  void set_process_starter(ProcessStarter starter) { start_process_ = std::move(starter); }
  void set_quitter(Quitter quitter) { quit_ = std::move(quitter); }

 private:
  StateStore& store_;
  QWidget* parent_ = nullptr;
  DialogRunner run_dialog_;
  ProcessStarter start_process_;
  Quitter quit_;
};

}  // namespace orvanta::auth
