#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for unit tests. It listens on a port
// chosen by the system and answers on threads of its own, so a test may call
// the blocking HTTP client from its main thread.
//
//   orvanta::test::HttpStub stub;
//   stub.enqueue("/updates/latest.json", {404});        // answered once
//   stub.set_route("/", {200, {}, "hello"});             // answered every time
//   stub.set_handler([](const StubRequest& r) { ... });  // answers everything
//   http_request({.url = stub.url("/")});
//   EXPECT_EQ(stub.request_count(), 1u);
//
// What answers a request, first match wins: the handler; the queue of the
// request's path (without the query); the fixed route of that path; the
// default response (404 unless set_default changed it). Every request is
// recorded with its headers and body, also those that get no answer.

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/http_client.h"

namespace orvanta::test {

struct StubRequest {
  QByteArray method;
  QByteArray target;  // as sent: path and query
  QByteArray path;    // target without the query
  QByteArray query;   // after "?", empty when none
  HttpHeaders headers;
  QByteArray body;

  QByteArray header(const QByteArray& name) const;  // case-insensitive, first match
  bool has_header(const QByteArray& name) const;
};

struct StubResponse {
  int status = 200;
  HttpHeaders headers;
  QByteArray body;
  QByteArray reason;   // empty: the usual phrase of the status
  bool hang = false;   // send nothing and keep the connection open until the client leaves
  bool drop = false;   // close the connection without an answer
  bool close_delimited = false;  // no Content-Length: the body ends where the connection closes

  StubResponse() = default;
  StubResponse(int s, HttpHeaders h = {}, QByteArray b = {}) : status(s), headers(std::move(h)), body(std::move(b)) {}
  static StubResponse json(int status, const QByteArray& body);
  static StubResponse redirect(int status, const QByteArray& location);
};

class HttpStub {
 public:
  using Handler = std::function<StubResponse(const StubRequest&)>;

  HttpStub();  // listening when it returns; throws std::runtime_error when it cannot
  ~HttpStub();
  HttpStub(const HttpStub&) = delete;
  HttpStub& operator=(const HttpStub&) = delete;

  quint16 port() const { return port_; }
  QString base_url() const;                 // "http://127.0.0.1:PORT"
  QString url(const QString& path) const;   // base_url() + path

  void set_handler(Handler handler);
  void enqueue(const QByteArray& path, StubResponse response);
  void set_route(const QByteArray& path, StubResponse response);
  void set_default(StubResponse response);

  std::vector<StubRequest> requests() const;
  size_t request_count() const;
  std::vector<QByteArray> request_paths() const;
  void clear_requests();
  // Waits until at least n requests arrived; false at the deadline.
  bool wait_for_requests(size_t n, int timeout_ms = 5000) const;

  // Stops listening and ends every open connection; the destructor calls it.
  void stop();

 private:
  void accept_loop();
  void serve(int fd);
  StubResponse answer_for(const StubRequest& request);

  int listen_fd_ = -1;
  int wake_fds_[2] = {-1, -1};  // a pipe: written once to wake every poll at stop
  quint16 port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::vector<StubRequest> requests_;
  Handler handler_;
  std::map<QByteArray, std::deque<StubResponse>> queued_;
  std::map<QByteArray, StubResponse> routes_;
  StubResponse default_{404};
};

}  // namespace orvanta::test
