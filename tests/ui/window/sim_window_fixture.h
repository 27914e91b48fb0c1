#pragma once

#include <memory>

#include <QString>

#include "sim/sim_server_thread.h"
#include "support/fake_prompt.h"
#include "support/temp_home.h"

namespace orvanta::test {

// What a whole window against the local simulator needs: a temporary home,
// a fixed-key sealer, the simulator as the site, and data-server managers
// that ping it in 3 ms and loop every 0.2 s. Everything is undone when it
// goes, however the test ends.
class SimWindowEnv {
 public:
  SimWindowEnv();
  ~SimWindowEnv();
  SimWindowEnv(const SimWindowEnv&) = delete;
  SimWindowEnv& operator=(const SimWindowEnv&) = delete;

  // The store file of the temporary home.
  QString store_path() const;

  TempHome home;
  FakePrompt prompt;
  sim::SimServerThread sim;

 private:
  std::unique_ptr<ScopedEnv> site_;
};

}  // namespace orvanta::test
