/*
 * Runs the token dialog and, when it reports a change, starts a new copy of the program and ends
 * this one. The dialog run, the process start and the quit each go through a replaceable function
 * if one is set, else through Qt. Quitting comes last, so a failed start leaves the user with the
 * running program and a warning.
 */
#include "auth/auth_actions.h"

#include <QCoreApplication>
#include <QDialog>
#include <QProcess>
#include <QWidget>

#include <exception>

#include "auth/token_dialog.h"
#include "core/prompt.h"

namespace orvanta::auth {

AuthActions::AuthActions(StateStore& store, QWidget* parent) : store_(store), parent_(parent) {}

QString AuthActions::current_program() { return QCoreApplication::applicationFilePath(); }

// Drops the program name, which startDetached() takes separately; kept, it would reach the new
// process as an extra argument.
QStringList AuthActions::current_arguments() { return QCoreApplication::arguments().mid(1); }

void AuthActions::_open_authentication() {
  try {
    TokenDialog dialog(store_, parent_, QString::fromLatin1(TOKEN_DIALOG_CONTEXT_SETTINGS), true);
    const int code = run_dialog_ ? run_dialog_(dialog) : dialog.exec();
    if (code != QDialog::Accepted) return;
    const auto result = dialog.result_value();
    // An accepted dialog without a change leaves the program running.
    if (result && result->changed) _restart_app();
  } catch (const std::exception& e) {
    prompt().warning(parent_, QStringLiteral("Authentication"),
                     QStringLiteral("Failed to open authentication: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    prompt().warning(parent_, QStringLiteral("Authentication"),
                     QStringLiteral("Failed to open authentication: unknown error"));
  }
}

void AuthActions::_restart_app() {
  bool started = false;
  try {
    const QString program = current_program();
    const QStringList arguments = current_arguments();
    started = start_process_ ? start_process_(program, arguments) : QProcess::startDetached(program, arguments);
  } catch (const std::exception& e) {
    prompt().warning(parent_, QStringLiteral("Restart"),
                     QStringLiteral("Could not restart the app: ") + QString::fromUtf8(e.what()));
    return;
  } catch (...) {
    prompt().warning(parent_, QStringLiteral("Restart"), QStringLiteral("Could not restart the app: unknown error"));
    return;
  }
  if (!started) {
    prompt().warning(parent_, QStringLiteral("Restart"),
                     QStringLiteral("Could not restart the app: startDetached() returned False"));
    return;
  }
  // The new process has already started, so both overlap briefly. QCoreApplication::quit() only
  // asks the event loop to end, and control still returns to the caller.
  if (quit_) {
    quit_();
  } else {
    QCoreApplication::quit();
  }
}

}  // namespace orvanta::auth
