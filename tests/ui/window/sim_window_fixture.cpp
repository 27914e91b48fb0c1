/*
 * Puts process-wide test settings in place for a window on the local simulator and takes them back
 * in the destructor. They must be set before a window reads them, and the window should be gone
 * before this object is.
 */
#include "sim_window_fixture.h"

#include <QDir>

#include "core/app_config.h"
#include "core/secret_sealer.h"
#include "servers/server_manager.h"
#include "ui/window/window_data_servers.h"

namespace orvanta::test {

SimWindowEnv::SimWindowEnv() {
  SecretSealer::set_instance_for_tests(std::make_shared<FixedKeySecretSealer>());
  ServerManagerOptions options;
  options.loop_interval_s = 0.2;
  options.ping = [](const QString& host, int) {
    return host == QLatin1String("127.0.0.1") ? PingResult{true, 3.0} : PingResult{};
  };
  WindowDataServers::set_server_manager_options_for_tests(options);
  site_ = std::make_unique<ScopedEnv>(config::SITE_BASE_OVERRIDE_ENV, sim.base_url().toUtf8());
  config::reset_current_site_for_testing();
}

SimWindowEnv::~SimWindowEnv() {
  // Members are destroyed after this body, so the override is dropped by hand to be gone before
  // the current site is reset.
  site_.reset();
  WindowDataServers::set_server_manager_options_for_tests(std::nullopt);
  config::reset_current_site_for_testing();
  SecretSealer::set_instance_for_tests(nullptr);
}

QString SimWindowEnv::store_path() const {
  return QDir(home.data_dir()).filePath(QStringLiteral("orvanta_cache.sqlite"));
}

}  // namespace orvanta::test
