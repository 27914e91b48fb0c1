#pragma once

// Shared pieces of the data-server and catalog tests: app state in memory, a
// fresh HOME, the fixed test sealer, and the site base pointed at a loopback
// server of the test's own.

#include <QHash>
#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

#include "core/state_store.h"
#include "support/temp_home.h"

namespace orvanta::servers_testing {

class MemoryState : public StateStore {
 public:
  QString get_state(const QString& key, const QString& default_value = QString()) override;
  void set_state(const QString& key, const QString& value) override;

  QHash<QString, QString> values;
  std::atomic<int> calls{0};  // reads and writes, failed ones included
  bool fail_reads = false;
  bool fail_writes = false;
};

class ServersTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes base the site base (through the override the program reads).
  void use_site(const QString& base);

  test::TempHome home_;
  std::optional<test::ScopedEnv> override_;
  MemoryState state_;
};

// Runs the event loop until pred holds; false at the deadline.
bool wait_until(const std::function<bool()>& pred, int timeout_ms = 5000);

}  // namespace orvanta::servers_testing
