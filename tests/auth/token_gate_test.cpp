/*
 * Tests the startup gate, which lets the program go on when the stored token passes the check and
 * otherwise opens the token dialog. Each test hands run_token_gate a callback that gets the
 * dialog, acts as the user and returns the dialog's result; the gate turns this into pass or fail.
 * Two HTTP stubs serve as the candidates, so request counts and diagnosis records show which site
 * was asked and when.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "auth/auth_fixture.h"
#include "auth/token_dialog.h"
#include "auth/token_gate.h"
#include "core/general_settings.h"

namespace orvanta::auth {
namespace {

using testing::AuthTest;
using testing::invalid_reply;
using testing::valid_reply;

const QByteArray kPath = "/api/desktop/auth/verify";

class GateTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    use_candidates(first_, second_);
  }

  // Types the token, confirms, and waits for the dialog to end.
  static int enter_token(TokenDialog& d, const QString& token) {
    QSignalSpy finished(&d, &QDialog::finished);
    d.token_edit()->setText(token);
    d.confirm_button()->click();
    // The spy is looked at before waiting because wait() misses a signal that has already fired.
    // The -1 for a timeout is neither Accepted nor Rejected, so it cannot pass for a real ending.
    if (finished.isEmpty() && !finished.wait(10000)) return -1;
    return d.result();
  }

  test::HttpStub first_;
  test::HttpStub second_;
};

TEST_F(GateTest, NoStoredTokenOpensTheDialogWithoutARequest) {
  struct Case {
    const char* name;
    std::function<void(TokenDialog&)> leave;
  };
  const Case cases[] = {
      {"Exit button", [](TokenDialog& d) { d.cancel_button()->click(); }},
      {"Escape", [](TokenDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close button", [](TokenDialog& d) { d.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int shown = 0;
    const bool passed = run_token_gate(store_, [&](TokenDialog& d) {
      ++shown;
      EXPECT_EQ(d.context(), "startup");
      EXPECT_EQ(d.confirm_button()->text(), "Verify && Start");  // shown as "Verify & Start"
      EXPECT_FALSE(d.eye_button());
      // With nothing stored there is nothing to check, so the dialog must come up before any site
      // has been asked.
      EXPECT_EQ(first_.request_count() + second_.request_count(), 0u);
      d.show();
      c.leave(d);
      return d.result();
    });
    EXPECT_FALSE(passed);
    EXPECT_EQ(shown, 1);
  }
  EXPECT_EQ(first_.request_count() + second_.request_count(), 0u);
  EXPECT_TRUE(diagnosis_lines().isEmpty());
}

TEST_F(GateTest, StoredTokenIsCheckedAgainstTheStoredRegion) {
  struct Case {
    const char* name;
    const char* region;
    test::StubResponse reply;
    bool dialog_shown;
    QString want_base;
  };
  // One stub answers for both regions under two host names, so the recorded base URL tells which
  // region's candidate was used.
  const QString out_base = QStringLiteral("http://localhost:%1").arg(first_.port());
  const Case cases[] = {
      {"valid passes without the dialog", "ir", valid_reply(), false, first_.base_url()},
      {"refused opens the dialog", "ir", invalid_reply(), true, first_.base_url()},
      {"other region's site", "out", valid_reply(), false, out_base},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    first_.clear_requests();
    first_.set_route(kPath, c.reply);
    store_.values.clear();
    set_desktop_token(store_, " ORVANTA-stored ");
    set_auth_region(store_, c.region);
    // The diagnosis file grows over the cases, so each one counts from where the last one stopped.
    const qsizetype lines_before = diagnosis_lines().size();

    bool shown = false;
    const bool passed = run_token_gate(store_, [&](TokenDialog& d) {
      shown = true;
      // The dialog comes after the check and offers the stored token again.
      EXPECT_EQ(first_.request_count(), 1u);
      EXPECT_EQ(d.token_edit()->text(), "ORVANTA-stored");
      d.reject();
      return d.result();
    });
    EXPECT_EQ(passed, !c.dialog_shown);
    EXPECT_EQ(shown, c.dialog_shown);
    ASSERT_EQ(first_.request_count(), 1u);
    EXPECT_EQ(first_.requests().front().header("X-Desktop-Token"), "ORVANTA-stored");
    const auto recs = diagnosis_records();
    ASSERT_EQ(recs.size(), static_cast<size_t>(lines_before + 1));
    EXPECT_EQ(recs.back()["region"], c.region);
    EXPECT_EQ(recs.back()["base_url"], c.want_base.toStdString());
  }
}

TEST_F(GateTest, UnreachableSiteOpensTheDialog) {
  // 502 and 404 both move on to the next candidate. When the last one fails too, the gate opens
  // the dialog just as it does for a refused token.
  first_.set_route(kPath, test::StubResponse(502));
  second_.set_route(kPath, test::StubResponse(404));
  set_desktop_token(store_, "ORVANTA-stored");
  bool shown = false;
  EXPECT_FALSE(run_token_gate(store_, [&](TokenDialog& d) {
    shown = true;
    d.reject();
    return d.result();
  }));
  EXPECT_TRUE(shown);
  EXPECT_EQ(second_.request_count(), 1u);
}

TEST_F(GateTest, AcceptingAValidTokenPasses) {
  set_desktop_token(store_, "ORVANTA-old");
  // The answer depends on the token sent: the stored one is refused, which brings up the dialog,
  // and the one typed there passes on the same site.
  first_.set_handler([](const test::StubRequest& r) {
    return r.header("X-Desktop-Token") == "ORVANTA-new" ? valid_reply() : invalid_reply();
  });
  const bool passed = run_token_gate(store_, [](TokenDialog& d) {
    d.region_out_button()->setChecked(true);
    return enter_token(d, "ORVANTA-new");
  });
  EXPECT_TRUE(passed);
  EXPECT_EQ(get_desktop_token(store_), "ORVANTA-new");
  EXPECT_EQ(get_auth_region(store_), "out");
  // The answering base is now the site base.
  EXPECT_EQ(config::get_site_base_url(), QStringLiteral("http://localhost:%1").arg(first_.port()));
}

TEST_F(GateTest, AnInvalidEntryKeepsTheDialogOpen) {
  first_.set_route(kPath, invalid_reply());
  int ends = 0;
  const bool passed = run_token_gate(store_, [&](TokenDialog& d) {
    QSignalSpy finished(&d, &QDialog::finished);
    d.token_edit()->setText("ORVANTA-bad");
    d.confirm_button()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.is_busy(); }, 10000));
    // Counted before the cancel click, since that click ends the dialog and fires the signal
    // itself.
    ends = finished.count();
    EXPECT_TRUE(d.status_label()->text().startsWith("Invalid token. (INVALID)"));
    d.cancel_button()->click();
    return d.result();
  });
  EXPECT_FALSE(passed);
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(get_desktop_token(store_).isEmpty());
}

TEST_F(GateTest, LeavingDuringACheckLetsItFinishFirst) {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  first_.set_handler([&](const test::StubRequest&) {
    std::unique_lock<std::mutex> lock(mutex);
    // Testing the flag under the lock means that an opening which comes before the wait is not
    // lost.
    cv.wait(lock, [&] { return open; });
    return valid_reply();
  });
  QPointer<VerifyThread> worker;
  const bool passed = run_token_gate(store_, [&](TokenDialog& d) {
    d.token_edit()->setText("ORVANTA-late");
    d.confirm_button()->click();
    EXPECT_TRUE(first_.wait_for_requests(1));
    worker = d.current_worker();
    QTest::keyClick(&d, Qt::Key_Escape);
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The reply has to be let go inside the callback: after it returns, the gate waits for the
      // running check and would sit there with the answer still held back.
      open = true;
    }
    cv.notify_all();
    return d.result();
  });
  EXPECT_FALSE(passed);
  // The gate returned only after the check ended; its valid answer stored nothing.
  EXPECT_TRUE(worker.isNull() || worker->isFinished());
  EXPECT_TRUE(get_desktop_token(store_).isEmpty());
  // A finished thread object is deleted from the event loop, so the loop must spin before the
  // pointer turns null.
  EXPECT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 10000));
}

}  // namespace
}  // namespace orvanta::auth
