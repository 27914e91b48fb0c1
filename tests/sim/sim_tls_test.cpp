#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "core/http_stream.h"
#include "sim/sim_server_thread.h"
#include "support/temp_home.h"
#include "support/test_ca.h"

namespace orvanta::sim {
namespace {

HttpResponse fetch(const QString& url, QByteArray* body) {
  HttpStreamRequest req;
  req.url = url;
  req.connect_timeout_s = 5;
  req.read_timeout_s = 5;
  HttpStreamSink sink;
  sink.on_data = [body](const char* d, qsizetype n) {
    body->append(d, n);
    return true;
  };
  return http_stream(req, sink);
}

TEST(SimTls, TheBinaryServesTheSameRoutesOverTls) {
  test::TempHome home;
  test::TestCa ca;
  test::ScopedTrustedCa trust(ca);
  const auto leaf = ca.issue_loopback();
  const QString cert = QDir(home.home()).filePath("cert.pem");
  const QString key = QDir(home.home()).filePath("key.pem");
  test::write_test_file(cert, leaf.cert_pem);
  test::write_test_file(key, leaf.key_pem);
#ifdef ORVANTA_SIM_BINARY
  const QString exe = QStringLiteral(ORVANTA_SIM_BINARY);
#else
  const QString exe = QDir(QCoreApplication::applicationDirPath()).filePath("../../sim/orvanta-sim");
#endif
  QProcess proc;
  proc.start(exe, {"--port", "0", "--tls-cert", cert, "--tls-key", key, "--set", "latest_version=7.1.0"});
  ASSERT_TRUE(proc.waitForStarted(5000));
  QByteArray out;
  // The TLS line comes fourth, after the trading proxy's.
  while (out.count('\n') < 4 && proc.waitForReadyRead(10000)) out += proc.readAllStandardOutput();
  const QList<QByteArray> lines = out.split('\n');
  ASSERT_GE(lines.size(), 4) << out.toStdString();
  ASSERT_TRUE(lines[2].startsWith("orvanta-sim trading proxy on 127.0.0.1:")) << out.toStdString();
  ASSERT_TRUE(lines[3].startsWith("orvanta-sim listening on https://127.0.0.1:")) << out.toStdString();
  const QString base = QString::fromUtf8(lines[3].mid(lines[3].indexOf("https://")));

  QByteArray body;
  const HttpResponse r = fetch(base + "/updates/latest.json", &body);
  ASSERT_TRUE(r.transport_ok()) << r.error_text.toStdString();
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(body.contains("\"version\":\"7.1.0\"")) << body.toStdString();
  EXPECT_TRUE(body.contains("\"url\":\"files/orvanta-7.1.0.zip\"")) << body.toStdString();
  proc.terminate();
  proc.waitForFinished(5000);

  QProcess bad;
  bad.start(exe, {"--port", "0", "--tls-cert", cert, "--tls-key", QDir(home.home()).filePath("missing.pem")});
  ASSERT_TRUE(bad.waitForFinished(10000));
  EXPECT_NE(bad.exitCode(), 0);
}

TEST(SimTls, PackageKnobsChangeTheBytesAndTheDigest) {
  test::TestCa ca;
  test::ScopedTrustedCa trust(ca);
  const auto leaf = ca.issue_loopback();
  SimServerThread sim;
  QString base;
  sim.run([&](SimServer& s) {
    ASSERT_TRUE(s.listen_tls(leaf.cert_pem, leaf.key_pem));
    base = s.tls_base_url();
    s.state()["updates"] = Json{{"version", "3.0.0"}, {"package_size", 5000}, {"no_content_length", true}};
  });
  QByteArray package;
  const HttpResponse r = fetch(base + "/updates/files/orvanta-3.0.0.zip", &package);
  ASSERT_TRUE(r.transport_ok()) << r.error_text.toStdString();
  EXPECT_TRUE(r.header("Content-Length").isEmpty());
  EXPECT_EQ(package.size(), 5000);
  EXPECT_TRUE(package.startsWith("PK\x03\x04"));
  QByteArray manifest;
  ASSERT_TRUE(fetch(base + "/updates/latest.json", &manifest).transport_ok());
  const QByteArray digest = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex().toUpper();
  EXPECT_TRUE(manifest.contains(digest)) << manifest.toStdString();
}

}  // namespace
}  // namespace orvanta::sim
