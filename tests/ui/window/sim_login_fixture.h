#pragma once

#include <QString>

#include "sim/sim_server_thread.h"

namespace orvanta::test {

// A trading session on the first remote account of a running simulator's
// trading proxy; `error` is empty when the login worked.
struct SimLogin {
  int port = 0;
  QString session;
  QString error;
};
SimLogin sim_remote_login(sim::SimServerThread& sim);

}  // namespace orvanta::test
