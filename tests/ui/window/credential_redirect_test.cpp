// Every request of the program that carries a credential, sent to the
// simulator while it redirects that request to a second listener (another
// port on 127.0.0.1, so another origin): the credential never reaches the
// second listener, the request fails instead of succeeding, and what the
// user reads says so.

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

#include "auth/bug_report_dialog.h"
#include "auth/bug_report_thread.h"
#include "auth/token_auth.h"
#include "core/app_config.h"
#include "core/general_settings.h"
#include "core/prompt.h"
#include "desktop_api/demo_accounts.h"
#include "desktop_api/remote_accounts.h"
#include "feeds/dp_control_session.h"
#include "servers/server_manager.h"
#include "servers/symbol_catalog_sync.h"
#include "sim/sim_server.h"
#include "sim/sim_server_thread.h"
#include "sim/site_auth.h"
#include "storage/candle_store.h"
#include "support/tls_site.h"
#include "ui/window/notices_fixture.h"
#include "ui/window/public_messages_thread.h"
#include "ui/window/sim_window_fixture.h"
#include "ui/window/window_public_messages.h"
#include "update/update_transport.h"

namespace orvanta::test {
namespace {

// Both the fixture's store and the builders called directly get this one value, so leaked() has a
// single text to look for.
const QString TOKEN = QString::fromLatin1(sim::DEMO_DESKTOP_TOKEN);
constexpr char REFUSED[] = "redirect to another origin not followed";

// Whether a credential of the program went out in a request the second
// listener saw (the token in any header, or the bug report's text).
QString leaked(const std::vector<sim::SimRequest>& seen) {
  for (const auto& r : seen) {
    for (const auto& h : r.headers) {
      // contains() rather than equality, so a header that puts a scheme word before the token
      // still counts.
      if (h.second.contains(TOKEN.toUtf8())) return QString::fromUtf8(r.target + " " + h.first);
    }
    if (r.body.contains("Report-Body-To-Keep")) return QString::fromUtf8(r.target + " body");
  }
  return QString();
}

// What a request builder reported: whether it failed, and its text for the
// user or the log (empty where it keeps none).
struct Reported {
  bool failed = false;
  QString text;
};

class CredentialRedirect : public ::testing::Test {
 protected:
  // The token goes into the store as well, because ServerManager, DpControlSession and the dialog
  // are handed the store and no token.
  void SetUp() override {
    store_ = std::make_unique<CandleStore>(env_.store_path());
    set_desktop_token(*store_, TOKEN);
  }
  void TearDown() override {
    // A null text clears the table without adding an entry, so the channel name is not used here.
    set_attack("", QString());
    if (store_) store_->close();
  }
  // The whole table is replaced on each call, so at most one channel redirects at a time and the
  // previous case leaves nothing behind.
  void set_attack(const char* channel, const QString& text) {
    env_.sim.run([&](sim::SimServer& s) {
      s.state()["attacks"] = Json::object();
      if (!text.isEmpty()) s.state()["attacks"][channel] = text.toStdString();
    });
  }
  QString site() const { return env_.sim.base_url(); }
  QString api_base() const { return env_.sim.base_url() + QStringLiteral("/backend/api"); }
  // Matches by prefix: "/api/desktop/" accepts any request below that path, so a caller has to
  // clear the record first to know which builder asked.
  bool site_saw(const QString& path) {
    for (const auto& r : env_.sim.requests()) {
      if (r.path.startsWith(path)) return true;
    }
    return false;
  }

