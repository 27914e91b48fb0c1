// The trading proxy client's own cost per call: a loopback peer answers at
// once and reports how long it held each request; the figure is the client's
// whole call time minus that. The proof case holds every reply 1 ms after the
// peer stopped its own clock, which the figure must show.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "trading/proxy/proxy_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs its own thread that takes one connection at a time, reads one newline-terminated request,
// sends the same canned reply and closes. A caller that makes one call at a time can pair each
// call with last_peer_us().
class LoopbackPeer {
 public:
  // The added newline ends the reply line, so the text passed in carries none of its own.
  LoopbackPeer(std::string reply, int hidden_delay_us) : _reply(std::move(reply) + "\n"), _hidden_us(hidden_delay_us) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one, for port()
    // to hand out.
    addr.sin_port = 0;
    ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(_fd, 64);
    socklen_t len = sizeof addr;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    // Started only after listen, so a client that connects before the thread reaches accept waits
    // in the backlog instead of being refused.
    _thread = std::thread([this] { serve(); });
  }
  ~LoopbackPeer() {
    // Set before the shutdown, which on Linux wakes a blocked accept with an error; serve() then
    // returns and the join can finish. A connection already being served is completed first.
    _stop = true;
    ::shutdown(_fd, SHUT_RDWR);
    ::close(_fd);
    _thread.join();
  }
  int port() const { return _port; }
  double last_peer_us() const { return _last_peer_us.load(); }

 private:
  void serve() {
    while (!_stop) {
      const int c = ::accept(_fd, nullptr, nullptr);
      if (c < 0) return;
      const auto start = Clock::now();
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      char buf[4096];
      std::string got;
      // TCP may deliver a request in pieces, so reads are gathered until the newline arrives or
      // the connection ends.
      while (got.find('\n') == std::string::npos) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
      // Stored before the reply is written, so a client that has its reply reads the time of its
      // own request. The sleep below falls outside this time and therefore shows up in the
      // client's figure.
      _last_peer_us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      if (_hidden_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(_hidden_us));
      ::write(c, _reply.data(), _reply.size());
      ::close(c);
    }
  }

  std::string _reply;
  int _hidden_us;
  int _fd = -1;
  int _port = 0;
  std::atomic<bool> _stop{false};
  // Written by the peer's thread and read by the benchmark's, hence atomic.
  std::atomic<double> _last_peer_us{0};
  std::thread _thread;
};

std::string positions_reply() {
  std::string rows;
  // Ten rows with tickets 1000 to 1009, a comma before each but the first.
  for (int i = 0; i < 10; ++i) {
    if (i) rows += ", ";
    rows += R"({"ticket": )" + std::to_string(1000 + i) +
            R"(, "symbol": "EURUSD", "type": 0, "volume": 0.1, "price_open": 1.08, "price_current": 1.081, )"
            R"("sl": 1.07, "tp": 1.09, "swap": 0.0, "profit": 10.0, "time": 1700000000, "magic": 2026})";
  }
  return R"({"ok": true, "data": {"positions": [)" + rows + "]}}";
}

const std::string ORDER_REPLY = R"({"ok": true, "data": {"result": {"retcode": 10009, "order": 5, "position": 5}}})";

// Call takes the peer's port and returns a ProxyCallResult; one peer serves all iterations of a
// run.
template <class Call>
void run(benchmark::State& state, const std::string& reply, int hidden_us, Call call) {
  LoopbackPeer peer(reply, hidden_us);
  std::vector<double> overhead_us;
  for (auto _ : state) {
    const auto start = Clock::now();
    const orvanta::ProxyCallResult r = call(peer.port());
    const double total = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (!r.ok) state.SkipWithError(r.error.toStdString().c_str());
    overhead_us.push_back(total - peer.last_peer_us());
  }
  // Sorted so that percentiles are plain indexes: with 200 samples p50 is element 100 and p99
  // element 198.
  std::sort(overhead_us.begin(), overhead_us.end());
  if (!overhead_us.empty()) {
    state.counters["p50_us"] = overhead_us[overhead_us.size() / 2];
    state.counters["p99_us"] = overhead_us[std::min(overhead_us.size() - 1, overhead_us.size() * 99 / 100)];
  }
}

void BM_PositionsList10Rows(benchmark::State& state) {
  run(state, positions_reply(), static_cast<int>(state.range(0)), [](int port) {
    return orvanta::_proxy_positions_list_blocking_static("127.0.0.1", port, "S");
  });
}
BENCHMARK(BM_PositionsList10Rows)->Arg(0)->ArgName("hidden_delay_us");
// The proof case: 1000 us of hidden delay should raise p50_us by at least that much over the
// Arg(0) run.
BENCHMARK(BM_PositionsList10Rows)->Arg(1000)->ArgName("hidden_delay_us")->Iterations(200);

void BM_OrderCreate(benchmark::State& state) {
  run(state, ORDER_REPLY, 0, [](int port) {
    return orvanta::_proxy_order_create_blocking_static("127.0.0.1", port, "S", "EURUSD", "buy", 0.1);
  });
}
BENCHMARK(BM_OrderCreate);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
