#include "auth/token_gate.h"

#include <QDialog>

#include "auth/token_auth.h"
#include "auth/token_dialog.h"
#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/state_store.h"

namespace orvanta::auth {

namespace {

// Longest wait for a check the user walked away from: two candidates, each
// one request and one name look-up.
constexpr unsigned long ABANDONED_CHECK_WAIT_MS = 60000;

}  // namespace

bool _stored_token_passes(StateStore& store) {
  QString token;
  try {
    token = get_desktop_token(store).trimmed();
  } catch (...) {
    token.clear();
  }
  if (token.isEmpty()) return false;
  QString region;
  try {
    region = get_auth_region(store);
  } catch (...) {
    region = QString::fromLatin1(config::REGION_IRAN);
  }
  try {
    return verify_token(auth_base_url_for_region(region), token, STARTUP_VERIFY_TIMEOUT_S, region).valid;
  } catch (...) {
    return false;
  }
}

bool run_token_gate(StateStore& store, const TokenDialogRunner& run_dialog) {
  if (_stored_token_passes(store)) return true;
  try {
    TokenDialog dialog(store, nullptr, QString::fromLatin1(TOKEN_DIALOG_CONTEXT_STARTUP), false);
    const int code = run_dialog ? run_dialog(dialog) : dialog.exec();
    if (code == QDialog::Accepted && dialog.result_value()) return true;
    // The program is about to end: let a check the user left behind finish
    // first, so nothing it uses is torn down under it.
    dialog.wait_for_verification(ABANDONED_CHECK_WAIT_MS);
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace orvanta::auth
