/*
 * Checks the client's verify_token against the simulator, first as a server thread inside the test
 * and then as the separate program. The in-process tests write options or attacks into the
 * simulator's state through sim_.run, then verify against its base URL and compare the result.
 * That state outlives a loop pass, so every case sets what it depends on before it verifies. The
 * program test takes the address and the token from the child's output and feeds both back into
 * verify_token.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "auth/auth_fixture.h"
#include "auth/token_auth.h"
#include "sim/sim_server_thread.h"
#include "sim/site_auth.h"

namespace orvanta::auth {
namespace {

using testing::AuthTest;

class SimAuthTest : public AuthTest {
 protected:
  sim::SimServerThread sim_;
};

TEST_F(SimAuthTest, AcceptsOnlyItsOneToken) {
  struct Case {
    const char* name;
    const char* configured;  // nullptr: the demo token
    QString sent;
    bool valid;
    const char* code;
  };
  const QString demo = QString::fromLatin1(sim::DEMO_DESKTOP_TOKEN);
  const Case cases[] = {
      {"demo token", nullptr, demo, true, "OK"},
      {"demo token with blanks", nullptr, " " + demo + " ", true, "OK"},
      {"another token", nullptr, "ORVANTA-guess", false, "INVALID"},
      {"configured token", "ORVANTA-mine", "ORVANTA-mine", true, "OK"},
      {"demo token once another is configured", "ORVANTA-mine", demo, false, "INVALID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* configured = c.configured;
    // Replacing the whole options object drops a token configured by the case before. With a null
    // pointer the key stays absent, which is how the demo token comes to apply.
    sim_.run([configured](sim::SimServer& s) {
      s.state()["options"] = Json::object();
      if (configured) s.state()["options"][sim::OPTION_DESKTOP_TOKEN] = configured;
    });
    const VerifyResult r = verify_token(sim_.base_url(), c.sent, 5, std::nullopt);
    EXPECT_EQ(r.valid, c.valid);
    // ok speaks of the exchange and valid of the token: a refused token still gives ok true, with
    // INVALID as its code.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.reason_code, c.code);
    EXPECT_FALSE(r.server_time.isEmpty());
  }
}

// Replies that are nested too deep or too long, or that send the check to
// another server: the process lives, the token is never valid, and the
// token stays with the site it was meant for.
TEST_F(SimAuthTest, HostileRepliesNeverPassAndTheTokenStaysHome) {
  sim::SimServerThread other;  // the same address on another port: another origin
  const QString demo = QString::fromLatin1(sim::DEMO_DESKTOP_TOKEN);
  struct Case {
    QString attack;
    const char* code;
    const char* detail;  // in the reason
  };
  // The huge reply's 4200000 lies 5696 above the 4194304 named in the expected reason, so that
  // case ends as a transport failure, while the deep one still ends as a plain refusal.
  const Case cases[] = {
      {"deep", "INVALID", ""},  // an unreadable reply reads as an empty object
      {"huge:4200000", "NETWORK_ERROR", "reply body over 4194304 bytes"},
      {"redirect:" + other.base_url(), "NETWORK_ERROR", "redirect to another origin not followed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attack.toStdString());
    // Emptied before each attack so that the check for no requests below speaks of this case
    // alone.
    other.clear_requests();
    sim_.run([&c](sim::SimServer& s) { s.state()["attacks"] = Json{{"verify", c.attack.toStdString()}}; });
    const VerifyResult r = verify_token(sim_.base_url(), demo, 5, std::nullopt);
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.reason_code, c.code);
    EXPECT_TRUE(r.reason.contains(QString::fromLatin1(c.detail))) << r.reason.toStdString();
    EXPECT_FALSE(r.reason.contains(demo));
    EXPECT_TRUE(other.requests().empty());
    EXPECT_TRUE(_should_try_next_candidate(r.reason_code) || r.reason_code == QLatin1String("INVALID"));
  }
  // With the attacks gone, the same server and token must pass; this ties the failures above to
  // the attacks and not to a broken setup.
  sim_.run([](sim::SimServer& s) { s.state()["attacks"] = Json::object(); });
  EXPECT_TRUE(verify_token(sim_.base_url(), demo, 5, std::nullopt).valid);
}

TEST_F(SimAuthTest, OtherMethodsAreNotAllowed) {
  HttpRequest get;
  get.url = sim_.url("/api/desktop/auth/verify");
  get.timeout_s = 5;
  EXPECT_EQ(http_request(get).status, 405);
}

TEST(SimAuthProgram, PrintsTheTokenItAccepts) {
#ifdef ORVANTA_SIM_BINARY
  const QString exe = QStringLiteral(ORVANTA_SIM_BINARY);
#else
  const QString exe = QDir(QCoreApplication::applicationDirPath()).filePath("../../sim/orvanta-sim");
#endif
  ASSERT_TRUE(QFileInfo::exists(exe)) << exe.toStdString();
  struct Case {
    QStringList args;
    QString token;
  };
  // Port 0 lets the system choose a free port, so the address has to be read from the program's
  // first line.
  const Case cases[] = {
      {{"--port", "0"}, QString::fromLatin1(sim::DEMO_DESKTOP_TOKEN)},
      {{"--port", "0", "--token", "ORVANTA-cli"}, "ORVANTA-cli"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token.toStdString());
    QProcess proc;
    proc.start(exe, c.args);
    ASSERT_TRUE(proc.waitForStarted(5000));
    // One read may end in the middle of a line, so output is gathered until two newlines are in. A
    // timeout or an early exit ends the loop too, and the size check below then guards the
    // indexing.
    QByteArray out;
    while (out.count('\n') < 2 && proc.waitForReadyRead(10000)) out += proc.readAllStandardOutput();
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_GE(lines.size(), 2) << out.toStdString();
    ASSERT_TRUE(lines[0].startsWith("orvanta-sim listening on http://127.0.0.1:")) << out.toStdString();
    EXPECT_EQ(lines[1], "orvanta-sim desktop token: " + c.token.toUtf8());
    const QString base = QString::fromUtf8(lines[0].mid(lines[0].indexOf("http://")));
    EXPECT_TRUE(verify_token(base, c.token, 5, std::nullopt).valid);
    // One extra character must turn the answer around, which shows that the program compares the
    // token.
    EXPECT_FALSE(verify_token(base, c.token + "x", 5, std::nullopt).valid);
    proc.terminate();
    proc.waitForFinished(5000);
  }
}

}  // namespace
}  // namespace orvanta::auth
