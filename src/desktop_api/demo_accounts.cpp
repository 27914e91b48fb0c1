/*
 * Fetches the demo account list by giving the shared list fetcher the paths to try and the
 * function that reshapes each item. A reshaped item keeps its own members and gains the main
 * values under fixed names, whichever spelling the reply used.
 */
#include "desktop_api/demo_accounts.h"

#include <QDateTime>

namespace orvanta {

namespace {

constexpr const char* DEMO_ACCOUNT_PATHS[] = {
    "api/desktop/demo-accounts/",
    "api/desktop/demo_accounts/",
    "api/desktop/accounts/demo/",
};

}  // namespace

std::optional<Json> normalize_demo_account(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  const QString account_no = _first_text(item, {"account_no", "accountNumber", "account", "acc_no", "login"});
  if (account_no.isEmpty()) return std::nullopt;

  QString display_name = _first_text(item, {"name", "display_name"});
  // Account 1001 without a name is shown as "Ovt-Demo-1001".
  if (display_name.isEmpty()) display_name = QStringLiteral("Ovt-Demo-") + account_no;

  double initial_margin = 0.0;
  // Zero or empty members are passed over, so a margin of 0 with a balance of 500 gives 500. The
  // first truthy member decides: if it is not numeric the result is 0, without trying later keys.
  if (const Json* v = _first_truthy(item, {"initial_margin", "initialMargin", "margin_initial", "margin", "balance"})) {
    initial_margin = _json_number(*v).value_or(0.0);
  }
  std::int64_t leverage = 0;
  if (const Json* v = _first_truthy(item, {"leverage", "lever"})) leverage = _json_whole_number(*v).value_or(0);

  Json out = item;
  out["account_no"] = account_no.toStdString();
  out["display_name"] = display_name.toStdString();
  out["initial_margin"] = initial_margin;
  out["leverage"] = leverage;
  out["fetched_at"] = static_cast<std::int64_t>(QDateTime::currentSecsSinceEpoch());
  return out;
}

DemoAccountsFetchResult fetch_demo_accounts_detailed(const QString& base_url, const QString& token,
                                                     double timeout_s) {
  DemoAccountsFetchResult result;
  _fetch_account_list(result, base_url, token, timeout_s,
                      AccountListSpec{DEMO_ACCOUNT_PATHS, true, &normalize_demo_account});
  return result;
}

}  // namespace orvanta
