/*
 * Drives the token dialog through its real widgets while a local HTTP stub plays the auth server.
 * A submit starts a check on a VerifyThread, and its result comes back through the event loop, so
 * tests must spin that loop before they look at the status text, the result or the store. Tests
 * that need the state in mid-check hold the stub's answer with a Hold and release it later. The
 * dialog may go away before its check does, and several tests follow the worker until it has freed
 * itself.
 */
#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>


#include "auth/auth_fixture.h"
#include "auth/token_dialog.h"
#include "core/general_settings.h"
#include "core/secret_sealer.h"

namespace orvanta::auth {
namespace {

using testing::AuthTest;
using testing::Hold;
using testing::invalid_reply;
using testing::valid_reply;
using testing::verify_reply;

const QByteArray kPath = "/api/desktop/auth/verify";

// Fixture that points both regions at one stub through the base override. An override is the sole
// candidate, so a failure reply is shown as it is and no second site gets asked.
class DialogTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    // Both regions' first candidate is the stub.
    env_.emplace(config::SITE_BASE_OVERRIDE_ENV, stub_.base_url().toUtf8());
  }
  void TearDown() override {
    // A handler may still be waiting when a test ends early. It has to be let go first, because
    // hold_ is declared after stub_ and is therefore destroyed before it.
    hold_.release();
    env_.reset();
    AuthTest::TearDown();
  }

  // Waits until the check that runs now has been handled by the dialog.
  static bool settle(TokenDialog& d) {
    // The wait spins the event loop, without which the worker's result would never reach the
    // dialog.
    const bool ok = QTest::qWaitFor([&] { return !d.verification_running() && !d.is_busy(); }, 10000);
    QCoreApplication::sendPostedEvents();
    return ok;
  }
  // Lets a check the dialog let go of finish, and frees its thread.
  static void drain(TokenDialog& d) {
    // A QPointer turns null when its object is deleted, so this waits for the thread object to be
    // gone and not just for its run to end. Without a worker it returns at once.
    QPointer<VerifyThread> worker = d.current_worker();
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 10000));
  }
  // Goes through the field and the button as a user would; the typed text replaces whatever the
  // dialog filled in from the store.
  static void submit(TokenDialog& d, const QString& token) {
    d.token_edit()->setText(token);
    d.confirm_button()->click();
  }
  void expect_inputs_enabled(TokenDialog& d, bool enabled) {
    EXPECT_EQ(d.confirm_button()->isEnabled(), enabled);
    EXPECT_EQ(d.cancel_button()->isEnabled(), enabled);
    EXPECT_EQ(d.token_edit()->isEnabled(), enabled);
    EXPECT_EQ(d.region_ir_button()->isEnabled(), enabled);
    EXPECT_EQ(d.region_out_button()->isEnabled(), enabled);
    if (d.eye_button()) { EXPECT_EQ(d.eye_button()->isEnabled(), enabled); }
  }
  // Makes the stub keep its answer back until hold_ is released, which freezes a check in flight.
  // The response is captured by value because the handler runs long after this call has returned.
  void hold_answers(const test::StubResponse& response) {
    stub_.set_handler([this, response](const test::StubRequest&) {
      hold_.wait();
      return response;
    });
  }

  test::HttpStub stub_;
  std::optional<test::ScopedEnv> env_;
  Hold hold_;
};

