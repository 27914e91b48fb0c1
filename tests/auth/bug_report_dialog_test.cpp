#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>


#include "auth/auth_fixture.h"
#include "auth/bug_report_dialog.h"
#include "auth/bug_report_thread.h"
#include "core/general_settings.h"
#include "sim/sim_server.h"
#include "sim/sim_server_thread.h"
#include "support/fake_prompt.h"
#include "support/http_stub.h"

namespace orvanta::auth {
namespace {

using testing::AuthTest;
using testing::Hold;

const QString kToken = QStringLiteral("ORVANTA-DEMO-LOCAL-0001");

// A dialog whose site is the simulator, with the simulator's token stored.
class BugReportTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    use_site(sim_.base_url());
    set_desktop_token(store_, kToken);
  }
  void TearDown() override {
    site_.reset();
    config::reset_current_site_for_testing();
    AuthTest::TearDown();
  }

  void use_site(const QString& base) {
    site_.emplace(config::SITE_BASE_OVERRIDE_ENV, base.toUtf8());
    config::reset_current_site_for_testing();
  }
  void set_knobs(const Json& knobs) {
    sim_.run([&](sim::SimServer& s) { s.state()["bug_report"] = knobs; });
  }
  std::vector<sim::SimRequest> reports() {
    std::vector<sim::SimRequest> out;
    for (const auto& r : sim_.requests()) {
      if (r.path == QLatin1String("/api/public/bug-report/")) out.push_back(r);
    }
    return out;
  }
  // Sends and waits for the box that ends the send.
  bool send(BugReportDialog& d, const QString& title, const QString& text) {
    d.title_edit()->setText(title);
    d.text_edit()->setPlainText(text);
    const size_t before = prompt_.count();
    d.send_button()->click();
    return QTest::qWaitFor([&] { return prompt_.count() > before; }, 25000);
  }

  sim::SimServerThread sim_;
  std::optional<test::ScopedEnv> site_;
  test::FakePrompt prompt_;
};

