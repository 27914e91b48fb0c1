#pragma once

// A throwaway certificate authority made at test time, and certificates for
// 127.0.0.1 that it signs, so HTTPS tests run against the loopback simulator
// with certificate and host-name checks on.
//
//   orvanta::test::TestCa ca;
//   const auto leaf = ca.issue_loopback();
//   sim.run([&](SimServer& s) { s.listen_tls(leaf.cert_pem, leaf.key_pem); });
//   orvanta::test::ScopedTrustedCa trust(ca);   // the client trusts only ca

#include <QByteArray>
#include <QString>

#include <memory>

namespace orvanta::test {

struct IssuedCertificate {
  QByteArray cert_pem;
  QByteArray key_pem;  // PKCS#8, unencrypted
};

class TestCa {
 public:
  explicit TestCa(const QString& common_name = QStringLiteral("Orvanta Test CA"));
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  QByteArray ca_pem() const;
  // A server certificate for IP 127.0.0.1 and DNS localhost, valid for a day.
  IssuedCertificate issue_loopback() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Makes the HTTP client trust only `ca` for the life of the object.
class ScopedTrustedCa {
 public:
  explicit ScopedTrustedCa(const TestCa& ca);
  ~ScopedTrustedCa();
  ScopedTrustedCa(const ScopedTrustedCa&) = delete;
  ScopedTrustedCa& operator=(const ScopedTrustedCa&) = delete;
};

}  // namespace orvanta::test
