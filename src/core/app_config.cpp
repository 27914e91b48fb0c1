#include "core/app_config.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSaveFile>

#include <mutex>

#include "core/http_client.h"

#ifndef ORVANTA_APP_VERSION
#define ORVANTA_APP_VERSION ""
#endif
#ifndef ORVANTA_SITE_HOST_IR
#define ORVANTA_SITE_HOST_IR "ir.orvanta-site.invalid"
#endif
#ifndef ORVANTA_SITE_HOST_OUT
#define ORVANTA_SITE_HOST_OUT "out.orvanta-site.invalid"
#endif
#ifndef ORVANTA_EMERGENCY_SERVER
#define ORVANTA_EMERGENCY_SERVER "127.0.0.1"
#endif
#ifndef ORVANTA_SOURCE_ASSETS_DIR
#define ORVANTA_SOURCE_ASSETS_DIR ""
#endif

namespace orvanta::config {

namespace {

constexpr bool is_blank(const char* s) {
  for (; *s; ++s) {
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  }
  return true;
}

}  // namespace

const char* const APP_VERSION = is_blank(ORVANTA_APP_VERSION) ? "0.1.0" : ORVANTA_APP_VERSION;

QStringList default_symbols() {
  QStringList out;
  for (const char* s : DEFAULT_SYMBOLS) out << QString::fromLatin1(s);
  return out;
}

QString data_dir() { return QDir(QDir::homePath()).filePath(QString::fromLatin1(DATA_DIR_NAME)); }
QString diag_dir() { return QDir(data_dir()).filePath(QString::fromLatin1(DIAG_DIR_NAME)); }
QString installed_version_file() {
  return QDir(data_dir()).filePath(QString::fromLatin1(INSTALLED_VERSION_FILE_NAME));
}
QString db_file() { return QDir(data_dir()).filePath(QString::fromLatin1(DB_FILE_NAME)); }
QString build_assets_dir() { return QString::fromUtf8(ORVANTA_SOURCE_ASSETS_DIR); }

// ---- site settings and the current site set ---------------------------------

namespace {

struct ConfigState {
  std::mutex mutex;
  std::optional<SiteSettings> injected;
  std::optional<SiteSet> current;
  std::optional<SiteSet> at_load;
};

ConfigState& state() {
  static ConfigState s;
  return s;
}

QString strip_trailing_slashes(QString s) {
  while (s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

SiteSet derive_set(const QString& base) {
  return SiteSet{base, ws_url_for(base), api_base_for(base), update_manifest_url_for(base)};
}

SiteSet load_time_set() {
  QString base = get_site_base_override();
  if (base.isEmpty()) base = _normalize_base_url(server_list().value(0));
  return derive_set(base);
}

// Loads the set of program load once. The caller must NOT hold the mutex:
// the load reads the site settings, which take it too.
void ensure_loaded(ConfigState& s) {
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.current) return;
  }
  const SiteSet fresh = load_time_set();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.current) {
    s.at_load = fresh;
    s.current = fresh;
  }
}

bool is_dotted_ipv4(const QString& host) {
  static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
  const auto m = re.match(host);
  if (!m.hasMatch()) return false;
  for (int i = 1; i <= 4; ++i) {
    if (m.captured(i).toInt() > 255) return false;
  }
  return true;
}

bool starts_with_scheme(const QString& text, QString* rest = nullptr) {
  for (const char* scheme : {"http://", "https://"}) {
    const QLatin1String s(scheme);
    if (text.startsWith(s, Qt::CaseInsensitive)) {
      if (rest) *rest = text.mid(s.size());
      return true;
    }
  }
  return false;
}

// The host part of "host[:port][/path]"; a bracketed IPv6 literal loses its brackets.
QString host_of_authority(const QString& text) {
  QString authority = text.section(QLatin1Char('/'), 0, 0);
  if (authority.startsWith(QLatin1Char('['))) {
    const qsizetype close = authority.indexOf(QLatin1Char(']'));
    if (close > 0) return authority.mid(1, close - 1).trimmed();
  }
  return authority.section(QLatin1Char(':'), 0, 0).trimmed();
}

// Address ranges that the IANA special-purpose registries mark as not
// globally reachable, with the few globally reachable exceptions inside them.
struct Range {
  const char* cidr;
  bool reachable;
};

constexpr Range kIpv4Exceptions[] = {{"192.0.0.9/32", true}, {"192.0.0.10/32", true}};
constexpr const char* kIpv4Local[] = {
    "0.0.0.0/8",      "10.0.0.0/8",      "100.64.0.0/10",   "127.0.0.0/8",     "169.254.0.0/16",
    "172.16.0.0/12",  "192.0.0.0/24",    "192.0.2.0/24",    "192.168.0.0/16",  "198.18.0.0/15",
    "198.51.100.0/24", "203.0.113.0/24", "240.0.0.0/4",     "255.255.255.255/32"};
constexpr Range kIpv6Exceptions[] = {{"2001:1::1/128", true},   {"2001:1::2/128", true},
                                     {"2001:3::/32", true},     {"2001:4:112::/48", true},
                                     {"2001:20::/28", true},    {"2001:30::/28", true}};
constexpr const char* kIpv6Local[] = {"::1/128",      "::/128",        "64:ff9b:1::/48", "100::/64",
                                      "2001::/23",    "2001:db8::/32", "fc00::/7",       "fe80::/10"};

bool in_any(const QHostAddress& a, const char* const* cidrs, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(cidrs[i])))) return true;
  }
  return false;
}

