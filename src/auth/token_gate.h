#pragma once

// The start-up gate on the desktop token: the stored token is checked
// against the stored region's site candidates; when there is none or it
// fails, the token dialog (start-up context) is shown.

#include <functional>

namespace orvanta {
class StateStore;
}

namespace orvanta::auth {

class TokenDialog;

// Time-out of each request of the start-up check, in seconds.
inline constexpr double STARTUP_VERIFY_TIMEOUT_S = 10.0;

// Shows the dialog modally and returns its QDialog::DialogCode. The default
// is QDialog::exec(); tests drive the dialog instead.
using TokenDialogRunner = std::function<int(TokenDialog& dialog)>;

// Whether the stored token verifies against the stored region's first site
// candidate (then the region's others). No stored token: false, and no
// request is made. A failure of the check counts as not valid.
bool _stored_token_passes(StateStore& store);

// True when the stored token verified, or the dialog ended accepted (it then
// verified and stored a token and region); false when the dialog was left
// without a verified token or could not be shown: the program then closes
// the store and ends with code 0.
bool run_token_gate(StateStore& store, const TokenDialogRunner& run_dialog = {});

}  // namespace orvanta::auth
