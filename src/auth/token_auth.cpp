#include "auth/token_auth.h"

#include "core/app_config.h"
#include "core/state_store.h"

namespace orvanta::auth {

namespace {

QString without_trailing_slash(QString s) {
  s = s.trimmed();
  while (s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

}  // namespace

QString get_auth_region(StateStore& store) {
  try {
    return config::normalize_auth_region(
        store.get_state(QString::fromLatin1(STATE_KEY_AUTH_REGION), QString::fromLatin1(config::REGION_IRAN)));
  } catch (...) {
    return QString::fromLatin1(config::REGION_IRAN);
  }
}

QString set_auth_region(StateStore& store, const QString& region) {
  const QString normalised = config::normalize_auth_region(region);
  try {
    store.set_state(QString::fromLatin1(STATE_KEY_AUTH_REGION), normalised);
  } catch (...) {
    // The choice still holds for this run; it is only not remembered.
  }
  return normalised;
}

QString auth_base_url_for_region(const QString& region) {
  for (const QString& candidate : config::get_auth_server_candidates(region)) {
    const QString base = without_trailing_slash(candidate);
    if (!base.isEmpty()) return base;
  }
  return without_trailing_slash(config::get_site_base_url());
}

QString get_auth_base_url(StateStore* /*store*/) { return without_trailing_slash(config::get_site_base_url()); }

}  // namespace orvanta::auth