template <size_t N>
bool in_exceptions(const QHostAddress& a, const Range (&ranges)[N]) {
  for (const auto& r : ranges) {
    if (a.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(r.cidr)))) return true;
  }
  return false;
}

bool address_not_global(QHostAddress a) {
  bool mapped = false;
  const quint32 v4 = a.toIPv4Address(&mapped);
  if (mapped && a.protocol() == QAbstractSocket::IPv6Protocol) a = QHostAddress(v4);
  if (a.protocol() == QAbstractSocket::IPv4Protocol) {
    if (in_exceptions(a, kIpv4Exceptions)) return false;
    if (a.isLoopback() || a.isLinkLocal()) return true;
    return in_any(a, kIpv4Local, std::size(kIpv4Local));
  }
  if (a.protocol() == QAbstractSocket::IPv6Protocol) {
    if (in_exceptions(a, kIpv6Exceptions)) return false;
    if (a.isLoopback() || a.isLinkLocal() || a.isUniqueLocalUnicast()) return true;
    return in_any(a, kIpv6Local, std::size(kIpv6Local));
  }
  return false;
}

}  // namespace

SiteSettings build_site_settings() {
  SiteSettings s;
  s.site_host_ir = QString::fromUtf8(ORVANTA_SITE_HOST_IR).trimmed();
  s.site_host_out = QString::fromUtf8(ORVANTA_SITE_HOST_OUT).trimmed();
  s.server_list = {QStringLiteral("https://") + s.site_host_ir, QStringLiteral("https://") + s.site_host_out};
  for (const QString& e : QString::fromUtf8(ORVANTA_EMERGENCY_SERVER).split(QLatin1Char(','))) {
    if (!e.trimmed().isEmpty()) s.emergency_server_list << e.trimmed();
  }
  return s;
}

SiteSettings site_settings() {
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().injected) return *state().injected;
  }
  static const SiteSettings built = build_site_settings();
  return built;
}

QStringList server_list() { return site_settings().server_list; }
QStringList emergency_server_list() { return site_settings().emergency_server_list; }

void set_site_settings_for_testing(std::optional<SiteSettings> settings) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().injected = std::move(settings);
}

void reset_current_site_for_testing() {
  const SiteSet fresh = load_time_set();
  std::lock_guard<std::mutex> lock(state().mutex);
  state().at_load = fresh;
  state().current = fresh;
}

SiteSet current_site_set() {
  ConfigState& s = state();
  ensure_loaded(s);
  std::lock_guard<std::mutex> lock(s.mutex);
  return *s.current;
}

