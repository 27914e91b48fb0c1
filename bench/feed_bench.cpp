// Data-proxy feed speed.
//
// Normalise: history_batch frames of 2,000 bars as the simulated data server
// writes them, parsed and normalised into BarRecords (what a history thread
// does for every page), beside parsing the same frames alone, in one run.
// Reported as bars per second.
//
// Live storm: 8 pairs, each sending 20 live_tick frames per second for 10 s
// from a socket-like thread into the feed, all charts ready, while the main
// thread runs the event loop that drains the live-tail mailbox. Reported: the
// time of each mailbox pass, taken around the delivery of the queued call
// that runs it (p50, p99, max; target p99 under 1 ms), passes, tails emitted
// and ticks coalesced. The second case is the proof: every tail's receiver
// busy-waits 2 ms, so no pass may read under 2 ms.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "feeds/dp_chart_feed.h"
#include "feeds/dp_stream_protocol.h"
#include "sim/data_server_ws.h"

namespace {

using orvanta::BarList;
using orvanta::DpChartFeed;
using orvanta::Json;
using orvanta::sim::SimPriceHistory;

constexpr int PAGE_BARS = 2000;
constexpr int PAGES = 8;

// Frames of distinct pages so that no page is cached by anything.
const std::vector<QString>& history_frames() {
  static const std::vector<QString> frames = [] {
    std::vector<QString> out;
    SimPriceHistory history;
    const std::int64_t now = QDateTime::currentSecsSinceEpoch() + SimPriceHistory::BROKER_OFFSET_S;
    const char* symbols[] = {"EURUSD", "XAUUSD", "BTCUSD", "USDJPY"};
    for (int i = 0; i < PAGES; ++i) {
      const QString symbol = QString::fromLatin1(symbols[i % 4]);
      const auto bars = history.before(symbol, QStringLiteral("M1"), now - i * 200000, now, PAGE_BARS);
      Json rows = Json::array();
      for (const auto& bar : bars)
        rows.push_back(SimPriceHistory::row_of(bar, QStringLiteral("M1"), SimPriceHistory::digits_of(symbol)));
      Json message = Json::object();
      message["type"] = "history_batch";
      message["request_id"] = orvanta::dp_new_request_id().toStdString();
      message["payload"] = Json{{"mode", "older"}, {"source", "sim"}, {"bars", std::move(rows)}, {"gap_count", 0}};
      out.push_back(QString::fromStdString(orvanta::json_compact(message)));
    }
    return out;
  }();
  return frames;
}

void BM_HistoryBatchParseOnly(benchmark::State& state) {
  const auto& frames = history_frames();
  size_t i = 0;
  std::int64_t bars = 0;
  for (auto _ : state) {
    auto message = orvanta::dp_parse_message(frames[i++ % frames.size()]);
    benchmark::DoNotOptimize(message);
    bars += static_cast<std::int64_t>((*message)["payload"]["bars"].size());
  }
  state.SetItemsProcessed(bars);
  state.counters["bars_per_s"] = benchmark::Counter(static_cast<double>(bars), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HistoryBatchParseOnly)->Unit(benchmark::kMillisecond);

void BM_HistoryBatchParseAndNormalize(benchmark::State& state) {
  const auto& frames = history_frames();
  size_t i = 0;
  std::int64_t bars = 0;
  for (auto _ : state) {
    auto message = orvanta::dp_parse_message(frames[i++ % frames.size()]);
    BarList normalized = orvanta::_normalize_dp_bars((*message)["payload"]["bars"]);
    benchmark::DoNotOptimize(normalized);
    bars += normalized.size();
  }
  state.SetItemsProcessed(bars);
  state.counters["bars_per_s"] = benchmark::Counter(static_cast<double>(bars), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HistoryBatchParseAndNormalize)->Unit(benchmark::kMillisecond);

class NoStore : public orvanta::DpFeedStore {
 public:
  std::optional<std::int64_t> lookup_broker_open_ts(const QString&, const QString&, std::int64_t) override {
    return std::nullopt;
  }
  std::optional<std::int64_t> get_last_history_broker_open_ts(const QString&, const QString&) override {
    return std::nullopt;
  }
  QString desktop_token() override { return {}; }
};

// The application of this program: it hands each outermost event delivery
// to on_delivery when one is set, so a benchmark can time the work an event
// runs (a mailbox pass) and nothing else.
class TimingApp : public QCoreApplication {
 public:
  using QCoreApplication::QCoreApplication;
  static inline std::function<void(const std::function<void()>&)> on_delivery;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!on_delivery || _depth > 0) return QCoreApplication::notify(receiver, event);
    bool result = false;
    ++_depth;
    on_delivery([&] { result = QCoreApplication::notify(receiver, event); });
    --_depth;
    return result;
  }

 private:
  int _depth = 0;
};

QString live_frame(const QString& symbol, std::int64_t slot, double price, std::int64_t seq) {
  Json rows = Json::array();
  for (int k = 0; k < 2; ++k) {
    const std::int64_t open = slot - (1 - k) * 60;
    rows.push_back(Json{{"broker_open_ts", open + 7200},
                        {"open_time_utc", open},
                        {"open", price},
                        {"high", price + 0.0005},
                        {"low", price - 0.0005},
                        {"close", price + 0.0001 * static_cast<double>(seq % 7)},
                        {"volume", 10 + seq},
                        {"status", k == 0 ? "closed" : "forming"},
                        {"symbol", symbol.toStdString()},
                        {"timeframe", "M1"},
                        {"tick_seq", seq}});
  }
  Json message = Json::object();
  message["type"] = "live_tick";
  message["payload"] = Json{{"current_pack", true},
                            {"bars", std::move(rows)},
                            {"tick", Json{{"utc_time_msc", slot * 1000}, {"broker_offset_minutes", 120}}}};
  return QString::fromStdString(orvanta::json_compact(message));
}

void BM_LiveStormMailboxPass(benchmark::State& state) {
  constexpr int PAIRS = 8;
  constexpr int FPS = 20;
  const int seconds = static_cast<int>(state.range(0));
  const auto handler_delay = std::chrono::microseconds(state.range(1));
  std::vector<double> pass_ms;
  std::uint64_t emitted = 0;
  double coalesced = 0, consumed = 0, produced = 0;
  for (auto _ : state) {
    DpChartFeed feed(std::make_shared<NoStore>(), [] { return QString(); });
    orvanta::LiveChartTargets targets;
    std::vector<QString> symbols;
    for (int p = 0; p < PAIRS; ++p) {
      symbols.push_back(QStringLiteral("SYM%1").arg(p));
      targets[QStringLiteral("chart-%1").arg(p)] = {symbols.back(), QStringLiteral("M1")};
    }
    feed.set_live_chart_targets(targets);
    for (int p = 0; p < PAIRS; ++p) feed.mark_stream_ready(QStringLiteral("chart-%1").arg(p));
    bool in_pass = false;
    QObject::connect(&feed, &DpChartFeed::live_tail_batch, [&](const QString&, const QString&, const BarList& bars) {
      in_pass = true;
      ++emitted;
      benchmark::DoNotOptimize(bars.back());
      if (handler_delay.count() > 0) {
        const auto until = std::chrono::steady_clock::now() + handler_delay;
        while (std::chrono::steady_clock::now() < until) {
        }
      }
    });

    std::atomic<bool> done{false};
    std::thread producer([&] {
      const auto start = std::chrono::steady_clock::now();
      const std::int64_t slot0 = QDateTime::currentSecsSinceEpoch() / 60 * 60;
      std::int64_t seq = 0;
      for (int tick = 0; tick < seconds * FPS; ++tick) {
        for (int p = 0; p < PAIRS; ++p) {
          const QString text = live_frame(symbols[p], slot0 + (tick / (FPS * 60)) * 60, 1.1 + 0.01 * p, ++seq);
          if (auto message = orvanta::dp_parse_message(text))  // as the live socket thread does
            feed._handle_live_tick(symbols[p], QStringLiteral("M1"), *message);
        }
        std::this_thread::sleep_until(start + std::chrono::milliseconds(1000 * (tick + 1) / FPS));
      }
      done.store(true);
      QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);  // wake the loop
    });

    // Each event delivery that runs a pass is timed from its start to its
    // end; the wait for the next frame lies outside every delivery.
    TimingApp::on_delivery = [&](const std::function<void()>& deliver) {
      in_pass = false;
      QElapsedTimer step;
      step.start();
      deliver();
      if (in_pass) pass_ms.push_back(static_cast<double>(step.nsecsElapsed()) / 1e6);
    };
    while (!done.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    TimingApp::on_delivery = nullptr;
    producer.join();
    QCoreApplication::processEvents();
    const auto stats = feed.get_stats();
    coalesced = stats.adaptive_coalesced;
    consumed = stats.adaptive_consumed;
    produced = stats.adaptive_produced;
  }
  std::sort(pass_ms.begin(), pass_ms.end());
  const auto pct = [&](double q) {
    if (pass_ms.empty()) return 0.0;
    return pass_ms[std::min(pass_ms.size() - 1, static_cast<size_t>(q * static_cast<double>(pass_ms.size())))];
  };
  state.counters["passes"] = static_cast<double>(pass_ms.size());
  state.counters["pass_p50_ms"] = pct(0.50);
  state.counters["pass_p99_ms"] = pct(0.99);
  state.counters["pass_max_ms"] = pass_ms.empty() ? 0.0 : pass_ms.back();
  state.counters["tails_emitted"] = static_cast<double>(emitted);
  state.counters["tails_produced"] = produced;
  state.counters["tails_consumed"] = consumed;
  state.counters["coalesced"] = coalesced;
}
BENCHMARK(BM_LiveStormMailboxPass)
    ->ArgNames({"seconds", "handler_delay_us"})
    ->Args({10, 0})
    ->Args({3, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TimingApp app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
