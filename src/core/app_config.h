#pragma once

// The program's fixed constants and the site-address rules: which site bases
// are tried for a region (or the override from the environment), how a base
// is written, the URLs derived from it, the probe, the current site base and
// the installed-version marker.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace orvanta::config {

inline constexpr char APP_NAME[] = "Orvanta";
// The version built into the program; "0.1.0" when the build carries none.
extern const char* const APP_VERSION;

inline constexpr char DATA_DIR_NAME[] = ".orvanta";
inline constexpr char DIAG_DIR_NAME[] = "diagnosis";
inline constexpr char INSTALLED_VERSION_FILE_NAME[] = "installed_version.txt";
inline constexpr char DB_FILE_NAME[] = "orvanta_cache.sqlite";

inline constexpr char DRAWINGS_ENGINE[] = "db";
inline constexpr int DRAWINGS_TRASH_LIMIT = 100;
inline constexpr std::array<const char*, 10> DEFAULT_SYMBOLS = {
    "XAUUSD", "EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "NZDUSD", "USDCAD", "DJIUSD", "BTCUSD", "ETHUSD"};
inline constexpr char DEFAULT_EXCHANGE[] = "";
inline constexpr int DEFAULT_HISTORY_DAYS = 3;
inline constexpr int CHECK_PUBLIC_MESSAGE = 2;  // minutes
inline constexpr int CHECK_UPDATE_TIME = 2;     // minutes
inline constexpr int MAX_BARS_PER_SYMBOL = 20000;
inline constexpr char SITE_BASE_OVERRIDE_ENV[] = "ORVANTA_SITE_BASE_OVERRIDE";
inline constexpr char REGION_IRAN[] = "ir";
inline constexpr char REGION_OUTSIDE[] = "out";

QStringList default_symbols();

// Paths follow the home folder at the time of the call.
QString data_dir();                // ~/.orvanta
QString diag_dir();                // ~/.orvanta/diagnosis
QString installed_version_file();  // ~/.orvanta/installed_version.txt
QString db_file();                 // ~/.orvanta/orvanta_cache.sqlite
// The asset folder of the source tree the program was built from; a fallback
// for lookups when no packaged folder sits beside the executable.
QString build_assets_dir();

// Site addresses of the build: region site hosts and the two server lists.
struct SiteSettings {
  QString site_host_ir;
  QString site_host_out;
  QStringList server_list;            // "https://" + each region's host, the "ir" site first
  QStringList emergency_server_list;  // bare IPv4 addresses (optionally with a port)
};
SiteSettings build_site_settings();  // what the build was configured with
SiteSettings site_settings();        // the settings in force
QStringList server_list();           // SERVER_LIST
QStringList emergency_server_list(); // EMERGENCY_SERVER_LIST

// Test hooks: replace the site settings (nullopt restores the build's), and
// recompute the current site set as at program load.
void set_site_settings_for_testing(std::optional<SiteSettings> settings);
// Drops the current set so the next read loads it as at program start.
void forget_current_site_for_testing();
void reset_current_site_for_testing();

// The current site set: four values that always change together.
struct SiteSet {
  QString server_default;  // normalised, no trailing "/"
  QString ws_url;
  QString api_base_url;
  QString update_manifest_url;
};
SiteSet current_site_set();
// The set as computed at program load, before any probe: what readers of the
// load-time WS_URL and API_BASE_URL constants see.
SiteSet site_set_at_load();

// Options for one HTTP request to url.
struct UrlOpenOptions {
  double timeout_s = 2.0;
};

QString get_current_version();
// Writes a non-empty version into the marker file; false (with error) when the write fails.
bool set_installed_version(const QString& version, QString* error = nullptr);

QString get_site_base_override();
bool should_skip_startup_probe();
UrlOpenOptions urlopen_kwargs_for(const QString& url, double timeout_s = 2.0);
QString normalize_auth_region(const QString& region);
QString preferred_site_host_for_region(const QString& region = QString());
QStringList get_auth_server_candidates(const QString& region = QString());
QStringList get_bootstrap_server_candidates(const QString& region = QString());
QString ws_url_for(const QString& base);
QString api_base_for(const QString& base);
QString update_manifest_url_for(const QString& base);
QString set_server_default(const QString& base);
QString get_site_base_url();
QString get_api_base_url();
QString get_update_manifest_url();
bool is_server_reachable(const QString& base, double timeout_s = 2.0);

// Rules behind the above, exposed for tests.
QString _normalize_base_url(const QString& raw);
QString _base_to_host(const QString& base);
bool _is_private_local_host(const QString& host);
QStringList _dedup_bases(const QStringList& bases);
bool _probe_url(const QString& url, double timeout_s);

// UTF-8 text with undecodable bytes left out.
QString decode_utf8_dropping_invalid(const QByteArray& bytes);

}  // namespace orvanta::config