TEST_F(BugReportTest, LayoutAndTexts) {
  BugReportDialog d(store_);
  EXPECT_EQ(d.windowTitle(), "Bug Report");
  EXPECT_EQ(d.windowModality(), Qt::WindowModal);
  EXPECT_EQ(d.size(), QSize(720, 560));
  EXPECT_EQ(d.minimumSize(), QSize(640, 480));
  EXPECT_EQ(d.title_edit()->placeholderText(), "Title");
  EXPECT_EQ(d.title_edit()->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(d.text_edit()->placeholderText(), "Details (max ~5000 chars recommended)");
  EXPECT_GE(d.text_edit()->minimumHeight(), 340);
  EXPECT_TRUE(d.send_button()->isDefault());
  EXPECT_EQ(d.cancel_button()->text(), "Cancel");
}

TEST_F(BugReportTest, ChecksRefuseBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    QString title;
    QString text;
    bool token;
    const char* warning;
  };
  const QString too_long = QString(5001, QLatin1Char('x'));
  const Case cases[] = {
      {"blank title", QStringLiteral("   "), QStringLiteral("details"), true, "Both title and text are required."},
      {"blank text", QStringLiteral("Title"), QStringLiteral(" \n "), true, "Both title and text are required."},
      {"5001 code points", QStringLiteral("Title"), too_long, true, "Text is too long (max 5000 characters)."},
      {"both empty before length", QString(), too_long, true, "Both title and text are required."},
      {"no token", QStringLiteral("Title"), QStringLiteral("details"), false,
       "Token is missing. Please restart the app and login again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_desktop_token(store_, c.token ? kToken : QString());
    BugReportDialog d(store_);
    ASSERT_TRUE(send(d, c.title, c.text));
    EXPECT_EQ(prompt_.last().kind, PromptKind::Warning);
    EXPECT_EQ(prompt_.last().title, "Bug Report");
    EXPECT_EQ(prompt_.last().text, c.warning);
    EXPECT_TRUE(d.send_button()->isEnabled());
    EXPECT_EQ(d.current_worker(), nullptr);
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(BugReportTest, SendsExactlyTheTwoTextsWithOnlyTheUserTokenHeader) {
  // 5000 code points, most of them outside the basic plane (two UTF-16 units each).
  QString text;
  for (int i = 0; i < 4999; ++i) text += QString::fromUtf8("\xF0\x9F\x98\x80");
  text += QLatin1Char('!');
  const QString title = QString::fromUtf8("  Chart \"freezes\" \xC3\xA9t\xC3\xA9 \\ ");
  set_knobs(Json{{"next_id", 42}});

  BugReportDialog d(store_);
  ASSERT_TRUE(send(d, title, QStringLiteral("\n") + text + QStringLiteral("  ")));
  EXPECT_EQ(prompt_.last().kind, PromptKind::Information);
  EXPECT_EQ(prompt_.last().text, "Bug report submitted. ID: 42");
  EXPECT_EQ(d.result(), QDialog::Accepted);

  const auto sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  const sim::SimRequest& r = sent.front();
  EXPECT_EQ(r.method, "POST");
  const QByteArray expected = QByteArray("{\"title\": \"Chart \\\"freezes\\\" ") + QByteArray("\xC3\xA9t\xC3\xA9 \\\\") +
                              "\", \"text\": \"" + text.toUtf8() + "\"}";
  EXPECT_EQ(r.body, expected);
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.header("User-Agent"), "Orvanta-NEXO-BugReport");
  EXPECT_EQ(r.header("X-User-Token"), kToken.toUtf8());
  for (const QByteArray& name : {QByteArray("Authorization"), QByteArray("X-Desktop-Token")}) {
    EXPECT_TRUE(r.header(name).isEmpty()) << name.constData();
  }
  EXPECT_FALSE(r.body.contains(kToken.toUtf8()));
}

TEST_F(BugReportTest, WhatEachReplyShows) {
  struct Case {
    const char* name;
    Json knobs;
    PromptKind kind;
    const char* text;
    bool closed;
  };
  const Case cases[] = {
      {"id", Json{{"next_id", 7}}, PromptKind::Information, "Bug report submitted. ID: 7", true},
      {"rejected without error", Json{{"reply", "rejected"}}, PromptKind::Warning, "Server rejected the request", false},
      {"rejected with empty error", Json{{"reply", "rejected"}, {"error", ""}}, PromptKind::Warning,
       "Server rejected the request", false},
      {"rejected with error", Json{{"reply", "rejected"}, {"error", "Too many reports"}}, PromptKind::Warning,
       "Too many reports", false},
      {"500", Json{{"reply", "500"}}, PromptKind::Warning, "HTTP Error 500: Internal Server Error", false},
      {"html page", Json{{"reply", "html"}}, PromptKind::Information, "Bug report submitted successfully.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_knobs(c.knobs);
    BugReportDialog d(store_);
    ASSERT_TRUE(send(d, QStringLiteral("Title"), QStringLiteral("Details")));
    EXPECT_EQ(prompt_.last().kind, c.kind);
    EXPECT_EQ(prompt_.last().title, "Bug Report");
    EXPECT_EQ(prompt_.last().text, c.text);
    EXPECT_EQ(d.result() == QDialog::Accepted, c.closed);
    if (!c.closed) {
      EXPECT_TRUE(d.send_button()->isEnabled());
      EXPECT_TRUE(d.cancel_button()->isEnabled());
      EXPECT_EQ(d.title_edit()->text(), "Title");
      EXPECT_EQ(d.text_edit()->toPlainText(), "Details");
    }
  }
}

TEST_F(BugReportTest, ReplyRulesWithoutTheNetwork) {
  struct Case {
    const char* name;
    int status;
    QByteArray body;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {"empty body", 200, "", true, "Bug report submitted successfully."},
      {"a list", 201, "[1, 2]", true, "Bug report submitted successfully."},
      {"id zero is not an id", 200, "{\"id\": 0}", true, "Bug report submitted successfully."},
      {"text id", 200, "{\"id\": \"BR-9\"}", true, "Bug report submitted. ID: BR-9"},
      {"ok true with id", 200, "{\"ok\": true, \"id\": 5}", true, "Bug report submitted. ID: 5"},
      {"ok false wins over id", 200, "{\"ok\": false, \"id\": 5}", false, "Server rejected the request"},
      {"ok zero is not false", 200, "{\"ok\": 0}", true, "Bug report submitted successfully."},
      {"404", 404, "{}", false, "HTTP Error 404: Not Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponse response;
    response.status = c.status;
    response.reason = c.status == 404 ? QStringLiteral("Not Found") : QStringLiteral("OK");
    response.body = c.body;
    const BugReportOutcome outcome = bug_report_outcome(response);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.message, c.message);
  }
  EXPECT_EQ(send_bug_report(QString(), kToken, {QStringLiteral("t"), QStringLiteral("x")}).message,
            "Auth server URL is not configured");
}

TEST_F(BugReportTest, NoReplyAtAllGivesTheTransportFailureAndTheTokenStaysOut) {
  test::HttpStub stub;
  stub.set_handler([](const test::StubRequest&) {
    test::StubResponse r;
    r.drop = true;
    return r;
  });
  use_site(stub.base_url());
  BugReportDialog d(store_);
  ASSERT_TRUE(send(d, QStringLiteral("Title"), QStringLiteral("Details")));
  EXPECT_EQ(prompt_.last().kind, PromptKind::Warning);
  EXPECT_FALSE(prompt_.last().text.isEmpty());
  EXPECT_FALSE(prompt_.last().text.contains(kToken));
  EXPECT_TRUE(d.send_button()->isEnabled());
}

TEST_F(BugReportTest, ASendLeftRunningFinishesOnItsOwnAndIsDropped) {
  Hold hold;
  test::HttpStub stub;
  stub.set_handler([&hold](const test::StubRequest&) {
    hold.wait();
    return test::StubResponse::json(200, "{\"id\": 3}");
  });
  use_site(stub.base_url());
  QPointer<BugReportThread> worker;
  {
    BugReportDialog d(store_);
    d.title_edit()->setText(QStringLiteral("Title"));
    d.text_edit()->setPlainText(QStringLiteral("Details"));
    d.send_button()->click();
    EXPECT_FALSE(d.send_button()->isEnabled());
    EXPECT_FALSE(d.cancel_button()->isEnabled());
    EXPECT_TRUE(d.title_edit()->isEnabled());  // the entries stay editable
    worker = d.current_worker();
    ASSERT_FALSE(worker.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stub.request_count() == 1u; }, 10000));
    d.reject();
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  hold.release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 10000));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(prompt_.count(), 0u);
}

}  // namespace
}  // namespace orvanta::auth
