#pragma once

// The simulator's routes over TLS with a certificate from a throwaway CA
// that the HTTP client is made to trust, in a fresh home folder. For tests
// that link orvanta_sim.
//
//   orvanta::test::TlsSite site;
//   site.set_updates({{"version", "9.0.0"}});
//   run_update_check(site.url("/updates/latest.json"), ...);

#include <QString>

#include <memory>
#include <stdexcept>

#include "core/json_text.h"
#include "sim/sim_server_thread.h"
#include "support/temp_home.h"
#include "support/test_ca.h"

namespace orvanta::test {

class TlsSite {
 public:
  TlsSite() : trust_(ca_), sim_(std::make_unique<sim::SimServerThread>()) {
    const IssuedCertificate leaf = ca_.issue_loopback();
    bool ok = false;
    sim_->run([&](sim::SimServer& s) {
      ok = s.listen_tls(leaf.cert_pem, leaf.key_pem);
      tls_port_ = s.tls_port();
    });
    if (!ok) throw std::runtime_error("TlsSite: no TLS listener");
  }

  sim::SimServerThread& sim() { return *sim_; }
  const TestCa& ca() const { return ca_; }
  const TempHome& home() const { return home_; }
  QString base_url() const { return QStringLiteral("https://127.0.0.1:%1").arg(tls_port_); }
  QString url(const QString& path) const { return base_url() + path; }
  QString plain_url(const QString& path) const { return sim_->base_url() + path; }
  QString manifest_url() const { return url(QStringLiteral("/updates/latest.json")); }

  // Replaces the update knobs (sim/site_updates.h).
  void set_updates(const Json& knobs) {
    sim_->run([&](sim::SimServer& s) { s.state()["updates"] = knobs; });
  }

 private:
  TempHome home_;
  TestCa ca_;
  ScopedTrustedCa trust_;
  std::unique_ptr<sim::SimServerThread> sim_;
  quint16 tls_port_ = 0;
};

}  // namespace orvanta::test
