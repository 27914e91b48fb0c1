#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "sim/sim_server.h"
#include "storage/candle_store.h"
#include "ui/window/main_window.h"
#include "ui/window/sim_window_fixture.h"

namespace orvanta::test {

// A window against the simulator with the simulator's token stored and the
// check timers stopped, so a test drives every check itself.
class NoticesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  MainWindow& w() { return *window_; }
  QString token() const;

  // Replaces the simulator's public-message knobs.
  void set_message_knobs(const Json& knobs);
  // The simulator's requests under a path.
  std::vector<sim::SimRequest> requests_to(const QString& path);
  // Starts a public-message fetch and waits until its results were handled.
  // False when no fetch started or it did not end in time.
  bool fetch_messages();
  // Shows the banner with one message, so a test can see it hidden again.
  void show_banner_with(const QString& text);
  bool banner_shown();
  // Runs the zero-delay steps queued before this call.
  static void run_next_turn();
  QString banner_text();
  Qt::TextFormat banner_format();

  SimWindowEnv env_;
  std::unique_ptr<CandleStore> store_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace orvanta::test