  // Declared before store_, so it is destroyed after it; the store's file path comes from this
  // environment.
  SimWindowEnv env_;
  std::unique_ptr<CandleStore> store_;
};

TEST_F(CredentialRedirect, NoRequestBuilderFollowsARedirectToAnotherOriginWithItsCredential) {
  sim::SimServerThread other;  // answers every route, as a real second host would
  const QString away = QStringLiteral("redirect:") + other.base_url();

  struct Case {
    const char* name;
    const char* channel;  // the simulator's attack channel
    const char* path;     // what the site must have been asked
    // Deferred, so that a builder and its helper objects start only after the records are cleared
    // and the redirect is set.
    std::function<Reported()> send;
    // Must appear in the text; nullptr where the builder keeps no text (the
    // second listener's silence is the proof there).
    const char* says;
  };
  // Channels are shared: "catalog" covers two cases and "accounts" three. The path column and the
  // cleared record tie each request to its own case.
  const Case cases[] = {
      {"token check", "verify", "/api/desktop/auth/verify",
       [&] {
         const auth::VerifyResult r = auth::verify_token(site(), TOKEN, 5, std::nullopt);
         return Reported{!r.valid, r.reason};
       },
       REFUSED},
      {"data-server list", "data_servers", "/api/public/data-servers/",
       [&] {
         ServerManager manager(*store_);
         // This builder gives only a list, so an empty one counts as the failure. A list obtained
         // from the second listener would show up here as a success.
         return Reported{manager._fetch_server_items().empty(), QString()};
       },
       nullptr},
      {"symbol catalog", "catalog", "/api/proxy/catalog/",
       [&] {
         // The base passed in ends in /backend/api, yet the request is expected under
         // /api/proxy/catalog/; the metadata request in the next case stays under the base.
         const CatalogFetchResult r = _fetch_symbol_catalog_blocking(api_base(), TOKEN);
         return Reported{!r.ok, r.error};
       },
       REFUSED},
      {"chart symbol metadata", "catalog", "/backend/api/chart/symbol-metadata",
       [&] {
         const CatalogFetchResult r = _fetch_chart_symbol_metadata_blocking(api_base(), TOKEN);
         return Reported{!r.ok, r.error};
       },
       REFUSED},
      {"storage report", "report", "/backend/api/report/",
       [&] {
         // The base is copied into the lambda, so the session does not call back into the fixture
         // for it.
         DpControlSession session(store_.get(), [base = api_base()] { return base; });
         session.start();
         // The report is asked before the control socket opens.
         const bool asked = QTest::qWaitFor([&] { return site_saw(QStringLiteral("/ws/proxy/control/")); }, 15000);
         // Stopped before the loop checks the records, so the session is no longer at work while
         // they are read.
         session.stop();
         // The failed field has another meaning in this case: it is true once the control path was
         // requested, which shows that the session got past the refused report. A session stuck on
         // the report runs into the wait's limit and fails the case.
         return Reported{asked, QString()};
       },
       nullptr},
      {"remote accounts", "accounts", "/api/desktop/",
       [&] {
         const RemoteAccountsFetchResult r = fetch_remote_accounts_detailed(site(), TOKEN, 5);
         return Reported{!r.ok, r.error};
       },
       REFUSED},
      {"demo accounts", "accounts", "/api/desktop/",
       [&] {
         const DemoAccountsFetchResult r = fetch_demo_accounts_detailed(site(), TOKEN, 5);
         return Reported{!r.ok, r.error};
       },
       REFUSED},
      {"public messages", "accounts", PUBLIC_MESSAGES_PATH,
       [&] {
         // This builder takes the complete address, query included, where the other account
         // builders take the site and add their own path.
         const PublicMessagesFetch r =
             fetch_public_messages(site() + QLatin1String(PUBLIC_MESSAGES_PATH) + QStringLiteral("?since_id=0"), TOKEN);
         EXPECT_TRUE(r.redirect_refused);
         return Reported{!r.ok, r.error};
       },
       REFUSED},
      {"bug report", "bug_report", "/api/public/bug-report/",
       [&] {
         // The body text is the marker leaked() searches for, since the report itself must stay on
         // the site as much as the token.
         const auth::BugReportOutcome r =
             auth::send_bug_report(site(), TOKEN, {QStringLiteral("Title"), QStringLiteral("Report-Body-To-Keep")});
         // The message opens with the dialog's own prefix and the refusal follows it, which is why
         // the loop below tests with contains() and not startsWith().
         EXPECT_TRUE(r.message.startsWith(QLatin1String(auth::BUG_REPORT_REFUSED_PREFIX))) << r.message.toStdString();
         return Reported{!r.ok, r.message};
       },
       REFUSED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records are emptied for each case; otherwise a request from an earlier case could
    // satisfy site_saw() or be blamed on this one.
    env_.sim.clear_requests();
    other.clear_requests();
    set_attack(c.channel, away);
    const Reported got = c.send();
    // Without this check a builder that sent nothing at all would pass, because the second
    // listener would be silent then too.
    EXPECT_TRUE(site_saw(QString::fromLatin1(c.path))) << "the builder never asked the site";
    EXPECT_TRUE(got.failed) << "reported as a success";
    if (c.says) {
      EXPECT_TRUE(got.text.contains(QLatin1String(c.says))) << got.text.toStdString();
      EXPECT_TRUE(got.text.contains(other.base_url())) << "the text names where it was sent";
    }
    // The text reaches the user or the log, so it may name the two origins but not the token.
    EXPECT_FALSE(got.text.contains(TOKEN));
    // Stricter than a search for the token: any request at all fails the case. leaked() runs only
    // on failure, to say what went out.
    EXPECT_TRUE(other.requests().empty()) << "reached the other host: " << leaked(other.requests()).toStdString();
  }
}

// The updater speaks HTTPS only; its redirect goes to a second TLS listener.
TEST(CredentialRedirectUpdates, TheUpdaterNeverTakesItsTokenToAnotherOrigin) {
  TlsSite site;
  sim::SimServerThread other;
  // Issued by the site's own authority, so both listeners present certificates from the same
  // issuer and the origin is what sets them apart.
  const auto leaf = site.ca().issue_loopback();
  // Filled inside run() and read right after it, so the address below depends on the lambda having
  // finished by then.
  quint16 other_port = 0;
  other.run([&](sim::SimServer& s) {
    ASSERT_TRUE(s.listen_tls(leaf.cert_pem, leaf.key_pem));
    other_port = s.tls_port();
  });
  const QString other_base = QStringLiteral("https://127.0.0.1:%1").arg(other_port);
  // The target travels as one query value. Percent-encoding turns its colons into %3A and its
  // slashes into %2F, so they cannot be read as parts of the outer address.
  auto via_redirect = [&](const QString& path) {
    return site.url(QStringLiteral("/updates/redirect?to=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(other_base + path)));
  };
  const QString token = QStringLiteral("updater-secret");
  struct Case {
    const char* name;
    std::function<Reported()> send;
  };
  const Case cases[] = {
      {"manifest",
       [&] {
         QString error;
         const bool ok = update::_fetch_json(via_redirect(QStringLiteral("/updates/latest.json")), token, 5, &error)
                             .has_value();
         return Reported{!ok, error};
       }},
      {"history",
       [&] {
         QString error;
         const bool ok = update::_fetch_json(via_redirect(QStringLiteral("/updates/history.json")), token, 5, &error)
                             .has_value();
         return Reported{!ok, error};
       }},
      {"package",
       [&] {
         QString error;
         qint64 bytes = 0;
         const bool ok = update::_download(
             via_redirect(QStringLiteral("/updates/files/package.zip")), token, nullptr,
             [&bytes](const char*, qsizetype size) {
               // Counts and accepts every chunk, so a failed download is not the sink's doing. The
               // expected total of 0 means that not even the redirect answer's own body was passed
               // on as package data.
               bytes += size;
               return true;
             },
             &error);
         EXPECT_EQ(bytes, 0);
         return Reported{!ok, error};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site.sim().clear_requests();
    other.clear_requests();
    const Reported got = c.send();
    EXPECT_TRUE(got.failed);
    // The updater adds no prefix of its own, so the refusal has to be the very start of the text.
    EXPECT_TRUE(got.text.startsWith(QLatin1String(REFUSED))) << got.text.toStdString();
    EXPECT_TRUE(got.text.contains(other_base));
    EXPECT_FALSE(got.text.contains(token));
    // Has to be fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(site.sim().requests().empty());
    // Proves that the token really was sent to the first origin; otherwise the second listener's
    // silence would say nothing about it.
    EXPECT_EQ(site.sim().requests().front().header("X-User-Token"), token.toUtf8());
    EXPECT_TRUE(other.requests().empty()) << "the token reached the other host";
  }
}

// The two requests that the user never starts or that answer the user
// directly: public messages (at every start) and the bug report.
using CredentialRedirectShown = NoticesTest;

TEST_F(CredentialRedirectShown, PublicMessagesRedirectedAwayAreShownOnTheBarAndLogged) {
  sim::SimServerThread other;
  env_.sim.run([&](sim::SimServer& s) {
    s.state()["attacks"] = Json{{"accounts", ("redirect:" + other.base_url()).toStdString()}};
  });
  // An older message is put up first, so the test shows that the notice replaces it and is not
  // merely shown on an empty bar.
  show_banner_with(QStringLiteral("an earlier message"));
  // True here means that the fetch ran to its end, not that messages were loaded: it is expected
  // for the refused answer as well as for the good one below.
  ASSERT_TRUE(fetch_messages());
  EXPECT_TRUE(other.requests().empty()) << "the token went to the other host";
  EXPECT_TRUE(banner_shown());
  EXPECT_EQ(banner_format(), Qt::PlainText);
  // The text carries only the two origins, without the path or query of the request.
  const QString expected = QStringLiteral(
                               "Public messages were not loaded: redirect to another origin not followed: %1 -> %2 "
                               "(the request carries credentials)")
                               .arg(env_.sim.base_url(), other.base_url());
  EXPECT_EQ(banner_text(), expected);
  QFile log(WindowPublicMessages::_public_messages_log_path());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray logged = log.readAll();
  EXPECT_TRUE(logged.contains(REFUSED));
  EXPECT_FALSE(logged.contains(token().toUtf8()));

  // The next good answer replaces the notice.
  env_.sim.run([](sim::SimServer& s) { s.state()["attacks"] = Json::object(); });
  // Set after the redirect is lifted, so the second fetch gets this message from the site itself.
  set_message_knobs(Json{{"messages", Json::array({Json{{"text", "Back to normal"}}})}});
  ASSERT_TRUE(fetch_messages());
  EXPECT_EQ(banner_text(), "Back to normal");
}

TEST_F(CredentialRedirectShown, ABugReportRedirectedAwayIsAFailureTheUserReads) {
  sim::SimServerThread other;  // would answer {"id": 1}: a success, were it asked
  env_.sim.run([&](sim::SimServer& s) {
    s.state()["attacks"] = Json{{"bug_report", ("redirect:" + other.base_url()).toStdString()}};
  });
  auth::BugReportDialog dialog(*store_);
  dialog.title_edit()->setText(QStringLiteral("Title"));
  dialog.text_edit()->setPlainText(QStringLiteral("Report-Body-To-Keep"));
  // Taken before the click, so the wait ends on the prompt this report causes and not on an
  // earlier one.
  const size_t before = env_.prompt.count();
  dialog.send_button()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return env_.prompt.count() > before; }, 25000));
  const PromptRequest shown = env_.prompt.last();
  EXPECT_EQ(shown.kind, PromptKind::Warning);
  EXPECT_EQ(shown.title, "Bug Report");
  EXPECT_EQ(shown.text, QStringLiteral("Bug report was not submitted: redirect to another origin not followed: "
                                       "%1 -> %2 (the request carries credentials)")
                            .arg(env_.sim.base_url(), other.base_url()));
  // The dialog must not close as if the report had gone out; the enabled button and the kept text
  // below let the user send again.
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.send_button()->isEnabled());
  EXPECT_EQ(dialog.text_edit()->toPlainText(), "Report-Body-To-Keep");  // kept for another try
  EXPECT_TRUE(other.requests().empty()) << "the report and token went to the other host";
}

}  // namespace
}  // namespace orvanta::test
