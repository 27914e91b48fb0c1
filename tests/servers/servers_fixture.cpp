/*
 * Gives the server tests an in-memory state store that can fail on demand, a site base set anew
 * for each test, and a wait that keeps Qt events flowing.
 */
#include "servers/servers_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <memory>

#include "core/app_config.h"
#include "core/secret_sealer.h"
#include "core/store_error.h"

namespace orvanta::servers_testing {

QString MemoryState::get_state(const QString& key, const QString& default_value) {
  ++calls;
  if (fail_reads) throw StoreError("disk I/O error");
  return values.value(key, default_value);
}

void MemoryState::set_state(const QString& key, const QString& value) {
  ++calls;
  if (fail_writes) throw StoreError("database is locked", true);
  values.insert(key, value);
}

void ServersTest::SetUp() {
  SecretSealer::set_instance_for_tests(std::make_shared<FixedKeySecretSealer>());
  use_site(QStringLiteral("http://127.0.0.1:9"));
}

void ServersTest::TearDown() {
  override_.reset();
  // Comes after the override is gone, so a site looked up later is not taken from this test's
  // base.
  config::reset_current_site_for_testing();
  SecretSealer::set_instance_for_tests(nullptr);
}

void ServersTest::use_site(const QString& base) {
  override_.reset();
  override_.emplace(config::SITE_BASE_OVERRIDE_ENV, base.toUtf8());
  config::reset_current_site_for_testing();
}

bool wait_until(const std::function<bool()>& pred, int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  // The predicate is checked ahead of the deadline, so even a timeout of 0 tests it once.
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QTest::qWait(5);
  }
  return true;
}

}  // namespace orvanta::servers_testing