TEST_F(DialogTest, LayoutPerContext) {
  struct Case {
    const char* context;
    bool allow_show_token;
    const char* cancel;
    const char* confirm;
  };
  // The context is compared without blanks or letter case, as " Settings " shows, and an empty one
  // behaves like "startup".
  const Case cases[] = {
      {"startup", false, "Exit", "Verify & Start"},
      {"", false, "Exit", "Verify & Start"},
      {" Settings ", true, "Cancel", "Save"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context);
    TokenDialog d(store_, nullptr, c.context, c.allow_show_token);
    EXPECT_EQ(d.windowTitle(), "Authentication");
    EXPECT_EQ(d.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(d.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(d.layout()->contentsMargins(), QMargins(18, 16, 18, 16));
    EXPECT_EQ(d.layout()->spacing(), 10);
    EXPECT_EQ(d.cancel_button()->text(), c.cancel);
    // What the button shows: a doubled ampersand is one plain "&".
    EXPECT_EQ(d.confirm_button()->text().replace("&&", "&"), c.confirm);
    // Qt turns a single ampersand in a button's text into a keyboard mnemonic. Taking the pair out
    // of "Verify && Start" must leave none behind.
    EXPECT_EQ(d.confirm_button()->text().remove("&&").count('&'), 0) << "no shortcut marker";
    EXPECT_TRUE(d.confirm_button()->isDefault());
    EXPECT_EQ(d.region_ir_button()->text(), "Iran (ir.example.test)");
    EXPECT_EQ(d.region_out_button()->text(), "Outside Iran (out.example.test)");
    // The store holds no region here, so the default one is preselected.
    EXPECT_TRUE(d.region_ir_button()->isChecked());
    EXPECT_EQ(d.token_edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.token_edit()->placeholderText(), QString::fromUtf8("ORVANTA-\u2026"));
    EXPECT_GE(d.token_edit()->minimumWidth(), 560);
    EXPECT_EQ(d.token_edit()->font().family(), "Consolas");
    EXPECT_EQ(d.token_edit()->font().pointSize(), 11);
    EXPECT_TRUE(d.status_label()->text().isEmpty());
    EXPECT_EQ(d.status_label()->styleSheet(), "color: #c62828;");
    EXPECT_EQ(d.eye_button() != nullptr, c.allow_show_token);
    if (d.eye_button()) {
      EXPECT_EQ(d.eye_button()->text(), QString::fromUtf8("\xF0\x9F\x91\x81"));
      EXPECT_EQ(d.eye_button()->toolTip(), "Show token");
      EXPECT_TRUE(d.eye_button()->isCheckable());
    }
    const auto labels = d.findChildren<QLabel*>();
    // These labels are found by their text among all of the dialog's labels, so their order and
    // nesting may change without breaking the test.
    QStringList texts;
    for (const QLabel* l : labels) texts << l->text();
    EXPECT_TRUE(texts.contains("Authentication Required"));
    EXPECT_TRUE(texts.contains("Verify against:"));
    EXPECT_TRUE(texts.contains("Enter your Orvanta token to continue.\n"
                               "You can get your token from the website at /desktop/token/.\n"
                               "Without a valid token, the app cannot start."));
  }
}

TEST_F(DialogTest, FillsFromTheStore) {
  set_desktop_token(store_, "  ORVANTA-stored  ");
  set_auth_region(store_, "out");
  {
    TokenDialog d(store_);
    EXPECT_EQ(d.token_edit()->text(), "ORVANTA-stored");
    EXPECT_TRUE(d.region_out_button()->isChecked());
  }
  // The store still holds a token and "out"; an empty field and the "ir" choice therefore prove
  // that the failed reads were met with defaults and that the constructor did not throw.
  store_.fail_reads = true;
  TokenDialog broken(store_);
  EXPECT_TRUE(broken.token_edit()->text().isEmpty());
  EXPECT_TRUE(broken.region_ir_button()->isChecked());
}

TEST_F(DialogTest, EmptySubmitAsksForTheToken) {
  TokenDialog d(store_);
  // Blanks count as no token: the dialog answers by itself, without a thread and without a
  // request.
  submit(d, "   ");
  EXPECT_EQ(d.status_label()->text(), "Please enter your token.");
  EXPECT_EQ(d.status_label()->styleSheet(), "color: #c62828;");
  EXPECT_FALSE(d.is_busy());
  EXPECT_FALSE(d.verification_running());
  EXPECT_EQ(stub_.request_count(), 0u);
}

TEST_F(DialogTest, InvalidTokenIsShownAndNotStored) {
  // An older token is stored first, so that a refused entry overwriting it would show.
  set_desktop_token(store_, "ORVANTA-old");
  stub_.set_route(kPath, invalid_reply());
  TokenDialog d(store_);
  QSignalSpy finished(&d, &QDialog::finished);
  submit(d, "ORVANTA-wrong");
  ASSERT_TRUE(settle(d));
  EXPECT_EQ(d.status_label()->text(), "Invalid token. (INVALID)\nToken is invalid.");
  EXPECT_EQ(d.status_label()->styleSheet(), "color: #c62828;");
  expect_inputs_enabled(d, true);
  EXPECT_FALSE(d.result_value());
  EXPECT_EQ(finished.count(), 0);
  EXPECT_EQ(get_desktop_token(store_), "ORVANTA-old");
  // Nothing in this test writes a region, so the absent key shows that a refused check saves
  // neither the token nor the region.
  EXPECT_FALSE(store_.values.contains(STATE_KEY_AUTH_REGION));
}

TEST_F(DialogTest, InputsAreDisabledWhileACheckRuns) {
  hold_answers(invalid_reply());
  TokenDialog d(store_, nullptr, "settings", true);
  d.show();
  submit(d, "ORVANTA-slow");
  // Once the request has reached the stub, the check is surely under way and cannot end before the
  // release, which makes the busy state stable enough to inspect.
  ASSERT_TRUE(stub_.wait_for_requests(1));
  EXPECT_TRUE(d.is_busy());
  expect_inputs_enabled(d, false);
  EXPECT_EQ(d.status_label()->text(), "Verifying token...");
  EXPECT_EQ(d.status_label()->styleSheet(), "color: #0b5394;");
  // A second submit while busy starts nothing.
  d._on_submit();
  QTest::keyClick(d.token_edit(), Qt::Key_Return);

  hold_.release();
  ASSERT_TRUE(settle(d));
  expect_inputs_enabled(d, true);
  EXPECT_EQ(d.status_label()->text(), "Invalid token. (INVALID)\nToken is invalid.");
  EXPECT_EQ(stub_.request_count(), 1u);
}

TEST_F(DialogTest, EnterInTheEntrySubmitsOnce) {
  stub_.set_route(kPath, invalid_reply());
  TokenDialog d(store_);
  d.show();
  d.token_edit()->setText("ORVANTA-enter");
  d.token_edit()->setFocus();
  // Return could submit twice, once through the field and once through the default button; the
  // stub must see a single request.
  QTest::keyClick(d.token_edit(), Qt::Key_Return);
  ASSERT_TRUE(settle(d));
  EXPECT_EQ(stub_.request_count(), 1u);
  EXPECT_EQ(stub_.requests().front().header("X-Desktop-Token"), "ORVANTA-enter");
}

TEST_F(DialogTest, FailureTextsTellTheServiceFromTheToken) {
  struct Case {
    const char* name;
    test::StubResponse reply;
    QString want;
  };
  // The first line reads "Invalid token." when ok is true and "Verification failed." when it is
  // false, followed by the code in brackets; the reason comes on the next line. LOCKED thus counts
  // as a failed verification because its reply carries ok false, while EXPIRED, with ok absent and
  // so true, counts as an invalid token.
  const Case cases[] = {
      {"site refuses", verify_reply(Json{{"valid", false}, {"reason_code", "EXPIRED"}, {"reason", "Expired."}}),
       "Invalid token. (EXPIRED)\nExpired."},
      {"blank reason", verify_reply(Json{{"valid", false}, {"reason", "  "}}), "Invalid token. (INVALID)\nToken is invalid."},
      {"ok false with a code of its own",
       verify_reply(Json{{"ok", false}, {"valid", false}, {"reason_code", "LOCKED"}, {"reason", "Locked."}}),
       "Verification failed. (LOCKED)\nLocked."},
      {"http failure", test::StubResponse(503, {}, "down"),
       "Verification failed. (HTTP_503)\nThe auth server responded with HTTP 503: Service Unavailable.\n"
       "The selected authentication server was reached, but it returned an unexpected response for token "
       "verification.\nServer response: down"},
      {"bad response", test::StubResponse::json(200, "[]"), "Verification failed. (BAD_RESPONSE)\nInvalid server response."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stub_.set_route(kPath, c.reply);
    TokenDialog d(store_);
    submit(d, "ORVANTA-x");
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(d.status_label()->text(), c.want);
    EXPECT_EQ(d.status_label()->styleSheet(), "color: #c62828;");
    EXPECT_FALSE(d.result_value());
  }
}

TEST_F(DialogTest, ValidTokenInStartupAcceptsAtOnceAndStores) {
  set_desktop_token(store_, "ORVANTA-old");
  stub_.set_route(kPath, valid_reply());
  TokenDialog d(store_);
  QSignalSpy accepted(&d, &QDialog::accepted);
  d.region_out_button()->setChecked(true);
  submit(d, "  ORVANTA-new ");
  // The answer arrives through the event loop, so the signal cannot have fired before this wait
  // begins.
  ASSERT_TRUE(accepted.wait(10000));
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_NE(d.status_label()->text(), "Saved. Orvanta will restart to apply authentication changes.");
  ASSERT_TRUE(d.result_value());
  EXPECT_EQ(d.result_value()->token, "ORVANTA-new");
  EXPECT_EQ(d.result_value()->region, "out");
  EXPECT_TRUE(d.result_value()->changed);
  EXPECT_EQ(get_desktop_token(store_), "ORVANTA-new");
  // The store keeps the token sealed; the plain text compared above comes from get_desktop_token,
  // which opens it again.
  EXPECT_TRUE(SecretSealer::is_sealed(store_.values.value(STATE_KEY_DESKTOP_TOKEN)));
  EXPECT_EQ(get_auth_region(store_), "out");
  EXPECT_EQ(stub_.requests().front().header("X-Desktop-Token"), "ORVANTA-new");
  // Lets the worker free itself while the dialog and the stub still exist.
  drain(d);
}

TEST_F(DialogTest, SettingsContextWaitsBeforeAcceptingAChange) {
  struct Case {
    const char* name;
    const char* stored_token;
    const char* stored_region;
    const char* typed;
    bool pick_out;
    bool changed;
  };
  // A new token or a new region alone counts as a change. The comparison uses the trimmed entry,
  // so " ORVANTA-same " with the stored region "out" changes nothing.
  const Case cases[] = {
      {"new token", "ORVANTA-old", "ir", "ORVANTA-new", false, true},
      {"region alone", "ORVANTA-same", "ir", "ORVANTA-same", true, true},
      {"nothing changed", "ORVANTA-same", "out", " ORVANTA-same ", true, false},
  };
  stub_.set_route(kPath, valid_reply());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before saved its own token and region, which would spoil the comparison with the
    // stored values.
    store_.values.clear();
    set_desktop_token(store_, c.stored_token);
    set_auth_region(store_, c.stored_region);
    TokenDialog d(store_, nullptr, "settings", true);
    QSignalSpy accepted(&d, &QDialog::accepted);
    if (c.pick_out) d.region_out_button()->setChecked(true);
    submit(d, c.typed);
    if (c.changed) {
      // A change is saved and the result set before the dialog accepts; in between it shows the
      // restart notice with its inputs locked.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !d.verification_running() && d.result_value().has_value(); }, 10000));
      EXPECT_EQ(accepted.count(), 0);
      EXPECT_EQ(d.status_label()->text(), "Saved. Orvanta will restart to apply authentication changes.");
      EXPECT_EQ(d.status_label()->styleSheet(), "color: #ef6c00; font-weight: bold;");
      expect_inputs_enabled(d, false);
      // Leaving now does not undo what is already saved.
      d.reject();
      EXPECT_EQ(accepted.count(), 0);
    }
    // wait() returns true just for a signal that arrives while it waits, so one that has already
    // been recorded must be counted first.
    ASSERT_TRUE(accepted.count() == 1 || accepted.wait(5000));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(d.result_value());
    EXPECT_EQ(d.result_value()->changed, c.changed);
    if (!c.changed) {
      EXPECT_NE(d.status_label()->text(), "Saved. Orvanta will restart to apply authentication changes.");
    }
    drain(d);
  }
}

// The tooltip names what the next click will do, so it changes together with the echo mode.
TEST_F(DialogTest, EyeButtonShowsAndHidesTheToken) {
  TokenDialog d(store_, nullptr, "settings", true);
  ASSERT_TRUE(d.eye_button());
  d.eye_button()->click();
  EXPECT_EQ(d.token_edit()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(d.eye_button()->toolTip(), "Hide token");
  d.eye_button()->click();
  EXPECT_EQ(d.token_edit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d.eye_button()->toolTip(), "Show token");
}

TEST_F(DialogTest, LeavingDuringACheckDropsItsResult) {
  struct Case {
    const char* name;
    bool escape;  // else the window's close button
  };
  for (const Case& c : {Case{"escape", true}, Case{"close button", false}}) {
    SCOPED_TRACE(c.name);
    // A Hold of its own for each pass, so the second reply is kept back like the first. The
    // handler refers to it, which is why the check is drained before the pass ends.
    Hold hold;
    stub_.set_handler([&hold](const test::StubRequest&) {
      hold.wait();
      return valid_reply();
    });
    store_.values.clear();
    TokenDialog d(store_);
    d.show();
    QSignalSpy rejected(&d, &QDialog::rejected);
    submit(d, "ORVANTA-late");
    ASSERT_TRUE(stub_.wait_for_requests(1));
    if (c.escape) {
      QTest::keyClick(&d, Qt::Key_Escape);
    } else {
      d.close();
    }
    EXPECT_EQ(rejected.count(), 1);
    // Leaving ends the dialog at once, but the check behind it goes on until the stub answers.
    EXPECT_TRUE(d.verification_running());

    hold.release();
    drain(d);
    // Gives a late result that is still queued its chance to arrive, so the checks below would
    // notice if it were taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.result_value());
    EXPECT_TRUE(get_desktop_token(store_).isEmpty());
    // Otherwise the next pass would find this pass's request and go on before its own had arrived.
    stub_.clear_requests();
  }
}

TEST_F(DialogTest, ACheckOutlivesItsDialog) {
  hold_answers(valid_reply());
  // Held by pointer so that the dialog can be destroyed while its check is still waiting for the
  // stub.
  auto d = std::make_unique<TokenDialog>(store_);
  submit(*d, "ORVANTA-orphan");
  ASSERT_TRUE(stub_.wait_for_requests(1));
  QPointer<VerifyThread> worker = d->current_worker();
  ASSERT_TRUE(worker);
  EXPECT_FALSE(d->findChild<VerifyThread*>());  // nobody's child: the dialog cannot take it along
  d.reset();
  ASSERT_TRUE(worker);
  EXPECT_TRUE(worker->isRunning());
  hold_.release();
  // It finishes and frees itself; its result goes nowhere.
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 10000));
  // The diagnosis line shows that the check ran to its end even though no dialog was left to take
  // the result.
  EXPECT_EQ(diagnosis_lines().size(), 1);
  EXPECT_TRUE(get_desktop_token(store_).isEmpty());
}

}  // namespace
}  // namespace orvanta::auth
