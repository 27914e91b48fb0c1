#pragma once

#include <memory>

#include <QDockWidget>
#include <QString>
#include <gtest/gtest.h>

#include "storage/candle_store.h"
#include "support/fake_prompt.h"
#include "support/temp_home.h"
#include "ui/window/main_window.h"

namespace orvanta::test {

// A main window over a fresh store in a temporary home, with a fixed-key
// sealer and a prompt that never blocks. The window is destroyed before the
// store.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  MainWindow& window();  // built on first use, not shown
  MainWindow& shown_window(int width = 1400, int height = 850);
  void destroy_window();

  // Runs the posted zero-delay steps that were queued before this call.
  static void run_deferred_steps();

  TempHome home_;
  FakePrompt prompt_;
  std::unique_ptr<CandleStore> store_;
  std::unique_ptr<MainWindow> window_;
};

// A bottom dock as its builder makes it: created, stored in its field,
// configured for the bottom area.
QDockWidget* add_stand_in_pendings_dock(MainWindow& window);

}  // namespace orvanta::test
