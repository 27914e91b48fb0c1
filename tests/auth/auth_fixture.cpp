#include "auth/auth_fixture.h"

#include <QDir>
#include <QFile>

#include "core/secret_sealer.h"
#include "core/store_error.h"

namespace orvanta::auth::testing {

QString MemoryState::get_state(const QString& key, const QString& default_value) {
  if (fail_reads) throw StoreError("disk I/O error");
  return values.value(key, default_value);
}

void MemoryState::set_state(const QString& key, const QString& value) {
  if (fail_writes) throw StoreError("database is locked", true);
  values.insert(key, value);
}

void AuthTest::SetUp() {
  override_.emplace(test::ScopedEnv::unset(config::SITE_BASE_OVERRIDE_ENV));
  SecretSealer::set_instance_for_tests(std::make_shared<FixedKeySecretSealer>());
  use_unreachable_sites();
}

void AuthTest::TearDown() {
  SecretSealer::set_instance_for_tests(nullptr);
  config::set_site_settings_for_testing(std::nullopt);
  config::reset_current_site_for_testing();
  override_.reset();
}

void AuthTest::use_candidates(const test::HttpStub& first, const test::HttpStub& second) {
  config::SiteSettings s;
  s.site_host_ir = QStringLiteral("127.0.0.1");
  s.site_host_out = QStringLiteral("localhost");
  s.server_list = {first.base_url(), QStringLiteral("http://localhost:%1").arg(first.port())};
  s.emergency_server_list = {QStringLiteral("127.0.0.1:%1").arg(second.port())};
  config::set_site_settings_for_testing(s);
  config::reset_current_site_for_testing();
}

void AuthTest::use_unreachable_sites() {
  config::SiteSettings s;
  s.site_host_ir = QStringLiteral("ir.example.test");
  s.site_host_out = QStringLiteral("out.example.test");
  s.server_list = {QStringLiteral("https://ir.example.test"), QStringLiteral("https://out.example.test")};
  s.emergency_server_list = {QStringLiteral("10.255.255.1")};
  config::set_site_settings_for_testing(s);
  config::reset_current_site_for_testing();
}

QString AuthTest::diagnosis_file() const {
  return QDir(config::diag_dir()).filePath(QStringLiteral("auth_verify.log"));
}

QStringList AuthTest::diagnosis_lines() const {
  QFile file(diagnosis_file());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(file.readAll());
  QStringList lines = text.split(QLatin1Char('\n'));
  // Every line ends with a line feed, so the last piece is empty.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

std::vector<Json> AuthTest::diagnosis_records() const {
  std::vector<Json> out;
  for (const QString& line : diagnosis_lines()) out.push_back(json_parse(line).value_or(Json()));
  return out;
}

test::StubResponse verify_reply(const Json& body, int status) {
  return test::StubResponse::json(status, QByteArray::fromStdString(json_compact(body)));
}

test::StubResponse valid_reply() {
  return verify_reply(Json{{"ok", true}, {"valid", true}, {"server_time", " 2024-05-01T10:00:00Z "}});
}

test::StubResponse invalid_reply() { return verify_reply(Json{{"ok", true}, {"valid", false}}); }

}  // namespace orvanta::auth::testing
