#pragma once

// A SimServer on a thread of its own, for tests in the same process: the
// test's thread may then block in the HTTP client while the server answers.
//
//   orvanta::sim::SimServerThread sim;            // all routes, listening
//   http_request({.url = sim.base_url() + "/"});
//   sim.run([](SimServer& s) { s.state()["x"] = 1; });   // on the server's thread
//   auto paths = sim.request_paths();

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "sim/sim_server.h"

class QThread;

namespace orvanta::sim {

class SimServerThread {
 public:
  using Setup = std::function<void(SimServer&)>;

  // Builds the server on its thread, runs setup there (default: every route
  // file), and listens on 127.0.0.1:port. Throws std::runtime_error when it
  // cannot listen.
  explicit SimServerThread(Setup setup = register_all_routes, quint16 port = 0);
  ~SimServerThread();
  SimServerThread(const SimServerThread&) = delete;
  SimServerThread& operator=(const SimServerThread&) = delete;

  quint16 port() const { return port_; }
  QString base_url() const;
  QString ws_base_url() const;
  QString url(const QString& path) const { return base_url() + path; }

  // Runs fn on the server's thread and waits for it.
  void run(const std::function<void(SimServer&)>& fn);
  std::vector<SimRequest> requests();
  std::vector<QString> request_paths();
  void clear_requests();

 private:
  void shutdown();

  std::unique_ptr<QThread> thread_;
  QObject* context_ = nullptr;  // lives on the thread
  SimServer* server_ = nullptr;
  quint16 port_ = 0;
};

}  // namespace orvanta::sim