SiteSet site_set_at_load() {
  ConfigState& s = state();
  ensure_loaded(s);
  std::lock_guard<std::mutex> lock(s.mutex);
  return *s.at_load;
}

void forget_current_site_for_testing() {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().current.reset();
  state().at_load.reset();
}

// ---- version marker -----------------------------------------------------------

QString decode_utf8_dropping_invalid(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80) {
      out.append(QChar(b));
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07, min = 0x10000;
    } else {
      ++i;  // stray continuation or invalid lead byte
      continue;
    }
    bool ok = i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      ++i;  // drop the lead byte; what follows is read again on its own
      continue;
    }
    out.append(QString::fromUcs4(&cp, 1));
    i += len;
  }
  return out;
}

bool set_installed_version(const QString& version, QString* error) {
  const QString v = version.trimmed();
  if (v.isEmpty()) return true;
  if (!QDir().mkpath(data_dir())) {
    if (error) *error = QStringLiteral("cannot create the data folder");
    return false;
  }
  QSaveFile file(installed_version_file());
  if (!file.open(QIODevice::WriteOnly) || file.write(v.toUtf8()) < 0 || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

QString get_current_version() {
  QString running = QString::fromUtf8(APP_VERSION).trimmed();
  if (running.isEmpty()) running = QStringLiteral("0.1.0");
  QString marker;
  QFile file(installed_version_file());
  if (file.open(QIODevice::ReadOnly)) marker = decode_utf8_dropping_invalid(file.readAll()).trimmed();
  if (marker != running) set_installed_version(running);
  return running;
}

// ---- site-address rules --------------------------------------------------------

QString _normalize_base_url(const QString& raw) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) return QString();
  if (starts_with_scheme(text)) return strip_trailing_slashes(text);
  // The plain rule here on purpose: only dotted IPv4 and localhost get http.
  const QString host = text.section(QLatin1Char('/'), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
  const bool plain = is_dotted_ipv4(host) || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
  return strip_trailing_slashes((plain ? QStringLiteral("http://") : QStringLiteral("https://")) + text);
}

QString _base_to_host(const QString& base) {
  const QString text = base.trimmed();
  if (text.isEmpty()) return QString();
  QString rest;
  if (starts_with_scheme(text, &rest)) return host_of_authority(rest);
  return host_of_authority(text);
}

bool _is_private_local_host(const QString& host) {
  const QString h = host.trimmed().toLower();
  if (h.isEmpty()) return false;
  if (h == QLatin1String("::1") || h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost")) return true;
  // Only literal addresses count; no name is looked up.
  if (!h.contains(QLatin1Char(':')) && !is_dotted_ipv4(h)) return false;
  QHostAddress address;
  if (!address.setAddress(h)) return false;
  return address_not_global(address);
}

QStringList _dedup_bases(const QStringList& bases) {
  QStringList out;
  for (const QString& b : bases) {
    const QString n = _normalize_base_url(b);
    if (!n.isEmpty() && !out.contains(n)) out << n;
  }
  return out;
}

QString get_site_base_override() { return _normalize_base_url(qEnvironmentVariable(SITE_BASE_OVERRIDE_ENV)); }

bool should_skip_startup_probe() {
  const QString override_base = get_site_base_override();
  return !override_base.isEmpty() && _is_private_local_host(_base_to_host(override_base));
}

UrlOpenOptions urlopen_kwargs_for(const QString& /*url*/, double timeout_s) {
  // Every request checks certificates and host names, override hosts
  // included, so the time-out is the only option that varies.
  return UrlOpenOptions{timeout_s};
}

QString normalize_auth_region(const QString& region) {
  static const QStringList outside = {QStringLiteral("o"),    QStringLiteral("co"),     QStringLiteral("int"),
                                      QStringLiteral("out"),  QStringLiteral("intl"),   QStringLiteral("global"),
                                      QStringLiteral("outside")};
  return outside.contains(region.trimmed().toLower()) ? QString::fromLatin1(REGION_OUTSIDE)
                                                      : QString::fromLatin1(REGION_IRAN);
}

QString preferred_site_host_for_region(const QString& region) {
  const SiteSettings s = site_settings();
  return normalize_auth_region(region) == QLatin1String(REGION_OUTSIDE) ? s.site_host_out : s.site_host_ir;
}

QStringList get_auth_server_candidates(const QString& region) {
  const QString override_base = get_site_base_override();
  if (!override_base.isEmpty()) return {override_base};
  const SiteSettings s = site_settings();
  const QString host = preferred_site_host_for_region(region).trimmed().toLower();
  QStringList out;
  for (const QString& entry : s.server_list) {
    const QString base = _normalize_base_url(entry);
    if (base.isEmpty()) continue;
    const QString entry_host = _base_to_host(base).toLower();
    if (!host.isEmpty() && (entry_host == host || entry_host.endsWith(QLatin1Char('.') + host))) out << base;
  }
  if (out.isEmpty() && !host.isEmpty()) out << QStringLiteral("https://") + preferred_site_host_for_region(region).trimmed();
  for (const QString& e : s.emergency_server_list) out << _normalize_base_url(e);
  return _dedup_bases(out);
}

QStringList get_bootstrap_server_candidates(const QString& region) { return get_auth_server_candidates(region); }

QString ws_url_for(const QString& base) {
  const QString b = strip_trailing_slashes(base.trimmed());
  if (b.isEmpty()) return QString();
  if (b.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) return QStringLiteral("wss://") + b.mid(8) + QStringLiteral("/ws/market/");
  if (b.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) return QStringLiteral("ws://") + b.mid(7) + QStringLiteral("/ws/market/");
  return QStringLiteral("ws://") + b + QStringLiteral("/ws/market/");
}

QString api_base_for(const QString& base) {
  const QString b = strip_trailing_slashes(base.trimmed());
  return b.isEmpty() ? QString() : b + QStringLiteral("/backend/api");
}

QString update_manifest_url_for(const QString& base) {
  const QString b = strip_trailing_slashes(base.trimmed());
  return b.isEmpty() ? QString() : b + QStringLiteral("/updates/latest.json");
}

QString set_server_default(const QString& base) {
  const QString override_base = get_site_base_override();
  const QString value = override_base.isEmpty() ? _normalize_base_url(base) : override_base;
  ConfigState& s = state();
  ensure_loaded(s);
  if (value.isEmpty()) {
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.current->server_default;
  }
  const SiteSet fresh = derive_set(value);
  std::lock_guard<std::mutex> lock(s.mutex);
  s.current = fresh;
  return value;
}

QString get_site_base_url() {
  const QString override_base = get_site_base_override();
  const QString base = override_base.isEmpty() ? current_site_set().server_default : override_base;
  return strip_trailing_slashes(base.trimmed());
}

QString get_api_base_url() { return strip_trailing_slashes(current_site_set().api_base_url.trimmed()); }

QString get_update_manifest_url() { return current_site_set().update_manifest_url.trimmed(); }

bool _probe_url(const QString& url, double timeout_s) {
  if (url.trimmed().isEmpty()) return false;
  HttpRequest request;
  request.method = "GET";
  request.url = url.trimmed();
  request.headers = {{"User-Agent", "Orvanta-NEXO"}, {"Accept", "*/*"}, {"Cache-Control", "no-cache"}};
  request.timeout_s = urlopen_kwargs_for(url, timeout_s).timeout_s;
  request.follow_redirects = true;
  request.read_body = false;
  const HttpResponse response = http_request(request);
  if (!response.transport_ok()) return false;
  const int status = response.status == 0 ? 200 : response.status;
  return status < 500;
}

bool is_server_reachable(const QString& base, double timeout_s) {
  const QString b = _normalize_base_url(base);
  if (b.isEmpty()) return false;
  for (const QString& url : {update_manifest_url_for(b), b + QLatin1Char('/'), api_base_for(b)}) {
    if (_probe_url(url, timeout_s)) return true;
  }
  return false;
}

}  // namespace orvanta::config
