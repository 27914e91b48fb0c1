/*
 * Serves HTTP on a loopback port with one accepting thread and one worker thread per connection. A
 * worker parses a request out of its buffer, records it, wakes the waiters, then gets the response
 * from answer_for and sends it, looping while the connection is kept alive. mutex_ guards the
 * recorded requests, the configured answers, the worker list and the stop flag, and is not held
 * during network reads or writes. One byte in a pipe wakes the blocked polls, so stop() can join
 * the threads before it closes the shared descriptors.
 */
#include "support/http_stub.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace orvanta::test {

namespace {

QByteArray reason_for(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

// Waits until fd is readable or the stub stops; false on stop or error.
bool wait_readable(int fd, int wake_fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  for (;;) {
    const int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Checked first, so a stop wins over waiting data. The byte is never read from the pipe, which
    // keeps it readable for every thread, including one that polls later.
    if (fds[1].revents) return false;
    return true;
  }
}

bool send_all(int fd, const QByteArray& data) {
  qsizetype sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a client that has left into an error return; otherwise SIGPIPE could end
    // the test process. A send may take only part of the data, hence the offset.
    const ssize_t n = ::send(fd, data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += n;
  }
  return true;
}

}  // namespace

QByteArray StubRequest::header(const QByteArray& name) const {
  for (const auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  }
  return QByteArray();
}

// Tells an absent header from an empty one, for which header() returns an empty value alike.
bool StubRequest::has_header(const QByteArray& name) const {
  for (const auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

StubResponse StubResponse::json(int status, const QByteArray& body) {
  return StubResponse(status, {{"Content-Type", "application/json"}}, body);
}

StubResponse StubResponse::redirect(int status, const QByteArray& location) {
  return StubResponse(status, {{"Location", location}});
}

HttpStub::HttpStub() {
  if (::pipe(wake_fds_) != 0) throw std::runtime_error("HttpStub: pipe failed");
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("HttpStub: socket failed");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("HttpStub: bind/listen on 127.0.0.1 failed");
  }
  // Binding to port 0 let the kernel choose; this reads the chosen port back, in network byte
  // order.
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last because the thread uses the descriptors set above. Clients that connect before
  // its first accept wait in the listen backlog.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpStub::~HttpStub() { stop(); }

void HttpStub::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second call, such as the destructor's after an explicit stop(), ends here, so the
    // descriptors are not closed twice.
    if (stopping_) return;
    stopping_ = true;
  }
  const char c = 'x';
  [[maybe_unused]] ssize_t w = ::write(wake_fds_[1], &c, 1);
  // The acceptor is joined first: after that nothing adds to workers_.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  // Joined without the lock, since a worker may still need mutex_ to record its request or look up
  // an answer.
  for (auto& t : workers) t.join();
  ::close(listen_fd_);
  ::close(wake_fds_[0]);
  ::close(wake_fds_[1]);
  arrived_.notify_all();
}

QString HttpStub::base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

QString HttpStub::url(const QString& path) const { return base_url() + path; }

void HttpStub::set_handler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

void HttpStub::enqueue(const QByteArray& path, StubResponse response) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_[path].push_back(std::move(response));
}

void HttpStub::set_route(const QByteArray& path, StubResponse response) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(response);
}

void HttpStub::set_default(StubResponse response) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_ = std::move(response);
}

std::vector<StubRequest> HttpStub::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t HttpStub::request_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

std::vector<QByteArray> HttpStub::request_paths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<QByteArray> out;
  for (const auto& r : requests_) out.push_back(r.path);
  return out;
}

void HttpStub::clear_requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

bool HttpStub::wait_for_requests(size_t n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Stopping ends the wait too, so the count is tested again: a stop after 1 of 2 requests gives
  // false.
  return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return requests_.size() >= n || stopping_; }) &&
         requests_.size() >= n;
}

