#include "desktop_api/remote_accounts.h"

namespace orvanta {

namespace {

constexpr const char* REMOTE_ACCOUNT_PATHS[] = {
    "api/desktop/remote-accounts/",
    "api/desktop/remote_accounts/",
    "api/desktop/accounts/remote/",
};

const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

QString trimmed_text(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return v ? _json_plain_text(*v).trimmed() : QString();
}

std::int64_t whole_or_zero(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return v ? _json_whole_number(*v).value_or(0) : 0;
}

struct ProxyAddress {
  QString host;
  std::int64_t port = 0;
};

// proxy_host and proxy_port; when either is missing, a "host:port" in
// proxy_endpoint fills in what it can.
ProxyAddress proxy_address(const Json& item) {
  ProxyAddress a{trimmed_text(item, "proxy_host"), whole_or_zero(item, "proxy_port")};
  if (!a.host.isEmpty() && a.port > 0) return a;
  const QString endpoint = trimmed_text(item, "proxy_endpoint");
  if (endpoint.count(QLatin1Char(':')) != 1) return a;
  const qsizetype colon = endpoint.indexOf(QLatin1Char(':'));
  const QString host = endpoint.left(colon).trimmed();
  const std::optional<std::int64_t> port = _json_whole_number(Json(endpoint.mid(colon + 1).toStdString()));
  if (!port) return a;
  if (!host.isEmpty()) a.host = host;
  if (*port >= 1 && *port <= 65535) a.port = *port;
  return a;
}

}  // namespace

std::optional<Json> normalize_remote_account(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  const std::int64_t id = whole_or_zero(item, "id");
  if (id <= 0) return std::nullopt;

  const QString account_number = _first_text(item, {"account_number", "account_no", "login"});
  const QString server_name = _first_text(item, {"server_name", "broker_server_name"});

  QString display_name = trimmed_text(item, "display_name");
  if (display_name.isEmpty()) {
    if (!account_number.isEmpty() && !server_name.isEmpty()) {
      display_name = account_number + QStringLiteral(" / ") + server_name;
    } else if (!account_number.isEmpty()) {
      display_name = account_number;
    } else if (!server_name.isEmpty()) {
      display_name = server_name;
    } else {
      display_name = QStringLiteral("Remote-%1").arg(id);
    }
  }

  // Passwords are taken as they are: blanks may belong to them.
  QString password;
  if (const Json* v = _first_truthy(item, {"password", "trading_password"})) password = _json_plain_text(*v);

  const ProxyAddress proxy = proxy_address(item);
  const QString endpoint =
      (!proxy.host.isEmpty() && proxy.port > 0) ? proxy.host + QLatin1Char(':') + QString::number(proxy.port) : proxy.host;
  const Json* is_active = member(item, "is_active");
  const Json* has_vnc = member(item, "has_vnc_setup");
  const bool can_connect = !proxy.host.isEmpty() && proxy.port > 0 && !account_number.isEmpty() &&
                           !server_name.isEmpty() && !password.isEmpty();

  Json out = item;
  out["id"] = id;
  out["account_number"] = account_number.toStdString();
  out["login"] = account_number.toStdString();
  out["display_name"] = display_name.toStdString();
  out["broker_name"] = trimmed_text(item, "broker_name").toStdString();
  out["server_name"] = server_name.toStdString();
  out["broker_server_name"] = server_name.toStdString();
  out["password"] = password.toStdString();
  out["trading_password"] = password.toStdString();
  out["status"] = trimmed_text(item, "status").toLower().toStdString();
  out["proxy_host"] = proxy.host.toStdString();
  out["proxy_port"] = proxy.port;
  out["proxy_endpoint"] = endpoint.toStdString();
  out["ip_address"] = endpoint.toStdString();
  out["portal_url"] = trimmed_text(item, "portal_url").toStdString();
  out["setup_url"] = _first_text(item, {"setup_url", "portal_url"}).toStdString();
  out["has_vnc_setup"] = has_vnc ? _json_truthy(*has_vnc) : false;
  out["assigned_host_name"] = trimmed_text(item, "assigned_host_name").toStdString();
  out["assigned_slot_no"] = whole_or_zero(item, "assigned_slot_no");
  out["container_name"] = trimmed_text(item, "container_name").toStdString();
  out["is_active"] = is_active ? _json_truthy(*is_active) : true;
  out["can_connect"] = can_connect;
  return out;
}

RemoteAccountsFetchResult fetch_remote_accounts_detailed(const QString& base_url, const QString& token,
                                                         double timeout_s) {
  RemoteAccountsFetchResult result;
  // A successful reply carries the trading passwords: no preview of it.
  _fetch_account_list(result, base_url, token, timeout_s,
                      AccountListSpec{REMOTE_ACCOUNT_PATHS, false, &normalize_remote_account});
  return result;
}

}  // namespace orvanta
