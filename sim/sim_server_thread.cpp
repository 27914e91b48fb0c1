#include "sim/sim_server_thread.h"

#include <QMetaObject>
#include <QThread>

#include <stdexcept>

namespace orvanta::sim {

SimServerThread::SimServerThread(Setup setup, quint16 port) : thread_(std::make_unique<QThread>()) {
  thread_->setObjectName(QStringLiteral("orvanta-sim"));
  context_ = new QObject;
  context_->moveToThread(thread_.get());
  thread_->start();
  bool listening = false;
  QMetaObject::invokeMethod(
      context_,
      [&] {
        server_ = new SimServer;
        if (setup) setup(*server_);
        listening = server_->listen(port);
        port_ = server_->port();
      },
      Qt::BlockingQueuedConnection);
  if (!listening) {
    shutdown();
    throw std::runtime_error("SimServerThread: cannot listen on 127.0.0.1");
  }
}

SimServerThread::~SimServerThread() { shutdown(); }

void SimServerThread::shutdown() {
  if (!thread_) return;
  QMetaObject::invokeMethod(
      context_,
      [this] {
        delete server_;
        server_ = nullptr;
        delete context_;
        context_ = nullptr;
      },
      Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  thread_.reset();
}

QString SimServerThread::base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

QString SimServerThread::ws_base_url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(port_); }

void SimServerThread::run(const std::function<void(SimServer&)>& fn) {
  QMetaObject::invokeMethod(context_, [&] { fn(*server_); }, Qt::BlockingQueuedConnection);
}

std::vector<SimRequest> SimServerThread::requests() {
  std::vector<SimRequest> out;
  run([&](SimServer& s) { out.assign(s.requests().begin(), s.requests().end()); });
  return out;
}

std::vector<QString> SimServerThread::request_paths() {
  std::vector<QString> out;
  for (const auto& r : requests()) out.push_back(r.path);
  return out;
}

void SimServerThread::clear_requests() {
  run([](SimServer& s) { s.clear_requests(); });
}

}  // namespace orvanta::sim
