#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

#include "auth/auth_actions.h"
#include "auth/auth_fixture.h"
#include "auth/token_dialog.h"
#include "core/general_settings.h"
#include "support/fake_prompt.h"

namespace orvanta::auth {
namespace {

using testing::AuthTest;
using testing::valid_reply;

const QByteArray kPath = "/api/desktop/auth/verify";

class ActionsTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    env_.emplace(config::SITE_BASE_OVERRIDE_ENV, stub_.base_url().toUtf8());
    stub_.set_route(kPath, valid_reply());
    set_desktop_token(store_, "ORVANTA-old");
    actions_.set_process_starter([this](const QString& program, const QStringList& arguments) {
      starts_.push_back({program, arguments});
      if (start_throws_) throw std::runtime_error("no such file");
      return start_result_;
    });
    actions_.set_quitter([this] { ++quits_; });
  }
  void TearDown() override {
    env_.reset();
    AuthTest::TearDown();
  }

  // A runner that submits the token and waits for the dialog to end.
  AuthActions::DialogRunner submitting(const QString& token, std::function<void(TokenDialog&)> check = {}) {
    return [token, check](TokenDialog& d) {
      if (check) check(d);
      QSignalSpy finished(&d, &QDialog::finished);
      d.token_edit()->setText(token);
      d.confirm_button()->click();
      if (finished.isEmpty() && !finished.wait(10000)) return -1;
      QPointer<VerifyThread> worker = d.current_worker();
      (void)QTest::qWaitFor([&] { return worker.isNull(); }, 10000);
      return d.result();
    };
  }

  test::HttpStub stub_;
  std::optional<test::ScopedEnv> env_;
  QWidget window_;
  AuthActions actions_{store_, &window_};
  std::vector<std::pair<QString, QStringList>> starts_;
  bool start_result_ = true;
  bool start_throws_ = false;
  int quits_ = 0;
  test::FakePrompt prompt_;
};

TEST_F(ActionsTest, ChangedTokenRestartsWithTheSameArguments) {
  actions_.set_dialog_runner(submitting("ORVANTA-new", [this](TokenDialog& d) {
    EXPECT_EQ(d.context(), "settings");
    EXPECT_TRUE(d.eye_button());
    EXPECT_EQ(d.parentWidget(), &window_);
    EXPECT_EQ(d.confirm_button()->text(), "Save");
  }));
  actions_._open_authentication();
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(starts_[0].first, QCoreApplication::applicationFilePath());
  EXPECT_EQ(starts_[0].second, QCoreApplication::arguments().mid(1));
  EXPECT_EQ(quits_, 1);
  EXPECT_EQ(prompt_.count(), 0u);
  EXPECT_EQ(get_desktop_token(store_), "ORVANTA-new");
}

TEST_F(ActionsTest, NoRestartWithoutAChange) {
  struct Case {
    const char* name;
    AuthActions::DialogRunner runner;
  };
  const Case cases[] = {
      {"same token verified again", submitting("ORVANTA-old")},
      {"cancelled", [](TokenDialog& d) {
         d.cancel_button()->click();
         return d.result();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    actions_.set_dialog_runner(c.runner);
    actions_._open_authentication();
    EXPECT_TRUE(starts_.empty());
    EXPECT_EQ(quits_, 0);
    EXPECT_EQ(prompt_.count(), 0u);
  }
}

TEST_F(ActionsTest, FailuresShowAWarningAndTheProgramGoesOn) {
  struct Case {
    const char* name;
    bool start_result;
    bool start_throws;
    bool runner_throws;
    const char* title;
    const char* text;
  };
  const Case cases[] = {
      {"start reports failure", false, false, false, "Restart",
       "Could not restart the app: startDetached() returned False"},
      {"start raises", true, true, false, "Restart", "Could not restart the app: no such file"},
      {"dialog raises", true, false, true, "Authentication", "Failed to open authentication: broken dialog"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_.values.clear();
    set_desktop_token(store_, "ORVANTA-old");
    start_result_ = c.start_result;
    start_throws_ = c.start_throws;
    if (c.runner_throws) {
      actions_.set_dialog_runner([](TokenDialog&) -> int { throw std::runtime_error("broken dialog"); });
    } else {
      actions_.set_dialog_runner(submitting("ORVANTA-new"));
    }
    const size_t before = prompt_.count();
    actions_._open_authentication();
    ASSERT_EQ(prompt_.count(), before + 1);
    EXPECT_EQ(prompt_.last().kind, PromptKind::Warning);
    EXPECT_EQ(prompt_.last().title, c.title);
    EXPECT_EQ(prompt_.last().text, c.text);
    EXPECT_EQ(quits_, 0);
  }
}

}  // namespace
}  // namespace orvanta::auth
