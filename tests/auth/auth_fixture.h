#pragma once

// Shared pieces of the auth tests: app state in memory, a fresh HOME, the
// fixed test sealer, and site settings whose candidates are loopback stubs.

#include <QHash>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/app_config.h"
#include "core/json_text.h"
#include "core/state_store.h"
#include "support/http_stub.h"
#include "support/temp_home.h"

namespace orvanta::auth::testing {

// Holds the stub's answers until the test lets them go.
class Hold {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class MemoryState : public StateStore {
 public:
  QString get_state(const QString& key, const QString& default_value) override;
  void set_state(const QString& key, const QString& value) override;

  QHash<QString, QString> values;
  bool fail_reads = false;
  bool fail_writes = false;
};

// Every test gets: HOME in a temporary folder, no site-base override, the
// fixed-key sealer, and site settings of the build restored afterwards.
class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "ir" tries `first` then the emergency address `second`; "out" tries the
  // host "localhost" on `first`'s port, then `second`.
  void use_candidates(const test::HttpStub& first, const test::HttpStub& second);
  // Region site hosts that are never contacted (for labels and rules).
  void use_unreachable_sites();

  // The diagnosis lines written so far, raw and parsed.
  QStringList diagnosis_lines() const;
  std::vector<Json> diagnosis_records() const;
  QString diagnosis_file() const;

  test::TempHome home_;
  std::optional<test::ScopedEnv> override_;
  MemoryState store_;
};

// A JSON reply of the verify endpoint.
test::StubResponse verify_reply(const Json& body, int status = 200);
test::StubResponse valid_reply();
test::StubResponse invalid_reply();

}  // namespace orvanta::auth::testing
