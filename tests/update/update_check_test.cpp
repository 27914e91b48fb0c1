/*
 * Tests the version comparison and the update check against a local TLS server. Most checks tell a
 * TlsSite through set_updates what manifest to serve, call run_update_check directly on the test
 * thread, and compare the returned UpdateInfo or the error text. The server's request log is the
 * second source of evidence: it shows which headers went out and which paths were not asked for.
 * That log grows from check to check, so it has to be cleared before a test that indexes it from
 * zero sends another request.
 */
#include <QUrl>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "support/tls_site.h"
#include "update/update_manifest.h"
#include "update/update_transport.h"
#include "update/update_worker.h"

namespace orvanta::update {
namespace {

using test::TlsSite;

// Passes empty callbacks, so a test sees just the return value and the error text. Without a token
// argument the check runs with a null QString, which the header test below uses as the "no token"
// case.
std::optional<UpdateInfo> check(const QString& url, QString* error, const QString& token = QString()) {
  return run_update_check(url, token, WorkerCallbacks{}, error);
}

TEST(UpdateVersionOrder, ComparesTheFirstThreeNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"1.2.10", "1.2.9", 1},  {"1.2", "1.2.0", 0},   {"1.2.3.9", "1.2.3", 0}, {"2", "1.9.9", 1},
      {"1.2.3", "1.10.0", -1}, {"1.x.3", "1.0.3", 0}, {"1.2rc7.1", "1.2.1", 0}, {"", "0.0.0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(compare_versions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order);
    // Swapping the arguments must flip the sign; equal versions stay at 0 either way.
    EXPECT_EQ(compare_versions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.order);
  }
  EXPECT_EQ(_semver_tuple(QStringLiteral("4.beta5.6.7")), (std::array<qint64, 3>{4, 5, 6}));
  // The first number is far beyond the range of qint64. The test leaves its value open and pins
  // that the part after it is still read correctly.
  EXPECT_EQ(_semver_tuple(QStringLiteral("99999999999999999999999.1")).at(1), 1);
}

TEST(UpdateVersionOrder, DottedDigitsOnly) {
  for (const char* good : {"1", "0.2.9", "10.20.30.40"}) EXPECT_TRUE(is_dotted_digits(QString::fromLatin1(good))) << good;
  // Stricter than the comparison above: empty parts, suffixes, prefixes, slashes and blanks are
  // all refused. The last entry is in Arabic-Indic digits, which Unicode also classes as digits,
  // so a test by QChar::isDigit would let it through. It is also why this loop decodes with
  // fromUtf8 instead of fromLatin1.
  for (const char* bad : {"", "1.", ".1", "1..2", "1.2.3-beta", "v1", "1/../2", "1 .2", "١.٢"}) {
    EXPECT_FALSE(is_dotted_digits(QString::fromUtf8(bad))) << bad;
  }
}

// The running version is config::APP_VERSION (0.2.9 unless the build says
// otherwise); the cases are written against it.
TEST(UpdateCheck, ManifestRulesOverTls) {
  TlsSite site;
  const QString current = config::get_current_version();
  const QString base = site.base_url();
  struct Case {
    const char* name;
    Json manifest;
    bool ok;
    bool available;
    // This and the two fields below stay unread when ok is false, because the loop moves on after
    // checking the error.
    QString latest;
    QString package_url;
    QString kind;
  };
  // Derived from the running version so that the cases hold for any build: 0.2.9 gives 0.2.10 here
  // and 0.2.19 for newer_wide.
  const QString newer = QStringLiteral("%1.%2.%3")
                            .arg(_semver_tuple(current)[0])
                            .arg(_semver_tuple(current)[1])
                            .arg(_semver_tuple(current)[2] + 1);
  // Two-digit patch: newer by number, older as plain text when current's is one digit.
  const QString newer_wide = QStringLiteral("%1.%2.%3")
                                 .arg(_semver_tuple(current)[0])
                                 .arg(_semver_tuple(current)[1])
                                 .arg(_semver_tuple(current)[2] + 10);
  // An update is available when the version is newer and there is a URL; a missing version counts
  // as the current one. A relative URL resolves against the manifest's address, so "files/app.zip"
  // lands under /updates/ while "/x/app.zip" starts at the root. A given kind wins after trimming
  // and lower-casing; otherwise the URL's ending decides regardless of case, with zip when there
  // is no URL.
  const Case cases[] = {
      {"no version", Json{{"url", "files/app.zip"}}, true, false, current, base + "/updates/files/app.zip", "zip"},
      {"newer without url", Json{{"version", newer.toStdString()}}, true, false, newer, "", "zip"},
      {"beta suffix", Json{{"version", "1.2.3-beta"}, {"url", "files/app.zip"}}, false, false, "", "", ""},
      {"not an object", Json::array({1, 2}), false, false, "", "", ""},
      {"numeric version", Json{{"version", 3}, {"url", "files/app.zip"}}, false, false, "", "", ""},
      {"relative url", Json{{"version", newer.toStdString()}, {"url", " files/app.zip "}}, true, true, newer,
       base + "/updates/files/app.zip", "zip"},
      {"wider number is newer", Json{{"version", newer_wide.toStdString()}, {"url", "files/app.zip"}}, true, true,
       newer_wide, base + "/updates/files/app.zip", "zip"},
      {"same three numbers", Json{{"version", (current + ".9").toStdString()}, {"url", "files/app.zip"}}, true,
       false, current + ".9", base + "/updates/files/app.zip", "zip"},
      {"absolute url, exe by ending", Json{{"version", newer.toStdString()}, {"url", "https://cdn.example/App.EXE"}},
       true, true, newer, "https://cdn.example/App.EXE", "exe"},
      {"kind as given", Json{{"version", newer.toStdString()}, {"url", "/x/app.zip"}, {"kind", " MSI "}}, true, true,
       newer, base + "/x/app.zip", "msi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site.set_updates(Json{{"manifest", c.manifest}});
    QString error;
    const auto info = check(site.manifest_url(), &error);
    // Has to be an ASSERT: the lines below dereference info, which would be undefined on an empty
    // optional.
    ASSERT_EQ(info.has_value(), c.ok) << error.toStdString();
    if (!c.ok) {
      EXPECT_EQ(error, INVALID_MANIFEST);
      continue;
    }
    EXPECT_EQ(info->available, c.available);
    EXPECT_EQ(info->current_version, current);
    EXPECT_EQ(info->latest_version, c.latest);
    EXPECT_EQ(info->package_url, c.package_url);
    EXPECT_EQ(info->kind, c.kind);
  }
}

TEST(UpdateCheck, CarriesTheManifestFieldsAndTheUpdaterHeaders) {
  TlsSite site;
  // The padded values show what is normalised: the digest is trimmed and lower-cased, the notes
  // lose their outer blanks but keep the inner line break. "../history/all.json" climbs out of
  // /updates/ and so resolves to /history/all.json.
  site.set_updates(Json{{"manifest",
                         Json{{"version", "7.0.0"},
                              {"url", "files/app.zip"},
                              {"sha256", " ABCDEF "},
                              {"notes", " line one\nline two "},
                              {"update_time", " 2026-01-05 "},
                              {"debug_count", "12"},
                              {"history_url", "../history/all.json"}}}});
  QString error;
  const auto info = check(site.manifest_url(), &error, QStringLiteral(" tok-1 "));
  ASSERT_TRUE(info) << error.toStdString();
  EXPECT_EQ(info->sha256, "abcdef");
  EXPECT_EQ(info->notes, "line one\nline two");
  EXPECT_EQ(info->update_time, "2026-01-05");
  EXPECT_EQ(info->debug_count, 0);  // not an integer
  EXPECT_EQ(info->history_url, site.base_url() + "/history/all.json");

  const auto requests = site.sim().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "Orvanta-NEXO-Updater");
  EXPECT_EQ(requests[0].header("X-User-Token"), "tok-1");

  // Without this, at(0) below would still be the first request, the one with the token.
  site.sim().clear_requests();
  ASSERT_TRUE(check(site.manifest_url(), &error));
  EXPECT_TRUE(site.sim().requests().at(0).header("X-User-Token").isEmpty());
}

TEST(UpdateCheck, RefusesWhatIsNotHttpsAllTheWay) {
  TlsSite site;
  test::TestCa rogue(QStringLiteral("Someone Else"));
  sim::SimServerThread impostor;
  // The leaf is issued for loopback just like the second server's in the next test, which is
  // accepted. The issuing CA is what differs.
  const auto rogue_leaf = rogue.issue_loopback();
  quint16 impostor_port = 0;
  impostor.run([&](sim::SimServer& s) {
    ASSERT_TRUE(s.listen_tls(rogue_leaf.cert_pem, rogue_leaf.key_pem));
    // The port is known once the server listens, so the case table that uses it has to be built
    // after this call.
    impostor_port = s.tls_port();
  });
  // Encoded so that the whole address travels as one query value of the redirect path.
  const QString to_plain = QString::fromLatin1(QUrl::toPercentEncoding(site.plain_url("/updates/latest.json")));

  struct Case {
    const char* name;
    QString url;
    QString error_contains;
  };
  // The first three are refused for their address, with one fixed text. The last two fail during
  // the transfer, so a fragment of the message is matched.
  const Case cases[] = {
      {"plain http", site.plain_url("/updates/latest.json"), HTTPS_REQUIRED},
      {"upper-case plain", site.plain_url("/updates/latest.json").replace("http://", "HTTP://"), HTTPS_REQUIRED},
      {"no scheme", QStringLiteral("127.0.0.1/updates/latest.json"), HTTPS_REQUIRED},
      {"certificate of another CA", QStringLiteral("https://127.0.0.1:%1/updates/latest.json").arg(impostor_port),
       "TLS"},
      {"redirect to http", site.url("/updates/redirect?to=" + to_plain), "non-HTTPS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site.sim().clear_requests();
    QString error;
    EXPECT_FALSE(check(c.url, &error));
    EXPECT_TRUE(error.contains(c.error_contains)) << error.toStdString();
    // The error alone would not show that the manifest stayed unfetched. The path is compared
    // instead of expecting an empty log because the redirect case does make one request, to
    // /updates/redirect.
    for (const auto& r : site.sim().requests()) EXPECT_NE(r.path, "/updates/latest.json");
  }

  // The same redirect within HTTPS is followed.
  const QString to_tls = QString::fromLatin1(QUrl::toPercentEncoding(site.manifest_url()));
  QString error;
  EXPECT_TRUE(check(site.url("/updates/redirect?to=" + to_tls), &error)) << error.toStdString();
}

TEST(UpdateCheck, TokenStaysOffARedirectToAnotherOrigin) {
  TlsSite site;
  sim::SimServerThread other;
  // Issued by the site's own CA, so the second server passes the TLS check. Host and scheme are
  // the same too; the port alone makes it another origin.
  const auto leaf = site.ca().issue_loopback();
  quint16 other_port = 0;
  other.run([&](sim::SimServer& s) {
    ASSERT_TRUE(s.listen_tls(leaf.cert_pem, leaf.key_pem));
    other_port = s.tls_port();
  });
  const QString other_manifest = QStringLiteral("https://127.0.0.1:%1/updates/latest.json").arg(other_port);
  const QString to_other = QString::fromLatin1(QUrl::toPercentEncoding(other_manifest));
  QString error;
  // With the token the check fails at the redirect: nothing reaches the other server.
  EXPECT_FALSE(check(site.url("/updates/redirect?to=" + to_other), &error, QStringLiteral("secret")));
  EXPECT_TRUE(error.contains(QLatin1String("redirect to another origin not followed"))) << error.toStdString();
  EXPECT_EQ(site.sim().requests().at(0).header("X-User-Token"), "secret");
  EXPECT_TRUE(other.requests().empty());
  // Without one there is nothing to keep, and the redirect is followed.
  ASSERT_TRUE(check(site.url("/updates/redirect?to=" + to_other), &error)) << error.toStdString();
  const auto far = other.requests();
  // Exactly one request also confirms that the earlier check, with the token, left nothing here.
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0].path, "/updates/latest.json");
  EXPECT_TRUE(far[0].header("X-User-Token").isEmpty());
  EXPECT_EQ(far[0].header("User-Agent"), "Orvanta-NEXO-Updater");
}

TEST(UpdateCheck, HttpErrorsAndBodiesThatAreNotJson) {
  TlsSite site;
  QString error;
  EXPECT_FALSE(check(site.url("/updates/none.json"), &error));
  EXPECT_EQ(error, "HTTP Error 404: Not Found");
  // The root path answers with something that does not parse. That has its own text, distinct from
  // INVALID_MANIFEST, which stands for JSON that parses but breaks the manifest rules.
  EXPECT_FALSE(check(site.url("/"), &error));
  EXPECT_EQ(error, "Invalid JSON reply");
}

}  // namespace
}  // namespace orvanta::update