void HttpStub::accept_loop() {
  for (;;) {
    if (!wait_readable(listen_fd_, wake_fds_[0])) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    // The worker owns fd from here on; serve closes it on its way out.
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

StubResponse HttpStub::answer_for(const StubRequest& request) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (handler_) {
    // Copied so that it runs unlocked: the handler may call back into the stub, and a slow one
    // does not hold up other connections. It may therefore run on several threads at once.
    Handler h = handler_;
    lock.unlock();
    return h(request);
  }
  auto q = queued_.find(request.path);
  // A used-up queue keeps its map entry, so the empty check is what lets the path fall through to
  // its fixed route.
  if (q != queued_.end() && !q->second.empty()) {
    StubResponse r = std::move(q->second.front());
    q->second.pop_front();
    return r;
  }
  auto r = routes_.find(request.path);
  if (r != routes_.end()) return r->second;
  return default_;
}

// One connection: requests in turn (keep-alive) until the client closes,
// asks to close, or the stub stops.
void HttpStub::serve(int fd) {
  // Bytes received beyond the current request stay here and begin the next one.
  QByteArray buffer;
  char chunk[8192];
  auto read_more = [&]() -> bool {
    if (!wait_readable(fd, wake_fds_[0])) return false;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, n);
    return true;
  };

  for (;;) {
    qsizetype head_end;
    while ((head_end = buffer.indexOf("\r\n\r\n")) < 0) {
      if (!read_more()) {
        ::close(fd);
        return;
      }
    }
    StubRequest req;
    // Lines keep their "\r" after this split; trimmed() removes it below. value() gives an empty
    // array for a missing part, so a short request line leaves method or target empty.
    const QList<QByteArray> lines = buffer.left(head_end).split('\n');
    buffer.remove(0, head_end + 4);
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    req.method = start.value(0);
    req.target = start.value(1);
    const qsizetype qmark = req.target.indexOf('?');
    // "/a?x=1" gives path "/a" and query "x=1"; queues and routes are matched on the path alone.
    req.path = qmark < 0 ? req.target : req.target.left(qmark);
    req.query = qmark < 0 ? QByteArray() : req.target.mid(qmark + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      req.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    bool ok = true;
    if (req.header("Transfer-Encoding").toLower().contains("chunked")) {
      for (;;) {
        qsizetype eol;
        while ((eol = buffer.indexOf("\r\n")) < 0 && (ok = read_more())) {
        }
        if (!ok) break;
        // Chunk sizes are hexadecimal and may carry an extension: "1a;x=y" means 26 bytes.
        const qsizetype size = buffer.left(eol).split(';').value(0).trimmed().toLongLong(nullptr, 16);
        buffer.remove(0, eol + 2);
        // The 2 extra bytes are the line end after the chunk's data, removed with it so that the
        // next size line starts the buffer.
        while (buffer.size() < size + 2 && (ok = read_more())) {
        }
        if (!ok) break;
        req.body.append(buffer.left(size));
        buffer.remove(0, size + 2);
        if (size == 0) break;
      }
    } else {
      // A missing Content-Length parses as 0, so the body is empty and nothing more is awaited.
      const qsizetype length = req.header("Content-Length").trimmed().toLongLong();
      while (buffer.size() < length && (ok = read_more())) {
      }
      req.body = buffer.left(length);
      buffer.remove(0, std::min(length, buffer.size()));
    }
    const bool client_closes = req.header("Connection").toLower().contains("close");
    {
      // Recorded before an answer is chosen, so a handler already finds its own request in
      // requests(). A request whose body broke off is recorded too, with what was gathered, before
      // the connection ends.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(req);
    }
    arrived_.notify_all();
    if (!ok) break;

    const StubResponse resp = answer_for(req);
    if (resp.drop) break;
    if (resp.hang) {
      // Keep the connection until the client gives up or the stub stops.
      while (read_more()) {
      }
      break;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' +
                     (resp.reason.isEmpty() ? reason_for(resp.status) : resp.reason) + "\r\n";
    bool has_length = false;
    for (const auto& h : resp.headers) {
      if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0) has_length = true;
      out += h.first + ": " + h.second + "\r\n";
    }
    // HTTP gives these responses no body; on a kept connection the client would take such bytes
    // for the start of the next response.
    const bool no_body = req.method == "HEAD" || resp.status == 204 || resp.status == 304;
    const bool closes = client_closes || resp.close_delimited;
    // A Content-Length among the response's own headers is sent as given, so a test can announce a
    // length that differs from the body.
    if (!has_length && !no_body && !resp.close_delimited) {
      out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
    }
    if (closes) out += "Connection: close\r\n";
    out += "\r\n";
    if (!no_body) out += resp.body;
    if (!send_all(fd, out) || closes) break;
  }
  ::close(fd);
}

}  // namespace orvanta::test
